// The mouse and keys over the window: which moves apply the hover and reset rules (the pointer
// itself is the window kit's, WindowKit.h), the list's drag-to-reorder, drops and key handling, and
// the output folder button.
#include "Form1.h"

#include "TabControl.h"
#include "common/ErrorReport.h"
#include "common/Settings.h"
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
#include <QTreeView>

namespace qm::frame {

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (qobject_cast<QPushButton*>(watched)) {
        if (type == QEvent::HoverEnter || type == QEvent::HoverMove || type == QEvent::MouseMove)
            m_pointer.hover();
        return false;
    }
    if (watched == Frame1 || watched == Frame2 || watched == Frame3) {
        // Only a move over the frame itself: entering one of its controls directly is no move over it.
        if (type == QEvent::MouseMove)
            m_pointer.reset();
        return false;
    }
    if (watched == ListView1 && type == QEvent::KeyPress) {
        ListView1_KeyDown(static_cast<QKeyEvent*>(event)->key());
        return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete;
    }
    if (watched != ListView1->viewport())
        return false;

    switch (type) {
    case QEvent::MouseButtonPress: {
        IsDragging = true;
        // A press on an entry is the entry's click: it starts a drag of the selected entry.
        const QModelIndex hit = ListView1->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (hit.isValid()) {
            ListView1->setCurrentIndex(hit);
            const QString dragIcon = m_programFolder + QStringLiteral("/drag.ico");
            const QPixmap image(dragIcon);
            m_listPointer = PointerCustom;
            if (!image.isNull())
                ListView1->viewport()->setCursor(QCursor(image));
            DragItem = QPersistentModelIndex(ListView1->currentIndex());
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
        ListView1->viewport()->setCursor(Qt::ArrowCursor);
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
    const QModelIndex hit = ListView1->indexAt(pos);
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
    ListView1->setCurrentIndex(moved);
    DragItem = QPersistentModelIndex(moved);
    // Keep the neighbour of the hovered entry in view while dragging near an edge.
    const int margin = ListView1->visualRect(moved).height();
    if (pos.y() < margin && hit.row() > 0)
        ListView1->scrollTo(m_files->index(hit.row() - 1, 0));
    else if (pos.y() > ListView1->viewport()->height() - margin && hit.row() + 1 < m_files->count())
        ListView1->scrollTo(m_files->index(hit.row() + 1, 0));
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
    const QModelIndex current = ListView1->currentIndex();
    if (!current.isValid())
        return;
    m_files->removeAt(current.row() + 1);
}

void Form1::PushButton11_Click()
{
    Procedure proc(m_prompts, procedureId(QStringLiteral("Form1"), QStringLiteral("PushButton11_Click")));
    QString lastFolderDot;
    QString answer;
    proc.run(100, [&] {
        lastFolderDot = ReadSetting(QStringLiteral("LastFolderDot"), QString());
        answer = m_prompts.browseFolder(QStringLiteral("Please select folder:"), lastFolderDot);
    });
    if (!proc.test(102, [&] { return !answer.isEmpty(); }))
        return;
    proc.run(104, [&] {
        lastFolderDot = answer;
        WriteSetting(QStringLiteral("LastFolderDot"), answer);
    });
    if (!answer.endsWith(u'/'))
        proc.run(106, [&] { Text3->setText(answer + u'/'); });
    else
        proc.run(108, [&] { Text3->setText(answer); });
}

} // namespace qm::frame
