#pragma once

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <memory>

// Private: parsing, namespace-aware lookup and serialising of the XML parts of a package.
namespace qm::presentation::xml {

// The namespaces this library reads. Each OOXML vocabulary has a transitional and an ISO Strict URI;
// both are accepted wherever the vocabulary is.
enum class Ns {
    PresentationMl, // p:
    DrawingMl, // a:
    OfficeRelationships, // r: (attributes such as r:id)
    MarkupCompatibility, // mc:
    PackageRelationships, // the .rels parts
    Chart, // c: (chart parts)
    Diagram, // dgm: (SmartArt data parts)
    DiagramDrawing, // dsp: (SmartArt drawing parts; one URI for both sets)
};

// Nesting deeper than this is refused before the DOM is built.
inline constexpr int kMaxDepth = 1000;

// What parsed parts may still cost: the nodes (elements, attributes, runs of character data) a parse
// may build. A part that would take more is refused before its DOM is built and exceeded is set.
struct NodeAllowance
{
    qint64 left = 0;
    bool exceeded = false;
};

class NamespaceIndex;
struct PartRegistry;

// One parsed XML part. The document keeps the XML declaration and every whitespace-only text node,
// so serialise() gives back the original apart from what was edited (attribute quoting aside).
class Part
{
public:
    // Parses data; on failure returns null and sets problem to a short phrase ("is not well-formed XML
    // (... at offset 12)", "nests elements more than 1000 levels deep", "holds a document type
    // declaration", "is not valid UTF-8 ...", "holds the character reference &#0; ..."). Not well-formed
    // is also what the parser itself lets through: an attribute given twice in a tag, an entity other
    // than the five predefined, a stray ampersand, a "<" in an attribute value, a second root element,
    // text outside the root, an XML declaration after the start. With allowance, the nodes the part
    // holds are taken from it, and a part holding more than it has left is refused.
    static std::unique_ptr<Part> parse(QByteArray data, QString* problem, NodeAllowance* allowance = nullptr);
    Part();
    ~Part();
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    pugi::xml_node root() const { return m_doc.document_element(); }
    // The part in its original encoding (and byte-order mark), unformatted.
    QByteArray serialise() const;

private:
    QByteArray m_buffer; // the UTF-8 text the document was parsed in place from
    pugi::xml_document m_doc;
    pugi::xml_encoding m_encoding = pugi::encoding_utf8;
    bool m_bom = false;
    std::unique_ptr<NamespaceIndex> m_namespaces; // the declarations, read once after parsing
    std::shared_ptr<PartRegistry> m_registry; // the register of the thread that parsed it
};

// The local part of an element or attribute name ("sp" of "p:sp").
const char* localName(const char* qualifiedName);
// The namespace URI bound to the node's prefix in its scope, "" when unbound. For a node of a Part the
// declarations are looked up in the index built when it was parsed, never by rescanning attributes.
const char* namespaceUri(pugi::xml_node node);
// True for an element in (either URI of) ns with that local name.
bool is(pugi::xml_node node, Ns ns, const char* local);
// The first child element that is(ns, local), or a null node.
pugi::xml_node child(pugi::xml_node parent, Ns ns, const char* local);
// The attribute whose prefix is bound to ns and whose local name is local, or a null attribute.
pugi::xml_attribute attribute(pugi::xml_node node, Ns ns, const char* local);

// Concatenated character data of an element's text and CDATA children (a:t).
QString text(pugi::xml_node node);
// Replaces an element's children with one text node.
void setText(pugi::xml_node node, const QString& text);

// The first character XML 1.0 cannot carry (or that a text frame cannot hold: controls other than tab and
// line breaks), as "U+0007"; "" if none.
QString forbiddenCharacter(const QString& text);

} // namespace qm::presentation::xml
