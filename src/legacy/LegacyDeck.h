#pragma once

#include "legacy/LegacyError.h"
#include "presentation/Deck.h"
#include "presentation/Matcher.h"
#include "presentation/Scope.h"

#include <QString>

#include <memory>

// The native editor of PowerPoint 97-2003 decks (.ppt .pps .pot): the same operations as the OOXML
// library's Deck, over the binary records. Text is found where PowerPoint keeps it (a shape's client
// text box, or the slide list's outline text a placeholder refers to); a save writes the document
// stream whole, as PowerPoint's full save does: the latest version of every live object, one persist
// directory and one user edit, so no replaced or superseded text is left in it. Every other stream is
// copied as it is. Slide and shape indexes count from 1.
namespace qm::legacy {

class LegacyDeck
{
public:
    // Opens the deck read-only. Throws Declined for a deck older than PowerPoint 97 or one whose
    // structure this library does not edit (the office bridge can take it), LegacyError for a file
    // that is unreadable or not a compound file.
    static std::unique_ptr<LegacyDeck> open(const QString& path);
    ~LegacyDeck();

    int slideCount() const;
    // Shapes placed directly on the slide (a group counts as one shape).
    int shapeCount(int slide) const;
    bool hasTextFrame(int slide, int shape) const;
    // The shape's text: paragraphs end in "\r", line breaks are "\v", a field is one placeholder.
    QString text(int slide, int shape) const;
    // Replaces every non-overlapping occurrence in the shape's text; returns how many. Throws
    // LegacyError for a shape without text.
    int replace(int slide, int shape, const QString& find, const QString& replacement,
                presentation::MatchOptions options);
    // The same in every place of places other than Frames: groups, tables, notes, masters (a legacy
    // deck has no charts or SmartArt of its own). Returns the count per place.
    presentation::PlaceCounts replaceInPlaces(presentation::Places places, const QString& find,
                                              const QString& replacement, presentation::MatchOptions options);
    void observeMatches(presentation::MatchObserver observer);
    // Writes the deck to path (temporary file beside it, then renamed): the original bytes when
    // nothing changed, else the deck saved whole. Throws LegacyError.
    void saveAs(const QString& path);

private:
    struct Impl;
    explicit LegacyDeck(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace qm::legacy
