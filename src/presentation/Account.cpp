// The account after a run: every XML part of the package read for the find texts, each occurrence
// named by the place it is in. A DrawingML paragraph (a:p) is read whole, its runs and fields joined
// and line breaks as "\v", so that a match across runs or through a field is found; any other element
// is read by its own text; the description and title of a shape (alternative text), and the names of
// comment authors, are read as whole values. The places the run replaced are read after replacing,
// so what the run made is never counted again: of a paragraph the run reached, only the occurrences
// its matching could not see (through a field, say) count.
#include "presentation/Account.h"

#include "presentation/Package.h"
#include "presentation/Places.h"
#include "presentation/Xml.h"

#include <QByteArrayView>
#include <QHash>

#include <array>
#include <cstring>
#include <functional>

namespace qm::presentation {

QString leftPlaceName(LeftPlace place)
{
    switch (place) {
    case LeftPlace::Frames:
        return placeName(Place::Frames);
    case LeftPlace::Groups:
        return placeName(Place::Groups);
    case LeftPlace::Tables:
        return placeName(Place::Tables);
    case LeftPlace::Notes:
        return placeName(Place::Notes);
    case LeftPlace::Masters:
        return placeName(Place::Masters);
    case LeftPlace::Charts:
        return placeName(Place::Charts);
    case LeftPlace::SmartArt:
        return placeName(Place::SmartArt);
    case LeftPlace::ChartData:
        return QStringLiteral("chart data");
    case LeftPlace::AltText:
        return QStringLiteral("alt text");
    case LeftPlace::Comments:
        return QStringLiteral("comments");
    case LeftPlace::Properties:
        return QStringLiteral("properties");
    case LeftPlace::CustomXml:
        return QStringLiteral("custom XML");
    case LeftPlace::Other:
        return QStringLiteral("other");
    }
    return {};
}

LeftPlace leftPlaceOf(Place place)
{
    return LeftPlace(PlaceCounts::placeIndex(place));
}

QStringList distinctFinds(const QStringList& finds, MatchOptions options)
{
    QStringList out;
    for (qsizetype k = 0; k < finds.size(); ++k) {
        bool again = false;
        for (qsizetype j = 0; j < k && !again; ++j) {
            again = finds[j].compare(finds[k], options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
        }
        out << (again ? QString() : finds[k]);
    }
    return out;
}

QString describeLeft(const LeftCounts& left)
{
    QStringList parts;
    for (size_t i = 0; i < kLeftPlaceCount; ++i) {
        if (left.counts[i] > 0) {
            parts << QStringLiteral("%1 %2").arg(leftPlaceName(LeftPlace(i))).arg(left.counts[i]);
        }
    }
    return parts.join(QStringLiteral(", "));
}

namespace places {

namespace {

using xml::Ns;

bool hasLocalName(pugi::xml_node node, const char* local)
{
    return node.type() == pugi::node_element && std::strcmp(xml::localName(node.name()), local) == 0;
}

bool endsWithXml(const QString& part)
{
    return part.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive);
}

// The ASCII characters of a part's text as the account reads it: its character data and the values of
// the attributes it reads anywhere (descr, title, name, initials, userId), found by a pass over the
// bytes without parsing. any: the part may hold any character (a character reference, a CDATA section).
struct Letters
{
    std::array<bool, 128> present {};
    bool any = false;
};

Letters lettersOf(const QByteArray& raw)
{
    Letters out;
    const char* p = raw.constData();
    const char* const end = p + raw.size();
    const auto mark = [&out](const char* from, const char* to) {
        for (; from < to; ++from) {
            const unsigned char c = static_cast<unsigned char>(*from);
            if (c < 128) {
                out.present[c] = true;
                out.any = out.any || (c == '&' && from + 1 < to && from[1] == '#');
            }
        }
    };
    const auto startsWith = [&end](const char* at, const char* what) {
        const size_t n = std::strlen(what);
        return size_t(end - at) >= n && std::memcmp(at, what, n) == 0;
    };
    while (p < end && !out.any) {
        const char* open = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
        mark(p, open ? open : end);
        if (!open) {
            break;
        }
        p = open + 1;
        if (startsWith(p, "![CDATA[")) {
            out.any = true;
            break;
        }
        if (startsWith(p, "!--")) {
            const char* close = static_cast<const char*>(memmem(p, size_t(end - p), "-->", 3));
            p = close ? close + 3 : end;
            continue;
        }
        // A tag: names skipped, the values of the attributes read marked.
        const char* name = nullptr;
        size_t nameLength = 0;
        while (p < end && *p != '>') {
            if (*p == '"' || *p == '\'') {
                const char* close = static_cast<const char*>(std::memchr(p + 1, *p, size_t(end - p - 1)));
                const char* stop = close ? close : end;
                const QByteArrayView attribute(name, qsizetype(nameLength));
                if (attribute == "descr" || attribute == "title" || attribute == "name" || attribute == "initials"
                    || attribute == "userId") {
                    mark(p + 1, stop);
                }
                p = close ? close + 1 : end;
            } else if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '=' || *p == '/') {
                ++p;
            } else {
                name = p;
                while (p < end && *p != '=' && *p != '>' && *p != '/' && *p != ' ' && *p != '\t' && *p != '\r'
                       && *p != '\n' && *p != '"' && *p != '\'') {
                    ++p;
                }
                nameLength = size_t(p - name);
            }
        }
        ++p;
    }
    return out;
}

// How a part's text is read and named.
enum class PartKind {
    Slide, // a slide: frames, groups and tables by where the shape sits
    Tree, // a notes page, master or layout: every text of its shape tree is one place
    Chart,
    ChartDrawing, // shapes drawn over a chart
    Diagram, // SmartArt data
    DiagramDrawing, // SmartArt drawing: the same text as the data, not counted twice
    Comments,
    Properties,
    CustomXml,
    Other,
};

// Where a piece of text is: its place, whether the run's replacement walks it, and its slide.
struct Where
{
    LeftPlace place = LeftPlace::Other;
    bool reached = false;
    int slide = 0; // -1: the part's, looked up when an occurrence is found
};

class Scanner
{
public:
    Scanner(const AccountRequest& request, LeftCounts& out)
        : m_request(request)
        , m_out(out)
        , m_finds(distinctFinds(request.finds, request.options))
    { }

    // False when raw cannot hold any find text: one of its ASCII letters or digits is in no character
    // data and no value of an attribute the account reads (either case without match case; "k" and "s"
    // then also match signs outside ASCII, and are not asked). A part with a character reference or a
    // CDATA section is always read.
    bool mayHold(const QByteArray& raw) const
    {
        const Letters letters = lettersOf(raw);
        if (letters.any) {
            return true;
        }
        for (const QString& find : m_finds) {
            if (find.isEmpty()) {
                continue;
            }
            bool possible = true;
            for (const QChar c : find) {
                const char16_t u = c.unicode();
                if (u >= 0x80 || !c.isLetterOrNumber()) {
                    continue;
                }
                const char32_t lower = QChar::toLower(char32_t(u));
                if (m_request.options.matchCase || c.isDigit()) {
                    possible = letters.present[u];
                } else if (lower != U'k' && lower != U's') {
                    possible = letters.present[lower] || letters.present[QChar::toUpper(char32_t(u))];
                }
                if (!possible) {
                    break;
                }
            }
            if (possible) {
                return true;
            }
        }
        return false;
    }

    // slideOfPart gives the part's slide for a base of slide -1, asked at the first occurrence only.
    void part(pugi::xml_node root, const QString& name, PartKind kind, Where base,
              const std::function<int()>& slideOfPart = {})
    {
        m_slideOfPart = slideOfPart;
        m_partSlide = -1;
        m_part = name;
        m_kind = kind;
        m_partReached = base.reached;
        switch (kind) {
        case PartKind::DiagramDrawing:
            return;
        case PartKind::Slide:
        case PartKind::Tree:
            for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
                if (xml::is(c, Ns::PresentationMl, "cSld")) {
                    for (pugi::xml_node t = c.first_child(); t; t = t.next_sibling()) {
                        if (xml::is(t, Ns::PresentationMl, "spTree")) {
                            tree(t, false, base);
                        } else {
                            walk(t, {base.place, false, base.slide});
                        }
                    }
                } else if (c.type() == pugi::node_element) {
                    walk(c, {base.place, false, base.slide});
                }
            }
            return;
        default:
            // Of a chart or a diagram only the text bodies the replacement reads are reached.
            base.reached = false;
            walk(root, base);
            return;
        }
    }

private:
    // A shape tree: the place of each shape's text as the run's replacement gives it.
    void tree(pugi::xml_node container, bool inGroup, Where base)
    {
        const bool slide = m_kind == PartKind::Slide;
        for (pugi::xml_node c = container.first_child(); c; c = c.next_sibling()) {
            if (xml::is(c, Ns::PresentationMl, "sp")) {
                walk(
                    c,
                    {slide ? (inGroup ? LeftPlace::Groups : LeftPlace::Frames) : base.place, base.reached, base.slide});
            } else if (xml::is(c, Ns::PresentationMl, "grpSp")) {
                tree(c, true, base); // its own properties (alternative text) are read as any element
            } else if (xml::is(c, Ns::PresentationMl, "graphicFrame")) {
                walk(c, {slide ? LeftPlace::Tables : base.place, base.reached, base.slide});
            } else if (xml::is(c, Ns::MarkupCompatibility, "AlternateContent")) {
                // The first branch is the one counted; the others hold the same text.
                for (pugi::xml_node branch = c.first_child(); branch; branch = branch.next_sibling()) {
                    if (xml::is(branch, Ns::MarkupCompatibility, "Choice")
                        || xml::is(branch, Ns::MarkupCompatibility, "Fallback")) {
                        tree(branch, inGroup, base);
                        break;
                    }
                }
            } else if (c.type() == pugi::node_element) {
                walk(c, {slide ? LeftPlace::Frames : base.place, false, base.slide});
            }
        }
    }

    void walk(pugi::xml_node node, Where where)
    {
        // Local names first: a namespace look-up costs more than a comparison.
        const char* local = xml::localName(node.name());
        if (local[0] == 'p' && local[1] == 0 && xml::is(node, Ns::DrawingMl, "p")) {
            paragraph(node, where);
            return;
        }
        if (std::strcmp(local, "AlternateContent") == 0 && xml::is(node, Ns::MarkupCompatibility, "AlternateContent")) {
            for (pugi::xml_node branch = node.first_child(); branch; branch = branch.next_sibling()) {
                if (branch.type() == pugi::node_element) {
                    walk(branch, where);
                    break;
                }
            }
            return;
        }
        // The description and title of a shape's non-visual properties, read whole.
        if (std::strcmp(local, "cNvPr") == 0 || std::strcmp(local, "docPr") == 0) {
            value(node.attribute("descr").value(), {LeftPlace::AltText, false, where.slide});
            value(node.attribute("title").value(), {LeftPlace::AltText, false, where.slide});
        }
        if (m_kind == PartKind::Comments || m_kind == PartKind::Properties || m_kind == PartKind::CustomXml) {
            attributes(node, where);
        }
        Where inner = where;
        switch (m_kind) {
        case PartKind::Chart:
            // Only rich text in the title or a data label is replaced; everything else a chart holds as
            // text is its data.
            if (xml::is(node, Ns::Chart, "rich")) {
                const pugi::xml_node tx = node.parent();
                inner.reached = m_partReached && xml::is(tx, Ns::Chart, "tx")
                    && (xml::is(tx.parent(), Ns::Chart, "title") || xml::is(tx.parent(), Ns::Chart, "dLbl"));
            }
            break;
        case PartKind::Diagram:
            if (xml::is(node, Ns::Diagram, "t")) {
                inner.reached = m_partReached;
            }
            break;
        case PartKind::Slide:
        case PartKind::Tree:
            if ((xml::is(node, Ns::DrawingMl, "tc"))
                && (node.attribute("hMerge").as_bool() || node.attribute("vMerge").as_bool())) {
                inner.reached = false; // a merged cell's text is never replaced
            }
            break;
        default:
            break;
        }
        bool hasText = false;
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_element) {
                walk(c, inner);
            } else if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
                hasText = true;
            }
        }
        if (hasText) {
            plain(node, where);
        }
    }

    // The text of an element that is no DrawingML paragraph.
    void plain(pugi::xml_node node, Where where)
    {
        switch (m_kind) {
        case PartKind::Chart:
            // Formulas and number formats are no text a person reads.
            if (xml::is(node, Ns::Chart, "f") || xml::is(node, Ns::Chart, "formatCode")) {
                return;
            }
            where.place = LeftPlace::ChartData;
            break;
        default:
            break;
        }
        where.reached = false;
        const QString text = xml::text(node);
        if (!text.trimmed().isEmpty()) {
            count(text, where, {});
        }
    }

    // Attribute values read as text: authors of comments, names of custom properties, every value of a
    // custom XML part.
    void attributes(pugi::xml_node node, Where where)
    {
        where.reached = false;
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            const char* name = a.name();
            bool read = false;
            switch (m_kind) {
            case PartKind::Comments:
                read = std::strcmp(name, "name") == 0 || std::strcmp(name, "initials") == 0
                    || std::strcmp(name, "userId") == 0;
                break;
            case PartKind::Properties:
                read = std::strcmp(name, "name") == 0;
                break;
            case PartKind::CustomXml:
                read = std::strcmp(name, "xmlns") != 0 && std::strncmp(name, "xmlns:", 6) != 0;
                break;
            default:
                break;
            }
            if (read) {
                value(a.value(), where);
            }
        }
    }

    void value(const char* text, Where where)
    {
        if (*text) {
            count(QString::fromUtf8(text), where, {});
        }
    }

    // A DrawingML paragraph: runs, fields and line breaks joined. Where the run's replacement walks it,
    // the stretches it matched in (runs and line breaks between fields) are read too, and an occurrence
    // it could match there is no occurrence left.
    void paragraph(pugi::xml_node p, Where where)
    {
        QString joined;
        std::vector<std::pair<qsizetype, qsizetype>> stretches; // start and length in joined
        bool open = false;
        for (pugi::xml_node c = p.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) {
                continue;
            }
            const bool run = xml::is(c, Ns::DrawingMl, "r");
            const bool lineBreak = xml::is(c, Ns::DrawingMl, "br");
            if (run || lineBreak) {
                if (!open) {
                    stretches.emplace_back(joined.size(), 0);
                    open = true;
                }
                joined += lineBreak ? QString(QChar(u'\v')) : xml::text(xml::child(c, Ns::DrawingMl, "t"));
                stretches.back().second = joined.size() - stretches.back().first;
                continue;
            }
            if (xml::is(c, Ns::DrawingMl, "pPr") || xml::is(c, Ns::DrawingMl, "endParaRPr")) {
                continue;
            }
            open = false; // a field or anything else ends the stretch the replacement reads
            if (xml::is(c, Ns::DrawingMl, "fld")) {
                joined += xml::text(xml::child(c, Ns::DrawingMl, "t"));
            }
        }
        if (joined.isEmpty()) {
            return;
        }
        if (!(where.reached && inScope(where.place))) {
            stretches.clear();
        }
        count(joined, where, stretches);
    }

    bool inScope(LeftPlace place) const
    {
        return size_t(place) < kAllPlaces.size() && m_request.scope.testFlag(kAllPlaces[size_t(place)]);
    }

    // Counts every occurrence of every find text in text, but those the run's replacement could match in
    // one of the stretches given.
    void count(const QString& text, Where where, const std::vector<std::pair<qsizetype, qsizetype>>& stretches)
    {
        for (qsizetype k = 0; k < m_finds.size(); ++k) {
            if (m_finds[k].isEmpty()) {
                continue;
            }
            const std::vector<Match> found = findMatches(text, m_finds[k], m_request.options);
            if (found.empty()) {
                continue;
            }
            std::vector<Match> seen;
            for (const auto& [start, length] : stretches) {
                for (const Match& m :
                     findMatches(QStringView(text).mid(start, length), m_finds[k], m_request.options)) {
                    seen.push_back({m.start + start, m.length});
                }
            }
            for (const Match& m : found) {
                bool replaceable = false;
                for (const Match& s : seen) {
                    replaceable = replaceable || (s.start == m.start && s.length == m.length);
                }
                if (!replaceable) {
                    if (where.slide < 0 && m_partSlide < 0) {
                        m_partSlide = m_slideOfPart ? m_slideOfPart() : 0;
                    }
                    m_out.add({int(k), where.place, where.slide < 0 ? m_partSlide : where.slide, m_part, text, m});
                }
            }
        }
    }

    const AccountRequest& m_request;
    LeftCounts& m_out;
    QStringList m_finds;
    QString m_part;
    PartKind m_kind = PartKind::Other;
    bool m_partReached = false; // the run's places reach the part in hand
    std::function<int()> m_slideOfPart;
    int m_partSlide = -1; // looked up
};

PartKind kindOfRoot(pugi::xml_node root)
{
    if (xml::is(root, Ns::PresentationMl, "sld")) {
        return PartKind::Slide;
    }
    for (const char* name : {"notes", "sldMaster", "sldLayout", "notesMaster", "handoutMaster"}) {
        if (xml::is(root, Ns::PresentationMl, name)) {
            return PartKind::Tree;
        }
    }
    if (hasLocalName(root, "chartSpace")) {
        return PartKind::Chart;
    }
    if (hasLocalName(root, "userShapes")) {
        return PartKind::ChartDrawing;
    }
    if (xml::is(root, Ns::Diagram, "dataModel")) {
        return PartKind::Diagram;
    }
    if (xml::is(root, Ns::DiagramDrawing, "drawing")) {
        return PartKind::DiagramDrawing;
    }
    return PartKind::Other;
}

// The kind of a part by its name, where the name decides; Other when its root does.
PartKind kindOfName(const QString& part)
{
    const QString lower = part.toLower();
    if (lower.startsWith(QLatin1String("ppt/comments/")) || lower == QLatin1String("ppt/commentauthors.xml")
        || lower == QLatin1String("ppt/authors.xml")) {
        return PartKind::Comments;
    }
    if (lower.startsWith(QLatin1String("docprops/"))) {
        return PartKind::Properties;
    }
    if (lower.startsWith(QLatin1String("customxml/"))) {
        return PartKind::CustomXml;
    }
    return PartKind::Other;
}

} // namespace

LeftCounts account(PartStore& store, const QString& presentationPart, const QStringList& slideParts,
                   const AccountRequest& request)
{
    LeftCounts left;
    const Package& package = store.package();
    const QStringList parts = package.partNames();
    for (const QString& part : parts) {
        if (part.startsWith(QLatin1String("docProps/thumbnail."), Qt::CaseInsensitive)) {
            left.thumbnail = request.changed;
        }
    }
    bool any = false;
    for (const QString& find : request.finds) {
        any = any || !find.isEmpty();
    }
    if (!any) {
        return {};
    }

    QHash<QString, int> slideNumbers;
    for (qsizetype i = 0; i < slideParts.size(); ++i) {
        slideNumbers.insert(slideParts[i], int(i) + 1);
    }
    // The slide a part beyond the slides belongs to: the first slide that relates to it (read from the
    // relationships alone, when first asked).
    QHash<QString, int> slideOf;
    bool slidesRelated = false;
    const auto slideOfPart = [&](const QString& part) {
        if (!slidesRelated) {
            slidesRelated = true;
            for (qsizetype i = 0; i < slideParts.size(); ++i) {
                for (const Relationship& rel : package.relationships(slideParts[i])) {
                    if (!rel.target.isEmpty() && !slideOf.contains(rel.target)) {
                        slideOf.insert(rel.target, int(i) + 1);
                    }
                }
            }
        }
        return slideOf.value(part);
    };
    // Whether the run's places reach a part, asked only of a part whose place is in scope: the places
    // have then read those parts already.
    QHash<QString, Reached> reached;
    bool reachKnown = false;
    const auto isReached = [&](const QString& part) {
        if (!reachKnown) {
            reachKnown = true;
            try {
                reached = reach(store, presentationPart, slideParts);
            } catch (const PresentationError& e) {
                left.unchecked << e.description();
            }
        }
        return reached.contains(part);
    };
    const auto inScope = [&request](LeftPlace place) { return request.scope.testFlag(kAllPlaces[size_t(place)]); };

    Scanner scanner(request, left);
    for (const QString& part : parts) {
        if (!endsWithXml(part) || part == QLatin1String("[Content_Types].xml")) {
            continue;
        }
        try {
            const auto slide = slideNumbers.constFind(part);
            std::unique_ptr<xml::Part> own;
            pugi::xml_node root = store.held(part);
            if (!root && !store.edited(part)) {
                const QByteArray raw = package.read(part);
                // Custom XML is read whole, every attribute value with it.
                if (kindOfName(part) != PartKind::CustomXml && !scanner.mayHold(raw)) {
                    continue;
                }
                if (slide == slideNumbers.cend()) {
                    own = package.parse(part, QStringLiteral("part"));
                    root = own->root();
                }
            }
            if (!root) {
                root = store.root(part, QStringLiteral("part"));
            }
            PartKind kind = kindOfName(part);
            Where where;
            if (kind == PartKind::Other) {
                kind = kindOfRoot(root);
            }
            switch (kind) {
            case PartKind::Slide:
                where = {LeftPlace::Frames, slide != slideNumbers.cend(), slide != slideNumbers.cend() ? *slide : 0};
                break;
            case PartKind::Tree: {
                const bool notes = xml::is(root, Ns::PresentationMl, "notes");
                where.place = notes ? LeftPlace::Notes : LeftPlace::Masters;
                where.reached = inScope(where.place) && isReached(part);
                where.slide = notes ? -1 : 0;
                break;
            }
            case PartKind::Chart:
            case PartKind::ChartDrawing:
            case PartKind::Diagram: {
                where.place = kind == PartKind::Diagram ? LeftPlace::SmartArt : LeftPlace::Charts;
                where.reached = kind != PartKind::ChartDrawing && inScope(where.place) && isReached(part);
                where.slide = -1;
                break;
            }
            case PartKind::Comments:
                where = {LeftPlace::Comments, false, 0};
                break;
            case PartKind::Properties:
                where = {LeftPlace::Properties, false, 0};
                break;
            case PartKind::CustomXml:
                where = {LeftPlace::CustomXml, false, 0};
                break;
            default:
                where = {LeftPlace::Other, false, 0};
                break;
            }
            scanner.part(root, part, kind, where, [&] {
                // A notes page names its slide; a chart or diagram is named by the first slide.
                for (const Relationship& rel : package.relationships(part)) {
                    if (rel.type.endsWith(QLatin1String("/slide")) && slideNumbers.contains(rel.target)) {
                        return slideNumbers.value(rel.target);
                    }
                }
                return slideOfPart(part);
            });
        } catch (const PresentationError& e) {
            left.unchecked << e.description();
        }
    }
    return left;
}

} // namespace places

} // namespace qm::presentation
