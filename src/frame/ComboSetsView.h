#pragma once

#include "pairs/SetsView.h"

#include <QObject>

class QComboBox;

namespace qm::frame {

// The sets list's two lists on two drop-down lists: it makes both non-editable drop-down lists that
// add at the bottom, and reports every change of their selection or shown text to the sets list.
class ComboSetsView : public QObject, public pairs::SetsView
{
    Q_OBJECT
public:
    ComboSetsView(QComboBox* findList, QComboBox* replacementList, QObject* parent = nullptr);

    int count(pairs::Column column) const override;
    QString text(pairs::Column column, int i) const override;
    void append(pairs::Column column, const QString& text) override;
    void remove(pairs::Column column, int i) override;
    void clear(pairs::Column column) override;
    int selected(pairs::Column column) const override;
    void select(pairs::Column column, int i) override;

private:
    QComboBox* list(pairs::Column column) const;

    QComboBox* m_find;
    QComboBox* m_replacement;
};

} // namespace qm::frame
