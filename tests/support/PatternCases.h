/*
 * Supplies the shared rows for a Qt data-driven test: addRows declares six columns (the pieces of
 * a text, the find pattern, the replacement, the MatchOptions, the expected replacement count and
 * the expected text) and adds one row per case. The cases cover captures, zero-width matches,
 * anchors, formatted runs, fields, line breaks, case rules, whole words and kept case. textOf
 * turns the same pieces into the text an engine is expected to read back. addRows must be called
 * from a test's _data function, and the metatype declaration at the end is what lets MatchOptions
 * be a column.
 */
#pragma once

// One table of regular-expression and kept-case replacements that every engine's tests run over decks
// of their own kind, so that the engines are held to the same answers.

#include "presentation/Matcher.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtTest>

namespace patterncases {

// A piece of a text as the test builds it: "\r" ends a paragraph, "\v" is a line break, kField is a
// slide-number field (its text "*"), anything else one run of text in formatting of its own.
inline const QString kField = QStringLiteral("\x1F");

// The text a deck's engine reads back: paragraphs joined by "\r", line breaks "\v", a field "*".
inline QString textOf(const QStringList& pieces)
{
    // Field markers become "*" and every other piece is kept as is, so {"Page ", kField, " of
    // deck"} reads "Page * of deck".
    QString text;
    for (const QString& piece : pieces)
        text += piece == kField ? QStringLiteral("*") : piece;
    return text;
}

// Declares the columns and adds the rows.
inline void addRows()
{
    // Each row below streams its six values in exactly this column order.
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<qm::presentation::MatchOptions>("options");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");

    using qm::presentation::MatchOptions;
    // The five option sets differ only in which constructor flags are on; keepCase alone has the
    // third flag off.
    const MatchOptions re(false, false, true);
    const MatchOptions reCase(true, false, true);
    const MatchOptions reWords(false, true, true);
    const MatchOptions reKeepCase(false, false, true, true);
    const MatchOptions keepCase(false, false, false, true);

    // Each "Qn yyyy" is rewritten as "$2-Q$1", so "Q3 2026" becomes "2026-Q3", and the count is 2.
    QTest::addRow("captures") << QStringList {"in Q3 2026 and Q4 2026"} << R"(Q(\d) (\d{4}))"
                              << "$2-Q$1" << re << 2 << "in 2026-Q3 and 2026-Q4";
    QTest::addRow("named groups") << QStringList {"due 31/12/2026."} << R"((?<d>\d\d)/(?<m>\d\d)/(?<y>\d{4}))"
                                  << "${y}-${m}-${d}" << re << 1 << "due 2026-12-31.";
    // "$$" gives "$" and "$&" gives the whole match "5"; "$x", "$9" (no ninth group) and "${no}"
    // stay as typed.
    QTest::addRow("dollar signs, whole match, unknown names as typed")
        << QStringList {"cost 5"} << R"(\d+)"
        << "$$$& $x $9 ${no}" << re << 1 << "cost $5 $x $9 ${no}";
    // $11 and $10 exist, giving "kj"; there is no group 12, so "$12" reads as $1 followed by "2",
    // giving "a2".
    QTest::addRow("two-digit group only where it exists")
        << QStringList {"abcdefghijk"} << "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)"
        << "$11$10-$1$12" << re << 1 << "kj-aa2";
    QTest::addRow("zero width replaces nothing") << QStringList {"bbb"} << "a*"
                                                 << "X" << re << 0 << "bbb";
    // The empty matches around "xx" are skipped and only "xx" is counted, so the count is 1.
    QTest::addRow("zero width passed over, wider match replaced") << QStringList {"bxxb"} << "x*"
                                                                  << "Y" << re << 1 << "bYb";
    // ^ and $ hold at each paragraph's edges, so "one", "two", "three" and "four" are all
    // replaced.
    QTest::addRow("anchors at each paragraph's start and end")
        << QStringList {"one two", "\r", "three four"} << R"(^\w+|\w+$)"
        << "X" << re << 4 << "X X\rX X";
    // "Qu", "ill" and "mere" sit in three runs, yet "Quillmere" is replaced as a single match.
    QTest::addRow("across formatted runs") << QStringList {"The Qu", "ill", "mere team"} << "Qu.ll[a-z]+"
                                           << "Marrowind" << re << 1 << "The Marrowind team";
    QTest::addRow("never across a field") << QStringList {"ab", kField, "cd"} << "b.c"
                                          << "Z" << re << 0 << "ab*cd";
    // The row expects $ to hold just before the field, so "Page " matches.
    QTest::addRow("beside a field") << QStringList {"Page ", kField, " of deck"} << R"(\w+ $)"
                                    << "Slide " << re << 1 << "Slide * of deck";
    QTest::addRow("a line break reads \\n") << QStringList {"one", "\v", "two"} << R"((\w+)\n(\w+))"
                                            << "$2 $1" << re << 1 << "two one";
    QTest::addRow("a dot stops at a line break") << QStringList {"one", "\v", "two"} << "e.t"
                                                 << "X" << re << 0 << "one\vtwo";
    // The captured "\n" must come back as a line break "\v", not as a paragraph end.
    QTest::addRow("a captured line break stays one") << QStringList {"a", "\v", "b"} << R"(a(\n)b)"
                                                     << "b$1a" << re << 1 << "b\va";
    // Three matches, so the row expects "ΟΔΟΣ", "οδος" (final sigma) and "ÉCOLE" to all match.
    QTest::addRow("any case, beyond ASCII") << QStringList {"ΟΔΟΣ και οδος, une ÉCOLE"} << "οδοσ|école"
                                            << "X" << re << 3 << "X και X, une X";
    QTest::addRow("match case") << QStringList {"ΟΔΟΣ και οδος"} << "οδος"
                                << "X" << reCase << 1 << "ΟΔΟΣ και X";
    QTest::addRow("Unicode properties") << QStringList {"Ünïcödé and ascii"} << R"(\b\p{Lu}\w+)"
                                        << "W" << re << 1 << "W and ascii";
    // "a1", "3b" and "4_" are rejected because a letter, digit or underscore touches the number;
    // only "22" and "5" remain.
    QTest::addRow("whole words by the literal rule") << QStringList {"a1 22 3b 4_ 5"} << R"(\d+)"
                                                     << "N" << reWords << 2 << "a1 N 3b 4_ N";
    // The candidate inside "slideshow" is rejected and the search goes on to the later standalone
    // "slide".
    QTest::addRow("whole words: a rejected candidate, then a later start") << QStringList {"slideshow slide"} << "slide"
                                                                           << "S" << reWords << 1 << "slideshow S";
    // The replacement follows each match's case: "Acme" gives "Zeta corp", "ACME" gives all
    // capitals, and "acme" and the mixed "AcMe" get the replacement as typed.
    QTest::addRow("a pattern keeps case")
        << QStringList {"Acme, ACME, acme, AcMe"} << "acme"
        << "zeta corp" << reKeepCase << 4 << "Zeta corp, ZETA CORP, zeta corp, zeta corp";
    QTest::addRow("a literal find keeps case") << QStringList {"Colour colour COLOUR"} << "colour"
                                               << "hue" << keepCase << 3 << "Hue hue HUE";
}

} // namespace patterncases

Q_DECLARE_METATYPE(qm::presentation::MatchOptions)
