// Replacing text in one frame: matching, runs, fields, line breaks, formatting, shapes, saving.
#include "CorpusSupport.h"
#include "PatternCases.h"
#include "TestKit.h"

#include "presentation/Deck.h"
#include "presentation/Matcher.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <pugixml.hpp>
#include <thread>
#include <zip.h>

using qm::presentation::Deck;
using qm::presentation::PresentationError;
using namespace testkit;

namespace {

QString lineBreak(const QString& rPr = QString())
{
    // The a:rPr always carries lang plus whatever attributes are passed; formatting() drops lang,
    // so lineBreak() reads back as "br[]" and lineBreak("sz=\"900\"") as "br[sz=900]". With no
    // extra attributes the space before "/>" stays in the markup.
    return QStringLiteral("<a:br><a:rPr lang=\"en-US\" %1/></a:br>").arg(rPr);
}

// The formatting attributes of an a:rPr other than lang, as "[b=1,i=1]".
QString formatting(pugi::xml_node node)
{
    QStringList attributes;
    // Attributes come out in document order. A node with no a:rPr child gets an empty pugi node
    // here, whose attribute list is empty, so the result is "[]".
    for (pugi::xml_attribute a : node.child("a:rPr").attributes()) {
        if (QLatin1String(a.name()) != QLatin1String("lang")) {
            attributes << QStringLiteral("%1=%2").arg(QString::fromUtf8(a.name()), QString::fromUtf8(a.value()));
        }
    }
    return QLatin1Char('[') + attributes.join(QLatin1Char(',')) + QLatin1Char(']');
}

// The paragraphs of the first text box of slide 1 of a saved deck, element by element:
// "r[b=1]:text | br[] | fld:text", paragraphs separated by " ¶ ".
QString describeFrame(const QString& deckPath)
{
    // Only the first slide's part is read, straight from the saved archive, so the check sees what
    // was written and not the deck's in-memory state.
    const QByteArray xml = entry(deckPath, QStringLiteral("ppt/slides/slide1.xml"));
    pugi::xml_document doc;
    // parse_ws_pcdata keeps text nodes made only of whitespace. Without it a run whose a:t is " "
    // would read back as empty, and the "whitespace-only run kept" row could not tell a kept run
    // from an emptied one. A parse failure returns a marker that no expected structure equals, so
    // the comparison fails visibly.
    if (!doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default | pugi::parse_ws_pcdata)) {
        return QStringLiteral("<not well-formed>");
    }
    QStringList paragraphs;
    // select_node takes the first text body in document order, so only the first text box counts.
    // With none, the empty node has no children and the result is the empty string.
    for (pugi::xml_node p : doc.select_node("//p:sp/p:txBody").node().children("a:p")) {
        QStringList parts;
        // Children other than runs, breaks and fields, such as paragraph or end-of-paragraph
        // properties, add nothing to the description.
        for (pugi::xml_node c : p.children()) {
            const QLatin1String name(c.name());
            if (name == QLatin1String("a:r")) {
                parts << QLatin1String("r") + formatting(c) + QLatin1Char(':')
                        + QString::fromUtf8(c.child_value("a:t"));
            } else if (name == QLatin1String("a:br")) {
                parts << QLatin1String("br") + formatting(c);
            } else if (name == QLatin1String("a:fld")) {
                // Fields are described by their text alone; their formatting is not part of the
                // description.
                parts << QLatin1String("fld:") + QString::fromUtf8(c.child_value("a:t"));
            }
        }
        paragraphs << parts.join(QLatin1String(" | "));
    }
    return paragraphs.join(QStringLiteral(" ¶ "));
}

} // namespace

// Data-driven Qt Test: each slot with a _data twin runs once per row that twin adds, and QFETCH
// reads that row's columns by name.
class TestTextReplace : public QObject
{
    Q_OBJECT

private slots:
    void matcher_data();
    void matcher();
    void wholeWords_data();
    void wholeWords();
    void replace_data();
    void replace();
    void patterns_data();
    void patterns();
    void keptCase_data();
    void keptCase();
    void badPatternRefused_data();
    void badPatternRefused();
    void runawayPatternFailsWithinItsBudget();
    void laterPairSeesEarlierResult();
    void alternateContentEditsEveryBranch();
    void shapesAreTheDirectChildrenOfTheShapeTree();
    void deckWithoutSlides();
    void savedFromStreamedArchive_data();
    void savedFromStreamedArchive();
    void forbiddenCharacterRefusedBeforeAnyChange_data();
    void forbiddenCharacterRefusedBeforeAnyChange();
    void strictNamespaces();
    void deckUsedAcrossThreads();
    void namespaceScopes_data();
    void namespaceScopes();
    void saveCopiesUntouchedEntriesRaw_data();
    void saveCopiesUntouchedEntriesRaw();
    void indexesOutOfRange();
    void slideNamedByAnotherFormOfItsPartName_data();
    void slideNamedByAnotherFormOfItsPartName();
};

// Matches are reported in UTF-16 code units, as Qt strings count them, so a character outside the
// BMP adds two to every later offset.
void TestTextReplace::matcher_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QString>("expected"); // "start+length" list

    // An empty find yields no matches at all, rather than one empty match at each position.
    QTest::addRow("empty find") << "abc"
                                << "" << true << "";
    QTest::addRow("find longer than text") << "ab"
                                           << "abc" << true << "";
    // Matching is non-overlapping: the search resumes after the end of each match. In "aaaaa",
    // matches at 0 and 2 leave the fifth a unmatched, and no match is reported at 1 or 3.
    QTest::addRow("non-overlapping, left to right") << "aaaaa"
                                                    << "aa" << true << "0+2 2+2";
    QTest::addRow("case counts") << "Aa"
                                 << "a" << true << "1+1";
    QTest::addRow("case ignored") << "Aa"
                                  << "a" << false << "0+1 1+1";
    // Each É and é is one code unit here. The first word takes 0 to 4, the comma and space 5 and
    // 6, and the second word starts at 7.
    QTest::addRow("accented capitals") << "ÉCOLE, école"
                                       << "école" << false << "0+5 7+5";
    QTest::addRow("accented capitals, case counts") << "ÉCOLE, école"
                                                    << "école" << true << "7+5";
    // With case ignored, capital, final and medial sigma all fold together, so all three words
    // match "Οδος" at 0, 5 and 10.
    QTest::addRow("Greek sigma forms") << "ΟΔΟΣ οδος οδοσ"
                                       << "Οδος" << false << "0+4 5+4 10+4";
    // Each character outside the BMP is two code units, so the first match is 0+2, the x sits at 2
    // and the second match is 3+2. The row expects this pair to fold together when case is
    // ignored.
    QTest::addRow("outside the BMP") << "\U00010400x\U00010428"
                                     << "\U00010428" << false << "0+2 3+2";
    // Folding is one character to one character: ß never expands to "SS", so "STRASSE" finds
    // nothing in "Straße".
    QTest::addRow("simple folding: no sharp s expansion") << "Straße"
                                                          << "STRASSE" << false << "";
}

void TestTextReplace::matcher()
{
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(bool, matchCase);
    QFETCH(QString, expected);
    QStringList found;
    // The bool is passed as the whole match setting here. wholeWords() passes a brace list whose
    // second member turns on whole-word matching.
    for (const auto& m : qm::presentation::findMatches(text, find, matchCase)) {
        found << QStringLiteral("%1+%2").arg(m.start).arg(m.length);
    }
    QCOMPARE(found.join(QLatin1Char(' ')), expected);
}

// A match counts only when the character before it and the character after it, if any, are not
// word characters. Letters of any script, digits, underscore and combining marks are word
// characters; punctuation, hyphen, blanks and the line-break character are not.
void TestTextReplace::wholeWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("expected"); // start+length of each match, as in matcher()

    QTest::addRow("whole text") << "slide"
                                << "slide"
                                << "0+5";
    QTest::addRow("inside a longer word") << "slideshow"
                                          << "slide"
                                          << "";
    QTest::addRow("at the end of a word") << "landslide"
                                          << "slide"
                                          << "";
    QTest::addRow("punctuation around") << "(slide), slide."
                                        << "slide"
                                        << "1+5 9+5";
    // "slide2 " and "2slide " take seven units each, so the only free-standing "slide" starts at
    // 14.
    QTest::addRow("digits are word characters") << "slide2 2slide slide"
                                                << "slide"
                                                << "14+5";
    QTest::addRow("underscore joins words") << "slide_a a_slide slide"
                                            << "slide"
                                            << "16+5";
    QTest::addRow("hyphen parts words") << "slide-show"
                                        << "slide"
                                        << "0+5";
    QTest::addRow("accented letter") << "slideé éslide"
                                     << "slide"
                                     << "";
    // The combining acute makes the first "slide" six units long, so after the space the second
    // starts at 7.
    QTest::addRow("combining mark after") << "slide\u0301 slide"
                                          << "slide"
                                          << "7+5";
    QTest::addRow("CJK ideographs are letters") << "東京都 東京"
                                                << "東京"
                                                << "4+2";
    // The letter outside the BMP takes two units before the first "slide". That word ends at 7,
    // the space is at 7 and the free-standing word starts at 8.
    QTest::addRow("letter outside the BMP") << "\U00010400slide slide"
                                            << "slide"
                                            << "8+5";
    QTest::addRow("line break beside") << "slide\vslide"
                                       << "slide"
                                       << "0+5 6+5";
    // Candidates at 0 and 2 are each touched by a letter, so both are rejected. A rejected
    // candidate does not hide the later one at 5.
    QTest::addRow("overlapping candidates") << "abab ab"
                                            << "ab"
                                            << "5+2";
    QTest::addRow("repeated letters") << "aaa aa"
                                      << "aa"
                                      << "4+2";
    QTest::addRow("find with blanks") << "a slide show"
                                      << "slide show"
                                      << "2+10";
    // The boundary test looks at the characters outside the match, whatever the find ends with.
    // The second "end." is followed by x, so it is rejected even though the find ends in
    // punctuation.
    QTest::addRow("find ending in punctuation") << "end. end.x"
                                                << "end."
                                                << "0+4";
}

void TestTextReplace::wholeWords()
{
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(QString, expected);
    // Each row must give the same matches with case on and off. Every row's find already has the
    // text's case, so ignoring case must add no matches.
    for (const bool matchCase : {true, false}) {
        QStringList found;
        for (const auto& m : qm::presentation::findMatches(text, find, {matchCase, true}))
            found << QStringLiteral("%1+%2").arg(m.start).arg(m.length);
        QCOMPARE(found.join(QLatin1Char(' ')), expected);
    }
}

// Columns: the paragraph XML of the one text box, the expected count, the text as Deck::text
// returns it, and the saved layout as describeFrame writes it. In the text, paragraphs are joined
// by \r and line breaks appear as \v, as the rows show.
void TestTextReplace::replace_data()
{
    QTest::addColumn<QString>("paragraphs");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("structure");

    // The replacement lands in the run where the match starts and keeps that run's formatting. The
    // italic run lies wholly inside the match and is removed, and the underlined run keeps only
    // its unmatched tail " team".
    QTest::addRow("match across three formatted runs")
        << P(R("b=\"1\"", "The Qu") + R("i=\"1\"", "ill") + R("u=\"sng\"", "mere team")) << "Quillmere"
        << "Marrowind" << true << 1 << "The Marrowind team"
        << "r[b=1]:The Marrowind | r[u=sng]: team";
    QTest::addRow("run emptied by a match is removed")
        << P(R("b=\"1\"", "x") + R("i=\"1\"", "abc") + R("u=\"sng\"", "y")) << "abc"
        << "" << true << 1 << "xy"
        << "r[b=1]:x | r[u=sng]:y";
    // The match "bc" covers the b, the empty second run and the c. The empty run inside the match
    // goes, while the empty run after the match stays.
    QTest::addRow("empty run inside a match removed, outside kept")
        << P(R("", "ab") + R("", "") + R("", "cd") + R("", "")) << "bc"
        << "Z" << true << 1 << "aZd"
        << "r[]:aZ | r[]:d | r[]:";
    // The field's text is not searched, so only the run's "Slide" is replaced. The run keeps its
    // trailing space, which shows as two spaces before the separator in the structure.
    QTest::addRow("field text left alone") << P(R("", "Slide ") + field("Slide")) << "Slide"
                                           << "Page" << true << 1 << "Page Slide"
                                           << "r[]:Page  | fld:Slide";
    // A field splits the paragraph into separate stretches for matching: "b" ends one stretch and
    // "c" starts the next, so "bc" never matches.
    QTest::addRow("a field ends the matchable stretch") << P(R("", "ab") + field("x") + R("", "cd")) << "bc"
                                                        << "Z" << true << 0 << "abxcd"
                                                        << "r[]:ab | fld:x | r[]:cd";
    // A line break reads as \v, never as a space. "one two" finds nothing and the replacement text
    // is never used.
    QTest::addRow("line break not matched by a space") << P(R("", "one") + lineBreak() + R("", "two")) << "one two"
                                                       << "1+2" << true << 0 << "one\vtwo"
                                                       << "r[]:one | br[] | r[]:two";
    // A line feed in the find stands for a line break. The whole "one", break, "two" stretch is
    // replaced, and the break and second run are removed.
    QTest::addRow("line feed in find matches a line break")
        << P(R("", "one") + lineBreak() + R("", "two")) << "one\ntwo"
        << "1+2" << true << 1 << "1+2"
        << "r[]:1+2";
    // The replacement goes into the first run, and the unmatched "wo" stays in the last run with
    // its own formatting.
    QTest::addRow("vertical tab in find matches a line break") << P(R("", "one") + lineBreak() + R("", "two")) << "e\vt"
                                                               << "E-T" << true << 1 << "onE-Two"
                                                               << "r[]:onE-T | r[]:wo";
    // A match that starts at a line break has no run to write into, so the replacement becomes a
    // new run. That run takes the break's properties, here sz=900.
    QTest::addRow("match beginning at a line break takes its formatting")
        << P(R("", "x") + lineBreak("sz=\"900\"") + R("", "y")) << "\ny"
        << "Z" << true << 1 << "xZ"
        << "r[]:x | r[sz=900]:Z";
    // A line feed in the replacement becomes an a:br. The break and the text on both sides keep
    // the formatting of the run being edited.
    QTest::addRow("line feed in replacement inserts a line break") << P(R("b=\"1\"", "left-right")) << "-"
                                                                   << "\n"
                                                                   << true << 1 << "left\vright"
                                                                   << "r[b=1]:left | br[b=1] | r[b=1]:right";
    // CR followed by LF counts as a single line break, not two.
    QTest::addRow("CR LF in replacement is one line break") << P(R("b=\"1\"", "left-right")) << "-"
                                                            << "\r\n"
                                                            << true << 1 << "left\vright"
                                                            << "r[b=1]:left | br[b=1] | r[b=1]:right";
    // Inserted text is not searched again: both a's are replaced once, giving a count of 2 and
    // "aaXaa".
    QTest::addRow("replacement holding its find text") << P(R("", "aXa")) << "a"
                                                       << "aa" << true << 2 << "aaXaa"
                                                       << "r[]:aaXaa";
    QTest::addRow("overlapping candidates, left to right") << P(R("", "aaa")) << "aa"
                                                           << "b" << true << 1 << "ba"
                                                           << "r[]:ba";
    QTest::addRow("empty find replaces nothing") << P(R("", "abc")) << ""
                                                 << "x" << true << 0 << "abc"
                                                 << "r[]:abc";
    QTest::addRow("case-insensitive beyond ASCII") << P(R("", "une école")) << "ÉCOLE"
                                                   << "SCHOOL" << false << 1 << "une SCHOOL"
                                                   << "r[]:une SCHOOL";
    QTest::addRow("match case keeps accented lowercase") << P(R("", "une école")) << "ÉCOLE"
                                                         << "SCHOOL" << true << 0 << "une école"
                                                         << "r[]:une école";
    QTest::addRow("Greek final sigma folds with sigma") << P(R("", "ΟΔΟΣ και οδος")) << "οδοσ"
                                                        << "X" << false << 2 << "X και X"
                                                        << "r[]:X και X";
    // Each paragraph is matched on its own, so a find could never span the \r between them. Here
    // both paragraphs match once, for a count of 2.
    QTest::addRow("every paragraph, never across paragraphs") << P(R("", "a cat")) + P(R("", "cat")) << "cat"
                                                              << "dog" << true << 2 << "a dog\rdog"
                                                              << "r[]:a dog ¶ r[]:dog";
    QTest::addRow("tab in find") << P(R("", "a\tb")) << "\t"
                                 << " " << true << 1 << "a b"
                                 << "r[]:a b";
    // The character reference is read as a carriage return inside the run's text. It is not taken
    // as a paragraph end, and it survives the save in a run that was edited.
    QTest::addRow("carriage return reference in an edited run") << P(R("", "a&#13;b cat")) << "cat"
                                                                << "dog" << true << 1 << "a\rb dog"
                                                                << "r[]:a\rb dog";
    // The same holds in a run the replacement never touched, in the second paragraph. &#xD; is the
    // hexadecimal spelling of the same character.
    QTest::addRow("carriage return reference in an untouched run") << P(R("", "cat")) + P(R("", "x&#xD;y")) << "cat"
                                                                   << "dog" << true << 1 << "dog\rx\ry"
                                                                   << "r[]:dog ¶ r[]:x\ry";
    // A run of only a space, outside the match, is kept rather than dropped as empty.
    // describeFrame reads it back through parse_ws_pcdata.
    QTest::addRow("whitespace-only run kept") << P(R("", " ") + R("i=\"1\"", "word")) << "word"
                                              << "W" << true << 1 << " W"
                                              << "r[]:  | r[i=1]:W";
}

// The text is checked twice, once in memory and once after reopening the saved file, so a row
// passes only if the edit both applies and survives the save.
void TestTextReplace::replace()
{
    QFETCH(QString, paragraphs);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(bool, matchCase);
    QFETCH(int, count);
    QFETCH(QString, text);
    QFETCH(QString, structure);

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.pptx"));
    writeZip(source, deckEntries({slide(textBox(paragraphs))}));
    auto deck = Deck::open(source);
    QCOMPARE(deck->replace(1, 1, find, replacement, matchCase), count);
    QCOMPARE(deck->text(1, 1), text);
    const QString output = dir.filePath(QStringLiteral("out.pptx"));
    deck->saveAs(output);
    QCOMPARE(describeFrame(output), structure);
    QCOMPARE(Deck::open(output)->text(1, 1), text);
}

void TestTextReplace::patterns_data()
{
    patterncases::addRows();
}

void TestTextReplace::patterns()
{
    QFETCH(QStringList, pieces);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(qm::presentation::MatchOptions, options);
    QFETCH(int, count);
    QFETCH(QString, text);

    // Each plain piece becomes its own run with a different size (1000, 1100, 1200, …). k counts
    // runs only, so breaks and fields do not shift the sizes, and no two runs share formatting.
    QString paragraphs;
    QString content;
    int k = 0;
    for (const QString& piece : pieces) {
        if (piece == QStringLiteral("\r")) {
            paragraphs += P(content);
            content.clear();
        } else if (piece == QStringLiteral("\v")) {
            content += lineBreak();
        } else if (piece == patterncases::kField) {
            content += field(QStringLiteral("*"));
        } else {
            content += R(QStringLiteral("sz=\"%1\"").arg(1000 + 100 * k++), piece);
        }
    }
    // The last paragraph is always added, so pieces ending in "\r" give a trailing empty
    // paragraph, and an empty list gives one empty paragraph.
    paragraphs += P(content);

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.pptx"));
    writeZip(source, deckEntries({slide(textBox(paragraphs))}));
    auto deck = Deck::open(source);
    // The deck's text is checked against textOf() before any edit, so the built XML reads back as
    // the row expects before the replacement itself is judged.
    QCOMPARE(deck->text(1, 1), patterncases::textOf(pieces));
    QCOMPARE(deck->replace(1, 1, find, replacement, options), count);
    QCOMPARE(deck->text(1, 1), text);
    const QString output = dir.filePath(QStringLiteral("out.pptx"));
    deck->saveAs(output);
    QCOMPARE(Deck::open(output)->text(1, 1), text);
}

// The matched text's case shape decides the replacement's case. All lower lowers it, all upper
// uppers it, and a leading capital with lower after capitalises the first letter and lowers the
// rest. Any other mix, or no letters at all, leaves the replacement as typed.
void TestTextReplace::keptCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("expected");

    QTest::addRow("lower") << "acme"
                           << "ACME"
                           << "Zeta" << false << "zeta";
    QTest::addRow("upper") << "ACME"
                           << "acme"
                           << "Zeta" << false << "ZETA";
    QTest::addRow("capitalised") << "Acme"
                                 << "acme"
                                 << "zeta CORP" << false << "Zeta corp";
    QTest::addRow("mixed: as typed") << "AcMe"
                                     << "acme"
                                     << "ZetaCorp" << false << "ZetaCorp";
    QTest::addRow("one capital reads capitalised") << "A"
                                                   << "a"
                                                   << "an item" << false << "An item";
    QTest::addRow("no letters: as typed") << "2026"
                                          << "2026"
                                          << "Next Year" << false << "Next Year";
    // Characters before the first letter are skipped when reading the shape, so "3Com" reads
    // capitalised. In "4net", the first letter is the one raised.
    QTest::addRow("leading digits, then a capital") << "3Com"
                                                    << "3com"
                                                    << "4net" << false << "4Net";
    QTest::addRow("Greek upper") << "ΟΔΟΣ"
                                 << "οδος"
                                 << "δρόμος" << false << "ΔΡΌΜΟΣ";
    QTest::addRow("Cyrillic capitalised") << "Москва"
                                          << "москва"
                                          << "киев" << false << "Киев";
    // Upper-casing uses the full mapping, so ß becomes "SS" and the replacement grows by one
    // character.
    QTest::addRow("upper sharp s: full mapping") << "ROAD"
                                                 << "road"
                                                 << "straße" << false << "STRASSE";
    QTest::addRow("Turkish: no locale, dotless upper I") << "ISTANBUL"
                                                         << "istanbul"
                                                         << "izmir" << false << "IZMIR";
    QTest::addRow("Turkish: dotted capital I lowered with its dot") << "istanbul"
                                                                    << "ISTANBUL"
                                                                    << "İzmir" << false << "i\u0307zmir";
    // Capitalising a digraph gives its title-case form, not its upper-case form.
    QTest::addRow("title-case digraph") << "Dzwon"
                                        << "dzwon"
                                        << "ǆem" << false << "ǅem";
    QTest::addRow("with a pattern") << "COLOR"
                                    << "colou?r"
                                    << "hue" << true << "HUE";
    // The template is expanded first, giving "Qtr" from group 1 "Q", and the case shape of
    // "Quarter" is applied to the result.
    QTest::addRow("with a pattern and a template") << "Quarter"
                                                   << "(q)uarter"
                                                   << "$1tr" << true << "Qtr";
}

void TestTextReplace::keptCase()
{
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(bool, regex);
    QFETCH(QString, expected);

    // The list turns case matching off, whole words off, the regex flag from the row, and a fourth
    // flag on, which every row here relies on to keep case. Each row's text holds exactly one
    // match.
    const auto matches = qm::presentation::findReplacements(text, find, replacement, {false, false, regex, true});
    QCOMPARE(matches.size(), size_t(1));
    QCOMPARE(matches[0].replacement.value_or(QStringLiteral("<none>")), expected);
}

// Each row gives a substring of the problem text. Messages for syntax errors quote the pattern up
// to where parsing stopped.
void TestTextReplace::badPatternRefused_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("problem");

    QTest::addRow("unclosed group") << "a(b"
                                    << "the pattern \"a(b\" is not valid: missing closing parenthesis, after \"a(b\"";
    QTest::addRow("nothing to repeat") << "x|*a"
                                       << "quantifier does not follow a repeatable item, after \"x|\"";
    // A pattern that names a carriage return or paragraph separator is refused in every spelling:
    // an escape, hex with braces or two digits, octal, a named code point, control-M, or the
    // paragraph-separator class. Matching never crosses paragraphs.
    QTest::addRow("carriage return escape") << R"(end\r)"
                                            << "names a paragraph end";
    QTest::addRow("carriage return by number") << R"(a\x{0d}b)"
                                               << "names a paragraph end";
    QTest::addRow("carriage return, two hex digits") << R"(a\x0Db)"
                                                     << "names a paragraph end";
    QTest::addRow("carriage return in octal") << R"(a\015)"
                                              << "names a paragraph end";
    QTest::addRow("paragraph separator by name") << R"(a\N{U+2029})"
                                                 << "names a paragraph end";
    QTest::addRow("control-M") << R"(a\cM)"
                               << "names a paragraph end";
    QTest::addRow("paragraph separator class") << R"(\p{Zp})"
                                               << "names a paragraph end";
    QTest::addRow("empty") << ""
                           << "the pattern is empty";
}

void TestTextReplace::badPatternRefused()
{
    QFETCH(QString, pattern);
    QFETCH(QString, problem);

    // patternProblem returns a description of what is wrong, and an empty string for a usable
    // pattern.
    const QString found = qm::presentation::patternProblem(pattern);
    QVERIFY2(found.contains(problem), qPrintable(found));
    // findReplacements refuses the same patterns by throwing, instead of matching nothing.
    QVERIFY_THROWS_EXCEPTION(
        PresentationError,
        qm::presentation::findReplacements(u"text", pattern, QStringLiteral("x"), {false, false, true}));
    // An escaped backslash before "r" names no paragraph end.
    QVERIFY(qm::presentation::patternProblem(uR"(a\\r)").isEmpty());
}

void TestTextReplace::runawayPatternFailsWithinItsBudget()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.pptx"));
    // The final b makes "$" fail after any run of a's. That forces (a+)+ to try its many ways of
    // splitting 4000 a's, which no step budget of a million allows.
    const QString paragraph = QString(4000, u'a') + u'b';
    writeZip(source, deckEntries({slide(textBox(P(R("", paragraph))))}));
    auto deck = Deck::open(source);
    try {
        deck->replace(1, 1, QStringLiteral("(a+)+$"), QStringLiteral("x"), {false, false, true});
        QFAIL("the runaway pattern was not stopped");
    } catch (const PresentationError& e) {
        // The thrown error must name the budget, so a runaway pattern is told apart from a plain
        // failure to match.
        QVERIFY2(e.description().contains(QStringLiteral("needs more than 1000000 steps")),
                 qPrintable(e.description()));
    }
    // A pattern that ends well on the same paragraph still works.
    QCOMPARE(deck->replace(1, 1, QStringLiteral("a+b$"), QStringLiteral("x"), {false, false, true}), 1);
    QCOMPARE(deck->text(1, 1), QStringLiteral("x"));
}

void TestTextReplace::laterPairSeesEarlierResult()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.pptx"));
    writeZip(source, deckEntries({slide(textBox(P(R("", "A and B"))))}));
    auto deck = Deck::open(source);
    // Calls apply in order to the edited text. After the first call the paragraph reads "B and B",
    // so the second call finds two B's.
    QCOMPARE(deck->replace(1, 1, QStringLiteral("A"), QStringLiteral("B"), true), 1);
    QCOMPARE(deck->replace(1, 1, QStringLiteral("B"), QStringLiteral("C"), true), 2);
    QCOMPARE(deck->text(1, 1), QStringLiteral("C and C"));
}

void TestTextReplace::alternateContentEditsEveryBranch()
{
    // The same text box appears in the Choice and in the Fallback, built with different second
    // arguments to textBox.
    const QString branches = QStringLiteral("<mc:AlternateContent><mc:Choice Requires=\"p14\">%1</mc:Choice>"
                                            "<mc:Fallback>%2</mc:Fallback></mc:AlternateContent>")
                                 .arg(textBox(P(R("", "Hello there")), 2), textBox(P(R("", "Hello there")), 3));
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.pptx"));
    writeZip(source, deckEntries({slide(branches)}));
    auto deck = Deck::open(source);
    // The alternate-content block counts as one shape with one text frame, yet a replacement in it
    // must change every branch.
    QCOMPARE(deck->shapeCount(1), 1);
    QVERIFY(deck->hasTextFrame(1, 1));
    // The count reflects one shape, even though the same match is rewritten in both branches.
    QCOMPARE(deck->replace(1, 1, QStringLiteral("Hello"), QStringLiteral("Goodbye"), true), 1);
    const QString output = dir.filePath(QStringLiteral("out.pptx"));
    deck->saveAs(output);

    const QByteArray xml = entry(output, QStringLiteral("ppt/slides/slide1.xml"));
    pugi::xml_document doc;
    QVERIFY(doc.load_buffer(xml.constData(), size_t(xml.size())));
    QStringList texts;
    // Every a:t inside the alternate-content block is collected in document order, so one result
    // per branch is expected.
    for (pugi::xpath_node t : doc.select_nodes("//mc:AlternateContent//a:t")) {
        texts << QString::fromUtf8(t.node().child_value());
    }
    QCOMPARE(texts, QStringList({"Goodbye there", "Goodbye there"}));
}

void TestTextReplace::shapesAreTheDirectChildrenOfTheShapeTree()
{
    // Text inside a group or a table cell is not a text frame of any shape on the slide. Only
    // direct children of the shape tree are shapes.
    const QString group = QStringLiteral("<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"9\" name=\"G\"/><p:cNvGrpSpPr/><p:nvPr/>"
                                         "</p:nvGrpSpPr><p:grpSpPr/>%1</p:grpSp>")
                              .arg(textBox(P(R("", "grouped")), 10));
    const QString table
        = QStringLiteral("<p:graphicFrame><a:graphic><a:graphicData><a:tbl><a:tr><a:tc><a:txBody>%1"
                         "</a:txBody></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>")
              .arg(P(R("", "cell")));
    // Counted shapes: the text box, group, table frame, connector, picture, content part,
    // alternate-content block and bare p:sp make eight; p:extLst is not a shape. The bare p:sp has
    // no txBody, so it has no text frame.
    const QString shapes = textBox(P(R("", "direct"))) + group + table
        + QStringLiteral("<p:cxnSp/><p:pic/><p:contentPart/>")
        + QStringLiteral("<mc:AlternateContent><mc:Choice Requires=\"p14\"><p:pic/></mc:Choice></mc:AlternateContent>")
        + QStringLiteral("<p:sp><p:nvSpPr/><p:spPr/></p:sp><p:extLst/>");
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.pptx"));
    writeZip(source, deckEntries({slide(shapes), slide(QStringLiteral("<p:pic/><p:pic/>"))}));
    auto deck = Deck::open(source);
    QCOMPARE(deck->slideCount(), 2);
    QCOMPARE(deck->shapeCount(1), 8);
    QList<bool> frames;
    for (int j = 1; j <= 8; ++j) {
        frames << deck->hasTextFrame(1, j);
    }
    QCOMPARE(frames, QList<bool>({true, false, false, false, false, false, false, false}));
    // Shape 2 is the group; replacing in a shape without a text frame throws, even though text
    // lies inside it.
    QVERIFY_THROWS_EXCEPTION(PresentationError,
                             deck->replace(1, 2, QStringLiteral("grouped"), QStringLiteral("x"), true));

    // A slide of pictures only: shapes, but no text frame.
    QCOMPARE(deck->shapeCount(2), 2);
    QVERIFY(!deck->hasTextFrame(2, 1));
    // Reading the text of a shape without a frame throws as well, rather than returning an empty
    // string.
    QVERIFY_THROWS_EXCEPTION(PresentationError, deck->text(2, 1));
}

void TestTextReplace::deckWithoutSlides()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.pptx"));
    // With no slides, deckEntries yields four entries, and saving an unedited deck must reproduce
    // each of them raw.
    writeZip(source, deckEntries({}));
    auto deck = Deck::open(source);
    QCOMPARE(deck->slideCount(), 0);
    const QString output = dir.filePath(QStringLiteral("out.pptx"));
    deck->saveAs(output);
    QCOMPARE(rawEntries(output).size(), 4);
    QVERIFY(rawEntries(output) == rawEntries(source));
}

namespace {

// v in bytes little-endian bytes; bytes past the value's four are zeros (le(out, 0, 12)).
void le(QByteArray& out, quint32 v, int bytes)
{
    // Little-endian: the lowest byte goes first. le(out, 20, 2) appends 0x14 0x00, and any byte
    // past the fourth is a zero.
    for (int i = 0; i < bytes; ++i) {
        out.append(char(i < 4 ? (v >> (8 * i)) & 0xff : 0));
    }
}

// The entries of source written again as a program writing to a stream does: sizes and CRC after
// each entry's data (a data descriptor, flag bit 3), zeros in the local headers, an archive comment.
QByteArray streamedArchive(const QString& source, const QByteArray& comment)
{
    QByteArray out;
    QByteArray directory;
    const auto entries = rawEntries(source);
    // Each entry keeps its method and compressed bytes from the source; only the headers around
    // them are rebuilt.
    for (const auto& [name, raw] : entries) {
        const QByteArray utf8 = name.toUtf8();
        // The uncompressed size is taken from the decoded entry, because the raw record gives only
        // the compressed bytes and CRC.
        const auto size = quint32(entry(source, name).size());
        const auto offset = quint32(out.size());
        // Local header: signature, version needed, flags with bit 3 set, method, time and date,
        // then CRC and sizes left zero, name length and a zero extra length.
        le(out, 0x04034b50, 4);
        le(out, 20, 2);
        le(out, 0x0008, 2);
        le(out, quint32(raw.method), 2);
        le(out, 0, 4); // time and date
        le(out, 0, 12); // CRC and sizes follow the data
        le(out, quint32(utf8.size()), 2);
        le(out, 0, 2);
        out += utf8 + raw.compressed;
        // Data descriptor after the data: signature, CRC, compressed size and uncompressed size,
        // holding the values the local header left zero.
        le(out, 0x08074b50, 4);
        le(out, raw.crc, 4);
        le(out, quint32(raw.compressed.size()), 4);
        le(out, size, 4);
        // Central directory record: signature, version made by, version needed, the same flags and
        // method, and the real CRC and sizes. After the name length come twelve zero bytes, then
        // the local header's offset.
        le(directory, 0x02014b50, 4);
        le(directory, 20, 2);
        le(directory, 20, 2);
        le(directory, 0x0008, 2);
        le(directory, quint32(raw.method), 2);
        le(directory, 0, 4);
        le(directory, raw.crc, 4);
        le(directory, quint32(raw.compressed.size()), 4);
        le(directory, size, 4);
        le(directory, quint32(utf8.size()), 2);
        le(directory, 0, 12); // extra, comment, disk, attributes
        le(directory, offset, 4);
        directory += utf8;
    }
    const auto directoryOffset = quint32(out.size());
    out += directory;
    // End of central directory: signature, two zero disk numbers, the entry count twice, the
    // directory's size and offset, then the comment length and the comment itself.
    le(out, 0x06054b50, 4);
    le(out, 0, 4);
    le(out, quint32(entries.size()), 2);
    le(out, quint32(entries.size()), 2);
    le(out, quint32(directory.size()), 4);
    le(out, directoryOffset, 4);
    le(out, quint32(comment.size()), 2);
    return out + comment;
}

} // namespace

void TestTextReplace::savedFromStreamedArchive_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("damaged"); // the picture's bytes no longer match its checksum
    QTest::addRow("deflated entries") << false << false;
    QTest::addRow("stored entries") << true << false;
    QTest::addRow("stored entries, a damaged picture") << true << true;
}

// The writer takes sizes and CRCs from the central directory: an archive with data descriptors is
// saved consistent, its unchanged entries byte for byte, its comment kept.
void TestTextReplace::savedFromStreamedArchive()
{
    QFETCH(bool, stored);
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.pptx"));
    // The third argument stores entries instead of deflating them, covering both methods across
    // the rows.
    writeZip(plain, deckEntries({slide(textBox(P(R("", "old text"))))}), stored);
    const QString source = dir.filePath(QStringLiteral("in.pptx"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(streamedArchive(plain, "written by a stream"));
    file.close();

    auto deck = Deck::open(source);
    QCOMPARE(deck->replace(1, 1, QStringLiteral("old"), QStringLiteral("new"), true), 1);
    const QString output = dir.filePath(QStringLiteral("out.pptx"));
    deck->saveAs(output);

    int error = 0;
    // ZIP_CHECKCONS has libzip check that local headers and the central directory agree, so stale
    // zero sizes in the output fail the open. zip_discard then closes without writing anything.
    zip_t* z = zip_open(QFile::encodeName(output).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    QVERIFY2(z, qPrintable(QStringLiteral("libzip error %1").arg(error)));
    zip_discard(z);
    auto in = rawEntries(source);
    auto out = rawEntries(output);
    QCOMPARE(out.size(), in.size());
    // Entries are compared by position, so their order must also be kept; only the edited slide
    // may differ in its raw bytes.
    for (qsizetype i = 0; i < in.size(); ++i) {
        QCOMPARE(out[i].first, in[i].first);
        if (in[i].first != QLatin1String("ppt/slides/slide1.xml")) {
            QVERIFY2(out[i].second == in[i].second, qPrintable(in[i].first));
        }
    }
    QCOMPARE(Deck::open(output)->text(1, 1), QStringLiteral("new text"));
}

void TestTextReplace::forbiddenCharacterRefusedBeforeAnyChange_data()
{
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("named");
    // Each row's message must name which text, find or replacement, holds the character, and give
    // its code point.
    QTest::addRow("control character in find") << QStringLiteral("a\x01") << "b"
                                               << "the find text holds the character U+0001";
    QTest::addRow("form feed in replacement")
        << "a" << QStringLiteral("\f") << "the replacement text holds the character U+000C";
    QTest::addRow("non-character") << QString(QChar(0xFFFF)) << "b"
                                   << "U+FFFF";
    QTest::addRow("lone surrogate") << "a" << QString(QChar(0xD800)) << "U+D800";
}

void TestTextReplace::forbiddenCharacterRefusedBeforeAnyChange()
{
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(QString, named);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.pptx"));
    writeZip(source, deckEntries({slide(textBox(P(R("", "a a"))))}));
    auto deck = Deck::open(source);
    try {
        deck->replace(1, 1, find, replacement, true);
        QFAIL("no PresentationError");
    } catch (const PresentationError& e) {
        QVERIFY2(e.description().contains(named), qPrintable(e.description()));
        // The message also names the deck's file path.
        QVERIFY(e.description().contains(source));
    }
    // The refused call must leave the text as it was.
    QCOMPARE(deck->text(1, 1), QStringLiteral("a a"));
    const QString output = dir.filePath(QStringLiteral("out.pptx"));
    deck->saveAs(output);
    // The save matching the source raw shows that nothing was marked changed by the refused call.
    QVERIFY(rawEntries(output) == rawEntries(source));
}

// Prefixes are bound where the XML binds them, on the element itself or an ancestor, and the nearest
// binding wins; the slide's root binds p:, a: and r:.
void TestTextReplace::namespaceScopes_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("replaced");
    const QString drawing = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
    const QString presentation = QStringLiteral("http://schemas.openxmlformats.org/presentationml/2006/main");
    const QString body = P(R(QString(), QStringLiteral("hello")));
    QTest::addRow("bound on the root") << textBox(body) << 1;
    QTest::addRow("other prefixes bound on the shape")
        << QStringLiteral("<q:sp xmlns:q=\"%1\" xmlns:d=\"%2\"><q:nvSpPr><q:cNvPr id=\"2\" name=\"B\"/><q:cNvSpPr/>"
                          "<q:nvPr/></q:nvSpPr><q:spPr/><q:txBody><d:bodyPr/><d:p><d:r><d:t>hello</d:t></d:r></d:p>"
                          "</q:txBody></q:sp>")
               .arg(presentation, drawing)
        << 1;
    QTest::addRow("default namespace on the shape")
        << QStringLiteral("<sp xmlns=\"%1\"><nvSpPr><cNvPr id=\"2\" name=\"B\"/><cNvSpPr/><nvPr/></nvSpPr><spPr/>"
                          "<txBody><a:bodyPr/>%2</txBody></sp>")
               .arg(presentation, body)
        << 1;
    // The shape still has a text frame, because txBody is in the presentation namespace. The
    // paragraph's a: now names another vocabulary, so nothing in it is DrawingML text and nothing
    // is replaced.
    QTest::addRow("a: rebound to another vocabulary on the paragraph")
        << textBox(QStringLiteral("<a:p xmlns:a=\"urn:elsewhere\"><a:r><a:t>hello</a:t></a:r></a:p>")) << 0;
}

void TestTextReplace::namespaceScopes()
{
    QFETCH(QString, shape);
    QFETCH(int, replaced);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.pptx"));
    writeZip(source, deckEntries({slide(shape)}));
    auto deck = Deck::open(source);
    QCOMPARE(deck->shapeCount(1), 1);
    // The frame check must hold for every row, including the one where nothing is replaced.
    QVERIFY(deck->hasTextFrame(1, 1));
    QCOMPARE(deck->replace(1, 1, QStringLiteral("hello"), QStringLiteral("bye"), true), replaced);
}

void TestTextReplace::strictNamespaces()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.pptx"));
    writeZip(source,
             deckEntries({slide(textBox(P(R("b=\"1\"", "Str") + R("", "ict"))), Flavour::Strict)}, Flavour::Strict));
    auto deck = Deck::open(source);
    QCOMPARE(deck->shapeCount(1), 1);
    // Case is ignored, and the match spans both runs: "Loose" takes the bold first run and the
    // second run is removed.
    QCOMPARE(deck->replace(1, 1, QStringLiteral("strict"), QStringLiteral("Loose"), false), 1);
    const QString output = dir.filePath(QStringLiteral("out.pptx"));
    deck->saveAs(output);
    QCOMPARE(describeFrame(output), QStringLiteral("r[b=1]:Loose"));
    // The saved slide still uses the Strict DrawingML namespace URI rather than the transitional
    // one.
    QVERIFY(
        entry(output, QStringLiteral("ppt/slides/slide1.xml")).contains("http://purl.oclc.org/ooxml/drawingml/main"));
}

// A deck read on one thread may be edited, saved and let go on another (each thread keeps its own
// register of the parts it parsed): the namespaces of its parts are still found.
void TestTextReplace::deckUsedAcrossThreads()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.pptx"));
    writeZip(source, deckEntries({slide(textBox(P(R(QString(), QStringLiteral("hello")))))}));
    for (int round = 0; round < 3; ++round) {
        std::unique_ptr<Deck> deck;
        int shapes = 0;
        // The deck is opened and its slide first parsed on a worker thread, which ends before the
        // deck is used. Everything after that, including destruction by reset(), runs on the main
        // thread.
        std::thread([&] {
            deck = Deck::open(source);
            shapes = deck->shapeCount(1); // the slide is parsed here
        }).join();
        // The values written on the worker are read only after join(), which orders the writes
        // before these reads.
        QCOMPARE(shapes, 1);
        QVERIFY(deck->hasTextFrame(1, 1));
        QCOMPARE(deck->replace(1, 1, QStringLiteral("hello"), QStringLiteral("bye"), true), 1);
        // Each round writes its own output, so no round reads a file left by an earlier one.
        const QString output = dir.filePath(QStringLiteral("out%1.pptx").arg(round));
        deck->saveAs(output);
        deck.reset();
        QCOMPARE(describeFrame(output), QStringLiteral("r[]:bye"));
    }
}

void TestTextReplace::saveCopiesUntouchedEntriesRaw_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("damaged"); // the picture's bytes no longer match its checksum
    QTest::addColumn<int>("filledTo"); // filled up with small entries to this many; 0: the deck alone
    QTest::addRow("deflated entries") << false << false << 0;
    QTest::addRow("stored entries") << true << false << 0;
    QTest::addRow("stored entries, a damaged picture") << true << true << 0;
    // 0xffff entries and more need the Zip64 end record.
    QTest::addRow("65,534 entries") << false << false << 0xfffe;
    QTest::addRow("65,535 entries") << false << false << 0xffff;
    QTest::addRow("70,000 entries") << true << false << 70000;
}

void TestTextReplace::saveCopiesUntouchedEntriesRaw()
{
    QFETCH(bool, stored);
    QFETCH(bool, damaged);
    QFETCH(int, filledTo);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.pptx"));
    Entries entries = deckEntries({slide(textBox(P(R("", "first")))), slide(textBox(P(R("", "second"))))});
    // The picture is 5000 identical bytes, so a stored archive holds them verbatim and indexOf can
    // find them for the damage step. Damage is used only with stored rows.
    entries.append({QStringLiteral("ppt/media/image1.png"), QByteArray(5000, 'x')});
    // Small entries are added until the total reaches filledTo. With filledTo at 0 the loop adds
    // nothing, since the deck already has entries.
    for (int i = 0; entries.size() < filledTo; ++i)
        entries.append({QStringLiteral("ppt/media/f%1.bin").arg(i), QByteArray::number(i)});
    writeZip(source, entries, stored);
    if (damaged) {
        QByteArray bytes = readFile(source);
        const qsizetype at = bytes.indexOf(QByteArray(5000, 'x'));
        QVERIFY(at > 0);
        // Changing one byte in the middle of the stored picture leaves its CRC stale. The rows
        // still expect the picture copied raw, without being checked or rebuilt.
        bytes[at + 2500] = 'y';
        writeFile(source, bytes);
    }
    auto deck = Deck::open(source);
    QCOMPARE(deck->replace(1, 1, QStringLiteral("first"), QStringLiteral("1st"), true), 1);
    const QString output = dir.filePath(QStringLiteral("out.pptx"));
    deck->saveAs(output);

    const auto before = rawEntries(source);
    const auto after = rawEntries(output);
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        QCOMPARE(after[i].first, before[i].first); // entry order kept
        const bool changed = before[i].first == QLatin1String("ppt/slides/slide1.xml");
        // Only the edited slide's compressed bytes may differ; every other entry, the damaged
        // picture included, must come through unchanged.
        QCOMPARE(after[i].second.compressed == before[i].second.compressed, !changed);
        // The rewritten slide is always deflated, even when the source stored it; untouched
        // entries keep their original method.
        QCOMPARE(after[i].second.method, changed ? ZIP_CM_DEFLATE : before[i].second.method);
    }
    const QByteArray slideXml = entry(output, QStringLiteral("ppt/slides/slide1.xml"));
    QVERIFY(slideXml.startsWith(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"));
    // Byte for byte what was read, apart from the edit, the line end after the declaration and the
    // space pugixml drops before "/>".
    QCOMPARE(slideXml, entries[4].second.replace("first", "1st").replace("\r\n", "").replace("\" />", "\"/>"));
    // Only the input and output remain in the directory, so saving leaves no temporary file
    // behind.
    QCOMPARE(entriesOf(dir.path()), QStringList({"in.pptx", "out.pptx"}));
    // The output gets the permissions of any new file (not those of a private temporary file).
    writeFile(dir.filePath(QStringLiteral("plain")), "x");
    QCOMPARE(QFileInfo(output).permissions(), QFileInfo(dir.filePath(QStringLiteral("plain"))).permissions());
}

void TestTextReplace::indexesOutOfRange()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.pptx"));
    writeZip(source, deckEntries({slide(textBox(P(R("", "x"))))}));
    auto deck = Deck::open(source);
    // Slide and shape numbers start at 1. Zero, or anything past the last slide or shape, throws
    // instead of clamping.
    QVERIFY_THROWS_EXCEPTION(PresentationError, deck->shapeCount(0));
    QVERIFY_THROWS_EXCEPTION(PresentationError, deck->shapeCount(2));
    QVERIFY_THROWS_EXCEPTION(PresentationError, deck->hasTextFrame(1, 2));
    QVERIFY_THROWS_EXCEPTION(PresentationError, deck->replace(1, 0, QStringLiteral("x"), QStringLiteral("y"), true));
}

void TestTextReplace::slideNamedByAnotherFormOfItsPartName_data()
{
    // Each row gives another spelling of the slide's part name that must still resolve to the one
    // existing entry.
    QTest::addColumn<QString>("target"); // of the slide relationship; the zip entry is ppt/slides/slide1.xml
    QTest::addRow("other letter case") << "slides/Slide1.xml";
    QTest::addRow("absolute") << "/ppt/slides/slide1.xml";
    QTest::addRow("dot segments") << "./../ppt/slides/slide1.xml";
}

void TestTextReplace::slideNamedByAnotherFormOfItsPartName()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.pptx"));
    Entries entries = deckEntries({slide(textBox(P(R("", "hello cat"))))});
    // This guards the index used on the next line: the slide relationship's target is rewritten
    // only in that entry.
    QCOMPARE(entries[3].first, QStringLiteral("ppt/_rels/presentation.xml.rels"));
    entries[3].second.replace("slides/slide1.xml", target.toUtf8());
    writeZip(source, entries);
    auto deck = Deck::open(source);
    QCOMPARE(deck->replace(1, 1, QStringLiteral("cat"), QStringLiteral("dog"), true), 1);
    const QString output = dir.filePath(QStringLiteral("out.pptx"));
    deck->saveAs(output);
    // The saved archive has exactly the source's entry names, so the edited slide is written back
    // under its existing entry and not added under the relationship's spelling.
    QCOMPARE(ZipReader(output).names(), ZipReader(source).names());
    QCOMPARE(Deck::open(output)->text(1, 1), QStringLiteral("hello dog"));
}

QTEST_GUILESS_MAIN(TestTextReplace)
#include "test_presentation_text.moc"
