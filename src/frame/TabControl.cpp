/*
 * Keeps every page as a child covering the whole control and shows only the one whose tab is
 * current. The tab bar stays raised above the pages, with the framed pane lowered behind them.
 * resizeEvent lays out the bar, pane and pages, and each tab change goes through showCurrent
 * before currentChanged is emitted.
 */
#include "TabControl.h"

#include "common/Error.h"

#include <QResizeEvent>

namespace qm::frame {

TabControl::TabControl(QWidget* parent)
    : QWidget(parent)
    , m_bar(new QTabBar(this))
    , m_pane(new QFrame(this))
{
    m_bar->setDrawBase(false);
    m_bar->setExpanding(false);
    m_pane->setFrameShape(QFrame::StyledPanel);
    m_pane->lower();
    connect(m_bar, &QTabBar::currentChanged, this, [this](int index) {
        showCurrent();
        emit currentChanged(index);
    });
}

QWidget* TabControl::addPage(const QString& caption)
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("page%1").arg(m_pages.size()));
    // New pages start at full size, and later resizes are handled in resizeEvent.
    page->setGeometry(rect());
    m_pages.append(page);
    m_bar->addTab(caption);
    m_bar->raise();
    // After the first tab, adding a tab leaves the current index unchanged, so without this call
    // the new page would stay visible over the current one.
    showCurrent();
    return page;
}

void TabControl::setCurrentIndex(int index)
{
    if (index < 0 || index >= count())
        throw Error(QStringLiteral("Invalid property value: there is no page %1").arg(index));
    m_bar->setCurrentIndex(index);
}

void TabControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int barHeight = m_bar->sizeHint().height();
    m_bar->setGeometry(0, 0, width(), barHeight);
    // The pane starts one pixel above the bar's bottom edge, so its top border sits under the
    // tabs.
    m_pane->setGeometry(0, barHeight - 1, width(), height() - barHeight + 1);
    for (QWidget* page : m_pages)
        page->setGeometry(rect());
    m_bar->raise();
}

void TabControl::showCurrent()
{
    for (int i = 0; i < count(); ++i)
        m_pages[i]->setVisible(i == m_bar->currentIndex());
    m_bar->raise();
}

} // namespace qm::frame
