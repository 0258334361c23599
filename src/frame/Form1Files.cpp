// Putting files into the list and taking them out: the open dialog, dropping, the folder scan,
// the sample files and "Clear List".
#include "Form1.h"

#include "TabControl.h"
#include "common/ErrorReport.h"
#include "common/Lifetime.h"
#include "common/SettingsKeys.h"
#include "filelist/AddFiles.h"
#include "filelist/AddFolder.h"
#include "filelist/FileList.h"
#include "filelist/Samples.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace qm::frame {

void Form1::PushButton3_Click()
{
    Procedure proc(m_prompts, id("PushButton3_Click"));
    QStringList chosen;
    proc.run(100, [&] {
        chosen = m_prompts.openFiles(QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"),
                                     QStringLiteral("PowerPoint Files (*.p*;*.odp;*.otp;*.fodp)|*.p*;*.odp;*.otp;*.fodp|All Files (*.*)|*.*|"));
    });
    // Too many chosen files refuses the whole selection: nothing is listed and no validation runs.
    if (filelist::TooManyFilesChosen(chosen)) {
        m_prompts.message(m_shortTitle, filelist::tooManyFilesText());
        return;
    }
    // A cancelled dialog gives an empty selection: nothing is listed, but the list is still
    // validated at statement 106.
    if (proc.test(102, [&] { return !chosen.isEmpty(); }))
        proc.run(104, [&] {
            for (const QString& path : filelist::JoinDialogSelection(chosen))
                m_files->append(path);
        });
    proc.run(106, [&] { filelist::ValidateListFiles(*m_files, m_prompts, m_shortTitle); });
}

void Form1::PushButton4_Click()
{
    Procedure proc(m_prompts, id("PushButton4_Click"));
    // "Clear List" does nothing while the pointer is busy, as it is during a folder scan below.
    if (proc.test(100, [&] { return m_pointer.isBusy(); }))
        return;
    proc.run(102, [&] { m_files->removeAll(); });
}

void Form1::PushButton6_Click()
{
    Procedure proc(m_prompts, id("PushButton6_Click"));
    QString answer;
    QString folder;
    proc.run(100, [&] {
        answer = m_prompts.input(m_shortTitle,
                                 QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt "
                                                "files, doc for all doc files, etc.)"),
                                 settings::scanExtension());
    });
    // An empty answer (cancelled or blank) keeps the stored extension and skips the scan;
    // validation at 116 still runs.
    if (proc.test(102, [&] { return !answer.isEmpty(); }))
        proc.run(104, [&] { settings::setScanExtension(answer); });
    if (!answer.isEmpty()) {
        proc.run(106, [&] {
            folder = filelist::BrowseFolder(m_prompts, QStringLiteral("Please select folder:"), settings::scanFolder());
        });
        // A cancelled folder picker leaves the list untouched.
        if (!folder.isEmpty()) {
            proc.run(108, [&] { settings::setScanFolder(folder); });
            // The busy pointer also blocks "Clear List" and removing entries until statement 114
            // resets it.
            proc.run(110, [&] { setPointer(PointerBusy); });
            // The results of a run are never listed as files to work on.
            filelist::ScanOptions outputs;
            // The output folder is excluded only when "save to folder" is chosen; outputs beside
            // their originals are excluded only when that option is chosen instead.
            outputs.outputFolder = m_saveToFolderOption->isChecked() ? outputFolder() : QString();
            outputs.outputsBeside = !m_saveToFolderOption->isChecked() && m_saveBesideOriginalOption->isChecked();
            proc.run(112, [&] {
                // The pattern is "*." plus the answer: "txt" gives "*.txt" and "*" gives "*.*".
                // The procedure and the number 112 are handed to the scan.
                filelist::ListFolderTree(*m_files, folder, QStringLiteral("*.") + answer, proc, 112,
                                         filelist::FolderSystem::native(), outputs);
            });
            // When the program ends during the scan, the pointer is not reset and the list is not
            // validated.
            if (programEnding())
                return;
            proc.run(114, [&] { setPointer(PointerDefault); });
        }
    }
    proc.run(116, [&] { filelist::ValidateListFiles(*m_files, m_prompts, m_shortTitle); });
}

void Form1::ListView1_OLEDragDrop(const QMimeData& data)
{
    Procedure proc(m_prompts, id("ListView1_OLEDragDrop"));
    proc.run(100, [&] { filelist::DropFiles(*m_files, filelist::DroppedPaths(data), proc); });
    if (programEnding())
        return;
    proc.run(102, [&] { filelist::ValidateListFiles(*m_files, m_prompts, m_shortTitle); });
}

void Form1::OpenPaths(const QStringList& paths)
{
    // Each path is made absolute against the current folder and cleaned: "docs/../a.pptx" from
    // /home/u becomes /home/u/a.pptx. It is then listed through the same drop handler.
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(path).absoluteFilePath())));
    QMimeData data;
    data.setUrls(urls);
    ListView1_OLEDragDrop(data);
}

void Form1::PushButton9_Click()
{
    Procedure proc(m_prompts, id("PushButton9_Click"));
    proc.run(100, [&] { filelist::LoadSampleFiles(*m_files, m_prompts, m_shortTitle, m_programFolder); });
    // The samples are shown with the single-pair tab selected, finding "e" and replacing it with
    // "x".
    proc.run(102, [&] { m_tabs->setCurrentIndex(0); });
    proc.run(104, [&] {
        m_findText->setPlainText(QStringLiteral("e"));
        m_replaceText->setPlainText(QStringLiteral("x"));
    });
}

} // namespace qm::frame
