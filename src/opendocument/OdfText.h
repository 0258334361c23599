#pragma once

#include "presentation/Matcher.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

#include <pugixml.hpp>

// Private: the OpenDocument vocabularies by namespace, and the text of paragraphs (text:p, text:h).
namespace qm::opendocument::odf {

namespace ns {
inline constexpr const char* Office = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
inline constexpr const char* Text = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
inline constexpr const char* Draw = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";
inline constexpr const char* Table = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
inline constexpr const char* Presentation = "urn:oasis:names:tc:opendocument:xmlns:presentation:1.0";
inline constexpr const char* Style = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
inline constexpr const char* Chart = "urn:oasis:names:tc:opendocument:xmlns:chart:1.0";
inline constexpr const char* XLink = "http://www.w3.org/1999/xlink";
inline constexpr const char* Manifest = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";
} // namespace ns

// True for an element in namespace uri with that local name.
bool is(pugi::xml_node node, const char* uri, const char* local);
// True for an element in namespace uri.
bool inNamespace(pugi::xml_node node, const char* uri);
// The first child element is(uri, local), or a null node.
pugi::xml_node child(pugi::xml_node parent, const char* uri, const char* local);
// The value of the attribute in namespace uri with that local name; "" when absent.
QString attribute(pugi::xml_node node, const char* uri, const char* local);

// The paragraphs (text:p, text:h) of a text body, in order, lists and sections entered.
void collectParagraphs(pugi::xml_node body, std::vector<pugi::xml_node>& out);

// A paragraph's visible text: spaces as collapsed by the format, text:s as its count of spaces, text:tab
// as "\t", text:line-break as "\v", field and link text included.
QString paragraphText(pugi::xml_node paragraph);

// Replaces every non-overlapping occurrence of find in the paragraph; returns how many. A match may
// span text:span and text:a boundaries, spaces, tabs and line breaks, never a field, note or other
// element; the replacement takes the formatting of the first matched character, and its runs of
// spaces, tabs and line breaks ("\v") are written as the elements that stand for them.
using MatchSink = std::function<void(QStringView stretch, const presentation::Match& match)>;
int replaceInParagraph(pugi::xml_node paragraph, const QString& find, const QString& replacement,
                       presentation::MatchOptions options, const MatchSink& seen = {});

} // namespace qm::opendocument::odf
