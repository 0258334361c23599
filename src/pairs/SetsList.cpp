/*
 * Presents the view's two lists as one list of pairs. The constructor hooks the view's
 * selectionChanged to mirror, which copies one list's selection to the other, and the destructor
 * unhooks it. While this class makes its own changes, m_changing is set, and QScopedValueRollback
 * restores it even when an exception leaves the method. The view's notifications during those
 * changes therefore do not mirror a half-finished state.
 */
#include "SetsList.h"

#include "PairsError.h"

#include <QScopedValueRollback>

namespace qm::pairs {

namespace {
Column other(Column c)
{
    return c == Column::Find ? Column::Replacement : Column::Find;
}
} // namespace

SetsList::SetsList(SetsView& view)
    : m_view(view)
{
    m_view.selectionChanged = [this](Column from) { mirror(from); };
}

SetsList::~SetsList()
{
    m_view.selectionChanged = nullptr;
}

void SetsList::mirror(Column from)
{
    if (m_changing)
        return;
    const int position = m_view.selected(from);
    // Selecting only when the positions differ means the notification from this select call finds
    // them equal and stops there.
    if (m_view.selected(other(from)) != position)
        m_view.select(other(from), position);
}

void SetsList::append(const QString& find, const QString& replacement)
{
    // The limit is checked before the view is touched, so a full list stays unchanged.
    if (count() >= MaxCount)
        throw PairsError(QStringLiteral("The sets list is full: it holds at most %1 pairs").arg(MaxCount));
    const QScopedValueRollback<bool> changing(m_changing, true);
    // Both selections are recorded before appending so they can be put back afterward.
    const int findSelected = m_view.selected(Column::Find);
    const int replacementSelected = m_view.selected(Column::Replacement);
    m_view.append(Column::Find, find);
    m_view.append(Column::Replacement, replacement);
    // A view may select the first entry added to it; the new pair must not become selected.
    m_view.select(Column::Find, findSelected);
    m_view.select(Column::Replacement, replacementSelected);
}

void SetsList::removeSelected()
{
    const QScopedValueRollback<bool> changing(m_changing, true);
    const int findSelected = m_view.selected(Column::Find);
    if (findSelected >= 0)
        m_view.remove(Column::Find, findSelected);
    const int replacementSelected = m_view.selected(Column::Replacement);
    if (replacementSelected >= 0)
        m_view.remove(Column::Replacement, replacementSelected);
    // Both selections are cleared whatever the view selected after the removals.
    m_view.select(Column::Find, -1);
    m_view.select(Column::Replacement, -1);
}

void SetsList::clear()
{
    const QScopedValueRollback<bool> changing(m_changing, true);
    m_view.clear(Column::Find);
    m_view.clear(Column::Replacement);
}

int SetsList::count() const
{
    // The count comes from the find list alone and relies on the two lists having equal length.
    return m_view.count(Column::Find);
}

Pair SetsList::pairAt(int i) const
{
    // The replacement list's length is checked too, so a mismatched view throws instead of
    // returning empty replacement text.
    if (i < 0 || i >= count() || i >= m_view.count(Column::Replacement))
        throw PairsError(
            QStringLiteral("There is no pair at position %1 of the sets list (it holds %2)").arg(i).arg(count()));
    return {m_view.text(Column::Find, i), m_view.text(Column::Replacement, i)};
}

Pairs SetsList::pairs() const
{
    Pairs out;
    // Because pairs() is built from pairAt, it throws when the two lists differ in length.
    out.reserve(count());
    for (int i = 0; i < count(); ++i)
        out.append(pairAt(i));
    return out;
}

} // namespace qm::pairs
