#pragma once

#include "presentation/Deck.h"
#include "run/MatchContext.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The dry run of quillmere-batch: the lines that report what a run would do, and the listing of each
// match with its slide, place and context (--show).
namespace qm::run::batch {

// One match as shown to a person (see run/MatchContext.h), or an occurrence the run left (see
// presentation/Account.h): its place's name, and the part it is in for the places beyond the run's own.
struct ShownMatch : MatchContext
{
    bool left = false;
    QString leftPlace;
    QString part;
};

// The match as seen by the replacement, cut as matchContext() cuts.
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
