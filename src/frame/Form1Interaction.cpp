// The mouse and keys over the window: which moves apply the hover and reset rules (the pointer
// itself is the window kit's, WindowKit.h), the list's drag-to-reorder, drops and key handling, and
// the output folder button.
#include "Form1.h"

#include "TabControl.h"
#include "common/ErrorReport.h"
#include "common/Paths.h"
#include "common/SettingsKeys.h"
#include "filelist/AddFiles.h"
#include "filelist/FileList.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTreeView>

namespace qm::frame {

void Form1::connectShortcuts()
{
    // Each key presses its button, as a click would; a disabled button ignores it.
    const auto shortcut = [this](const QKeySequence& keys, QPushButton* button) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, button, [button] {
            if (button->isEnabled())
                button->click();
        });
    };
    shortcut(QKeySequence(Qt::Key_F1), m_helpButton);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_O), m_addFilesButton);
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), m_addFolderButton);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), m_startButton);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), m_startButton);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_P), m_previewButton);
    shortcut(QKeySequence(Qt::Key_Escape), m_stopButton);
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (qobject_cast<QPushButton*>(watched)) {
        if (type == QEvent::HoverEnter || type == QEvent::HoverMove || type == QEvent::MouseMove)
            m_pointer.hover();
        return false;
    }
    if (watched == m_matchFrame || watched == m_saveFrame || watched == m_outputFolderFrame) {
        // Only a move over the frame itself: entering one of its controls directly is no move over it.
        if (type == QEvent::MouseMove)
            m_pointer.reset();
        return false;
    }
    if (watched == m_fileListView && type == QEvent::KeyPress) {
        ListView1_KeyDown(static_cast<QKeyEvent*>(event)->key());
        return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete;
    }
    if (watched != m_fileListView->viewport())
        return false;

    switch (type) {
    case QEvent::MouseButtonPress: {
        IsDragging = true;
        // A press on an entry is the entry's click: it starts a drag of the selected entry.
        const QModelIndex hit = m_fileListView->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (hit.isValid()) {
            m_fileListView->setCurrentIndex(hit);
            const QString dragIcon = m_programFolder + QStringLiteral("/drag.ico");
            const QPixmap image(dragIcon);
            m_listPointer = PointerCustom;
            if (!image.isNull())
                m_fileListView->viewport()->setCursor(QCursor(image));
            DragItem = QPersistentModelIndex(m_fileListView->currentIndex());
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonDblClick:
        ListView1_DblClick();
        return true;
    case QEvent::MouseMove:
        m_pointer.reset();
        dragStep(static_cast<QMouseEvent*>(event)->position().toPoint());
        return false;
    case QEvent::MouseButtonRelease:
        IsDragging = false;
        m_listPointer = PointerArrow;
        m_fileListView->viewport()->setCursor(Qt::ArrowCursor);
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        // Only local files and folders can be listed; web links and text are refused.
        if (!filelist::DroppedPaths(*drag->mimeData()).isEmpty())
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (filelist::DroppedPaths(*drop->mimeData()).isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        ListView1_OLEDragDrop(*drop->mimeData());
        return true;
    }
    default:
        return false;
    }
}

void Form1::dragStep(const QPoint& pos)
{
    if (!IsDragging)
        return;
    const QModelIndex hit = m_fileListView->indexAt(pos);
    // An entry removed since the drag began is not used.
    if (!hit.isValid() || !DragItem.isValid())
        return;
    const int dragRow = DragItem.row() + 1;
    const int hitRow = hit.row() + 1;
    const QString dragText = m_files->pathAt(dragRow);
    const QString hitText = m_files->pathAt(hitRow);
    if (hitText == dragText)
        return;
    m_files->setTextAt(dragRow, hitText);
    m_files->setTextAt(hitRow, dragText);
    const QModelIndex moved = m_files->index(hit.row(), 0);
    m_fileListView->setCurrentIndex(moved);
    DragItem = QPersistentModelIndex(moved);
    // Keep the neighbour of the hovered entry in view while dragging near an edge.
    const int margin = m_fileListView->visualRect(moved).height();
    if (pos.y() < margin && hit.row() > 0)
        m_fileListView->scrollTo(m_files->index(hit.row() - 1, 0));
    else if (pos.y() > m_fileListView->viewport()->height() - margin && hit.row() + 1 < m_files->count())
        m_fileListView->scrollTo(m_files->index(hit.row() + 1, 0));
}

void Form1::ListView1_KeyDown(int key)
{
    if (key == Qt::Key_Delete)
        removeSelectedEntry();
}

void Form1::ListView1_DblClick()
{
    removeSelectedEntry();
}

void Form1::removeSelectedEntry()
{
    if (m_pointer.isBusy() || m_files->count() == 0)
        return;
    const QModelIndex current = m_fileListView->currentIndex();
    if (!current.isValid())
        return;
    m_files->removeAt(current.row() + 1);
}

QString Form1::outputFolder() const
{
    return ExpandHome(m_outputFolderText->text());
}

void Form1::PushButton11_Click()
{
    Procedure proc(m_prompts, id("PushButton11_Click"));
    QString lastFolderDot;
    QString answer;
    proc.run(100, [&] {
        lastFolderDot = settings::outputPickerFolder();
        // The picker opens where the last pick ended; before any pick, at the folder in the box.
        const QString start = lastFolderDot.isEmpty() ? m_outputFolderText->text() : lastFolderDot;
        answer = m_prompts.browseFolder(QStringLiteral("Please select folder:"), ExpandHome(start));
    });
    if (!proc.test(102, [&] { return !answer.isEmpty(); }))
        return;
    proc.run(104, [&] {
        lastFolderDot = answer;
        settings::setOutputPickerFolder(answer);
    });
    if (!answer.endsWith(u'/'))
        proc.run(106, [&] { m_outputFolderText->setText(answer + u'/'); });
    else
        proc.run(108, [&] { m_outputFolderText->setText(answer); });
}

} // namespace qm::frame
