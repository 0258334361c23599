#include "presentation/Xml.h"

#include <cstring>

namespace qm::presentation::xml {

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

// The URI bound to the prefix of qualifiedName, searching node and its ancestors.
const char* resolve(pugi::xml_node node, const char* qualifiedName)
{
    const char* colon = std::strchr(qualifiedName, ':');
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

// Nesting depth and document type declarations, found by a scan of the raw UTF-8 text; the DOM is only
// built when this passes. Comments, CDATA sections, processing instructions and quoted attribute values
// are skipped; anything malformed is left for the parser to describe.
bool prescan(const char* data, size_t size, QString* problem)
{
    const char* p = data;
    const char* const end = data + size;
    int depth = 0;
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
        p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
        if (!p || p + 1 >= end) {
            break;
        }
        const char c = p[1];
        if (c == '?') {
            p = skipPast(p + 2, "?>");
        } else if (c == '!') {
            if (end - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
                p = skipPast(p + 4, "-->");
            } else if (end - p >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0) {
                p = skipPast(p + 9, "]]>");
            } else {
                *problem = QStringLiteral("holds a document type declaration, which OOXML does not allow");
                return false;
            }
        } else if (c == '/') {
            --depth;
            p = skipPast(p + 2, ">");
        } else {
            char quote = 0;
            const char* q = p + 1;
            for (; q < end; ++q) {
                if (quote) {
                    if (*q == quote) {
                        quote = 0;
                    }
                } else if (*q == '"' || *q == '\'') {
                    quote = *q;
                } else if (*q == '>') {
                    break;
                }
            }
            if (q >= end) {
                break;
            }
            if (q[-1] != '/' && ++depth > kMaxDepth) {
                *problem = QStringLiteral("nests elements more than %1 levels deep").arg(kMaxDepth);
                return false;
            }
            p = q + 1;
        }
    }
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

std::unique_ptr<Part> Part::parse(const QByteArray& data, QString* problem)
{
    auto part = std::make_unique<Part>();
    // UTF-16 parts are scanned and parsed as UTF-8 and written back in their own encoding.
    QByteArray utf8 = data;
    const auto* b = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype n = data.size();
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        part->m_bom = true;
        utf8 = data.mid(3);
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
    }
    if (!prescan(utf8.constData(), size_t(utf8.size()), problem)) {
        return nullptr;
    }
    // parse_ws_pcdata keeps whitespace-only text (a:t holding " "); document type declarations are
    // never processed (and refused above).
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration;
    part->m_buffer = std::move(utf8);
    const pugi::xml_parse_result result = part->m_doc.load_buffer_inplace(
        part->m_buffer.data(), size_t(part->m_buffer.size()), options, pugi::encoding_utf8);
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
    return part;
}

QByteArray Part::serialise() const
{
    QByteArray utf8;
    ByteArrayWriter writer(utf8);
    m_doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    // pugixml writes a carriage return in text as it is, and a reader takes that for a line feed. The
    // parser turned every literal one into a line feed, so each one left came from a reference.
    utf8.replace('\r', "&#13;");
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

} // namespace qm::presentation::xml
