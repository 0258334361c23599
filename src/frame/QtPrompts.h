#pragma once

#include "common/Prompts.h"

#include <QPointer>
#include <QWidget>

namespace qm::frame {

// Real dialogs: QMessageBox, QInputDialog, QFileDialog and the desktop's file browser.
class QtPrompts : public Prompts
{
public:
    void setOwner(QWidget* owner) { m_owner = owner; }

    Answer message(const QString& caption, const QString& text, Buttons buttons, Icon icon,
                   Answer defaultButton) override;
    QString input(const QString& caption, const QString& prompt, const QString& preset) override;
    QStringList openFiles(const QString& title, const QString& filter) override;
    QString openFile(const QString& title, const QString& filter) override;
    QString saveFile(const QString& title, const QString& filter) override;
    QString browseFolder(const QString& title, const QString& initial) override;
    void openFolder(const QString& path) override;

    // "Name (*.a)|*.a|All (*.*)|*.*|" as a Qt name filter ("*.*" means every file).
    static QString qtFilter(const QString& filter);
    // CR LF, CR and LF all as one line break.
    static QString displayText(const QString& text);

private:
    QPointer<QWidget> m_owner;
};

} // namespace qm::frame
