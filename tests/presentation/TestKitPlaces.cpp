// The test kit's decks with text in every place (groups, tables, notes, masters and layouts, charts,
// SmartArt) and the independent reader of the text in each place.

#include "TestKit.h"
#include "TestKitXml.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>

#include <pugixml.hpp>

#include <functional>
#include <map>
#include <set>

namespace testkit {

using namespace testkit::xml;

namespace {

// Paragraph used for every place missing from the caller's map, and for the last table cell.
const char* const kNeutral = "<a:p><a:r><a:t>Nothing here</a:t></a:r></a:p>";
const char* const kXmlDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// The arg(id) call fills %1, then paragraphs fills %2 and extra fills %3. extra lands inside
// p:nvPr, which is where callers put a p:ph placeholder. Each box's alternative text is "Harbour
// alt".
QString box(const QString& paragraphs, int id, const QString& extra = QString())
{
    return QStringLiteral(
               "<p:sp><p:nvSpPr><p:cNvPr id=\"%1\" name=\"Shape %1\" descr=\"Harbour alt\"/><p:cNvSpPr/>"
               "<p:nvPr>%3</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>%2</p:txBody></p:sp>")
        .arg(id)
        .arg(paragraphs, extra);
}

QString group(const QString& shapes, int id)
{
    return QStringLiteral("<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"%1\" name=\"Group %1\" descr=\"Harbour alt\"/>"
                          "<p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>%2</p:grpSp>")
        .arg(id)
        .arg(shapes);
}

// uri names the graphicData kind, and data is inserted verbatim as its content.
QString graphicFrame(int id, const QString& uri, const QString& data)
{
    return QStringLiteral("<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"%1\" name=\"Frame %1\" "
                          "descr=\"Harbour alt\"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm/>"
                          "<a:graphic><a:graphicData uri=\"%2\">%3</a:graphicData></a:graphic></p:graphicFrame>")
        .arg(id)
        .arg(uri, data);
}

// attributes must carry their own leading space, for example " gridSpan=\"2\"".
QString cell(const QString& paragraphs, const QString& attributes = QString())
{
    return QStringLiteral("<a:tc%1><a:txBody><a:bodyPr/><a:lstStyle/>%2</a:txBody><a:tcPr/></a:tc>")
        .arg(attributes, paragraphs);
}

// root is the local name taken after the p: prefix, and ns is the namespace declaration text
// placed inside that start tag. tail follows p:cSld, which is where a master's layout list and
// text styles go.
QString tree(const char* root, const QString& ns, const QString& shapes, const QString& tail = QString())
{
    return QLatin1String(kXmlDeclaration)
        + QStringLiteral("<p:%1%2><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/>"
                         "<p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>%3</p:spTree></p:cSld>%4</p:%1>")
              .arg(QLatin1String(root), ns, shapes, tail);
}

// Each inner list must hold exactly Id, Type and Target in that order; indexing a shorter list
// fails.
QString relationships(const QList<QStringList>& rels)
{
    QString xml = QLatin1String(kXmlDeclaration)
        + QStringLiteral(R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)");
    for (const QStringList& r : rels) {
        xml += QStringLiteral(R"(<Relationship Id="%1" Type="%2" Target="%3"/>)").arg(r[0], r[1], r[2]);
    }
    return xml + QStringLiteral("</Relationships>");
}

} // namespace

// The numbers come from how placesDeckEntries lays out the text bodies. Groups has boxes 4 and 6.
// Tables has the spanning cell and the second row's first cell. Masters has the slide master, the
// layout, the notes master and the handout master. Charts has the title, the data label and the
// axis title of the one chart part. An unknown place gives 0.
int placesDeckBodies(const QString& place)
{
    static const QMap<QString, int> bodies {{"frames", 1},  {"groups", 2}, {"tables", 2},  {"notes", 1},
                                            {"masters", 4}, {"charts", 3}, {"smartart", 1}};
    return bodies.value(place);
}

// Starts from the one-slide deck of deckEntries, then rewrites or adds the presentation, slide,
// notes, master, chart and diagram parts so that every place is reachable through relationships.
Entries placesDeckEntries(const QMap<QString, QString>& paragraphs, Flavour flavour)
{
    const bool strict = flavour == Flavour::Strict;
    // A place absent from the map gets kNeutral, so every text body still holds a paragraph.
    const auto text
        = [&](const char* place) { return paragraphs.value(QLatin1String(place), QLatin1String(kNeutral)); };
    const QString ns = namespaces(flavour);
    const QString rel = strict ? QStringLiteral("http://purl.oclc.org/ooxml/officeDocument/relationships/")
                               : QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
    const QString chartNs = strict ? QStringLiteral("http://purl.oclc.org/ooxml/drawingml/chart")
                                   : QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/chart");
    const QString diagramNs = strict ? QStringLiteral("http://purl.oclc.org/ooxml/drawingml/diagram")
                                     : QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/diagram");
    // The drawing namespace is the same for both flavours.
    const QString drawingNs = QStringLiteral("http://schemas.microsoft.com/office/drawing/2008/diagram");

    // The first row pairs a cell spanning both columns with an hMerge cell that repeats its text.
    // The second row holds a tables cell and a neutral cell. The four cells fill %1 to %4 in
    // order.
    const QString table = QStringLiteral("<a:tbl><a:tblPr/><a:tblGrid><a:gridCol w=\"100\"/><a:gridCol w=\"100\"/>"
                                         "</a:tblGrid><a:tr h=\"10\">%1%2</a:tr><a:tr h=\"10\">%3%4</a:tr></a:tbl>")
                              .arg(cell(text("tables"), QStringLiteral(" gridSpan=\"2\"")),
                                   cell(text("tables"), QStringLiteral(" hMerge=\"1\"")), cell(text("tables")),
                                   cell(QLatin1String(kNeutral)));
    // Frames 8 and 9 refer to rId3 and rId4, and both of those target charts/chart1.xml. One chart
    // part is therefore reached twice.
    const QString chartRef = QStringLiteral("<c:chart xmlns:c=\"%1\" r:id=\"%2\"/>");
    // Shape ids run as follows: box 2, group 3 holding box 4 and group 5, group 5 holding box 6,
    // then frames 7 to 10.
    const QString shapes = box(text("frames"), 2) + group(box(text("groups"), 4) + group(box(text("groups"), 6), 5), 3)
        + graphicFrame(7, QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/table"), table)
        + graphicFrame(8, chartNs, chartRef.arg(chartNs, QStringLiteral("rId3")))
        + graphicFrame(9, chartNs, chartRef.arg(chartNs, QStringLiteral("rId4")))
        + graphicFrame(10, diagramNs,
                       QStringLiteral("<dgm:relIds xmlns:dgm=\"%1\" r:dm=\"rId5\" r:lo=\"rId6\" r:qs=\"rId7\" "
                                      "r:cs=\"rId8\"/>")
                           .arg(diagramNs));
    Entries entries = deckEntries({tree("sld", ns, shapes)}, flavour);
    const QString placeholder = QStringLiteral("<p:ph type=\"body\" idx=\"1\"/>");
    // Overwrites the data of the first entry with that name, keeping its position. If no entry has
    // the name, the entry is appended.
    const auto replaceEntry = [&entries](const QString& name, const QString& data) {
        for (auto& e : entries) {
            if (e.first == name) {
                e.second = data.toUtf8();
                return;
            }
        }
        entries.append({name, data.toUtf8()});
    };
    // The slide takes rId10 so that it does not collide with the three master relationships rId1
    // to rId3.
    replaceEntry(QStringLiteral("ppt/_rels/presentation.xml.rels"),
                 relationships({{"rId10", rel + "slide", "slides/slide1.xml"},
                                {"rId1", rel + "slideMaster", "slideMasters/slideMaster1.xml"},
                                {"rId2", rel + "notesMaster", "notesMasters/notesMaster1.xml"},
                                {"rId3", rel + "handoutMaster", "handoutMasters/handoutMaster1.xml"}}));
    replaceEntry(QStringLiteral("ppt/presentation.xml"),
                 QLatin1String(kXmlDeclaration)
                     + QStringLiteral("<p:presentation%1><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" "
                                      "r:id=\"rId1\"/></p:sldMasterIdLst><p:notesMasterIdLst><p:notesMasterId "
                                      "r:id=\"rId2\"/></p:notesMasterIdLst><p:handoutMasterIdLst><p:handoutMasterId "
                                      "r:id=\"rId3\"/></p:handoutMasterIdLst><p:sldIdLst><p:sldId id=\"256\" "
                                      "r:id=\"rId10\"/></p:sldIdLst><p:sldSz cx=\"9144000\" cy=\"6858000\"/>"
                                      "<p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>")
                           .arg(ns));
    // rId9 is not referred to from the slide XML. The diagram data's dataModelExt names it, and
    // the reader resolves it through these slide relationships.
    replaceEntry(QStringLiteral("ppt/slides/_rels/slide1.xml.rels"),
                 relationships({{"rId1", rel + "slideLayout", "../slideLayouts/slideLayout1.xml"},
                                {"rId2", rel + "notesSlide", "../notesSlides/notesSlide1.xml"},
                                {"rId3", rel + "chart", "../charts/chart1.xml"},
                                {"rId4", rel + "chart", "../charts/chart1.xml"},
                                {"rId5", rel + "diagramData", "../diagrams/data1.xml"},
                                {"rId6", rel + "diagramLayout", "../diagrams/layout1.xml"},
                                {"rId7", rel + "diagramQuickStyle", "../diagrams/quickStyle1.xml"},
                                {"rId8", rel + "diagramColors", "../diagrams/colors1.xml"},
                                {"rId9", "http://schemas.microsoft.com/office/2007/relationships/diagramDrawing",
                                 "../diagrams/drawing1.xml"}}));
    replaceEntry(QStringLiteral("ppt/notesSlides/notesSlide1.xml"),
                 tree("notes", ns, box(text("notes"), 2, placeholder)));
    replaceEntry(QStringLiteral("ppt/notesSlides/_rels/notesSlide1.xml.rels"),
                 relationships({{"rId1", rel + "notesMaster", "../notesMasters/notesMaster1.xml"},
                                {"rId2", rel + "slide", "../slides/slide1.xml"}}));
    replaceEntry(QStringLiteral("ppt/slideMasters/slideMaster1.xml"),
                 tree("sldMaster", ns, box(text("masters"), 2, QStringLiteral("<p:ph type=\"title\"/>")),
                      QStringLiteral("<p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/>"
                                     "</p:sldLayoutIdLst><p:txStyles><p:titleStyle/></p:txStyles>")));
    replaceEntry(QStringLiteral("ppt/slideMasters/_rels/slideMaster1.xml.rels"),
                 relationships({{"rId1", rel + "slideLayout", "../slideLayouts/slideLayout1.xml"}}));
    replaceEntry(QStringLiteral("ppt/slideLayouts/slideLayout1.xml"),
                 tree("sldLayout", ns, box(text("masters"), 2, placeholder)));
    replaceEntry(QStringLiteral("ppt/slideLayouts/_rels/slideLayout1.xml.rels"),
                 relationships({{"rId1", rel + "slideMaster", "../slideMasters/slideMaster1.xml"}}));
    // Unlike the slide master, the notes and handout masters get no relationship parts here.
    replaceEntry(QStringLiteral("ppt/notesMasters/notesMaster1.xml"),
                 tree("notesMaster", ns, box(text("masters"), 2, placeholder)));
    replaceEntry(QStringLiteral("ppt/handoutMasters/handoutMaster1.xml"),
                 tree("handoutMaster", ns, box(text("masters"), 2, QStringLiteral("<p:ph type=\"hdr\"/>"))));

    // A c:tx/c:rich body, the form readPlaceText claims when it sits under a c:title or a c:dLbl.
    const auto rich = [&](const char* place) {
        return QStringLiteral("<c:tx><c:rich><a:bodyPr/><a:lstStyle/>%1</c:rich></c:tx>").arg(text(place));
    };
    // Used as both the series name and the category. Its c:v "Harbour data" is character data
    // outside any text body, so it falls into the reader's outside list.
    const QString data = QStringLiteral("<c:strRef><c:f>Sheet1!$A$1</c:f><c:strCache><c:ptCount val=\"1\"/>"
                                        "<c:pt idx=\"0\"><c:v>Harbour data</c:v></c:pt></c:strCache></c:strRef>");
    // %5 appears twice, as the series name and the category. %4, %6 and %7 are the title, the data
    // label and the axis title, giving three rich bodies. The data labels' c:txPr holds no text.
    replaceEntry(
        QStringLiteral("ppt/charts/chart1.xml"),
        QLatin1String(kXmlDeclaration)
            + QStringLiteral("<c:chartSpace xmlns:c=\"%1\" xmlns:a=\"%2\" xmlns:r=\"%3\"><c:chart><c:title>%4"
                             "<c:overlay val=\"0\"/></c:title><c:plotArea><c:barChart><c:ser><c:idx val=\"0\"/>"
                             "<c:order val=\"0\"/><c:tx>%5</c:tx><c:dLbls><c:dLbl><c:idx val=\"0\"/>%6</c:dLbl>"
                             "<c:txPr><a:bodyPr/><a:p><a:pPr/><a:endParaRPr lang=\"en-US\"/></a:p></c:txPr>"
                             "</c:dLbls><c:cat>%5</c:cat><c:val><c:numLit><c:ptCount val=\"1\"/><c:pt idx=\"0\">"
                             "<c:v>3</c:v></c:pt></c:numLit></c:val></c:ser></c:barChart><c:catAx><c:axId "
                             "val=\"1\"/><c:title>%7</c:title></c:catAx></c:plotArea></c:chart></c:chartSpace>")
                  .arg(chartNs, QLatin1String(strict ? kStrict[1] : kTransitional[1]),
                       QLatin1String(strict ? kStrict[2] : kTransitional[2]), rich("charts"), data, rich("charts"),
                       rich("charts")));
    // The first point is the document point, with only an empty paragraph. The second holds the
    // smartart text. dataModelExt points through relId rId9 to the drawing.
    replaceEntry(QStringLiteral("ppt/diagrams/data1.xml"),
                 QLatin1String(kXmlDeclaration)
                     + QStringLiteral("<dgm:dataModel xmlns:dgm=\"%1\" xmlns:a=\"%2\" xmlns:r=\"%3\"><dgm:ptLst>"
                                      "<dgm:pt modelId=\"{0}\" type=\"doc\"><dgm:prSet/><dgm:spPr/><dgm:t><a:bodyPr/>"
                                      "<a:lstStyle/><a:p><a:endParaRPr lang=\"en-US\"/></a:p></dgm:t></dgm:pt>"
                                      "<dgm:pt modelId=\"{1}\"><dgm:prSet/><dgm:spPr/><dgm:t><a:bodyPr/><a:lstStyle/>%4"
                                      "</dgm:t></dgm:pt></dgm:ptLst><dgm:cxnLst/><dgm:bg/><dgm:whole/><dgm:extLst>"
                                      "<a:ext uri=\"http://schemas.microsoft.com/office/drawing/2008/diagram\">"
                                      "<dsp:dataModelExt xmlns:dsp=\"%5\" relId=\"rId9\" "
                                      "minVer=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\"/>"
                                      "</a:ext></dgm:extLst></dgm:dataModel>")
                           .arg(diagramNs, QLatin1String(strict ? kStrict[1] : kTransitional[1]),
                                QLatin1String(strict ? kStrict[2] : kTransitional[2]), text("smartart"), drawingNs));
    // Mirrors the data point's text in a drawing shape, which the reader records under
    // "smartart-drawing".
    replaceEntry(
        QStringLiteral("ppt/diagrams/drawing1.xml"),
        QLatin1String(kXmlDeclaration)
            + QStringLiteral("<dsp:drawing xmlns:dsp=\"%1\" xmlns:dgm=\"%2\" xmlns:a=\"%3\"><dsp:spTree>"
                             "<dsp:nvGrpSpPr><dsp:cNvPr id=\"0\" name=\"\"/><dsp:cNvGrpSpPr/></dsp:nvGrpSpPr>"
                             "<dsp:grpSpPr/><dsp:sp modelId=\"{2}\"><dsp:nvSpPr><dsp:cNvPr id=\"0\" name=\"\"/>"
                             "<dsp:cNvSpPr/></dsp:nvSpPr><dsp:spPr/><dsp:txBody><a:bodyPr/><a:lstStyle/>%4"
                             "</dsp:txBody></dsp:sp></dsp:spTree></dsp:drawing>")
                  .arg(drawingNs, diagramNs, QLatin1String(strict ? kStrict[1] : kTransitional[1]), text("smartart")));
    // These parts carry "Harbour" only in a val attribute. That is neither character data nor a
    // descr or title attribute, so it shows up in no reader output.
    for (const char* part : {"layout1", "quickStyle1", "colors1"}) {
        replaceEntry(
            QStringLiteral("ppt/diagrams/%1.xml").arg(QLatin1String(part)),
            QLatin1String(kXmlDeclaration)
                + QStringLiteral("<dgm:root xmlns:dgm=\"%1\"><dgm:title val=\"Harbour\"/></dgm:root>").arg(diagramNs));
    }
    return entries;
}

// Finds the main part through the package relationships. It then walks slides, notes, masters and
// layouts, charts and diagrams, claiming text bodies by place. Finally it lists all remaining
// character data and alternative texts of every XML part. ok stays false only when the main part
// cannot be loaded.
PlaceText readPlaceText(const QString& zipPath)
{
    PlaceText result;
    const ZipReader zip(zipPath);
    // Each part is parsed once and kept alive. The claimed set holds node pointers, and the final
    // pass compares them against the nodes of these same cached documents; parsing a part again
    // would yield different nodes.
    std::map<QString, std::unique_ptr<pugi::xml_document>> docs;
    // When a read or parse fails, the empty document stays cached. This call and later ones then
    // return a null element.
    const auto doc = [&](const QString& part) -> pugi::xml_node {
        auto& d = docs[part];
        if (!d) {
            d = std::make_unique<pugi::xml_document>();
            const QByteArray data = zip.read(part);
            if (data.isEmpty() || !d->load_buffer(data.constData(), size_t(data.size()))) {
                return {};
            }
        }
        return d->document_element();
    };
    struct Rel
    {
        QString id, kind, target;
    };
    // A missing relationships part fails to load and yields an empty list. kind is the last
    // segment of the type, so ".../relationships/slideLayout" gives "slideLayout". Targets are
    // resolved against the source part, and external targets are skipped.
    const auto rels = [&](const QString& part) {
        QList<Rel> list;
        pugi::xml_document d;
        const QByteArray data = zip.read(relsOf(part));
        d.load_buffer(data.constData(), size_t(data.size()));
        for (pugi::xml_node r : d.document_element().children()) {
            const QString type = QString::fromUtf8(r.attribute("Type").value());
            if (QLatin1String(r.attribute("TargetMode").value()) == QLatin1String("External")) {
                continue;
            }
            list.append({QString::fromUtf8(r.attribute("Id").value()), type.mid(type.lastIndexOf(u'/') + 1),
                         resolve(part, QString::fromUtf8(r.attribute("Target").value()))});
        }
        return list;
    };
    // Returns the first relationship with that id, or an empty string when there is none.
    const auto target = [](const QList<Rel>& list, const QString& id) {
        for (const Rel& r : list) {
            if (r.id == id) {
                return r.target;
            }
        }
        return QString();
    };
    // Text bodies that belong to a place (or mirror one): their character data is not "outside".
    std::set<const void*> claimed;
    // A body already claimed is ignored, so it is never counted twice. With count false the body
    // is only marked, which keeps its text out of both the paragraphs and the outside list.
    const auto claim = [&](pugi::xml_node body, const QString& place, bool count) {
        if (!claimed.insert(body.internal_object()).second) {
            return;
        }
        for (pugi::xml_node p : body.children()) {
            if (named(p, "p") && count) {
                result.paragraphs[place] << paragraphText(p);
            }
        }
    };
    // A shape tree: p:sp bodies (direct or grouped), table cells, AlternateContent's Choice counted and
    // its Fallback claimed only.
    std::function<void(pugi::xml_node, const QString&, const QString&, const QString&, bool)> shapes
        = [&](pugi::xml_node n, const QString& direct, const QString& grouped, const QString& tables, bool count) {
              for (pugi::xml_node c : n.children()) {
                  if (named(c, "sp")) {
                      // Shape bodies are claimed only when a direct place is given.
                      if (pugi::xml_node body = childNamed(c, "txBody"); body && !direct.isEmpty()) {
                          claim(body, direct, count);
                      }
                  } else if (named(c, "grpSp")) {
                      // Inside a group, both direct and grouped shapes take the grouped place. Box
                      // 6, two groups deep, therefore lands in "groups" like box 4.
                      shapes(c, grouped, grouped, tables, count);
                  } else if (named(c, "AlternateContent")) {
                      // Each branch is walked. Only a Choice may count, and a Fallback's bodies
                      // are just claimed.
                      for (pugi::xml_node b : c.children()) {
                          shapes(b, direct, grouped, tables, count && named(b, "Choice"));
                      }
                  } else if (named(c, "graphicFrame")) {
                      // Every table cell below the frame is checked. Merged cells are neither
                      // counted nor claimed, so the hMerge cell's repeated text ends up in
                      // outside. In the places deck, the spanning cell and both second-row cells
                      // are recorded under tables, and the neutral cell among them.
                      for (pugi::xpath_node tc : c.select_nodes(".//*[local-name()='tc']")) {
                          const QString h = QString::fromUtf8(tc.node().attribute("hMerge").value());
                          const QString v = QString::fromUtf8(tc.node().attribute("vMerge").value());
                          const bool merged = h == u"1" || h == u"true" || v == u"1" || v == u"true";
                          if (!merged) {
                              claim(childNamed(tc.node(), "txBody"), tables, count);
                          }
                      }
                  }
              }
          };
    const auto spTree = [&](pugi::xml_node root) { return childNamed(childNamed(root, "cSld"), "spTree"); };

    // The package relationships are requested with an empty part name. If several officeDocument
    // relationships exist, the last one wins.
    QString main;
    for (const Rel& r : rels(QString())) {
        if (r.kind == u"officeDocument") {
            main = r.target;
        }
    }
    if (!doc(main)) {
        return result;
    }
    const QList<Rel> mainRels = rels(main);
    QSet<QString> masters;
    // Masters gathers the slide, notes and handout masters, plus every layout of each slide
    // master. The QSet drops repeats, such as a layout that is also reached from a slide.
    for (const Rel& r : mainRels) {
        if (r.kind == u"slideMaster" || r.kind == u"notesMaster" || r.kind == u"handoutMaster") {
            masters << r.target;
            if (r.kind == u"slideMaster") {
                for (const Rel& l : rels(r.target)) {
                    if (l.kind == u"slideLayout") {
                        masters << l.target;
                    }
                }
            }
        }
    }
    QSet<QString> notes, charts, diagrams;
    // Slides are visited in sldIdLst order. The relationship id is found by the ":id" suffix,
    // whatever the prefix. An entry with no resolvable target fails to load and is skipped.
    for (pugi::xml_node id : childNamed(doc(main), "sldIdLst").children()) {
        QString slide;
        for (pugi::xml_attribute a : id.attributes()) {
            if (QByteArray(a.name()).endsWith(":id")) {
                slide = target(mainRels, QString::fromUtf8(a.value()));
            }
        }
        const pugi::xml_node root = doc(slide);
        if (!root) {
            continue;
        }
        const QList<Rel> slideRels = rels(slide);
        shapes(spTree(root), QStringLiteral("frames"), QStringLiteral("groups"), QStringLiteral("tables"), true);
        for (const Rel& r : slideRels) {
            if (r.kind == u"notesSlide") {
                notes << r.target;
            } else if (r.kind == u"slideLayout") {
                masters << r.target;
            }
        }
        // The QSet keeps chart1.xml once even though rId3 and rId4 both reach it.
        for (pugi::xpath_node x : root.select_nodes(".//*[local-name()='chart']")) {
            for (pugi::xml_attribute a : x.node().attributes()) {
                if (QByteArray(a.name()).endsWith(":id")) {
                    charts << target(slideRels, QString::fromUtf8(a.value()));
                }
            }
        }
        // Each diagram data part is read once. Every pt/t body is claimed as smartart. The drawing
        // is found through the dataModelExt relId in the slide's relationships; without that
        // extension the target is empty and the step is skipped.
        for (pugi::xpath_node x : root.select_nodes(".//*[local-name()='relIds']")) {
            for (pugi::xml_attribute a : x.node().attributes()) {
                if (QByteArray(a.name()).endsWith(":dm")) {
                    const QString data = target(slideRels, QString::fromUtf8(a.value()));
                    if (diagrams.contains(data) || !doc(data)) {
                        continue;
                    }
                    diagrams << data;
                    for (pugi::xpath_node t : doc(data).select_nodes(".//*[local-name()='pt']/*[local-name()='t']")) {
                        claim(t.node(), QStringLiteral("smartart"), true);
                    }
                    const pugi::xpath_node ext = doc(data).select_node(".//*[local-name()='dataModelExt']");
                    const QString drawing = target(slideRels, QString::fromUtf8(ext.node().attribute("relId").value()));
                    if (!drawing.isEmpty() && doc(drawing)) {
                        for (pugi::xpath_node b : doc(drawing).select_nodes(".//*[local-name()='txBody']")) {
                            claim(b.node(), QStringLiteral("smartart-drawing"), true);
                        }
                    }
                }
            }
        }
    }
    for (const QString& part : notes) {
        shapes(spTree(doc(part)), QStringLiteral("notes"), QStringLiteral("notes"), QStringLiteral("notes"), true);
    }
    for (const QString& part : masters) {
        shapes(spTree(doc(part)), QStringLiteral("masters"), QStringLiteral("masters"), QStringLiteral("masters"),
               true);
    }
    // Only rich bodies directly under a c:tx of a title or data label are counted. Other character
    // data of the chart, such as "Harbour data", is left for the outside pass.
    for (const QString& part : charts) {
        for (pugi::xpath_node x : doc(part).select_nodes(".//*[local-name()='rich']")) {
            const pugi::xml_node tx = x.node().parent();
            if (named(tx, "tx") && (named(tx.parent(), "title") || named(tx.parent(), "dLbl"))) {
                claim(x.node(), QStringLiteral("charts"), true);
            }
        }
    }
    // Everything else: character data outside the claimed bodies, and alternative texts.
    std::function<void(pugi::xml_node, const QString&)> rest = [&](pugi::xml_node n, const QString& part) {
        for (pugi::xml_node c : n.children()) {
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
                result.outside << part + QLatin1String(": ") + QString::fromUtf8(c.value());
            } else if (c.type() == pugi::node_element && !claimed.count(c.internal_object())) {
                for (const char* a : {"descr", "title"}) {
                    if (pugi::xml_attribute attr = c.attribute(a)) {
                        result.outside << part + QLatin1String(": @") + QString::fromUtf8(attr.value());
                    }
                }
                rest(c, part);
            }
        }
    };
    // Runs over every ".xml" entry in archive order, including the content types part, while
    // ".rels" parts are passed over. Parts already loaded reuse their cached document, so the
    // claimed pointers match. root() starts above the document element, so the top element is
    // visited as well.
    for (const QString& part : zip.names()) {
        if (part.endsWith(QLatin1String(".xml")) && doc(part)) {
            rest(docs[part].get()->root(), part);
        }
    }
    // Set once the main part loads, even if no slide could be read.
    result.ok = true;
    return result;
}

} // namespace testkit
