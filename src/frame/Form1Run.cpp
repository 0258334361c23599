// "Start Replacing": walks the file list and hands every file to the replacement engine, on the
// window's worker thread while the window stays responsive; "Stop", the account of a run, and the row
// of controls below the design's that hold them.
#include "Form1.h"

#include "ComboSetsView.h"
#include "PreviewWindow.h"
#include "ResultsWindow.h"
#include "RunInputs.h"
#include "TabControl.h"
#include "common/Error.h"
#include "common/ErrorReport.h"
#include "common/FileIdentity.h"
#include "common/Lifetime.h"
#include "common/Paths.h"
#include "filelist/FileList.h"
#include "run/DeckResult.h"
#include "run/Engine.h"
#include "run/NativeAutomation.h"
#include "run/OutputPath.h"
#include "run/Presence.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <future>
#include <optional>

namespace qm::frame {

namespace {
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

RunInputs Form1::currentInputs() const
{
    // A grey box counts as clear.
    const auto ticked = [](const QCheckBox* box) { return box->checkState() == Qt::Checked; };
    RunInputs in;
    in.files = m_files->paths();
    in.sets = m_tabs->currentIndex() != 0;
    if (!in.sets) {
        in.pairs = {{m_findText->toPlainText(), m_replaceText->toPlainText()}};
    } else {
        const int n = m_setsView->count(pairs::Column::Find);
        for (int k = 0; k < n; ++k)
            in.pairs.append(
                {m_setsView->text(pairs::Column::Find, k), m_setsView->text(pairs::Column::Replacement, k)});
    }
    in.matchCase = ticked(m_matchCaseBox);
    in.wholeWords = ticked(m_wholeWordsBox);
    in.scope = ticked(m_everyPlaceBox) ? presentation::everyPlace() : presentation::defaultScope();
    return in;
}

void Form1::PushButton7_Click()
{
    startRun(nullptr);
}

void Form1::startRun(const RunInputs* previewed)
{
    Procedure proc(m_prompts, id("PushButton7_Click"));
    if (proc.test(100, [&] { return RunInProgress; }))
        return;
    proc.run(102, [&] {
        RunInProgress = true;
        m_stopRequested = false;
        updateRunButtons();
        // A preview still reading ends first: its deck in work is let finish, so that the checks below
        // see no presentation of the preview's open and the run has the worker thread to itself.
        if (m_preview && m_preview->reading()) {
            m_preview->cancel();
            runOffThread([] {});
            letEventsRun();
        }
    });

    auto finish = [&] {
        proc.run(160, [&] {
            RunInProgress = false;
            updateRunButtons();
        });
    };
    // A run started from a preview processes exactly what was previewed; otherwise the list and the
    // options are read from the window as the run goes on.
    std::optional<RunInputs> fixed;
    if (previewed)
        fixed = *previewed;
    const auto listed = [&] { return fixed ? int(fixed->files.size()) : m_files->count(); };
    if (proc.test(104, [&] { return listed() == 0; })) {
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

    // The options, the pairs and the scope are read from the window when each file starts (a change
    // made while a file is processed counts from the next file on).
    const RunInputs first = fixed ? *fixed : currentInputs();
    run::RunReport report;
    report.matchCase = first.matchCase;
    report.wholeWords = first.wholeWords;
    report.scope = first.scope;
    report.pairs = first.pairs;
    QElapsedTimer clock;
    clock.start();
    bool stopped = false;

    QString sourcePath;
    QString outputPath;
    QStringList written; // outputs of this run: no later file of the run may replace one
    int n = 0;
    proc.run(110, [&] { n = listed(); });
    for (int i = 1; i <= n; ++i) {
        if (m_stopRequested) {
            stopped = true;
            break;
        }
        proc.run(112, [&] { sourcePath = fixed ? fixed->files.at(i - 1) : m_files->pathAt(i); });
        proc.run(114, [&] {
            // The position divides by the list's count as it is now, not the count taken at the
            // start: a list emptied while events ran ("Clear List" during a run) makes this a
            // division by zero, reported at this line like any failing statement, and the run goes on.
            const int count = listed();
            if (count == 0)
                throw Error(QStringLiteral("Division by zero"));
            m_progressBar->setValue(static_cast<int>(static_cast<double>(i) / count * 100.0));
        });
        // The bar shows its caption as it is (CaptionProgressBar): no "%" in a name is a placeholder.
        proc.run(116, [&] { m_progressBar->setCaption(QStringLiteral("Processing: ") + GetFileName(sourcePath)); });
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

        // One deck, off this thread. With "Don't stop at failures" ticked a failure is only recorded
        // for the account; otherwise it is also reported (the run waits for the report's OK).
        run::DeckResult deck;
        deck.source = sourcePath;
        const bool keepGoing = m_keepGoingBox->checkState() == Qt::Checked;
        const bool toFolder = m_saveToFolderOption->isChecked();
        const QString folder = outputFolder();
        const auto processDeck = [&](const RunInputs& inputs) {
            QElapsedTimer deckClock;
            deckClock.start();
            try {
                // A folder that vanished during the run fails each remaining file with that reason.
                if (toFolder && !FolderExists(folder))
                    throw run::RunError::fail(
                        sourcePath,
                        QStringLiteral("the output folder %1 no longer exists").arg(QDir::toNativeSeparators(folder)));
                QString output = outputPath;
                run::PairPlaceCounts counts;
                int total = 0;
                const run::ReplaceOptions options = inputs.options();
                runOffThread([&] { total = replaceIn(m_automation, inputs, sourcePath, output, options, &counts); });
                outputPath = output;
                deck.output = output;
                deck.replacements = total;
                deck.counts = std::move(counts);
                deck.status = total > 0 ? run::DeckStatus::Replaced : run::DeckStatus::Unchanged;
                if (const auto* native = dynamic_cast<const run::NativeAutomation*>(&m_automation))
                    deck.note = native->lastFormatNote();
            } catch (...) {
                deck.status = run::DeckStatus::Failed;
                deck.error = currentFailureDescription();
                deck.seconds = deckClock.nsecsElapsed() / 1e9;
                if (!keepGoing)
                    throw;
            }
            deck.seconds = deckClock.nsecsElapsed() / 1e9;
        };
        const std::optional<FileIdentity> before = identityAt(outputPath);
        RunInputs inputs;
        proc.run(138, [&] { inputs = fixed ? *fixed : currentInputs(); });
        if (!inputs.sets)
            proc.run(140, [&] { processDeck(inputs); });
        else
            proc.run(144, [&] { processDeck(inputs); });
        if (programEnding())
            return;
        report.files.push_back(std::move(deck));
        const std::optional<FileIdentity> after = identityAt(outputPath);
        if (after && after != before)
            written.append(outputPath);
    }
    report.notStarted = stopped ? n - int(report.files.size()) : 0;
    report.interrupted = stopped;
    report.seconds = clock.nsecsElapsed() / 1e9;
    proc.run(148, [&] { setPointer(PointerDefault); });
    proc.run(150, [&] { m_progressBar->setValue(0); });
    proc.run(152, [&] { m_progressBar->setCaption(QStringLiteral("Progress Bar")); });
    finish();
    proc.run(154, [&] { showResults(report, n, stopped); });
}

void Form1::runOffThread(const std::function<void()>& work)
{
    // The worker keeps the promise alive until it is done with it, however soon this thread sees the
    // result and returns.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> result = done->get_future();
    m_workers->start([&work, done] {
        try {
            work();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    using namespace std::chrono_literals;
    while (result.wait_for(0s) != std::future_status::ready) {
        if (programEnding()) {
            // The program ends: no event is processed any more; the deck finishes whole (or leaves
            // nothing, as every result is written under another name and renamed when complete).
            result.wait();
            break;
        }
        QEventLoop loop;
        QTimer::singleShot(10ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    result.get();
}

void Form1::updateRunButtons()
{
    m_stopButton->setEnabled(RunInProgress || (m_preview && m_preview->reading()));
    m_previewButton->setEnabled(!RunInProgress);
    if (m_preview)
        m_preview->setStartAllowed(!RunInProgress);
}

void Form1::showResults(const run::RunReport& report, int listed, bool stopped)
{
    if (!m_results)
        m_results = new ResultsWindow(m_prompts, m_shortTitle, this);
    // Where "Open Output Folder" goes: the chosen folder, or the folder of the first file written.
    QString folder = m_saveToFolderOption->isChecked() ? outputFolder() : QString();
    if (folder.isEmpty())
        for (const run::DeckResult& deck : report.files)
            if (!deck.output.isEmpty()) {
                folder = GetFolderPath(deck.output);
                break;
            }
    m_results->setReport(report, listed, stopped, folder);
    m_lastResultsButton->setEnabled(true);
    m_results->show();
    m_results->raise();
}

void Form1::PushButton13_Click()
{
    if (RunInProgress)
        return;
    if (m_files->count() == 0) {
        m_prompts.message(m_shortTitle, QStringLiteral("No files added."));
        return;
    }
    if (!m_preview) {
        m_preview = new PreviewWindow(
            m_automation, *m_workers, [this](const RunInputs& previewed) { startRun(&previewed); }, this);
        connect(m_preview, &PreviewWindow::readingChanged, this, &Form1::updateRunButtons);
    }
    m_preview->start(currentInputs());
    m_preview->show();
    m_preview->raise();
    m_preview->activateWindow();
}

void Form1::PushButton14_Click()
{
    if (RunInProgress)
        m_stopRequested = true;
    else if (m_preview)
        m_preview->cancel();
}

void Form1::PushButton15_Click()
{
    if (!m_results)
        return;
    m_results->show();
    m_results->raise();
    m_results->activateWindow();
}

void Form1::buildRunRow(QWidget* host)
{
    auto button = [&](const char* name, const QString& caption, QRect geometry) {
        auto* b = new QPushButton(caption, host);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(geometry);
        b->setFont(windowFont(11.25));
        b->setAttribute(Qt::WA_Hover);
        b->installEventFilter(this);
        return b;
    };
    m_keepGoingBox = new QCheckBox(QStringLiteral("Don't stop at failures (list them in the results)"), host);
    m_keepGoingBox->setObjectName(QStringLiteral("Check5"));
    m_keepGoingBox->setGeometry(twips(120, 7355, 7800, 255));
    m_keepGoingBox->setAttribute(Qt::WA_NoMousePropagation);
    m_previewButton = button("PushButton13", QStringLiteral("Preview Changes..."), twips(8040, 7280, 3000, 405));
    m_stopButton = button("PushButton14", QStringLiteral("Stop"), twips(11160, 7280, 1680, 405));
    m_lastResultsButton = button("PushButton15", QStringLiteral("Last Results..."), twips(12960, 7280, 2880, 405));
    m_lastResultsButton->setEnabled(false);
}

} // namespace qm::frame
