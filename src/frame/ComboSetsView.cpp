/*
 * Backs the sets list's find and replacement columns with two drop-down lists. Each SetsView call
 * is routed by column to one combo box and handed to that box's own item methods. Any change of a
 * box's current index or shown text is reported through notifySelectionChanged with that box's
 * column. Both boxes must exist before construction and must outlive this object.
 */
#include "ComboSetsView.h"

#include <QComboBox>

namespace qm::frame {

using pairs::Column;

ComboSetsView::ComboSetsView(QComboBox* findList, QComboBox* replacementList, QObject* parent)
    : QObject(parent)
    , m_find(findList)
    , m_replacement(replacementList)
{
    Q_ASSERT(m_find && m_replacement);
    for (QComboBox* c : {m_find, m_replacement}) {
        c->setEditable(false);
        c->setInsertPolicy(QComboBox::InsertAtBottom);
    }
    // report(column) builds a handler bound to one column. Both signals are connected, so a single
    // change of selection may be reported more than once.
    const auto report = [this](Column column) { return [this, column] { notifySelectionChanged(column); }; };
    connect(m_find, &QComboBox::currentIndexChanged, this, report(Column::Find));
    connect(m_find, &QComboBox::currentTextChanged, this, report(Column::Find));
    connect(m_replacement, &QComboBox::currentIndexChanged, this, report(Column::Replacement));
    connect(m_replacement, &QComboBox::currentTextChanged, this, report(Column::Replacement));
}

QComboBox* ComboSetsView::list(Column column) const
{
    // Any column other than Find is treated as Replacement.
    return column == Column::Find ? m_find : m_replacement;
}

int ComboSetsView::count(Column column) const
{
    return list(column)->count();
}

QString ComboSetsView::text(Column column, int i) const
{
    return list(column)->itemText(i);
}

void ComboSetsView::append(Column column, const QString& text)
{
    list(column)->addItem(text);
}

void ComboSetsView::remove(Column column, int i)
{
    list(column)->removeItem(i);
}

void ComboSetsView::clear(Column column)
{
    list(column)->clear();
}

int ComboSetsView::selected(Column column) const
{
    // -1 when the list is empty or nothing is current.
    return list(column)->currentIndex();
}

void ComboSetsView::select(Column column, int i)
{
    list(column)->setCurrentIndex(i);
}

} // namespace qm::frame
