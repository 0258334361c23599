#pragma once

#include "presentation/Deck.h"

#include <QString>

#include <optional>

// One match as shown to a person before anything is written: where it is and the text around it,
// cut to a few dozen characters. The window's preview and the batch's dry run list matches so.
namespace qm::run {

struct MatchContext
{
    int pair = 0; // index into the pairs, from 0
    int slide = 0; // from 1; 0 for the masters and layouts
    presentation::Place place = presentation::Place::Frames;
    QString before; // up to kMatchContext characters before the match, "…" first when cut
    QString match;
    QString after; // up to kMatchContext characters after the match, "…" last when cut
    std::optional<QString> becomes; // what the match becomes, where it has a text of its own
};

// The text as one line: a line break reads "↵", a tab or paragraph end a space.
QString oneLine(QString text);

// How many characters of context are kept on each side of a match.
inline constexpr int kMatchContext = 30;

// The match in stretch with its context cut to kMatchContext characters on each side (never inside a
// surrogate pair); line breaks read "↵" and tabs a space, so that one match is one line.
MatchContext cutContext(int pair, int slide, const QString& stretch, const presentation::Match& found);

// The match as seen by the replacement, its context cut to kMatchContext characters on each side
// (never inside a surrogate pair); line breaks read "↵" and tabs a space, so that one match is one line.
MatchContext matchContext(int pair, const presentation::MatchSeen& seen);

// Where the match is, as a person reads it: "slide 2, tables", or "masters" for a place of no slide.
QString matchPlace(const MatchContext& match);

} // namespace qm::run
