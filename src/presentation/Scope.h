#pragma once

#include <QFlags>
#include <QString>
#include <QStringList>
#include <array>

// Where in a deck text is replaced. The default scope is the text frames of the shapes placed
// directly on the slides; every other place is reached only when a person asks for it.
namespace qm::presentation {

enum class Place : unsigned {
    Frames = 0x01, // text frames of shapes placed directly on slides (the default)
    Groups = 0x02, // text frames of shapes inside groups on slides, at any depth
    Tables = 0x04, // the text of every table cell on slides (merged cells once)
    Notes = 0x08, // every text frame of each slide's notes page
    Masters = 0x10, // text frames of slide masters, layouts, the notes master and the handout master
    Charts = 0x20, // chart titles, axis titles and rich-text data labels of charts on slides
    SmartArt = 0x40, // SmartArt text, in the diagram's data and its drawing alike
};
Q_DECLARE_FLAGS(Places, Place)
Q_DECLARE_OPERATORS_FOR_FLAGS(Places)

// Every place, in the order they are reported.
inline constexpr std::array<Place, 7> kAllPlaces {Place::Frames,  Place::Groups, Place::Tables,  Place::Notes,
                                                  Place::Masters, Place::Charts, Place::SmartArt};

inline Places defaultScope()
{
    return Place::Frames;
}
inline Places everyPlace()
{
    Places all;
    for (const Place p : kAllPlaces)
        all |= p;
    return all;
}

// The place's name in lists and reports: "frames", "groups", "tables", "notes", "masters", "charts",
// "smartart".
QString placeName(Place place);

// Reads a scope: "all", or a comma list of place names (blanks around names allowed, any order,
// repeats allowed). Returns false, with *error naming the first unknown or empty name, otherwise.
bool parseScope(const QString& list, Places& scope, QString* error = nullptr);

// How many replacements each place received; index by placeIndex().
struct PlaceCounts
{
    std::array<int, kAllPlaces.size()> counts {};

    int& operator[](Place place) { return counts[placeIndex(place)]; }
    int operator[](Place place) const { return counts[placeIndex(place)]; }
    int total() const
    {
        int n = 0;
        for (const int c : counts)
            n += c;
        return n;
    }
    PlaceCounts& operator+=(const PlaceCounts& other)
    {
        for (size_t i = 0; i < counts.size(); ++i)
            counts[i] += other.counts[i];
        return *this;
    }
    static constexpr size_t placeIndex(Place place)
    {
        for (size_t i = 0; i < kAllPlaces.size(); ++i)
            if (kAllPlaces[i] == place)
                return i;
        return 0;
    }
};

} // namespace qm::presentation
