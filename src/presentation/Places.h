#pragma once

#include "presentation/Deck.h"
#include "presentation/Matcher.h"
#include "presentation/Package.h"
#include "presentation/Scope.h"

#include <QString>
#include <QStringList>

#include <pugixml.hpp>

// Private: the places beyond the slides' own text frames (groups, tables, notes, masters and layouts,
// charts, SmartArt): which parts hold them, which text bodies inside those parts belong to each place,
// and replacing in them.
namespace qm::presentation::places {

// The deck's parsed parts, as the deck keeps them for saving.
class PartStore
{
public:
    virtual ~PartStore() = default;
    virtual const Package& package() const = 0;
    // The part's root element, parsed on first use and kept; throws PresentationError naming the
    // part (with role, "notes page", "chart", ...) when it is missing or not well-formed.
    virtual pugi::xml_node root(const QString& part, const QString& role) = 0;
    // Records that the part's XML was edited, so that saving writes it.
    virtual void markChanged(const QString& part) = 0;
};

// Replaces every non-overlapping occurrence in every place of places except Frames, each part once,
// and returns the count per place. Every part involved is read and checked before anything is edited.
// find and replacement hold line breaks as "\v" and nothing XML cannot carry (the caller checks).
// observer, when given, receives every counted match before it is replaced, with the number of the
// slide whose place it is (the first slide referring to a shared chart or diagram; 0 for masters).
PlaceCounts replace(PartStore& store, const QString& presentationPart, const QStringList& slideParts, Places places,
                    const QString& find, const QString& replacement, MatchOptions options,
                    const MatchObserver& observer = {});

} // namespace qm::presentation::places
