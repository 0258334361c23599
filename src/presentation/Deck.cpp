/*
 * Opens a presentation file and, for an OOXML package, gives access to its slides, shapes and text
 * frames for replacing, counting and saving. Deck::open checks that the path is a regular file and
 * reads an 8-byte signature. It refuses an OLE2 compound file with a reason from detectFileKind
 * and hands anything else, on the same open QFile, to OoxmlDeck. OoxmlDeck finds the main part
 * through the package relationships, lists the slides from sldIdLst and parses each slide only
 * when it is first used, holding at most kHeldSlides DOMs unless the places work has pinned them.
 * It also acts as the PartStore for places::replace and places::account, and records which parts
 * changed so that saveAs passes only edited parts to Package::saveAs.
 */
#include "presentation/Deck.h"

#include "common/FileIdentity.h"

#include "presentation/FileKind.h"
#include "presentation/Package.h"
#include "presentation/Places.h"
#include "presentation/TextFrame.h"
#include "presentation/Xml.h"

#include <QDir>
#include <QFile>

#include <QScopeGuard>
#include <QSet>

#include <cstring>
#include <deque>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace qm::presentation {

namespace {

using xml::Ns;

// The main document relationship type, in its transitional and its strict OOXML spelling; either
// one marks the presentation part.
const char* const kOfficeDocumentTypes[] = {
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument",
};

// A shape placed directly on a slide, with the text bodies a replace edits: one for a p:sp with a
// p:txBody, one per branch for an mc:AlternateContent whose branches hold such a p:sp, else none.
struct Shape
{
    // Empty when the shape has no text body; more than one only for an mc:AlternateContent, where
    // index 0 is the branch counted and reported.
    std::vector<pugi::xml_node> frames;
};

struct Slide
{
    QString part;
    // Set by the constructor from entryOf, which only keeps entries of 0 or more; saveAs keys a
    // let-go slide's deflated bytes by it.
    qint64 entry = -1; // of the part in the package
    std::unique_ptr<xml::Part> xml; // parsed on first use, let go when many others are held
    std::vector<Shape> shapes;
    // Set by replace or markChanged; saveAs then writes the slide, from its DOM if held, else from
    // edited.
    bool changed = false;
    // False until the first load; its negation goes to Package::parse, so the first parse of a
    // slide can be told apart from a reparse after letGo.
    bool parsedBefore = false;
    // Filled only by letGo for a changed slide. load inflates it in place of the package entry, so
    // edits survive a let-go, and clears it once the DOM is back.
    DeflatedPart edited; // the edited XML of a changed slide whose DOM was let go, deflated for the save
};

// Parsed slides held at once while the frames are walked slide by slide: the DOM of a small slide takes
// some 16 KiB, so a deck of 100,000 slides would otherwise hold gigabytes. The places beyond the frames
// hold every slide they reach until they are done.
constexpr size_t kHeldSlides = 256;

// Only these children of spTree take a shape number: the six p: kinds and mc:AlternateContent. Any
// other child is skipped, so shape 3 is the third such element, not the third child.
bool isShapeElement(pugi::xml_node node)
{
    static const char* const kShapes[] = {"sp", "grpSp", "graphicFrame", "cxnSp", "pic", "contentPart"};
    for (const char* name : kShapes) {
        if (xml::is(node, Ns::PresentationMl, name)) {
            return true;
        }
    }
    return xml::is(node, Ns::MarkupCompatibility, "AlternateContent");
}

// Only a p:sp with a p:txBody gives a frame, so a group or graphic frame has none here. For an
// mc:AlternateContent, each p:sp with a body in any Choice or Fallback adds one, in document
// order: a Choice and a Fallback each holding one such p:sp give two frames.
std::vector<pugi::xml_node> textFramesOf(pugi::xml_node shape)
{
    std::vector<pugi::xml_node> frames;
    if (xml::is(shape, Ns::PresentationMl, "sp")) {
        if (pugi::xml_node body = xml::child(shape, Ns::PresentationMl, "txBody")) {
            frames.push_back(body);
        }
    } else if (xml::is(shape, Ns::MarkupCompatibility, "AlternateContent")) {
        for (pugi::xml_node branch = shape.first_child(); branch; branch = branch.next_sibling()) {
            if (!xml::is(branch, Ns::MarkupCompatibility, "Choice")
                && !xml::is(branch, Ns::MarkupCompatibility, "Fallback")) {
                continue;
            }
            for (pugi::xml_node c = branch.first_child(); c; c = c.next_sibling()) {
                if (xml::is(c, Ns::PresentationMl, "sp")) {
                    if (pugi::xml_node body = xml::child(c, Ns::PresentationMl, "txBody")) {
                        frames.push_back(body);
                    }
                }
            }
        }
    }
    return frames;
}

class OoxmlDeck final : public Deck, private places::PartStore
{
public:
    // The checks run in order: main relationship, [Content_Types].xml, the main part itself, then
    // its root element. The first failing one throws, so a plain zip is reported as not OOXML
    // before any other fault.
    explicit OoxmlDeck(QFile& file)
        : m_package(file)
    {
        QString mainPart;
        for (const Relationship& rel : m_package.relationships(QString())) {
            for (const char* type : kOfficeDocumentTypes) {
                // The first matching relationship wins; later ones of either type are ignored.
                if (rel.type == QLatin1String(type) && mainPart.isEmpty()) {
                    mainPart = rel.target;
                }
            }
        }
        if (mainPart.isEmpty()) {
            throw m_package.error(QStringLiteral(
                "a zip archive but not an OOXML document (no main document relationship in _rels/.rels)"));
        }
        if (!m_package.hasPart(QStringLiteral("[Content_Types].xml"))) {
            throw m_package.error(QStringLiteral("a damaged package: it has no [Content_Types].xml"));
        }
        if (!m_package.hasPart(mainPart)) {
            throw m_package.error(QStringLiteral("no presentation part (%1 is missing)").arg(mainPart));
        }
        m_presentationPart = mainPart;
        // Parsed here only to check the root and read the slide list. It is dropped when the
        // constructor ends, and root parses it again into m_parts if the places reach it.
        const std::unique_ptr<xml::Part> presentation = parse(mainPart, QStringLiteral("presentation part"));
        const pugi::xml_node root = presentation->root();
        if (!xml::is(root, Ns::PresentationMl, "presentation")) {
            throw m_package.error(QStringLiteral("not a presentation (its main part %1 holds <%2>)")
                                      .arg(mainPart, QString::fromUtf8(root.name())));
        }
        QHash<QString, const Relationship*> rels;
        const std::vector<Relationship>& listed = m_package.relationships(mainPart);
        rels.reserve(qsizetype(listed.size()));
        m_slides.reserve(listed.size());
        m_slideNumbers.reserve(qsizetype(listed.size()));
        for (const Relationship& rel : listed) {
            // With a duplicated relationship id, the first one listed is kept.
            if (!rels.contains(rel.id)) {
                rels.insert(rel.id, &rel);
            }
        }
        const pugi::xml_node list = xml::child(root, Ns::PresentationMl, "sldIdLst");
        for (pugi::xml_node id = list.first_child(); id; id = id.next_sibling()) {
            if (!xml::is(id, Ns::PresentationMl, "sldId")) {
                continue;
            }
            // Counts only the slides kept, since duplicates are skipped before push_back: for
            // sldIds naming parts A, A, B, part A is slide 1 and B is slide 2.
            const int number = int(m_slides.size()) + 1;
            const QString rid = QString::fromUtf8(xml::attribute(id, Ns::OfficeRelationships, "id").value());
            const Relationship* rel = rels.value(rid);
            if (!rel) {
                throw m_package.error(QStringLiteral("slide %1 refers to relationship \"%2\", which does not exist")
                                          .arg(number)
                                          .arg(rid));
            }
            // A missing part and an external target both give a negative entry; the message names
            // which one.
            const qint64 entry = m_package.entryOf(rel->target);
            if (entry < 0) {
                throw m_package.error(
                    QStringLiteral("slide %1 refers to a missing part (%2)")
                        .arg(number)
                        .arg(rel->target.isEmpty() ? QStringLiteral("an external target") : rel->target));
            }
            // A part listed again is the same slide: it is read, edited and counted once.
            if (m_slideNumbers.contains(rel->target)) {
                continue;
            }
            auto slide = std::make_unique<Slide>();
            slide->part = rel->target;
            slide->entry = entry;
            m_slideNumbers.insert(rel->target, number);
            m_slides.push_back(std::move(slide));
        }
    }

    int slideCount() const override { return int(m_slides.size()); }

    int shapeCount(int slide) const override { return int(load(slide).shapes.size()); }

    bool hasTextFrame(int slide, int shape) const override { return !shapeAt(slide, shape).frames.empty(); }

    // Only the first frame's text, which for an mc:AlternateContent is the first branch.
    QString text(int slide, int shape) const override { return textframe::text(framesOf(slide, shape).front()); }

    // framesOf runs first, so a bad slide or shape number, or a shape without text, is reported
    // before a forbidden character. Line breaks go through lineBreaksAsVerticalTabs before
    // matching.
    int replace(int slide, int shape, const QString& find, const QString& replacement, MatchOptions options) override
    {
        const std::vector<pugi::xml_node>& frames = framesOf(slide, shape);
        refuseForbidden(QStringLiteral("shape %1 on slide %2").arg(shape).arg(slide), find, replacement);
        const QString f = lineBreaksAsVerticalTabs(find);
        const QString r = lineBreaksAsVerticalTabs(replacement);
        int first = 0;
        textframe::MatchSink seen;
        if (m_observer) {
            // The observer only hears of matches in the first branch, tagged with the slide number
            // and Place::Frames.
            seen = [this, slide](QStringView stretch, const Match& match) {
                m_observer({slide, Place::Frames, stretch.toString(), match});
            };
        }
        // Every branch is replaced so that the branches stay alike, but only the first one's count
        // is returned. The slide is marked changed if any branch changed, even when the first had
        // no match.
        for (size_t i = 0; i < frames.size(); ++i) {
            // Of the branches of an mc:AlternateContent, the first is the one counted and reported.
            const int n = textframe::replace(frames[i], f, r, options, i == 0 ? seen : textframe::MatchSink());
            if (n > 0) {
                m_slides[size_t(slide - 1)]->changed = true;
            }
            if (i == 0) {
                first = n;
            }
        }
        return first;
    }

    PlaceCounts replaceInPlaces(Places places, const QString& find, const QString& replacement,
                                MatchOptions options) override
    {
        // Checked once for the whole deck before the places start, so no part is edited when a
        // text is refused.
        refuseForbidden(QStringLiteral("this deck"), find, replacement);
        QStringList slideParts;
        for (const auto& slide : m_slides) {
            slideParts << slide->part;
        }
        // The places keep the nodes of every part they reach until they are done.
        m_pinned = true;
        // Clears the pin and trims the held slides back to kHeldSlides, even when places::replace
        // throws.
        const auto unpin = qScopeGuard([this] {
            m_pinned = false;
            letGo();
        });
        return places::replace(*this, m_presentationPart, slideParts, places, lineBreaksAsVerticalTabs(find),
                               lineBreaksAsVerticalTabs(replacement), options, m_observer);
    }

    LeftCounts account(const AccountRequest& request) override
    {
        QStringList slideParts;
        for (const auto& slide : m_slides) {
            slideParts << slide->part;
        }
        // A copy, so that the caller's find texts keep their line breaks.
        AccountRequest asRead = request;
        for (QString& find : asRead.finds) {
            find = lineBreaksAsVerticalTabs(find);
        }
        return places::account(*this, m_presentationPart, slideParts, asRead);
    }

    void saveAs(const QString& path) override
    {
        QHash<QString, QByteArray> changed;
        QHash<qint64, DeflatedPart> deflated;
        for (const auto& slide : m_slides) {
            // A held changed slide is serialised from its DOM. A changed slide that was let go
            // passes its deflated bytes, keyed by package entry, so it is not inflated again.
            if (slide->changed && slide->xml) {
                changed.insert(slide->part, slide->xml->serialise());
            } else if (slide->changed) {
                deflated.insert(slide->entry, slide->edited);
            }
        }
        // Parts other than slides that the places marked changed; each is still parsed in m_parts.
        for (const QString& part : m_changedParts) {
            changed.insert(part, m_parts.at(part)->serialise());
        }
        m_package.saveAs(path, changed, deflated);
    }

private:
    // Refuses, before any change, a find or replacement text holding a character XML cannot carry.
    void refuseForbidden(const QString& where, const QString& find, const QString& replacement) const
    {
        // The find text is checked before the replacement text; the first forbidden character
        // found throws.
        for (const auto& [what, value] :
             {std::pair {"find text", &find}, std::pair {"replacement text", &replacement}}) {
            const QString bad = xml::forbiddenCharacter(*value);
            if (!bad.isEmpty()) {
                throw m_package.error(QStringLiteral("cannot replace in %1: the %2 holds the "
                                                     "character %3, which a presentation file cannot store")
                                          .arg(where, QLatin1String(what), bad));
            }
        }
    }

    const Package& package() const override { return m_package; }

    // Slide parts go through load and so through its holding limit. Other parts are parsed once
    // and kept in m_parts for the life of the deck.
    pugi::xml_node root(const QString& part, const QString& role) override
    {
        if (const auto slide = m_slideNumbers.constFind(part); slide != m_slideNumbers.cend()) {
            return load(*slide).xml->root();
        }
        auto& parsed = m_parts[part];
        if (!parsed) {
            if (!m_package.hasPart(part)) {
                // operator[] has already inserted an empty entry; erasing it keeps m_parts free of
                // null pointers, which saveAs and held rely on.
                m_parts.erase(part);
                throw m_package.error(QStringLiteral("the %1 part %2 is missing").arg(role, part));
            }
            parsed = parse(part, QStringLiteral("%1 part").arg(role));
        }
        return parsed->root();
    }

    void markChanged(const QString& part) override
    {
        if (const auto slide = m_slideNumbers.constFind(part); slide != m_slideNumbers.cend()) {
            m_slides[size_t(*slide - 1)]->changed = true;
        } else {
            m_changedParts.insert(part);
        }
    }

    // Unlike root, this never parses. A part not parsed, or a slide let go, gives a null node.
    pugi::xml_node held(const QString& part) const override
    {
        if (const auto slide = m_slideNumbers.constFind(part); slide != m_slideNumbers.cend()) {
            const Slide& s = *m_slides[size_t(*slide - 1)];
            return s.xml ? s.xml->root() : pugi::xml_node();
        }
        const auto parsed = m_parts.find(part);
        return parsed != m_parts.end() && parsed->second ? parsed->second->root() : pugi::xml_node();
    }

    bool edited(const QString& part) const override
    {
        if (const auto slide = m_slideNumbers.constFind(part); slide != m_slideNumbers.cend()) {
            return m_slides[size_t(*slide - 1)]->changed;
        }
        return m_changedParts.contains(part);
    }

    std::unique_ptr<xml::Part> parse(const QString& part, const QString& role) const
    {
        return m_package.parse(part, role);
    }

    // Slide numbers run from 1. A slide already held is returned as it is, without being moved up
    // the held order.
    Slide& load(int number) const
    {
        if (number < 1 || number > int(m_slides.size())) {
            throw m_package.error(QStringLiteral("no slide %1 (it has %2)").arg(number).arg(m_slides.size()));
        }
        Slide& slide = *m_slides[size_t(number - 1)];
        if (slide.xml) {
            return slide;
        }
        const QString role = QStringLiteral("slide %1 part").arg(number);
        std::unique_ptr<xml::Part> part;
        // A changed slide whose DOM was let go is rebuilt from its own edited bytes; reading the
        // package entry would lose the edits.
        if (slide.changed && !slide.edited.bytes.isEmpty()) {
            QString problem;
            const QByteArray edited = inflatePart(slide.edited, &problem);
            if (problem.isEmpty()) {
                part = xml::Part::parse(edited, &problem);
            }
            if (!part) {
                throw m_package.error(QStringLiteral("%1 %2 %3").arg(role, slide.part, problem));
            }
        } else {
            part = m_package.parse(slide.entry, slide.part, role, !slide.parsedBefore);
        }
        // Set before the root is checked, so a later load of a failing slide counts as a reparse.
        slide.parsedBefore = true;
        const pugi::xml_node root = part->root();
        if (!xml::is(root, Ns::PresentationMl, "sld")) {
            throw m_package.error(QStringLiteral("slide %1 part %2 is not a slide (it holds <%3>)")
                                      .arg(number)
                                      .arg(slide.part, QString::fromUtf8(root.name())));
        }
        const pugi::xml_node tree
            = xml::child(xml::child(root, Ns::PresentationMl, "cSld"), Ns::PresentationMl, "spTree");
        std::vector<Shape> shapes;
        for (pugi::xml_node c = tree.first_child(); c; c = c.next_sibling()) {
            if (isShapeElement(c)) {
                // Shapes and their frames point into this DOM; they are only valid while slide.xml
                // is held.
                shapes.push_back({textFramesOf(c)});
            }
        }
        slide.shapes = std::move(shapes);
        slide.xml = std::move(part);
        slide.edited = {};
        // Pushed only after a fresh parse, so each held slide appears once in m_held. letGo pops
        // the oldest first and keeps the newest, so the slide returned is still held: with 256
        // held, loading a 257th lets go of the one loaded first.
        m_held.push_back(number);
        letGo();
        return slide;
    }

    // Lets go of the DOMs of the slides parsed longest ago beyond kHeldSlides (a changed one kept as
    // its XML), unless the places are at work.
    void letGo() const
    {
        // While pinned nothing is let go, so m_held may grow past kHeldSlides until
        // replaceInPlaces ends.
        while (!m_pinned && m_held.size() > kHeldSlides) {
            Slide& slide = *m_slides[size_t(m_held.front() - 1)];
            m_held.pop_front();
            // The edits are serialised and deflated before the DOM is freed; an unchanged slide is
            // simply read again from the package when next needed.
            if (slide.xml && slide.changed) {
                slide.edited = m_deflater.deflatePart(slide.xml->serialise());
            }
            slide.xml.reset();
            // Cleared because their nodes belonged to the freed DOM.
            slide.shapes.clear();
        }
    }

    const Shape& shapeAt(int slide, int shape) const
    {
        const Slide& s = load(slide);
        if (shape < 1 || shape > int(s.shapes.size())) {
            throw m_package.error(
                QStringLiteral("no shape %1 on slide %2 (it has %3)").arg(shape).arg(slide).arg(s.shapes.size()));
        }
        return s.shapes[size_t(shape - 1)];
    }

    const std::vector<pugi::xml_node>& framesOf(int slide, int shape) const
    {
        const Shape& s = shapeAt(slide, shape);
        if (s.frames.empty()) {
            throw m_package.error(QStringLiteral("shape %1 on slide %2 has no text frame").arg(shape).arg(slide));
        }
        return s.frames;
    }

    Package m_package;
    QString m_presentationPart;
    // Index is slide number minus 1; a part listed twice in sldIdLst has one entry.
    std::vector<std::unique_ptr<Slide>> m_slides; // parsed lazily, hence mutable through the pointers
    // Also tells slide parts from other parts in root, markChanged, held and edited.
    QHash<QString, int> m_slideNumbers; // slide part -> slide number
    // Never holds slide parts, and never a null pointer.
    std::unordered_map<QString, std::unique_ptr<xml::Part>> m_parts; // other parts the places reach, parsed once
    // Parts other than slides edited by the places; each is in m_parts.
    QSet<QString> m_changedParts;
    mutable std::deque<int> m_held; // numbers of the slides whose DOM is held, oldest first
    mutable PartDeflater m_deflater; // for the changed slides let go
    // Set only while replaceInPlaces runs.
    bool m_pinned = false;
};

} // namespace

PresentationError PresentationError::fail(const QString& path, const QString& problem)
{
    // The path is shown with the platform's separators.
    return PresentationError(describe(QDir::toNativeSeparators(path), problem));
}

void openDeckFile(QFile& file, const QString& path)
{
    const auto fail = [&path](const QString& problem) { return PresentationError::fail(path, problem); };
    struct stat st
    {
    };
    // Any stat failure, whatever its cause, is reported as not existing.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        throw fail(QStringLiteral("does not exist"));
    }
    if (S_ISDIR(st.st_mode)) {
        throw fail(QStringLiteral("a folder, not a presentation file"));
    }
    // Anything neither a folder nor a regular file, such as a pipe, socket or device, is refused
    // here.
    if (!S_ISREG(st.st_mode)) {
        // A pipe or a device would block the read or never end.
        throw fail(QStringLiteral("not a regular file"));
    }
    file.setFileName(path);
    // Opened read-only and unbuffered; the Package then reads from this same QFile.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        throw fail(QStringLiteral("cannot be read (%1)").arg(file.errorString()));
    }
}

std::unique_ptr<Deck> Deck::open(const QString& path)
{
    const auto fail = [&path](const QString& problem) { return PresentationError::fail(path, problem); };
    // Opened once: the signature is read here and the package reads the rest from the same file.
    QFile file;
    openDeckFile(file, path);
    // At most 8 bytes; a file shorter than that but not empty is not compared as OLE2 and goes on
    // to OoxmlDeck.
    const QByteArray signature = file.read(8);
    if (signature.isEmpty()) {
        throw fail(QStringLiteral("empty (0 bytes)"));
    }
    // Every branch throws: an OLE2 compound file is never opened as a deck, only told apart as
    // encrypted, a legacy binary deck, or something else described by detectFileKind.
    if (signature == ole2Signature()) {
        // Judged on the file already open, so that what it is cannot change under the question.
        QString detail;
        switch (detectFileKind(file, &detail)) {
        case FileKind::Encrypted:
            throw PresentationError(passwordProtected(QDir::toNativeSeparators(path)));
        case FileKind::LegacyPowerPoint:
            throw fail(QStringLiteral("a PowerPoint 97-2003 binary deck, which the native engine does not support"));
        default:
            throw fail(QStringLiteral("not a presentation: it is %1").arg(detail));
        }
    }
    return std::make_unique<OoxmlDeck>(file);
}

} // namespace qm::presentation
