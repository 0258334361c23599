#pragma once

#include <QFrame>
#include <QTabBar>
#include <QWidget>

namespace qm::frame {

// A tab strip whose pages cover the whole control, so that child positions are relative to the
// control's own top-left corner (below the tabs the page area is framed).
class TabControl : public QWidget
{
    Q_OBJECT
public:
    explicit TabControl(QWidget* parent = nullptr);

    // Adds a page with a tab caption; returns the page, on which controls are placed.
    QWidget* addPage(const QString& caption);
    QWidget* page(int index) const { return m_pages.value(index); }
    int count() const { return static_cast<int>(m_pages.size()); }
    int currentIndex() const { return m_bar->currentIndex(); }
    // Selects the page; throws qm::Error for an index that names no page.
    void setCurrentIndex(int index);
    QTabBar* tabBar() const { return m_bar; }

signals:
    void currentChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCurrent();

    QTabBar* m_bar;
    QFrame* m_pane;
    QList<QWidget*> m_pages;
};

} // namespace qm::frame
