#include "SetsList.h"

#include "common/Error.h"

#include <QComboBox>
#include <QScopedValueRollback>

namespace qm::pairs {

SetsList::SetsList(QComboBox* findList, QComboBox* replacementList, QObject* parent)
    : QObject(parent)
    , m_find(findList)
    , m_replacement(replacementList)
{
    Q_ASSERT(m_find && m_replacement);
    for (QComboBox* c : {m_find, m_replacement}) {
        c->setEditable(false);
        c->setInsertPolicy(QComboBox::InsertAtBottom);
    }
    connect(m_find, &QComboBox::currentIndexChanged, this, [this] { mirror(m_find, m_replacement); });
    connect(m_find, &QComboBox::currentTextChanged, this, [this] { mirror(m_find, m_replacement); });
    connect(m_replacement, &QComboBox::currentIndexChanged, this, [this] { mirror(m_replacement, m_find); });
    connect(m_replacement, &QComboBox::currentTextChanged, this, [this] { mirror(m_replacement, m_find); });
}

void SetsList::mirror(QComboBox* from, QComboBox* to)
{
    if (m_changing)
        return;
    const int position = from->currentIndex();
    if (to->currentIndex() != position)
        to->setCurrentIndex(position);
}

void SetsList::append(const QString& find, const QString& replacement)
{
    if (count() >= MaxCount)
        throw Error(QStringLiteral("The sets list is full: it holds at most %1 pairs").arg(MaxCount));
    const QScopedValueRollback<bool> changing(m_changing, true);
    const int findSelected = m_find->currentIndex();
    const int replacementSelected = m_replacement->currentIndex();
    m_find->addItem(find);
    m_replacement->addItem(replacement);
    // A combo box selects the first entry added to it; the new pair must not become selected.
    m_find->setCurrentIndex(findSelected);
    m_replacement->setCurrentIndex(replacementSelected);
}

void SetsList::removeSelected()
{
    const QScopedValueRollback<bool> changing(m_changing, true);
    const int findSelected = m_find->currentIndex();
    if (findSelected >= 0)
        m_find->removeItem(findSelected);
    const int replacementSelected = m_replacement->currentIndex();
    if (replacementSelected >= 0)
        m_replacement->removeItem(replacementSelected);
    m_find->setCurrentIndex(-1);
    m_replacement->setCurrentIndex(-1);
}

void SetsList::clear()
{
    const QScopedValueRollback<bool> changing(m_changing, true);
    m_find->clear();
    m_replacement->clear();
}

int SetsList::count() const
{
    return m_find->count();
}

Pair SetsList::pairAt(int i) const
{
    if (i < 0 || i >= count() || i >= m_replacement->count())
        throw Error(
            QStringLiteral("There is no pair at position %1 of the sets list (it holds %2)").arg(i).arg(count()));
    return {m_find->itemText(i), m_replacement->itemText(i)};
}

Pairs SetsList::pairs() const
{
    Pairs out;
    out.reserve(count());
    for (int i = 0; i < count(); ++i)
        out.append(pairAt(i));
    return out;
}

} // namespace qm::pairs
