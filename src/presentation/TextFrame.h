#pragma once

#include "presentation/Matcher.h"

#include <QString>
#include <QStringView>

#include <functional>

#include <pugixml.hpp>

// Private: reading and replacing the text of one DrawingML text body (p:txBody).
namespace qm::presentation::textframe {

// The plain text: paragraphs joined by "\r", line breaks (a:br) as "\v", field text included.
QString text(pugi::xml_node txBody);

// Replaces every non-overlapping occurrence of find (or match of the pattern, under options.regex; each
// match then becomes its own text), paragraph by paragraph; returns how many. A match
// may span runs and line breaks, never a field or a paragraph end. find and replacement hold line
// breaks as "\v" and nothing XML cannot carry (the caller checks).
// seen, when given, receives every match with the stretch it was found in (the text between fields or
// paragraph ends, line breaks as "\v"), before that stretch is rewritten.
using MatchSink = std::function<void(QStringView stretch, const Match& match)>;
int replace(pugi::xml_node txBody, const QString& find, const QString& replacement, MatchOptions options,
            const MatchSink& seen = {});

} // namespace qm::presentation::textframe
