// The places beyond the slides' own text frames. Finding them: the slides' shape trees (groups, tables,
// charts and SmartArt referred to from graphic frames), each slide's notes page, and the masters with
// their layouts, the notes master and the handout master (from the presentation and the slides). Every
// part is collected once and parsed before any edit, then each place's text bodies go through
// textframe::replace like any text frame.
#include "presentation/Places.h"

#include "presentation/TextFrame.h"
#include "presentation/Xml.h"

#include <QSet>

#include <cstring>

#include <vector>

namespace qm::presentation::places {

namespace {

using xml::Ns;

// The last segment of a relationship type ("notesSlide"); the same in the transitional and the Strict URIs.
QString kindOf(const Relationship& rel)
{
    return rel.type.mid(rel.type.lastIndexOf(QLatin1Char('/')) + 1);
}

bool isTrue(pugi::xml_attribute a)
{
    const char* v = a.value();
    return a && (std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0 || std::strcmp(v, "on") == 0);
}

struct Job
{
    enum Kind { Slide, Tree, Chart, Diagram } kind;
    QString part;
    Place place;
    QString drawing; // Diagram: the drawing part kept in step with the data part ("" when none)
    int slide = 0; // the slide the part was first reached from; 0 for masters and layouts
};

// Where the text bodies of one shape tree count.
struct TreeRule
{
    bool direct = false; // p:sp placed directly in the tree
    bool grouped = false; // p:sp inside groups
    bool tables = false; // table cells at any depth
    Place directPlace = Place::Frames;
    Place groupedPlace = Place::Groups;
    Place tablePlace = Place::Tables;
};

class Replacer
{
public:
    Replacer(const QString& find, const QString& replacement, MatchOptions options, const MatchObserver& observer)
        : m_find(find)
        , m_replacement(replacement)
        , m_options(options)
        , m_observer(observer)
    { }

    // Replaces in one text body; adds to counts[place] when counting. Returns how many.
    int body(pugi::xml_node txBody, Place place, bool counting)
    {
        if (!txBody) {
            return 0;
        }
        textframe::MatchSink seen;
        if (counting && m_observer) {
            seen = [this, place](QStringView stretch, const Match& match) {
                m_observer({slide, place, stretch.toString(), match});
            };
        }
        const int n = textframe::replace(txBody, m_find, m_replacement, m_options, seen);
        if (counting) {
            counts[place] += n;
        }
        edits += n;
        return n;
    }

    // A shape tree (p:spTree, p:grpSp, or an mc:AlternateContent branch). Of an mc:AlternateContent,
    // every branch is edited and the first one counted, as for the frames placed directly on slides.
    void tree(pugi::xml_node container, const TreeRule& rule, bool inGroup, bool counting)
    {
        for (pugi::xml_node c = container.first_child(); c; c = c.next_sibling()) {
            if (xml::is(c, Ns::PresentationMl, "sp")) {
                if (inGroup ? rule.grouped : rule.direct) {
                    body(xml::child(c, Ns::PresentationMl, "txBody"), inGroup ? rule.groupedPlace : rule.directPlace,
                         counting);
                }
            } else if (xml::is(c, Ns::PresentationMl, "grpSp")) {
                tree(c, rule, true, counting);
            } else if (xml::is(c, Ns::PresentationMl, "graphicFrame")) {
                if (rule.tables) {
                    table(c, rule.tablePlace, counting);
                }
            } else if (xml::is(c, Ns::MarkupCompatibility, "AlternateContent")) {
                bool first = true;
                for (pugi::xml_node branch = c.first_child(); branch; branch = branch.next_sibling()) {
                    if (xml::is(branch, Ns::MarkupCompatibility, "Choice")
                        || xml::is(branch, Ns::MarkupCompatibility, "Fallback")) {
                        tree(branch, rule, inGroup, counting && first);
                        first = false;
                    }
                }
            }
        }
    }

    // The cells of a graphic frame's table; a cell merged into another (hMerge, vMerge) holds no text of
    // its own and is skipped.
    void table(pugi::xml_node frame, Place place, bool counting)
    {
        const pugi::xml_node data
            = xml::child(xml::child(frame, Ns::DrawingMl, "graphic"), Ns::DrawingMl, "graphicData");
        const pugi::xml_node tbl = xml::child(data, Ns::DrawingMl, "tbl");
        for (pugi::xml_node tr = tbl.first_child(); tr; tr = tr.next_sibling()) {
            if (!xml::is(tr, Ns::DrawingMl, "tr")) {
                continue;
            }
            for (pugi::xml_node tc = tr.first_child(); tc; tc = tc.next_sibling()) {
                if (xml::is(tc, Ns::DrawingMl, "tc") && !isTrue(tc.attribute("hMerge"))
                    && !isTrue(tc.attribute("vMerge"))) {
                    body(xml::child(tc, Ns::DrawingMl, "txBody"), place, counting);
                }
            }
        }
    }

    // Chart title, axis titles and data labels: c:rich in the c:tx of a c:title or a c:dLbl.
    void chart(pugi::xml_node node)
    {
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) {
                continue;
            }
            if (xml::is(c, Ns::Chart, "rich") && xml::is(node, Ns::Chart, "tx")
                && (xml::is(node.parent(), Ns::Chart, "title") || xml::is(node.parent(), Ns::Chart, "dLbl"))) {
                body(c, Place::Charts, true);
            } else {
                chart(c);
            }
        }
    }

    // Every text body (dgm:t) of a SmartArt data part, or (dsp:txBody) of its drawing part.
    void diagram(pugi::xml_node node, Ns ns, const char* name, bool counting)
    {
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) {
                continue;
            }
            if (xml::is(c, ns, name)) {
                body(c, Place::SmartArt, counting);
            } else {
                diagram(c, ns, name, counting);
            }
        }
    }

    PlaceCounts counts;
    int edits = 0;
    int slide = 0; // of the job in hand, for the observer

private:
    QString m_find;
    QString m_replacement;
    MatchOptions m_options;
    const MatchObserver& m_observer;
};

// Collects the parts of every place in scope, each once, parsing each (which throws for a broken one).
class Collector
{
public:
    Collector(PartStore& store, Places places)
        : m_store(store)
        , m_places(places)
    { }

    void slide(const QString& part, int number)
    {
        m_slide = number;
        const pugi::xml_node root = m_store.root(part, QStringLiteral("slide %1 part").arg(number));
        const std::vector<Relationship> rels = m_store.package().relationships(part);
        if (m_places & (Place::Groups | Place::Tables)) {
            add({Job::Slide, part, Place::Groups, {}});
        }
        if (m_places & (Place::Charts | Place::SmartArt)) {
            graphics(xml::child(xml::child(root, Ns::PresentationMl, "cSld"), Ns::PresentationMl, "spTree"), rels,
                     number);
        }
        for (const Relationship& rel : rels) {
            const QString kind = kindOf(rel);
            if (m_places & Place::Notes && kind == QLatin1String("notesSlide")) {
                tree(rel, Place::Notes, QStringLiteral("notes page of slide %1").arg(number), "notes");
            } else if (m_places & Place::Masters && kind == QLatin1String("slideLayout")) {
                layout(rel);
            }
        }
    }

    void presentation(const QString& part)
    {
        m_slide = 0;
        if (!(m_places & Place::Masters)) {
            return;
        }
        for (const Relationship& rel : m_store.package().relationships(part)) {
            const QString kind = kindOf(rel);
            if (kind == QLatin1String("slideMaster")) {
                if (tree(rel, Place::Masters, QStringLiteral("slide master"), "sldMaster")) {
                    for (const Relationship& r : m_store.package().relationships(rel.target)) {
                        if (kindOf(r) == QLatin1String("slideLayout")) {
                            layout(r);
                        }
                    }
                }
            } else if (kind == QLatin1String("notesMaster")) {
                tree(rel, Place::Masters, QStringLiteral("notes master"), "notesMaster");
            } else if (kind == QLatin1String("handoutMaster")) {
                tree(rel, Place::Masters, QStringLiteral("handout master"), "handoutMaster");
            }
        }
    }

    std::vector<Job> jobs;

private:
    bool add(Job job)
    {
        if (m_seen.contains(job.part)) {
            return false;
        }
        m_seen.insert(job.part);
        job.slide = job.place == Place::Masters ? 0 : m_slide;
        jobs.push_back(std::move(job));
        return true;
    }

    void check(const pugi::xml_node root, const QString& part, const QString& role, Ns ns, const char* name)
    {
        if (!xml::is(root, ns, name)) {
            throw m_store.package().error(QStringLiteral("%1 part %2 is not a %1 (it holds <%3>)")
                                              .arg(role, part, QString::fromUtf8(root.name())));
        }
    }

    bool tree(const Relationship& rel, Place place, const QString& role, const char* rootName)
    {
        if (rel.target.isEmpty() || m_seen.contains(rel.target)) {
            return false;
        }
        check(m_store.root(rel.target, role), rel.target, role, Ns::PresentationMl, rootName);
        return add({Job::Tree, rel.target, place, {}});
    }

    void layout(const Relationship& rel) { tree(rel, Place::Masters, QStringLiteral("slide layout"), "sldLayout"); }

    // Charts and SmartArt diagrams the graphic frames of a shape tree refer to, groups included.
    void graphics(pugi::xml_node tree, const std::vector<Relationship>& rels, int number)
    {
        for (pugi::xml_node c = tree.first_child(); c; c = c.next_sibling()) {
            if (xml::is(c, Ns::PresentationMl, "grpSp") || xml::is(c, Ns::MarkupCompatibility, "Choice")
                || xml::is(c, Ns::MarkupCompatibility, "Fallback")
                || xml::is(c, Ns::MarkupCompatibility, "AlternateContent")) {
                graphics(c, rels, number);
            } else if (xml::is(c, Ns::PresentationMl, "graphicFrame")) {
                const pugi::xml_node data
                    = xml::child(xml::child(c, Ns::DrawingMl, "graphic"), Ns::DrawingMl, "graphicData");
                if (m_places & Place::Charts) {
                    if (const pugi::xml_node ref = xml::child(data, Ns::Chart, "chart")) {
                        chart(ref, rels, number);
                    }
                }
                if (m_places & Place::SmartArt) {
                    if (const pugi::xml_node ids = xml::child(data, Ns::Diagram, "relIds")) {
                        diagram(xml::attribute(ids, Ns::OfficeRelationships, "dm"), rels, number);
                    }
                }
            }
        }
    }

    void chart(pugi::xml_node ref, const std::vector<Relationship>& rels, int number)
    {
        const Relationship* rel = find(rels, xml::attribute(ref, Ns::OfficeRelationships, "id"), number);
        const QString role = QStringLiteral("chart");
        if (rel && !m_seen.contains(rel->target)) {
            check(m_store.root(rel->target, role), rel->target, role, Ns::Chart, "chartSpace");
            add({Job::Chart, rel->target, Place::Charts, {}});
        }
    }

    void diagram(pugi::xml_attribute dm, const std::vector<Relationship>& rels, int number)
    {
        const Relationship* data = find(rels, dm, number);
        if (!data || m_seen.contains(data->target)) {
            return;
        }
        const QString role = QStringLiteral("SmartArt data");
        const pugi::xml_node root = m_store.root(data->target, role);
        check(root, data->target, role, Ns::Diagram, "dataModel");
        // The drawing is named by the data part's dsp:dataModelExt, through the slide's relationships.
        QString drawing;
        const pugi::xml_node ext
            = root.find_node([](pugi::xml_node n) { return xml::is(n, Ns::DiagramDrawing, "dataModelExt"); });
        const QString relId = QString::fromUtf8(ext.attribute("relId").value());
        for (const Relationship& rel : rels) {
            if (!relId.isEmpty() && rel.id == relId && kindOf(rel) == QLatin1String("diagramDrawing")
                && !rel.target.isEmpty()) {
                drawing = rel.target;
            }
        }
        if (!drawing.isEmpty() && !m_seen.contains(drawing)) {
            const QString drawingRole = QStringLiteral("SmartArt drawing");
            check(m_store.root(drawing, drawingRole), drawing, drawingRole, Ns::DiagramDrawing, "drawing");
            m_seen.insert(drawing);
        } else {
            drawing.clear();
        }
        add({Job::Diagram, data->target, Place::SmartArt, drawing});
    }

    const Relationship* find(const std::vector<Relationship>& rels, pugi::xml_attribute id, int number) const
    {
        const QString rid = QString::fromUtf8(id.value());
        for (const Relationship& rel : rels) {
            if (rel.id == rid) {
                if (rel.target.isEmpty()) {
                    return nullptr; // linked from outside the package: nothing of the deck's to edit
                }
                return &rel;
            }
        }
        throw m_store.package().error(
            QStringLiteral("slide %1 refers to relationship \"%2\", which does not exist").arg(number).arg(rid));
    }

    PartStore& m_store;
    Places m_places;
    QSet<QString> m_seen;
    int m_slide = 0; // the slide being collected
};

} // namespace

PlaceCounts replace(PartStore& store, const QString& presentationPart, const QStringList& slideParts, Places places,
                    const QString& find, const QString& replacement, MatchOptions options,
                    const MatchObserver& observer)
{
    places &= ~Places(Place::Frames);
    if (!places || find.isEmpty()) {
        return {};
    }
    Collector collector(store, places);
    for (qsizetype i = 0; i < slideParts.size(); ++i) {
        collector.slide(slideParts[i], int(i) + 1);
    }
    collector.presentation(presentationPart);

    Replacer replacer(find, replacement, options, observer);
    for (const Job& job : collector.jobs) {
        const int before = replacer.edits;
        replacer.slide = job.slide;
        const pugi::xml_node root = store.root(job.part, QString());
        switch (job.kind) {
        case Job::Slide: {
            TreeRule rule;
            rule.grouped = places.testFlag(Place::Groups);
            rule.tables = places.testFlag(Place::Tables);
            replacer.tree(xml::child(xml::child(root, Ns::PresentationMl, "cSld"), Ns::PresentationMl, "spTree"), rule,
                          false, true);
            break;
        }
        case Job::Tree: {
            TreeRule rule {true, true, true, job.place, job.place, job.place};
            replacer.tree(xml::child(xml::child(root, Ns::PresentationMl, "cSld"), Ns::PresentationMl, "spTree"), rule,
                          false, true);
            break;
        }
        case Job::Chart:
            replacer.chart(root);
            break;
        case Job::Diagram:
            replacer.diagram(root, Ns::Diagram, "t", true);
            if (replacer.edits > before) {
                store.markChanged(job.part);
            }
            if (!job.drawing.isEmpty()) {
                const int beforeDrawing = replacer.edits;
                replacer.diagram(store.root(job.drawing, QString()), Ns::DiagramDrawing, "txBody", false);
                if (replacer.edits > beforeDrawing) {
                    store.markChanged(job.drawing);
                }
            }
            continue;
        }
        if (replacer.edits > before) {
            store.markChanged(job.part);
        }
    }
    return replacer.counts;
}

QHash<QString, Reached> reach(PartStore& store, const QString& presentationPart, const QStringList& slideParts)
{
    Collector collector(store, everyPlace());
    for (qsizetype i = 0; i < slideParts.size(); ++i) {
        collector.slide(slideParts[i], int(i) + 1);
    }
    collector.presentation(presentationPart);
    QHash<QString, Reached> reached;
    for (const Job& job : collector.jobs) {
        if (job.kind == Job::Slide) {
            continue;
        }
        reached.insert(job.part, {job.place, job.slide});
        if (!job.drawing.isEmpty()) {
            reached.insert(job.drawing, {job.place, job.slide});
        }
    }
    return reached;
}

} // namespace qm::presentation::places
