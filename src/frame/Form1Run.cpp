// "Start Replacing": walks the file list and hands every file to the replacement engine.
#include "Form1.h"

#include "ComboSetsView.h"
#include "TabControl.h"
#include "common/Error.h"
#include "common/ErrorReport.h"
#include "common/FileIdentity.h"
#include "common/Lifetime.h"
#include "common/Paths.h"
#include "filelist/FileList.h"
#include "run/Engine.h"
#include "run/OutputPath.h"
#include "run/Presence.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>

#include <optional>

namespace qm::frame {

namespace {
// The sets list as the engine reads it: live from the two lists, entry by entry (a list changed
// while the run lets events run is read as it is then).
class ViewPairs : public run::PairSource
{
public:
    explicit ViewPairs(const pairs::SetsView& view)
        : m_view(view)
    { }
    int count() const override { return m_view.count(pairs::Column::Find); }
    QString find(int k) const override { return m_view.text(pairs::Column::Find, k); }
    QString replacement(int k) const override { return m_view.text(pairs::Column::Replacement, k); }

private:
    const pairs::SetsView& m_view;
};

// What was at an output path before a file was processed: a file this run then wrote has a new
// identity (the save renames a new file into place), one the deck failed to replace keeps its own.
std::optional<FileIdentity> identityAt(const QString& path)
{
    FileIdentity identity;
    if (fileIdentity(path, identity))
        return identity;
    return std::nullopt;
}
} // namespace

void Form1::PushButton7_Click()
{
    Procedure proc(m_prompts, id("PushButton7_Click"));
    if (proc.test(100, [&] { return RunInProgress; }))
        return;
    proc.run(102, [&] { RunInProgress = true; });

    auto finish = [&] { proc.run(160, [&] { RunInProgress = false; }); };
    if (proc.test(104, [&] { return m_files->count() == 0; })) {
        proc.run(158, [&] { m_prompts.message(m_shortTitle, QStringLiteral("No files added.")); });
        return finish();
    }
    if (proc.test(106, [&] { return !(FolderExists(outputFolder()) || m_saveBesideOriginalOption->isChecked()); })) {
        proc.run(156, [&] {
            m_prompts.message(m_shortTitle, QStringLiteral("Folder does not exist. Please select another folder."));
        });
        return finish();
    }
    if (proc.test(108, [&] { return run::WarnIfPowerPointRunning(m_automation, m_prompts, m_shortTitle); }))
        return finish();

    // The match options are read from their boxes while the run goes on, as the engine asks (per
    // text frame); the scope is read once per file, just before the file is handed over. A grey box
    // counts as clear.
    const auto ticked = [](const QCheckBox* box) { return box->checkState() == Qt::Checked; };
    const auto options = [&] {
        run::ReplaceOptions o;
        o.matchCase = [this, ticked] { return ticked(m_matchCaseBox); };
        o.wholeWords = [this, ticked] { return ticked(m_wholeWordsBox); };
        o.scope = ticked(m_everyPlaceBox) ? presentation::everyPlace() : presentation::defaultScope();
        return o;
    };
    const ViewPairs sets(*m_setsView);
    QString sourcePath;
    QString outputPath;
    QStringList written; // outputs of this run: no later file of the run may replace one
    int n = 0;
    proc.run(110, [&] { n = m_files->count(); });
    for (int i = 1; i <= n; ++i) {
        proc.run(112, [&] { sourcePath = m_files->pathAt(i); });
        proc.run(114, [&] {
            // The position divides by the list's count as it is now, not the count taken at the
            // start: a list emptied while events ran ("Clear List" during a run) makes this a
            // division by zero, reported at this line like any failing statement, and the run goes on.
            const int count = m_files->count();
            if (count == 0)
                throw Error(QStringLiteral("Division by zero"));
            m_progressBar->setValue(static_cast<int>(static_cast<double>(i) / count * 100.0));
        });
        // The bar shows its caption as it is (CaptionProgressBar): no "%" in a name is a placeholder.
        proc.run(116, [&] { m_progressBar->setFormat(QStringLiteral("Processing: ") + GetFileName(sourcePath)); });
        proc.run(118, [&] { letEventsRun(); });
        if (programEnding())
            return;
        proc.run(120, [&] { setPointer(PointerBusy); });
        proc.run(122, [&] {
            outputPath = run::OutputPathFor(sourcePath, m_saveToFolderOption->isChecked(),
                                            m_saveBesideOriginalOption->isChecked(), outputFolder(), outputPath,
                                            m_files->paths(), written);
        });
        proc.run(136, [&] {
            letEventsRun();
            // A file listed while events ran must not be written over either: check the output against
            // the list as it is now. A file already at the output is not deleted: the save replaces it
            // with the finished result only, so a deck that fails leaves it as it was.
            outputPath = run::OutputPathFor(sourcePath, false, false, QString(), outputPath, m_files->paths(), written);
        });
        if (programEnding())
            return;
        const std::optional<FileIdentity> before = identityAt(outputPath);
        if (proc.test(138, [&] { return m_tabs->currentIndex() == 0; })) {
            proc.run(140, [&] {
                run::ReplaceInPresentation(m_automation, sourcePath, m_findText->toPlainText(),
                                           m_replaceText->toPlainText(), outputPath, options());
            });
        } else if (proc.test(142, [&] { return m_tabs->currentIndex() == 1; })) {
            proc.run(144,
                     [&] { run::ReplaceSetsInPresentation(m_automation, sourcePath, sets, outputPath, options()); });
        }
        const std::optional<FileIdentity> after = identityAt(outputPath);
        if (after && after != before)
            written.append(outputPath);
    }
    proc.run(148, [&] { setPointer(PointerDefault); });
    proc.run(150, [&] { m_progressBar->setValue(0); });
    proc.run(152, [&] { m_progressBar->setFormat(QStringLiteral("Progress Bar")); });
    proc.run(154, [&] { m_prompts.message(m_shortTitle, QStringLiteral("Done.")); });
    finish();
}

} // namespace qm::frame
