#pragma once

#include "presentation/Matcher.h"

#include <QString>

#include <pugixml.hpp>

// Private: reading and replacing the text of one DrawingML text body (p:txBody).
namespace qm::presentation::textframe {

// The plain text: paragraphs joined by "\r", line breaks (a:br) as "\v", field text included.
QString text(pugi::xml_node txBody);

// Replaces every non-overlapping occurrence of find, paragraph by paragraph; returns how many. A match
// may span runs and line breaks, never a field or a paragraph end. find and replacement hold line
// breaks as "\v" and nothing XML cannot carry (the caller checks).
int replace(pugi::xml_node txBody, const QString& find, const QString& replacement, MatchOptions options);

} // namespace qm::presentation::textframe
