// The texts Apache POI reads from PowerPoint 97-2003 decks, for the tests: for each file given, a line
// "file <path>", the number of slides, then each text of each slide and of its notes page, paragraphs
// separated by "|". Run by the tests with Java's source launcher; a deck POI cannot read ends it
// with an exception (a non-zero exit).
import java.io.FileInputStream;
import java.util.List;
import org.apache.poi.hslf.usermodel.HSLFNotes;
import org.apache.poi.hslf.usermodel.HSLFSlide;
import org.apache.poi.hslf.usermodel.HSLFSlideShow;
import org.apache.poi.hslf.usermodel.HSLFTextParagraph;

public class PoiText {
    static String shown(List<HSLFTextParagraph> paragraphs) {
        return HSLFTextParagraph.getRawText(paragraphs).replace('\r', '|').replace('\n', '|');
    }

    public static void main(String[] args) throws Exception {
        for (String path : args) {
            System.out.println("file " + path);
            try (HSLFSlideShow show = new HSLFSlideShow(new FileInputStream(path))) {
                System.out.println("slides " + show.getSlides().size());
                for (HSLFSlide slide : show.getSlides()) {
                    for (List<HSLFTextParagraph> paragraphs : slide.getTextParagraphs())
                        System.out.println("text " + shown(paragraphs));
                    HSLFNotes notes = slide.getNotes();
                    if (notes != null)
                        for (List<HSLFTextParagraph> paragraphs : notes.getTextParagraphs())
                            System.out.println("notes " + shown(paragraphs));
                }
            }
        }
    }
}
