/*
 * Opens an OpenDocument presentation, either a zip package or a flat XML file, and edits the text
 * of its slides in memory. open() sniffs the first bytes and builds an OdfDeck, whose constructors
 * check the type and, for a package, the manifest; findPages then records each draw:page and its
 * direct drawing children. Slide and shape numbers start at 1 and resolve to a text body. Replace
 * calls gather Body records naming the part each body lives in, run replaceInParagraph over their
 * paragraphs, and mark that part changed. saveAs writes only the changed parts of a package, or
 * the flat file's bytes, and account reports on the parts as they stand in memory.
 */
#include "opendocument/OpenDocumentDeck.h"

#include "common/AtomicFile.h"
#include "common/Error.h"

#include "opendocument/OdfAccount.h"
#include "opendocument/OdfText.h"
#include "presentation/FileKind.h"
#include "presentation/Package.h"
#include "presentation/Xml.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

namespace qm::opendocument {

namespace {

using presentation::LeftCounts;
using presentation::lineBreaksAsVerticalTabs;
using presentation::Match;
using presentation::MatchOptions;
using presentation::Place;
using presentation::PlaceCounts;
using presentation::Places;
using presentation::PresentationError;

// Decided on the UTF-8 bytes of the string; for a package the caller passes the mimetype entry
// already trimmed.
bool isPresentationType(const QString& type)
{
    return presentation::isOdfPresentationType(type.toUtf8());
}

// Drawing elements that hold a text body of their own (everything of the drawing vocabulary but
// frames, which hold it in a text box, groups and the page thumbnail).
bool isDrawingShape(pugi::xml_node node)
{
    using namespace odf;
    // Only draw:g, draw:page-thumbnail, draw:frame and draw:layer-set are excluded, so any other
    // drawing element, draw:a included, counts as holding its own text body.
    return inNamespace(node, ns::Draw) && !is(node, ns::Draw, "g") && !is(node, ns::Draw, "page-thumbnail")
        && !is(node, ns::Draw, "frame") && !is(node, ns::Draw, "layer-set");
}

// The text body a shape's text lives in: a frame's text box, or the shape itself; null when none.
pugi::xml_node textBodyOf(pugi::xml_node shape)
{
    using namespace odf;
    // A frame without a draw:text-box child yields a null node, so a frame holding only an image
    // or a table has no text body of its own.
    if (is(shape, ns::Draw, "frame")) {
        return child(shape, ns::Draw, "text-box");
    }
    // Only the first drawing-namespace child of a link is followed, recursively, so a link
    // wrapping a frame yields that frame's text box.
    if (is(shape, ns::Draw, "a")) { // a shape that is a link holds the shape itself
        for (pugi::xml_node c = shape.first_child(); c; c = c.next_sibling()) {
            if (inNamespace(c, ns::Draw)) {
                return textBodyOf(c);
            }
        }
        return {};
    }
    // Groups, thumbnails, layer sets and elements outside the drawing namespace give a null node.
    return isDrawingShape(shape) ? shape : pugi::xml_node();
}

// Which part a piece of text lives in, so that saving writes it.
enum class Part { Content, Styles, Object };

// A place whose paragraphs are searched, tagged with the part that must be serialised again if a
// replacement lands in it.
struct Body
{
    pugi::xml_node node; // text body, table cell, chart title: its paragraphs are collected
    // Selects which Document markChanged flags.
    Part part = Part::Content;
    QString object; // the part name of an embedded object (Part::Object)
};

// A slide: its node is kept so its presentation:notes children can be reached; the order of shapes
// gives the shape numbers, starting at 1.
struct Page
{
    pugi::xml_node node;
    std::vector<pugi::xml_node> shapes; // drawing elements placed directly on the page
};

// One XML document of the presentation: a package part, or the whole flat file.
struct Document
{
    // Owned parse of the part; null until read, which for styles.xml, meta.xml and embedded
    // objects happens on demand.
    std::unique_ptr<presentation::xml::Part> xml;
    // Set by markChanged once a replacement lands in this document; saveAs serialises only
    // documents that have it set.
    bool changed = false;
};

// Serves both forms of the file; an empty m_package marks a flat file.
class OdfDeck final : public OpenDocumentDeck
{
public:
    // A package (.odp, .otp).
    OdfDeck(QFile& file, const QString& path)
        : m_path(path)
    {
        // The later checks all read parts through this package.
        m_package.emplace(file);
        const presentation::Package& package = *m_package;
        // The archive is refused here only when both mimetype and content.xml are missing; a
        // package lacking only mimetype goes on to the content.xml check below.
        if (!package.hasPart(QStringLiteral("mimetype")) && !package.hasPart(QStringLiteral("content.xml"))) {
            throw package.error(QStringLiteral("a zip archive but not an OpenDocument package (it has no mimetype)"));
        }
        // When present, mimetype must name a presentation type; at most 100 characters of it are
        // quoted in the error.
        if (package.hasPart(QStringLiteral("mimetype"))) {
            const QString type = QString::fromUtf8(package.read(QStringLiteral("mimetype"))).trimmed();
            if (!isPresentationType(type)) {
                throw package.error(
                    QStringLiteral("an OpenDocument file but not a presentation (its type is %1)").arg(type.left(100)));
            }
        }
        const QString manifest = QStringLiteral("META-INF/manifest.xml");
        // Any manifest:encryption-data element, at any depth, is refused with the password wording
        // before content.xml is parsed.
        if (package.hasPart(manifest)) {
            const auto parsed = package.parse(manifest, QStringLiteral("manifest"));
            if (holdsEncryption(parsed->root())) {
                throw PresentationError(passwordProtected(QDir::toNativeSeparators(path)));
            }
        }
        // Only recorded here; saveAs uses it to set the format note when a changed signed package
        // is written.
        m_signed = package.hasPart(QStringLiteral("META-INF/documentsignatures.xml"));
        if (!package.hasPart(QStringLiteral("content.xml"))) {
            throw package.error(QStringLiteral("a damaged package: it has no content.xml"));
        }
        m_content.xml = package.parse(QStringLiteral("content.xml"), QStringLiteral("content"));
        // A package's content root must be office:document-content.
        findPages(m_content.xml->root(), "document-content");
    }

    // A flat XML file (.fodp), its bytes read whole.
    OdfDeck(const QByteArray& data, const QString& path)
        : m_path(path)
        , m_flatBytes(data)
    {
        // The size is checked before parsing, so an oversized file is refused without building a
        // tree. The MiB shown is the limit shifted right by 20: a limit of 67108864 bytes shows as
        // 64.
        if (data.size() > presentation::Package::kDeckXmlBytes) {
            throw error(QStringLiteral("too large to edit: its XML is more than %1 MiB")
                            .arg(presentation::Package::kDeckXmlBytes >> 20));
        }
        QString problem;
        // The allowance caps how many nodes the parser builds. exceeded is tested before the null
        // result, so an over-large file reports its size rather than a parse problem.
        presentation::xml::NodeAllowance nodes {presentation::Package::kDeckXmlNodes};
        m_content.xml = presentation::xml::Part::parse(data, &problem, &nodes);
        if (nodes.exceeded) {
            throw error(QStringLiteral("too large to edit: its XML holds more than %L1 nodes")
                            .arg(presentation::Package::kDeckXmlNodes));
        }
        if (!m_content.xml) {
            throw error(QStringLiteral("flat presentation %1").arg(problem));
        }
        const pugi::xml_node root = m_content.xml->root();
        // In a flat file the root's office:mimetype attribute plays the part of a package's
        // mimetype entry.
        if (!isPresentationType(odf::attribute(root, odf::ns::Office, "mimetype"))) {
            throw error(QStringLiteral("not an OpenDocument presentation"));
        }
        // A flat file's root must be office:document.
        findPages(root, "document");
    }

    int slideCount() const override { return int(m_pages.size()); }
    // page() throws for a slide number outside 1..count.
    int shapeCount(int slide) const override { return int(page(slide).shapes.size()); }
    // Throws for bad numbers, like text(), but returns false rather than throwing for a shape that
    // has no text body.
    bool hasTextFrame(int slide, int shape) const override { return bool(textBodyOf(shapeAt(slide, shape))); }

    // Each paragraph of the shape's body is rendered by paragraphText and joined with carriage
    // returns, so paragraphs "A" and "B" give "A\rB".
    QString text(int slide, int shape) const override
    {
        std::vector<pugi::xml_node> paragraphs;
        odf::collectParagraphs(bodyOf(slide, shape), paragraphs);
        QStringList lines;
        for (pugi::xml_node p : paragraphs) {
            lines << odf::paragraphText(p);
        }
        return lines.join(QLatin1Char('\r'));
    }

    int replace(int slide, int shape, const QString& find, const QString& replacement, MatchOptions options) override
    {
        // The body is resolved first, so a bad slide or shape number is reported before any
        // forbidden character.
        const pugi::xml_node body = bodyOf(slide, shape);
        refuseForbidden(QStringLiteral("shape %1 on slide %2").arg(shape).arg(slide), find, replacement);
        // Line breaks become vertical tabs, as paragraphText renders text:line-break, so a break
        // inside a paragraph can be matched; the slide number goes to the observer.
        return replaceIn({Body {body, Part::Content, {}}}, slide, Place::Frames, lineBreaksAsVerticalTabs(find),
                         lineBreaksAsVerticalTabs(replacement), options);
    }

    PlaceCounts replaceInPlaces(Places places, const QString& find, const QString& replacement,
                                MatchOptions options) override
    {
        // Refused before any part is parsed or edited.
        refuseForbidden(QStringLiteral("this deck"), find, replacement);
        const QString f = lineBreaksAsVerticalTabs(find);
        const QString r = lineBreaksAsVerticalTabs(replacement);
        // Every part involved is read before anything is edited.
        std::vector<std::pair<int, std::vector<Body>>> groups, tables, notes, charts;
        std::vector<Body> masters;
        // Shared across all slides, so an embedded object referenced by several frames is
        // collected and edited once.
        QSet<QString> chartsSeen;
        for (size_t i = 0; i < m_pages.size(); ++i) {
            const int slide = int(i) + 1;
            std::vector<Body> g, t, c, n;
            for (pugi::xml_node shape : m_pages[i].shapes) {
                // collectPlaces fills the group, table and chart lists only for the places
                // requested.
                collectPlaces(shape, false, g, t, c, places, chartsSeen);
            }
            // Notes are presentation:notes children of the page and are gathered whole, groups and
            // tables included.
            if (places & Place::Notes) {
                for (pugi::xml_node notesPage = m_pages[i].node.first_child(); notesPage;
                     notesPage = notesPage.next_sibling()) {
                    if (odf::is(notesPage, odf::ns::Presentation, "notes")) {
                        collectAllBodies(notesPage, Part::Content, n);
                    }
                }
            }
            // Every slide gets an entry in each list, even when it is empty.
            groups.push_back({slide, std::move(g)});
            tables.push_back({slide, std::move(t)});
            charts.push_back({slide, std::move(c)});
            notes.push_back({slide, std::move(n)});
        }
        // Master pages live in styles.xml of a package but in the one document of a flat file,
        // which decides their part tag. When a package has no styles.xml, stylesRoot gives a null
        // node and nothing is collected.
        if (places & Place::Masters) {
            const pugi::xml_node masterStyles = odf::child(stylesRoot(), odf::ns::Office, "master-styles");
            for (pugi::xml_node master = masterStyles.first_child(); master; master = master.next_sibling()) {
                if (odf::is(master, odf::ns::Style, "master-page")) {
                    collectAllBodies(master, m_flatBytes.isNull() ? Part::Styles : Part::Content, masters);
                }
            }
        }
        PlaceCounts counts;
        // Skips a place that was not requested and adds each slide's replacements to that place's
        // count.
        const auto run = [&](Place place, const std::vector<std::pair<int, std::vector<Body>>>& bySlide) {
            if (!(places & place)) {
                return;
            }
            for (const auto& [slide, bodies] : bySlide) {
                counts[place] += replaceIn(bodies, slide, place, f, r, options);
            }
        };
        // The observer sees matches in this order: groups, tables, notes, masters (reported as
        // slide 0, since they belong to no slide), then charts.
        run(Place::Groups, groups);
        run(Place::Tables, tables);
        run(Place::Notes, notes);
        if (places & Place::Masters) {
            counts[Place::Masters] += replaceIn(masters, 0, Place::Masters, f, r, options);
        }
        run(Place::Charts, charts);
        return counts;
    }

    void saveAs(const QString& path) override
    {
        // Computed before writing; it covers content, styles and every embedded object.
        const bool changed = m_content.changed || m_styles.changed
            || std::any_of(m_objects.begin(), m_objects.end(), [](const auto& o) { return o.second.changed; });
        // Cleared so the note describes only this save.
        m_note.clear();
        if (m_package) {
            // Only the parts that took a replacement are serialised and handed over, by name.
            QHash<QString, QByteArray> parts;
            if (m_content.changed) {
                parts.insert(QStringLiteral("content.xml"), m_content.xml->serialise());
            }
            if (m_styles.changed) {
                parts.insert(QStringLiteral("styles.xml"), m_styles.xml->serialise());
            }
            for (const auto& [name, document] : m_objects) {
                if (document.changed) {
                    parts.insert(name, document.xml->serialise());
                }
            }
            m_package->saveAs(path, parts);
        } else {
            // An unchanged flat file is written back byte for byte, not serialised again.
            const QByteArray bytes = changed ? m_content.xml->serialise() : m_flatBytes;
            AtomicFile out(path);
            // Open, write and commit run in turn; the first failure stops the save and its error
            // string goes into the message.
            if (!out.open() || !out.write(bytes) || !out.commit()) {
                throw PresentationError::fail(path, QStringLiteral("cannot be written (%1)").arg(out.errorString()));
            }
        }
        // Only a package can set m_signed, so a flat file never gets the note.
        if (m_signed && changed) {
            m_note = QStringLiteral("its digital signature no longer holds: the signed content was changed");
        }
    }

    QString formatNote() const override { return m_note; }

    LeftCounts account(const presentation::AccountRequest& request) override
    {
        // The content comes first; a flat file's content has no part name.
        std::vector<AccountPart> parts {{m_package ? QStringLiteral("content.xml") : QString(), m_content.xml->root()}};
        QStringList unchecked;
        if (m_package) {
            // The parts as the run left them in memory, the others as the package holds them.
            const auto read = [&](const QString& name, Document& document) {
                // Only parts not already in memory are parsed. A failed parse is listed as
                // unchecked rather than thrown, so one damaged part does not stop the account;
                // parsed parts stay cached in the members.
                if (!document.xml && m_package->hasPart(name)) {
                    try {
                        document.xml = m_package->parse(name, QStringLiteral("account"));
                    } catch (const PresentationError&) {
                        unchecked << name;
                    }
                }
                if (document.xml)
                    parts.push_back({name, document.xml->root()});
            };
            read(QStringLiteral("styles.xml"), m_styles);
            read(QStringLiteral("meta.xml"), m_meta);
            QStringList objects;
            // Embedded objects are the parts ending in "/content.xml" outside "Object Replacement"
            // paths, sorted so their order is stable; m_objects[name] creates an empty entry for
            // each one.
            for (const QString& name : m_package->partNames()) {
                if (name.endsWith(QLatin1String("/content.xml"))
                    && !name.contains(QLatin1String("/Object Replacement")))
                    objects << name;
            }
            objects.sort();
            for (const QString& name : std::as_const(objects))
                read(name, m_objects[name]);
        }
        LeftCounts left = accountOf(parts, request);
        left.unchecked = unchecked;
        // True only when the request reports a change and the package carries a thumbnail image.
        left.thumbnail = request.changed && m_package && m_package->hasPart(QStringLiteral("Thumbnails/thumbnail.png"));
        return left;
    }

private:
    // Depth-first search through the whole manifest tree.
    static bool holdsEncryption(pugi::xml_node node)
    {
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
            if (odf::is(c, odf::ns::Manifest, "encryption-data") || holdsEncryption(c)) {
                return true;
            }
        }
        return false;
    }

    PresentationError error(const QString& problem) const
    {
        // Package errors take the package's own form; a flat file's errors name its path.
        return m_package ? m_package->error(problem) : PresentationError::fail(m_path, problem);
    }

    // rootName is "document-content" for a package and "document" for a flat file. Pages are the
    // draw:page children of office:body/office:presentation. Every direct drawing child counts as
    // a shape, groups and thumbnails included, so they take a shape number even though they have
    // no text body.
    void findPages(pugi::xml_node root, const char* rootName)
    {
        if (!odf::is(root, odf::ns::Office, rootName)) {
            throw error(QStringLiteral("not an OpenDocument presentation (its content holds <%1>)")
                            .arg(QString::fromUtf8(root.name())));
        }
        const pugi::xml_node presentation
            = odf::child(odf::child(root, odf::ns::Office, "body"), odf::ns::Office, "presentation");
        if (!presentation) {
            throw error(QStringLiteral("not a presentation: its content has no office:presentation body"));
        }
        for (pugi::xml_node p = presentation.first_child(); p; p = p.next_sibling()) {
            if (!odf::is(p, odf::ns::Draw, "page")) {
                continue;
            }
            Page page {p, {}};
            for (pugi::xml_node c = p.first_child(); c; c = c.next_sibling()) {
                if (odf::inNamespace(c, odf::ns::Draw)) {
                    page.shapes.push_back(c);
                }
            }
            m_pages.push_back(std::move(page));
        }
    }

    const Page& page(int slide) const
    {
        // Numbers start at 1; 0, a negative number or one beyond the count throws, quoting the
        // count.
        if (slide < 1 || slide > int(m_pages.size())) {
            throw error(QStringLiteral("no slide %1 (it has %2)").arg(slide).arg(m_pages.size()));
        }
        return m_pages[size_t(slide - 1)];
    }

    pugi::xml_node shapeAt(int slide, int shape) const
    {
        const Page& p = page(slide);
        // Same range rule, checked after the slide.
        if (shape < 1 || shape > int(p.shapes.size())) {
            throw error(
                QStringLiteral("no shape %1 on slide %2 (it has %3)").arg(shape).arg(slide).arg(p.shapes.size()));
        }
        return p.shapes[size_t(shape - 1)];
    }

    // Unlike hasTextFrame, a shape without a text body throws here.
    pugi::xml_node bodyOf(int slide, int shape) const
    {
        const pugi::xml_node body = textBodyOf(shapeAt(slide, shape));
        if (!body) {
            throw error(QStringLiteral("shape %1 on slide %2 has no text frame").arg(shape).arg(slide));
        }
        return body;
    }

    // The find text is checked before the replacement; the first character forbiddenCharacter
    // reports is quoted in the error.
    void refuseForbidden(const QString& where, const QString& find, const QString& replacement) const
    {
        for (const auto& [what, value] :
             {std::pair {"find text", &find}, std::pair {"replacement text", &replacement}}) {
            const QString bad = presentation::xml::forbiddenCharacter(*value);
            if (!bad.isEmpty()) {
                throw error(QStringLiteral("cannot replace in %1: the %2 holds the "
                                           "character %3, which a presentation file cannot store")
                                .arg(where, QLatin1String(what), bad));
            }
        }
    }

    // A flat file keeps its master styles under the same root. A package parses styles.xml on
    // first use and caches it in m_styles; without that part the result is a null node.
    pugi::xml_node stylesRoot()
    {
        if (!m_package) {
            return m_content.xml->root();
        }
        if (!m_styles.xml) {
            if (!m_package->hasPart(QStringLiteral("styles.xml"))) {
                return {};
            }
            m_styles.xml = m_package->parse(QStringLiteral("styles.xml"), QStringLiteral("styles"));
        }
        return m_styles.xml->root();
    }

    // The places a shape on a slide holds beyond its own text: the shapes of a group at any depth, the
    // cells of a table (merged cells once: a covered cell holds nothing of its own), the titles of an
    // embedded chart. inGroup: the shape is a group's member, whose own text is the group's.
    void collectPlaces(pugi::xml_node shape, bool inGroup, std::vector<Body>& groups, std::vector<Body>& tables,
                       std::vector<Body>& charts, Places places, QSet<QString>& chartsSeen)
    {
        using namespace odf;
        // A group has no text of its own: its drawing children are visited with inGroup set, at
        // any depth.
        if (is(shape, ns::Draw, "g")) {
            for (pugi::xml_node c = shape.first_child(); c; c = c.next_sibling()) {
                if (inNamespace(c, ns::Draw)) {
                    collectPlaces(c, true, groups, tables, charts, places, chartsSeen);
                }
            }
            return;
        }
        // Only group members add their own text here; a top-level shape's text belongs to
        // replace() with Place::Frames.
        if (inGroup && (places & Place::Groups)) {
            if (const pugi::xml_node body = textBodyOf(shape)) {
                groups.push_back({body, Part::Content, {}});
            }
        }
        // Tables and charts are looked for only as direct children of a frame.
        if (!is(shape, ns::Draw, "frame")) {
            return;
        }
        if (places & Place::Tables) {
            for (pugi::xml_node table = shape.first_child(); table; table = table.next_sibling()) {
                if (is(table, ns::Table, "table")) {
                    collectCells(table, tables);
                }
            }
        }
        if (places & Place::Charts) {
            for (pugi::xml_node object = shape.first_child(); object; object = object.next_sibling()) {
                if (is(object, ns::Draw, "object")) {
                    collectChart(object, charts, chartsSeen);
                }
            }
        }
    }

    // Rows and row groups are entered recursively; only table:table-cell is taken, so covered
    // cells are skipped. A cell is pushed whole, and its paragraphs are collected later.
    void collectCells(pugi::xml_node node, std::vector<Body>& out)
    {
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
            if (odf::is(c, odf::ns::Table, "table-cell")) {
                out.push_back({c, Part::Content, {}});
            } else if (odf::is(c, odf::ns::Table, "table-row") || odf::is(c, odf::ns::Table, "table-rows")
                       || odf::is(c, odf::ns::Table, "table-header-rows")
                       || odf::is(c, odf::ns::Table, "table-row-group")) {
                collectCells(c, out);
            }
        }
    }

    void collectChart(pugi::xml_node object, std::vector<Body>& out, QSet<QString>& seen)
    {
        using namespace odf;
        pugi::xml_node root;
        QString name;
        Part part = Part::Content;
        // A flat file's inline object gets no part name, stays tagged Content and bypasses the
        // seen set.
        if (const pugi::xml_node inline_ = child(object, ns::Office, "document")) {
            root = inline_; // a flat file carries its objects inside
        } else if (m_package) {
            // "./Object 1" becomes "Object 1/content.xml"; an empty href, a URL or a rooted path
            // is skipped.
            QString href = attribute(object, ns::XLink, "href");
            if (href.startsWith(QLatin1String("./"))) {
                href = href.mid(2);
            }
            if (href.isEmpty() || href.contains(QLatin1String("://")) || href.startsWith(QLatin1Char('/'))) {
                return;
            }
            name = href + QStringLiteral("/content.xml");
            // Duplicates and missing parts are skipped silently.
            if (seen.contains(name) || !m_package->hasPart(name)) {
                return;
            }
            seen.insert(name);
            Document& document = m_objects[name];
            if (!document.xml) {
                // Parsed once and cached; unlike in account(), a failed parse throws here.
                document.xml = m_package->parse(name, QStringLiteral("embedded object"));
            }
            root = document.xml->root();
            part = Part::Object;
        }
        // Expects office:body/office:chart/chart:chart; for a flat file without an inline document
        // the root is null and so is the chart.
        const pugi::xml_node chart
            = child(child(child(root, ns::Office, "body"), ns::Office, "chart"), ns::Chart, "chart");
        if (!chart) {
            return; // a formula or another kind of object
        }
        // For each parent, titles are taken before subtitles; the chart's own titles come first,
        // then each axis's.
        const auto titlesOf = [&](pugi::xml_node parent) {
            for (const char* local : {"title", "subtitle"}) {
                for (pugi::xml_node t = parent.first_child(); t; t = t.next_sibling()) {
                    if (is(t, ns::Chart, local)) {
                        out.push_back({t, part, name});
                    }
                }
            }
        };
        titlesOf(chart);
        for (pugi::xml_node plot = chart.first_child(); plot; plot = plot.next_sibling()) {
            if (is(plot, ns::Chart, "plot-area")) {
                for (pugi::xml_node axis = plot.first_child(); axis; axis = axis.next_sibling()) {
                    if (is(axis, ns::Chart, "axis")) {
                        titlesOf(axis);
                    }
                }
            }
        }
    }

    // Every text body under node: the text boxes of frames and the text of drawing shapes, at any depth
    // (groups included); tables there count cell by cell.
    void collectAllBodies(pugi::xml_node node, Part part, std::vector<Body>& out)
    {
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
            // Text and comment nodes are skipped.
            if (c.type() != pugi::node_element) {
                continue;
            }
            // A frame with a text box yields only that; a frame without one falls through to its
            // tables, whose cells are retagged with this part since collectCells tags Content.
            if (const pugi::xml_node body = textBodyOf(c)) {
                out.push_back({body, part, {}});
            } else if (odf::is(c, odf::ns::Draw, "g") || odf::is(c, odf::ns::Presentation, "notes")) {
                collectAllBodies(c, part, out);
            } else if (odf::is(c, odf::ns::Draw, "frame")) {
                for (pugi::xml_node t = c.first_child(); t; t = t.next_sibling()) {
                    if (odf::is(t, odf::ns::Table, "table")) {
                        std::vector<Body> cells;
                        collectCells(t, cells);
                        for (Body& cell : cells) {
                            cell.part = part;
                            out.push_back(cell);
                        }
                    }
                }
            }
        }
    }

    int replaceIn(const std::vector<Body>& bodies, int slide, Place place, const QString& find,
                  const QString& replacement, MatchOptions options)
    {
        // Stays empty when no observer is set, so replaceInParagraph gets an empty sink.
        odf::MatchSink seen;
        if (m_observer) {
            seen = [this, slide, place](QStringView stretch, const Match& match) {
                m_observer({slide, place, stretch.toString(), match});
            };
        }
        int count = 0;
        for (const Body& body : bodies) {
            std::vector<pugi::xml_node> paragraphs;
            odf::collectParagraphs(body.node, paragraphs);
            int n = 0;
            for (pugi::xml_node p : paragraphs) {
                n += odf::replaceInParagraph(p, find, replacement, options, seen);
            }
            // A part is marked only when one of its bodies took a replacement, so untouched parts
            // are not written again.
            if (n > 0) {
                markChanged(body);
            }
            count += n;
        }
        return count;
    }

    void markChanged(const Body& body)
    {
        switch (body.part) {
        case Part::Content:
            m_content.changed = true;
            break;
        case Part::Styles:
            m_styles.changed = true;
            break;
        case Part::Object:
            // The object's name was recorded on the Body when it was collected.
            m_objects[body.object].changed = true;
            break;
        }
    }

    // Used to name the file in a flat file's errors.
    QString m_path;
    std::optional<presentation::Package> m_package; // none for a flat file
    QByteArray m_flatBytes; // a flat file as read, written back when nothing changed
    Document m_content; // content.xml, or the whole flat file
    Document m_styles; // styles.xml of a package
    Document m_meta; // meta.xml of a package, read for the account only
    std::unordered_map<QString, Document> m_objects; // embedded objects' content by part name
    // One Page per draw:page, in document order.
    std::vector<Page> m_pages;
    bool m_signed = false;
    // The format note from the latest saveAs.
    QString m_note;
};

} // namespace

// The first four bytes decide the form: "PK" means a zip package, which is handed the open file;
// anything else is read whole as flat XML.
std::unique_ptr<OpenDocumentDeck> OpenDocumentDeck::open(const QString& path)
{
    const auto fail = [&path](const QString& problem) { return PresentationError::fail(path, problem); };
    QFile file;
    presentation::openDeckFile(file, path);
    const QByteArray head = file.read(4);
    // An empty file gets its own message, before any format check.
    if (head.isEmpty()) {
        throw fail(QStringLiteral("empty (0 bytes)"));
    }
    if (head.startsWith("PK")) {
        return std::make_unique<OdfDeck>(file, path);
    }
    // The size is checked before the whole file is read into memory.
    if (file.size() > presentation::Package::kDeckXmlBytes) {
        throw fail(QStringLiteral("too large to edit: its XML is more than %1 MiB")
                       .arg(presentation::Package::kDeckXmlBytes >> 20));
    }
    // Rewinds past the four bytes already read; a short read fails with the file's error string.
    file.seek(0);
    QByteArray data(file.size(), Qt::Uninitialized);
    if (file.read(data.data(), data.size()) != data.size()) {
        throw fail(QStringLiteral("cannot be read (%1)").arg(file.errorString()));
    }
    return std::make_unique<OdfDeck>(data, path);
}

} // namespace qm::opendocument
