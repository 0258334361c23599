#include "presentation/Xml.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm::presentation::xml {

// The namespace declarations of one parsed part, by the element that makes them: built in one walk
// after parsing, so that a look-up climbs the ancestors without reading their other attributes (a root
// element may carry a million of them).
class NamespaceIndex
{
public:
    explicit NamespaceIndex(pugi::xml_node root)
    {
        const auto isElement = [](pugi::xml_node c) { return c.type() == pugi::node_element; };
        const auto nextElement = [&](pugi::xml_node c) {
            for (c = c.next_sibling(); c && !isElement(c); c = c.next_sibling()) { }
            return c;
        };
        // Every element in document order, without recursion (nesting may be 1000 levels deep).
        for (pugi::xml_node n = root; n;) {
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
                const char* name = a.name();
                if (std::strncmp(name, "xmlns", 5) == 0 && (name[5] == '\0' || name[5] == ':')) {
                    m_declarations[n.internal_object()].push_back(
                        {std::string_view(name[5] ? name + 6 : name + 5), a.value()});
                }
            }
            pugi::xml_node next = n.find_child(isElement);
            for (pugi::xml_node up = n; !next && up && up != root; up = up.parent()) {
                next = nextElement(up);
            }
            n = next;
        }
    }

    // The URI bound to prefix ("" for the default namespace) in node's scope, "" when unbound.
    const char* resolve(pugi::xml_node node, std::string_view prefix) const
    {
        for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
            const auto found = m_declarations.find(n.internal_object());
            if (found == m_declarations.end()) {
                continue;
            }
            for (const auto& [declared, uri] : found->second) {
                if (declared == prefix) {
                    return uri;
                }
            }
        }
        return "";
    }

private:
    std::unordered_map<const void*, std::vector<std::pair<std::string_view, const char*>>> m_declarations;
};

// The indexes of the parts a thread parsed, by their document node, so that a node alone finds its
// part's index. A part is parsed, used and mostly let go on one thread: each thread keeps its own
// register and its last answer, and threads working side by side share no lock and no counter. A part
// let go on another thread takes itself out of the register it is in; a node of a part parsed on
// another thread is looked up through its attributes.
struct PartRegistry
{
    std::mutex mutex;
    std::unordered_map<const void*, const NamespaceIndex*> parts;
    std::atomic<quint64> generation {0}; // changed with every part added or taken out
};

namespace {

const char* const kUris[][2] = {
    {"http://schemas.openxmlformats.org/presentationml/2006/main", "http://purl.oclc.org/ooxml/presentationml/main"},
    {"http://schemas.openxmlformats.org/drawingml/2006/main", "http://purl.oclc.org/ooxml/drawingml/main"},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
     "http://purl.oclc.org/ooxml/officeDocument/relationships"},
    {"http://schemas.openxmlformats.org/markup-compatibility/2006",
     "http://schemas.openxmlformats.org/markup-compatibility/2006"},
    {"http://schemas.openxmlformats.org/package/2006/relationships",
     "http://schemas.openxmlformats.org/package/2006/relationships"},
    {"http://schemas.openxmlformats.org/drawingml/2006/chart", "http://purl.oclc.org/ooxml/drawingml/chart"},
    {"http://schemas.openxmlformats.org/drawingml/2006/diagram", "http://purl.oclc.org/ooxml/drawingml/diagram"},
    {"http://schemas.microsoft.com/office/drawing/2008/diagram",
     "http://schemas.microsoft.com/office/drawing/2008/diagram"},
};

bool uriMatches(const char* uri, Ns ns)
{
    const auto& pair = kUris[static_cast<int>(ns)];
    return std::strcmp(uri, pair[0]) == 0 || std::strcmp(uri, pair[1]) == 0;
}

const std::shared_ptr<PartRegistry>& threadRegistry()
{
    thread_local const std::shared_ptr<PartRegistry> registry = std::make_shared<PartRegistry>();
    return registry;
}

void enlist(PartRegistry& r, const void* document, const NamespaceIndex* index)
{
    std::lock_guard lock(r.mutex);
    if (index) {
        r.parts[document] = index;
    } else {
        r.parts.erase(document);
    }
    r.generation.fetch_add(1, std::memory_order_release);
}

const NamespaceIndex* indexOf(pugi::xml_node node)
{
    struct Last
    {
        const void* document = nullptr;
        const NamespaceIndex* index = nullptr;
        quint64 generation = ~quint64(0);
    };
    thread_local Last last;
    const void* document = node.root().internal_object();
    PartRegistry& r = *threadRegistry();
    if (last.document == document && last.generation == r.generation.load(std::memory_order_acquire)) {
        return last.index;
    }
    std::lock_guard lock(r.mutex);
    const auto found = r.parts.find(document);
    last = {document, found == r.parts.end() ? nullptr : found->second, r.generation.load()};
    return last.index;
}

// The URI bound to the prefix of qualifiedName, searching node and its ancestors.
const char* resolve(pugi::xml_node node, const char* qualifiedName)
{
    const char* colon = std::strchr(qualifiedName, ':');
    if (const NamespaceIndex* index = indexOf(node)) {
        return index->resolve(
            node, colon ? std::string_view(qualifiedName, size_t(colon - qualifiedName)) : std::string_view());
    }
    char attrName[128] = "xmlns";
    if (colon) {
        const size_t prefixLength = size_t(colon - qualifiedName);
        if (prefixLength + 7 > sizeof attrName) {
            return "";
        }
        attrName[5] = ':';
        std::memcpy(attrName + 6, qualifiedName, prefixLength);
        attrName[6 + prefixLength] = '\0';
    }
    for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
        if (pugi::xml_attribute a = n.attribute(attrName)) {
            return a.value();
        }
    }
    return "";
}

// True for a character XML 1.0 allows in a document.
bool allowedInXml(quint32 c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Checks that the text is UTF-8 throughout and holds no control character XML 1.0 forbids.
bool checkCharacters(const char* data, size_t size, QString* problem)
{
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    constexpr quint64 kSpaces = 0x2020202020202020ULL;
    constexpr quint64 kHighBits = 0x8080808080808080ULL;
    for (size_t i = 0; i < size;) {
        // Eight printable ASCII bytes at a time: no byte has its high bit set, and none is below 0x20
        // (subtracting 0x20 from such a byte borrows into its high bit).
        if (i + 8 <= size) {
            quint64 word;
            std::memcpy(&word, s + i, 8);
            if (((word | (word - kSpaces)) & kHighBits) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = s[i];
        if (c < 0x80) {
            if (!allowedInXml(c)) {
                *problem = QStringLiteral("holds the control character U+%1 at byte %2, which XML 1.0 forbids")
                               .arg(uint(c), 4, 16, QLatin1Char('0'))
                               .arg(i);
                return false;
            }
            ++i;
            continue;
        }
        size_t length = 0;
        quint32 least = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            least = 0x10000;
        }
        bool valid = length != 0 && i + length <= size;
        quint32 code = c & (0x7F >> length);
        for (size_t k = 1; valid && k < length; ++k) {
            valid = (s[i + k] & 0xC0) == 0x80;
            code = code << 6 | (s[i + k] & 0x3F);
        }
        if (!valid || code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            *problem = QStringLiteral("is not valid UTF-8 text (at byte %1)").arg(i);
            return false;
        }
        i += length;
    }
    return true;
}

// Refuses, in [from, to), a reference the parser would keep as text or cut the text at: a character
// reference (&#...; or &#x...;) to a character XML 1.0 forbids or without its digits or semicolon, a
// reference to an entity other than the five XML predefines (no part may declare one), and an
// ampersand that starts no reference. offset is the position of from in the part.
bool checkReferences(const char* from, const char* to, size_t offset, QString* problem)
{
    for (const char* p = from; p < to;) {
        p = static_cast<const char*>(std::memchr(p, '&', size_t(to - p)));
        if (!p) {
            return true;
        }
        const char* q = p + 1;
        if (q >= to || *q != '#') {
            // An entity reference: one of the predefined five, ended by a semicolon.
            const char* semicolon = static_cast<const char*>(std::memchr(q, ';', size_t(qMin<ptrdiff_t>(to - q, 6))));
            const std::string_view name(q, semicolon ? size_t(semicolon - q) : 0);
            if (!semicolon || (name != "amp" && name != "lt" && name != "gt" && name != "quot" && name != "apos")) {
                *problem = semicolon && !name.empty()
                    ? QStringLiteral("is not well-formed XML (the entity &%1; is not defined at offset %2)")
                          .arg(QString::fromUtf8(name.data(), qsizetype(name.size())))
                          .arg(offset + size_t(p - from))
                    : QStringLiteral("is not well-formed XML (an ampersand that starts no reference at offset %1)")
                          .arg(offset + size_t(p - from));
                return false;
            }
            p = semicolon + 1;
            continue;
        }
        ++q;
        const bool hex = q < to && *q == 'x';
        q += hex ? 1 : 0;
        quint64 value = 0;
        const char* digits = q;
        for (; q < to && value <= 0x10FFFF; ++q) {
            const char d = *q;
            int v = -1;
            if (d >= '0' && d <= '9') {
                v = d - '0';
            } else if (hex && d >= 'a' && d <= 'f') {
                v = d - 'a' + 10;
            } else if (hex && d >= 'A' && d <= 'F') {
                v = d - 'A' + 10;
            }
            if (v < 0) {
                break;
            }
            value = value * (hex ? 16 : 10) + quint64(v);
        }
        if (q > digits && (value > 0x10FFFF || (q < to && *q == ';'))
            && !allowedInXml(quint32(qMin<quint64>(value, 0x110000)))) {
            *problem = QStringLiteral("holds the character reference %1, which XML 1.0 forbids")
                           .arg(QString::fromLatin1(p, qMin<qsizetype>(q - p + 1, 16)));
            return false;
        }
        if (q == digits || q >= to || *q != ';') {
            *problem = QStringLiteral("is not well-formed XML (the character reference %1 is incomplete at offset %2)")
                           .arg(QString::fromLatin1(p, qMin<qsizetype>(q - p, 16)))
                           .arg(offset + size_t(p - from));
            return false;
        }
        p = q + 1;
    }
    return true;
}

// A blank (space, tab, line feed, carriage return) in text that passed checkCharacters, which leaves no
// other byte at or below a space.
bool isXmlSpace(char c)
{
    return quint8(c) <= quint8(' ');
}

// The attribute names of one start tag, to find one given twice (which the parser accepts). A tag
// holds a few; one with more is sorted rather than compared pair by pair (a root element may carry a
// million).
class AttributeNames
{
public:
    void clear()
    {
        m_count = 0;
        m_more.clear();
    }
    void add(std::string_view name)
    {
        if (m_count < kPairwise) {
            m_first[m_count] = name;
        } else {
            if (m_count == kPairwise) {
                m_more.assign(m_first.begin(), m_first.end());
            }
            m_more.push_back(name);
        }
        ++m_count;
    }
    // The first name given twice, or an empty view.
    std::string_view repeated()
    {
        if (m_count <= kPairwise) {
            for (size_t i = 1; i < m_count; ++i) {
                for (size_t j = 0; j < i; ++j) {
                    if (m_first[i] == m_first[j]) {
                        return m_first[i];
                    }
                }
            }
            return {};
        }
        std::sort(m_more.begin(), m_more.end());
        const auto twice = std::adjacent_find(m_more.begin(), m_more.end());
        return twice == m_more.end() ? std::string_view() : *twice;
    }

private:
    static constexpr size_t kPairwise = 16;
    std::array<std::string_view, kPairwise> m_first;
    size_t m_count = 0;
    std::vector<std::string_view> m_more; // all of them, past kPairwise; its capacity kept from tag to tag
};

// Nesting depth, document type declarations, forbidden character references and what the parser
// would accept that is not well-formed (an attribute given twice in a tag, an entity reference other
// than the predefined ones, a "<" in an attribute value, a second root element, text outside the
// root, an XML declaration after the start) are found by a scan of the raw UTF-8 text, which also
// counts the nodes the DOM will hold (elements, attributes, runs of character data); the DOM is only
// built when this passes. Comments, CDATA sections and other processing instructions are skipped;
// anything else malformed is left for the parser to describe.
bool prescan(const char* data, size_t size, QString* problem, qint64* nodes)
{
    const char* p = data;
    const char* const end = data + size;
    int depth = 0;
    bool rootSeen = false;
    qint64 count = 0;
    AttributeNames names;
    const auto at = [data](const char* where) { return size_t(where - data); };
    const auto malformed = [&](const QString& what, const char* where) {
        *problem = QStringLiteral("is not well-formed XML (%1 at offset %2)").arg(what).arg(at(where));
        return false;
    };
    const auto skipPast = [&](const char* from, const char* token) {
        const size_t n = std::strlen(token);
        for (const char* q = from; q + n <= end; ++q) {
            q = static_cast<const char*>(std::memchr(q, token[0], size_t(end - q)));
            if (!q || q + n > end) {
                return end;
            }
            if (std::memcmp(q, token, n) == 0) {
                return q + n;
            }
        }
        return end;
    };
    while (p < end) {
        const char* text = p;
        p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
        const char* textEnd = p ? p : end;
        if (textEnd > text) {
            ++count;
            if (depth <= 0) {
                for (const char* t = text; t < textEnd; ++t) {
                    if (!isXmlSpace(*t)) {
                        return malformed(QStringLiteral("text outside the root element"), t);
                    }
                }
            }
            if (!checkReferences(text, textEnd, at(text), problem)) {
                return false;
            }
        }
        if (!p || p + 1 >= end) {
            break;
        }
        const char c = p[1];
        if (c == '?') {
            // The XML declaration may only open the part (a processing instruction's target "xml" is
            // reserved for it).
            if (p != data && end - p >= 6 && (p[2] | 0x20) == 'x' && (p[3] | 0x20) == 'm' && (p[4] | 0x20) == 'l'
                && (isXmlSpace(p[5]) || p[5] == '?')) {
                return malformed(QStringLiteral("an XML declaration after the start of the part"), p);
            }
            p = skipPast(p + 2, "?>");
        } else if (c == '!') {
            if (end - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
                p = skipPast(p + 4, "-->");
            } else if (end - p >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0) {
                ++count;
                p = skipPast(p + 9, "]]>");
            } else {
                *problem = QStringLiteral("holds a document type declaration, which OOXML does not allow");
                return false;
            }
        } else if (c == '/') {
            --depth;
            p = skipPast(p + 2, ">");
        } else {
            if (depth == 0 && rootSeen) {
                return malformed(QStringLiteral("a second root element"), p);
            }
            rootSeen = true;
            char quote = 0;
            const char* q = p + 1;
            const char* value = nullptr;
            const char* nameFloor = p + 1; // an attribute's name lies after this
            names.clear();
            ++count;
            for (; q < end; ++q) {
                if (quote) {
                    q = static_cast<const char*>(std::memchr(q, quote, size_t(end - q)));
                    if (!q) {
                        q = end;
                        break;
                    }
                    quote = 0;
                    const size_t length = size_t(q - value);
                    if (const void* lessThan = std::memchr(value, '<', length)) {
                        return malformed(QStringLiteral("a \"<\" in an attribute value"),
                                         static_cast<const char*>(lessThan));
                    }
                    if (std::memchr(value, '&', length) && !checkReferences(value, q, at(value), problem)) {
                        return false;
                    }
                    nameFloor = q + 1;
                } else if (*q == '"' || *q == '\'') {
                    quote = *q;
                    value = q + 1;
                    ++count; // an attribute
                    // Its name: back over blanks, "=" and blanks (a tag shaped otherwise is left to
                    // the parser).
                    const char* n = q;
                    while (n > nameFloor && isXmlSpace(n[-1])) {
                        --n;
                    }
                    if (n > nameFloor && n[-1] == '=') {
                        for (--n; n > nameFloor && isXmlSpace(n[-1]); --n) { }
                        const char* nameEnd = n;
                        while (n > nameFloor && !isXmlSpace(n[-1])) {
                            --n;
                        }
                        names.add(std::string_view(n, size_t(nameEnd - n)));
                    }
                } else if (*q == '>') {
                    break;
                }
            }
            if (q >= end) {
                break;
            }
            if (const std::string_view twice = names.repeated(); !twice.empty()) {
                return malformed(QStringLiteral("the attribute %1 given twice in one tag")
                                     .arg(QString::fromUtf8(twice.data(), qsizetype(twice.size()))),
                                 p);
            }
            if (q[-1] != '/' && ++depth > kMaxDepth) {
                *problem = QStringLiteral("nests elements more than %1 levels deep").arg(kMaxDepth);
                return false;
            }
            p = q + 1;
        }
    }
    *nodes = count;
    return true;
}

class ByteArrayWriter : public pugi::xml_writer
{
public:
    explicit ByteArrayWriter(QByteArray& out)
        : m_out(out)
    { }
    void write(const void* data, size_t size) override
    {
        m_out.append(static_cast<const char*>(data), qsizetype(size));
    }

private:
    QByteArray& m_out;
};

} // namespace

Part::Part() = default;

Part::~Part()
{
    if (m_registry) {
        enlist(*m_registry, m_doc.internal_object(), nullptr);
    }
}

std::unique_ptr<Part> Part::parse(QByteArray data, QString* problem, NodeAllowance* allowance)
{
    auto part = std::make_unique<Part>();
    // UTF-16 parts are scanned and parsed as UTF-8 and written back in their own encoding.
    QByteArray utf8;
    const auto* b = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype n = data.size();
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        part->m_bom = true;
        utf8 = std::move(data);
        utf8.remove(0, 3);
    } else if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0x3C && b[1] == 0x00))) {
        part->m_bom = b[0] == 0xFF;
        part->m_encoding = pugi::encoding_utf16_le;
        const QByteArray body = data.mid(part->m_bom ? 2 : 0);
        utf8 = QString::fromUtf16(reinterpret_cast<const char16_t*>(body.constData()), body.size() / 2).toUtf8();
    } else if (n >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0x00 && b[1] == 0x3C))) {
        part->m_bom = b[0] == 0xFE;
        part->m_encoding = pugi::encoding_utf16_be;
        QByteArray body = data.mid(part->m_bom ? 2 : 0);
        for (qsizetype i = 0; i + 1 < body.size(); i += 2) {
            std::swap(body[i], body[i + 1]);
        }
        utf8 = QString::fromUtf16(reinterpret_cast<const char16_t*>(body.constData()), body.size() / 2).toUtf8();
    } else {
        utf8 = std::move(data); // parsed in place: a part given as a temporary is not copied
    }
    qint64 nodes = 0;
    if (!checkCharacters(utf8.constData(), size_t(utf8.size()), problem)
        || !prescan(utf8.constData(), size_t(utf8.size()), problem, &nodes)) {
        return nullptr;
    }
    if (allowance) {
        if (nodes > allowance->left) {
            allowance->exceeded = true;
            *problem = QStringLiteral("holds %1 XML nodes").arg(nodes);
            return nullptr;
        }
        allowance->left -= nodes;
    }
    // parse_ws_pcdata keeps whitespace-only text (a:t holding " "); document type declarations are
    // never processed (and refused above).
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration;
    part->m_buffer = std::move(utf8);
    const pugi::xml_parse_result result = part->m_doc.load_buffer_inplace(
        part->m_buffer.data(), size_t(part->m_buffer.size()), options, pugi::encoding_utf8);
    if (result.status == pugi::status_out_of_memory) {
        throw std::bad_alloc(); // described where the deck's failure is reported
    }
    if (!result) {
        *problem = QStringLiteral("is not well-formed XML (%1 at offset %2)")
                       .arg(QString::fromUtf8(result.description()))
                       .arg(result.offset);
        return nullptr;
    }
    if (!part->m_doc.document_element()) {
        *problem = QStringLiteral("holds no XML element");
        return nullptr;
    }
    part->m_namespaces = std::make_unique<NamespaceIndex>(part->root());
    part->m_registry = threadRegistry();
    enlist(*part->m_registry, part->m_doc.internal_object(), part->m_namespaces.get());
    return part;
}

QByteArray Part::serialise() const
{
    QByteArray utf8;
    ByteArrayWriter writer(utf8);
    m_doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    // pugixml writes a carriage return in text as it is, and a reader takes that for a line feed. The
    // parser turned every literal one into a line feed, so each one left came from a reference.
    if (utf8.contains('\r')) {
        utf8.replace('\r', "&#13;");
    }
    if (m_encoding == pugi::encoding_utf8) {
        return m_bom ? QByteArray("\xEF\xBB\xBF") + utf8 : utf8;
    }
    const QString text = QString::fromUtf8(utf8);
    const bool little = m_encoding == pugi::encoding_utf16_le;
    QByteArray out;
    out.reserve(2 * (text.size() + 1));
    const auto put = [&out, little](char16_t unit) {
        const char low = char(unit & 0xFF);
        const char high = char(unit >> 8);
        out.append(little ? low : high);
        out.append(little ? high : low);
    };
    if (m_bom) {
        put(u'\xFEFF');
    }
    for (const QChar c : text) {
        put(c.unicode());
    }
    return out;
}

const char* localName(const char* qualifiedName)
{
    const char* colon = std::strchr(qualifiedName, ':');
    return colon ? colon + 1 : qualifiedName;
}

const char* namespaceUri(pugi::xml_node node)
{
    return resolve(node, node.name());
}

bool is(pugi::xml_node node, Ns ns, const char* local)
{
    return node.type() == pugi::node_element && std::strcmp(localName(node.name()), local) == 0
        && uriMatches(namespaceUri(node), ns);
}

pugi::xml_node child(pugi::xml_node parent, Ns ns, const char* local)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (is(c, ns, local)) {
            return c;
        }
    }
    return {};
}

pugi::xml_attribute attribute(pugi::xml_node node, Ns ns, const char* local)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        // Unprefixed attributes belong to no namespace.
        if (std::strchr(a.name(), ':') && std::strcmp(localName(a.name()), local) == 0
            && std::strncmp(a.name(), "xmlns:", 6) != 0 && uriMatches(resolve(node, a.name()), ns)) {
            return a;
        }
    }
    return {};
}

QString text(pugi::xml_node node)
{
    pugi::xml_node first = node.first_child();
    if (first && !first.next_sibling() && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata)) {
        return QString::fromUtf8(first.value());
    }
    QString all;
    for (pugi::xml_node c = first; c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            all += QString::fromUtf8(c.value());
        }
    }
    return all;
}

void setText(pugi::xml_node node, const QString& text)
{
    while (node.first_child()) {
        node.remove_child(node.first_child());
    }
    if (!text.isEmpty()) {
        node.append_child(pugi::node_pcdata).set_value(text.toUtf8().constData());
    }
}

QString forbiddenCharacter(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool control = c < 0x20 && c != u'\t' && c != u'\n' && c != u'\v' && c != u'\r';
        const bool nonCharacter = c == 0xFFFE || c == 0xFFFF;
        bool loneSurrogate = false;
        if (QChar::isHighSurrogate(c)) {
            loneSurrogate = i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
            i += loneSurrogate ? 0 : 1;
        } else if (QChar::isLowSurrogate(c)) {
            loneSurrogate = true;
        }
        if (control || nonCharacter || loneSurrogate) {
            return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
        }
    }
    return {};
}

} // namespace qm::presentation::xml
