#pragma once

#include "presentation/Deck.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The dry run of quillmere-batch: the lines that report what a run would do, and the listing of each
// match with its slide, place and context (--show).
namespace qm::run::batch {

// One match as shown to a person: where it is and the text around it, cut to a few dozen characters.
struct ShownMatch
{
    int pair = 0; // index into the pairs, from 0
    int slide = 0; // from 1; 0 for the masters and layouts
    presentation::Place place = presentation::Place::Frames;
    QString before; // up to kContext characters before the match, "…" first when cut
    QString match;
    QString after; // up to kContext characters after the match, "…" last when cut
    std::optional<QString> becomes; // what the match becomes, where it has a text of its own
    // An occurrence the run left (see presentation/Account.h): its place's name, and the part it is in
    // for the places beyond the run's own.
    bool left = false;
    QString leftPlace;
    QString part;
};

// How many characters of context are kept on each side of a match.
inline constexpr int kContext = 30;

// The match as seen by the replacement, its context cut to kContext characters on each side (never
// inside a surrogate pair); line breaks read "↵" and tabs a space, so that one match is one line.
ShownMatch shownMatch(int pair, const presentation::MatchSeen& seen);

// An occurrence the account found after the run, cut as shownMatch() cuts.
ShownMatch shownLeft(const presentation::LeftSeen& seen);

// "  slide 2, tables: …before «match» after…" (masters: "  masters: …"); with more than one pair
// the find text follows the place: "  slide 2, frames, \"Acme\": …"; a match with a text of its own
// ends " → «becomes»". One left by the run reads "  slide 2, notes, left: …",
// "  properties, docProps/core.xml, left: …".
QString matchLine(const ShownMatch& match, const QString& find, bool manyPairs);

// {"pair", "find", "slide", "place", "before", "match", "after"}, "becomes" where the match has a text
// of its own; one left by the run adds "left": true and "part".
QJsonObject matchJson(const ShownMatch& match, const QString& find);

// "  (N more not listed: the matches of a 97-2003 deck are counted, not shown)", for the matches a run
// counted but whose engine could not list them.
QString unlistedLine(int unlisted);

// The text as a terminal shows it without acting on it, one line: C0 controls (tab and line break
// included), DEL, C1 controls and the bidirectional embeddings, overrides and isolates (U+202A to
// U+202E, U+2066 to U+2069) read as escapes ("\t", "\n", "\r", "\x1b", "\u202e"), and a backslash
// reads "\\", as `ls -b` shows names: every escape reads back to one text. Every text of a deck or a
// file name in a report line goes through it; the JSON reports carry the text itself.
QString visibleText(const QString& text);

// Raw bytes (a file name that is not valid UTF-8) shown the same way: what decodes as UTF-8 as
// visibleText shows it, every other byte as "\xff".
QString visibleBytes(const QByteArray& bytes);

// "<source>\twould replace N" (no output is named: a dry run writes none).
QString dryRunLine(const QString& source, int replacements);

} // namespace qm::run::batch
