#pragma once

#include "common/Prompts.h"

#include <QList>
#include <QPair>
#include <QString>

// Sets text files: one pair per line, find text, separator, replacement text. Free of widgets, so
// tools without a window can read the same files.
namespace qm::pairs {

using Pair = QPair<QString, QString>;
using Pairs = QList<Pair>;

class SetsList;

// The separator that the writer always uses and that "Add Set" asks for.
inline constexpr char16_t WriteSeparator[] = u"::";

// The text before the first separator and the text between the first and the second (or up to the
// end). The separator must occur in the text and must not be empty; pieces after the second go.
Pair splitAtSeparator(const QString& text, const QString& separator);

// Writes one line per pair: find, "::", replacement, CR LF; UTF-8 without a byte-order mark; no
// extension is added to the path. When something exists at the path the user is asked first (Yes /
// No with the short title); unless the answer is Yes nothing is written. The new content replaces
// the old file in one rename, so a failed write leaves the old file as it was.
// Throws PairsError ("<path>: the sets file cannot be written: <cause>") when the file cannot be
// written.
void WriteSetsFile(const QString& path, const Pairs& pairs, Prompts& prompts, const QString& shortTitle);

// The whole content of a text file; empty text when nothing exists at the path or it is empty.
// UTF-8 (a leading byte-order mark is dropped); bytes that are not valid UTF-8 are read as
// Windows-1252, as files made on Windows are. Line ends are left as they are.
// Throws PairsError ("<path>: the text file cannot be read: <cause>") when the path exists but
// cannot be read.
QString ReadWholeTextFile(const QString& path);

// The pairs of a sets text, in order: every CR is dropped, LF splits lines, empty lines and lines
// without the separator are skipped, and of each line the first two pieces make the pair. Nothing
// is trimmed. An empty separator finds nothing.
Pairs ParseSetsPairs(const QString& text, const QString& separator);

// A line of a sets text that gives no pair, or loses some of its text: its number (the first line is
// 1) and why, as a sentence a person can act on.
struct SetsLineProblem
{
    int line = 0;
    QString reason;
    bool pairTaken = false; // the line gave a pair all the same
};

// The pairs of a sets text for tools that must not drop a line unseen. Lines are split as in
// ParseSetsPairs, and empty lines and lines of nothing but spaces and tabs are skipped; a line
// without the separator or with an empty find text gives no pair and is named in problems; a line
// with a second separator gives the pair of its first two pieces and is named in problems too, since
// the text after that separator is left out. An empty separator names every other line.
Pairs ParseSetsPairsChecked(const QString& text, const QString& separator, QList<SetsLineProblem>& problems);

// Appends the pairs of ParseSetsPairs to the sets list, after the pairs already there.
// Throws PairsError when the list is full (the pairs before that point stay appended).
void ParseSetsText(const QString& text, const QString& separator, SetsList& sets);

} // namespace qm::pairs
