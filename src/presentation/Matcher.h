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

// Every non-overlapping occurrence of find in text, left to right. Without matchCase both sides are
// compared by Unicode simple case folding ("ÉCOLE" finds "école"; ς, σ and Σ fold together). No
// normalisation is applied (a precomposed "é" does not find "e" + combining accent). An empty find
// has no matches.
std::vector<Match> findMatches(QStringView text, QStringView find, bool matchCase);

} // namespace qm::presentation
