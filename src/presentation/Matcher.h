#pragma once

#include <QStringView>
#include <vector>

// Text matching shared by every presentation backend (the native library and the LibreOffice bridge).
namespace qm::presentation {

struct Match
{
    qsizetype start; // in UTF-16 code units of the searched text
    qsizetype length;
};

// How a find text is compared.
struct MatchOptions
{
    // From a bare bool: case-sensitivity alone, as every caller had before whole words.
    MatchOptions(bool matchCase = false, bool wholeWords = false)
        : matchCase(matchCase)
        , wholeWords(wholeWords)
    { }

    bool matchCase; // letters must agree in case
    // A match counts only where the character just before it and the one just after it are not word
    // characters (letters, marks, digits, connector punctuation such as "_"); the ends of text count
    // as non-word. Callers pass one stretch of text at a time (a paragraph, or the part of one between
    // fields), so paragraph ends and fields bound words too; a line break ("\v") is no word character.
    bool wholeWords;
};

// True for a character that belongs to a word: a letter, a mark, a digit or other number, or
// connector punctuation.
bool isWordCharacter(char32_t c);

// Every non-overlapping occurrence of find in text under options, left to right. A candidate that is
// not a whole word (with wholeWords) is passed over and the search goes on from the character after
// its start, so "ab" finds the second "ab" in "abab ab" only.
std::vector<Match> findMatches(QStringView text, QStringView find, MatchOptions options);

} // namespace qm::presentation
