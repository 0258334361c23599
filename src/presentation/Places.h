#pragma once

#include "presentation/Account.h"
#include "presentation/Deck.h"
#include "presentation/Matcher.h"
#include "presentation/Package.h"
#include "presentation/Scope.h"

#include <QHash>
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
    // The part's root when it is parsed and held now, else a null node; parses nothing.
    virtual pugi::xml_node held(const QString& part) const = 0;
    // True when the part's XML was edited since the package was read.
    virtual bool edited(const QString& part) const = 0;
};

// Replaces every non-overlapping occurrence in every place of places except Frames, each part once,
// and returns the count per place. Every part involved is read and checked before anything is edited.
// find and replacement hold line breaks as "\v" and nothing XML cannot carry (the caller checks).
// observer, when given, receives every counted match before it is replaced, with the number of the
// slide whose place it is (the first slide referring to a shared chart or diagram; 0 for masters).
PlaceCounts replace(PartStore& store, const QString& presentationPart, const QStringList& slideParts, Places places,
                    const QString& find, const QString& replacement, MatchOptions options,
                    const MatchObserver& observer = {});

// A part the places reach with every place in scope: its place and the slide it is first reached from
// (0 for masters and layouts).
struct Reached
{
    Place place = Place::Frames;
    int slide = 0;
};

// Every part beyond the slides that a run with every place in scope would edit (notes pages, masters
// and layouts, charts, SmartArt data and drawings). Throws PresentationError as replace() does.
QHash<QString, Reached> reach(PartStore& store, const QString& presentationPart, const QStringList& slideParts);

// The account after a run (see Account.h): every XML part of the package, as the deck holds it now,
// read for the find texts.
LeftCounts account(PartStore& store, const QString& presentationPart, const QStringList& slideParts,
                   const AccountRequest& request);

} // namespace qm::presentation::places
