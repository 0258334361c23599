#pragma once

#include "SetsFile.h"
#include "SetsView.h"

namespace qm::pairs {

// The sets list: two parallel lists, find texts and replacement texts, always of equal length,
// shown in a SetsView. Only this class changes their entries. It keeps the two selections equal: a
// change of either list's selection or shown text sets the other to the same position (only when
// the positions differ, so the two never echo each other).
class SetsList
{
public:
    // The most pairs the lists hold (positions are 16-bit numbers).
    static constexpr int MaxCount = 32767;

    // The view must outlive the sets list.
    explicit SetsList(SetsView& view);
    ~SetsList();
    SetsList(const SetsList&) = delete;
    SetsList& operator=(const SetsList&) = delete;

    // Adds the pair at the end of both lists; the selection stays as it was (also on empty lists).
    // Throws PairsError when the list already holds MaxCount pairs.
    void append(const QString& find, const QString& replacement);
    // Removes the find list's selected entry, then the replacement list's selected entry; a list
    // without a selection is left alone. Afterwards neither list has a selection.
    void removeSelected();
    // Empties the find list, then the replacement list.
    void clear();

    int count() const;
    // The pair at position i; throws PairsError when i is not in 0 .. count() - 1.
    Pair pairAt(int i) const;
    // Every pair, in list order.
    Pairs pairs() const;

    SetsView& view() const { return m_view; }

private:
    void mirror(Column from);

    SetsView& m_view;
    bool m_changing = false; // set while this class changes both lists itself
};

} // namespace qm::pairs
