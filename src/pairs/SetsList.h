#pragma once

#include "SetsFile.h"

#include <QObject>

class QComboBox;

namespace qm::pairs {

// The sets list: two parallel drop-down lists, find texts and replacement texts, always of equal
// length. Only this class changes their entries. It makes both lists non-editable drop-down lists and
// keeps their selections equal: a change of either list's selection or shown text sets the other to
// the same position (only when the positions differ, so the two never echo each other).
class SetsList : public QObject
{
    Q_OBJECT

public:
    // The most pairs the lists hold (positions are 16-bit numbers).
    static constexpr int MaxCount = 32767;

    SetsList(QComboBox* findList, QComboBox* replacementList, QObject* parent = nullptr);

    // Adds the pair at the end of both lists; the selection stays as it was (also on empty lists).
    // Throws qm::Error when the list already holds MaxCount pairs.
    void append(const QString& find, const QString& replacement);
    // Removes the find list's selected entry, then the replacement list's selected entry; a list
    // without a selection is left alone. Afterwards neither list has a selection.
    void removeSelected();
    // Empties the find list, then the replacement list.
    void clear();

    int count() const;
    // The pair at position i; throws qm::Error when i is not in 0 .. count() - 1.
    Pair pairAt(int i) const;
    // Every pair, in list order.
    Pairs pairs() const;

    QComboBox* findList() const { return m_find; }
    QComboBox* replacementList() const { return m_replacement; }

private:
    void mirror(QComboBox* from, QComboBox* to);

    QComboBox* m_find;
    QComboBox* m_replacement;
    bool m_changing = false; // set while this class changes both lists itself
};

} // namespace qm::pairs
