#pragma once

#include "Automation.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

// The per-presentation replacement: open one file through the presentation application, apply the
// pairs to the text frame of every shape placed directly on every slide, save under the output path
// and quit the application.
namespace qm::run {

// The find/replacement pairs of a sets list, read live through its count and entries.
struct PairSource
{
    virtual ~PairSource() = default;
    virtual int count() const = 0;
    virtual QString find(int k) const = 0;
    virtual QString replacement(int k) const = 0;
    // True when the find text of pair k is a regular expression (as every pair is under
    // ReplaceOptions::regex).
    virtual bool isPattern(int k) const { return (void)k, false; }
};

// Applies one pair to every text frame of source and saves the result as outputPath, which is first
// collapsed and handed back in its collapsed form. matchCase is asked once per text frame. Returns the
// number of replacements when the application reports it (0 otherwise). Throws the failing request's
// qm::Error (or RunError when the application cannot be created or reached); nothing is saved then.
int ReplaceInPresentation(Automation& automation, const QString& source, const QString& find,
                          const QString& replacement, QString& outputPath, const std::function<bool()>& matchCase);

// As ReplaceInPresentation, with every pair of sets applied to each frame in list order; the count of
// sets is read again for every frame and the text range fetched again for every pair.
int ReplaceSetsInPresentation(Automation& automation, const QString& source, const PairSource& sets,
                              QString& outputPath, const std::function<bool()>& matchCase);

// How a run compares and where it replaces. The two questions are asked once per text frame (as a
// check box is read while the run goes on) and once per pair for the places beyond the frames; an
// empty function answers false. The scope is fixed for one presentation.
struct ReplaceOptions
{
    std::function<bool()> matchCase;
    std::function<bool()> wholeWords;
    presentation::Places scope = presentation::defaultScope();
    // Every find text is a regular expression; every replacement keeps the case of what it replaces
    // (presentation::MatchOptions). Fixed for one presentation.
    bool regex = false;
    bool preserveCase = false;
    // A dry run: every request of the real run is made, so the counts are the real run's, but SaveAs
    // never is; the presentation is closed (Quit) unsaved and nothing is written. outputPath is still
    // collapsed and handed back.
    bool dryRun = false;
    // A presentation in which nothing was replaced is closed unsaved, as in a dry run: nothing is
    // written at (and nothing removed from) the output path.
    bool skipUnchanged = false;
    // When given, receives every counted match before it is replaced, with the index of its pair (0
    // for a single pair), as far as the application lists its matches.
    std::function<void(int pair, const presentation::MatchSeen& match)> onMatch;
    // When given, after the replacements and before SaveAs the presentation is searched again for every
    // find text, everywhere text can hide (see presentation/Account.h), under the run's matching and
    // scope: *left receives what is there, or nothing when the application cannot tell. A dry run
    // makes the same replacements in memory first, so it finds the same.
    std::optional<presentation::LeftCounts>* left = nullptr;
};

// The counts of one presentation: per pair, in pair order, how many replacements each place received
// (text frames of shapes placed directly on slides under Place::Frames).
using PairPlaceCounts = std::vector<presentation::PlaceCounts>;

// As ReplaceInPresentation above, under options. The text frames are walked only when the scope holds
// Frames; every other place in the scope is reached by one replaceInPlaces request after the walk and
// before SaveAs (none with the default scope, which makes exactly the requests above). Returns the
// total over every place; perPair, when given, receives one entry (the single pair's counts).
int ReplaceInPresentation(Automation& automation, const QString& source, const QString& find,
                          const QString& replacement, QString& outputPath, const ReplaceOptions& options,
                          PairPlaceCounts* perPair = nullptr);

// As ReplaceSetsInPresentation above, under options: the places beyond the frames get one
// replaceInPlaces request per pair, in list order, after the walk. perPair, when given, receives one
// entry per pair (as many as the list held at most; the list is counted once more for it).
int ReplaceSetsInPresentation(Automation& automation, const QString& source, const PairSource& sets,
                              QString& outputPath, const ReplaceOptions& options, PairPlaceCounts* perPair = nullptr);

} // namespace qm::run
