#pragma once

#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

// Text matching shared by every presentation backend (the native library and the LibreOffice bridge).
namespace qm::presentation {

struct Match
{
    qsizetype start; // in UTF-16 code units of the searched text
    qsizetype length;
    // What this match becomes, where that is its own text (a pattern's template filled in, a case kept);
    // empty where the pair's replacement is taken as typed.
    std::optional<QString> replacement = std::nullopt;
};

// How a find text is compared.
struct MatchOptions
{
    // From a bare bool: case-sensitivity alone, as every caller had before whole words.
    MatchOptions(bool matchCase = false, bool wholeWords = false, bool regex = false, bool preserveCase = false)
        : matchCase(matchCase)
        , wholeWords(wholeWords)
        , regex(regex)
        , preserveCase(preserveCase)
    { }

    bool matchCase; // letters must agree in case
    // A match counts only where the character just before it and the one just after it are not word
    // characters (letters, marks, digits, connector punctuation such as "_"); the ends of text count
    // as non-word. Callers pass one stretch of text at a time (a paragraph, or the part of one between
    // fields), so paragraph ends and fields bound words too; a line break ("\v") is no word character.
    bool wholeWords;
    // The find text is a regular expression (PCRE2 syntax, Unicode properties on), matched over one
    // stretch at a time with line breaks reading "\n"; the replacement is a template: "$1" to "$99",
    // "${name}", "$&" (the whole match) and "$$" (a dollar sign), anything else as typed. A match of no
    // width replaces nothing. Without matchCase letters match in any case; with wholeWords a match
    // counts only where the rule above holds at both its ends.
    bool regex = false;
    // Each replacement takes the case of the text it replaces: all lower, all upper, or capitalised
    // (first letter upper, the rest lower; a single capital letter counts as capitalised); any other
    // mix, or text without cased letters, leaves the replacement as typed. Unicode's default case
    // mappings are used, the same in every locale (so "i" upper is "I", never the Turkish dotted one).
    bool preserveCase = false;
};

// How many backtracking steps one search of a pattern may take before its deck fails.
inline constexpr int kPatternStepBudget = 1000000;

// True for a character that belongs to a word: a letter, a mark, a digit or other number, or
// connector punctuation.
bool isWordCharacter(char32_t c);

// Every non-overlapping occurrence of find in text under options, left to right. A candidate that is
// not a whole word (with wholeWords) is passed over and the search goes on from the character after
// its start, so "ab" finds the second "ab" in "abab ab" only.
std::vector<Match> findMatches(QStringView text, QStringView find, MatchOptions options);

// Why pattern cannot be used as a regular expression ('the pattern "(a" is not valid: missing closing
// parenthesis, after "(a"', or that it names a paragraph end), or an empty text when it can. A
// pattern is refused when it holds a carriage return or paragraph separator, literally or as an
// escape ("\r", "\x0D", "\x{D}", "\015", "\o{15}", "\cM", "\x{2029}", "\N{U+2029}", "\p{Zp}"):
// matches never cross paragraphs, and inside one a line break reads "\n".
QString patternProblem(QStringView pattern);

// The matches of one pair in text, each with the text it becomes where that differs from the typed
// replacement (a pattern, or preserveCase). Plain literal options take findMatches as it is. Throws
// PresentationError for a pattern patternProblem refuses, and for a search that exceeds its step
// budget or its time on one text (catastrophic backtracking).
std::vector<Match> findReplacements(QStringView text, QStringView find, const QString& replacement,
                                    MatchOptions options);

// "\r\n", "\r" and "\n" all mean a line break, which a paragraph's text reads as "\v": the one rule
// every engine applies to find and replacement texts.
QString lineBreaksAsVerticalTabs(QString text);

// replacement in the case of matched, as preserveCase describes.
QString inCaseOf(QStringView matched, const QString& replacement);

} // namespace qm::presentation
