/*
 * Implements the Prompts interface with Qt's standard dialogs, each parented to m_owner, a
 * QPointer that turns null once the owner widget is destroyed. Text for message and input dialogs
 * passes first through displayText. Every file dialog gets its filter converted by qtFilter from
 * the pipe-separated form to Qt's ";;" form. The input and file calls return an empty result when
 * the dialog is cancelled.
 */
#include "QtPrompts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

namespace qm::frame {

QString QtPrompts::displayText(const QString& text)
{
    QString t = text;
    // CR LF is replaced before a lone CR, so "a\r\nb" becomes "a\nb" rather than "a\n\nb".
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

QString QtPrompts::qtFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    // Parts come in name/pattern pairs, and a trailing empty part after the last '|' has no
    // partner and is dropped. "Name (*.a)|*.a|All (*.*)|*.*|" splits into five parts and yields
    // "Name (*.a);;All (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        // The pattern list written in the name is cut off and rebuilt from the pattern part below.
        // A name without '(' or starting with it (paren 0) is kept whole.
        const qsizetype paren = name.indexOf(u'(');
        if (paren > 0)
            name = name.left(paren).trimmed();
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& p : patterns)
            if (p == u"*.*")
                p = QStringLiteral("*");
        entries.append(QStringLiteral("%1 (%2)").arg(name, patterns.join(u' ')));
    }
    return entries.join(QStringLiteral(";;"));
}

Answer QtPrompts::message(const QString& caption, const QString& text, Buttons buttons, Icon icon, Answer defaultButton)
{
    QMessageBox box(icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon, caption, displayText(text),
                    QMessageBox::NoButton, m_owner);
    box.setTextFormat(Qt::PlainText);
    auto standard = [](Answer a) {
        switch (a) {
        case Answer::Ok:
            return QMessageBox::Ok;
        case Answer::Cancel:
            return QMessageBox::Cancel;
        case Answer::Yes:
            return QMessageBox::Yes;
        case Answer::No:
            return QMessageBox::No;
        }
        return QMessageBox::Ok;
    };
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    }
    box.setDefaultButton(standard(defaultButton));
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    // Any result other than the four buttons, such as closing the box without choosing, maps to No
    // for Yes/No, Cancel for Ok/Cancel and Ok otherwise.
    default:
        return buttons == Buttons::YesNo ? Answer::No : (buttons == Buttons::OkCancel ? Answer::Cancel : Answer::Ok);
    case QMessageBox::Ok:
        return Answer::Ok;
    }
}

QString QtPrompts::input(const QString& caption, const QString& prompt, const QString& preset)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(m_owner, caption, displayText(prompt), QLineEdit::Normal, preset, &ok);
    // A cancelled dialog gives a null string, and an accepted empty entry gives an empty one, so
    // callers cannot tell them apart by isEmpty.
    return ok ? answer : QString();
}

QStringList QtPrompts::openFiles(const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileNames(m_owner, title, QString(), qtFilter(filter));
}

QString QtPrompts::openFile(const QString& title, const QString& filter)
{
    QFileDialog dialog(m_owner, title, QString(), qtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile lets a name that does not exist yet be accepted.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QString QtPrompts::saveFile(const QString& title, const QString& filter)
{
    QFileDialog dialog(m_owner, title, QString(), qtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The dialog asks no overwrite question, and a chosen existing file is returned like any
    // other.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QString QtPrompts::browseFolder(const QString& title, const QString& initial)
{
    return QFileDialog::getExistingDirectory(m_owner, title, initial, QFileDialog::ShowDirsOnly);
}

void QtPrompts::openFolder(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace qm::frame
