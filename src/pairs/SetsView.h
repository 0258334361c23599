#pragma once

#include <QString>
#include <functional>

namespace qm::pairs {

// The two lists the sets list shows its pairs in: find texts and replacement texts.
enum class Column { Find, Replacement };

// Two lists of texts, each with at most one selected position (-1 for none). The main window adapts
// its two drop-down lists to it; the sets list (SetsList) holds the logic on top.
class SetsView
{
public:
    virtual ~SetsView() = default;

    virtual int count(Column column) const = 0;
    // The text at position i; empty text for a position the list does not have.
    virtual QString text(Column column, int i) const = 0;
    // Adds the text at the end. The view may change the selection while doing so.
    virtual void append(Column column, const QString& text) = 0;
    virtual void remove(Column column, int i) = 0;
    virtual void clear(Column column) = 0;
    virtual int selected(Column column) const = 0;
    virtual void select(Column column, int i) = 0;

    // Called by the view whenever a list's selection or shown text changes, also when a person
    // changes it; the sets list sets it.
    std::function<void(Column)> selectionChanged;

protected:
    void notifySelectionChanged(Column column)
    {
        if (selectionChanged)
            selectionChanged(column);
    }
};

} // namespace qm::pairs
