#pragma once

#include "presentation/Matcher.h"
#include "presentation/Scope.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

// The account of a run: after replacing, where in a deck the find texts still are. Every place text can
// hide in is named: the run's own places (reported when the scope leaves them out, or when the scope
// holds them and something the matcher treats as one unit, such as a field, still holds the text) and
// the places no scope replaces.
namespace qm::presentation {

enum class LeftPlace : unsigned {
    Frames,
    Groups,
    Tables,
    Notes,
    Masters,
    Charts,
    SmartArt,
    ChartData, // the values charts keep of their data (series names, categories, values, cached labels)
    AltText, // the description and title of pictures and shapes (alternative text)
    Comments, // comments and replies, their authors' names and initials
    Properties, // document properties: title, subject, author, company, titles of parts, custom ones
    CustomXml, // custom XML data parts stored with the deck
    Other, // text in any other part (section names aside, which are attributes)
};
inline constexpr size_t kLeftPlaceCount = size_t(LeftPlace::Other) + 1;

// The name in reports and JSON alike: the run's place names ("frames", ..., "smartart"), then "chart
// data", "alt text", "comments", "properties", "custom XML", "other".
QString leftPlaceName(LeftPlace place);
LeftPlace leftPlaceOf(Place place);

// One occurrence found by the account.
struct LeftSeen
{
    int pair = 0; // index of the find text in the list given
    LeftPlace place = LeftPlace::Other;
    int slide = 0; // from 1 when the place belongs to a slide, else 0
    QString part; // where it is: the package part or the legacy record's stream
    QString stretch; // the text it was found in
    Match match;
};

struct LeftCounts
{
    std::array<int, kLeftPlaceCount> counts {};
    std::vector<LeftSeen> seen; // every occurrence counted, in the order found
    // The deck keeps a thumbnail picture of its first slide, which a changed deck no longer matches.
    bool thumbnail = false;
    // Parts that could not be read for the account (damaged or beyond the deck's budget).
    QStringList unchecked;

    int& operator[](LeftPlace place) { return counts[size_t(place)]; }
    int operator[](LeftPlace place) const { return counts[size_t(place)]; }
    int total() const
    {
        int n = 0;
        for (const int c : counts)
            n += c;
        return n;
    }
    // Counts one occurrence.
    void add(LeftSeen occurrence)
    {
        ++counts[size_t(occurrence.place)];
        seen.push_back(std::move(occurrence));
    }
};

// What the account is asked: the run's find texts (line breaks as in the run), its matching and scope.
struct AccountRequest
{
    QStringList finds;
    MatchOptions options;
    Places scope = defaultScope();
    bool changed = false; // something was replaced: a saved thumbnail then shows the deck before
};

// The find texts to look for, by index: one that an earlier one equals under options (the same text
// given by two pairs) becomes empty, so that no occurrence is counted twice.
QStringList distinctFinds(const QStringList& finds, MatchOptions options);

// The counts as the batch line gives them: "notes 2, chart data 1, properties 1" (places in order, none
// with 0).
QString describeLeft(const LeftCounts& left);

} // namespace qm::presentation
