#pragma once

#include "WindowKit.h"
#include "common/Prompts.h"

#include <QPersistentModelIndex>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QThreadPool;
class QTreeView;

namespace qm::filelist {
class FileList;
}
namespace qm::pairs {
class SetsList;
}
namespace qm::run {
class Automation;
struct RunReport;
} // namespace qm::run

namespace qm::frame {

class ComboSetsView;
class PreviewWindow;
class ResultsWindow;
struct RunInputs;
class TabControl;

// The main window. Its load step (Form_Load) runs before it is first shown; closing it ends the
// program. Every modal interaction goes through the prompts given at construction.
class Form1 : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int pointer READ pointer WRITE setPointer)
public:
    using enum Pointer;

    Form1(const QString& programFolder, Prompts& prompts, run::Automation& automation, QWidget* parent = nullptr);
    ~Form1() override;

    // The start-up sequence; may end the program (see qm::programEnding()).
    void Form_Load();
    // Files and folders named when the program starts (its command line, a file manager's "Open
    // With"): listed exactly as a drop of them on the list lists them. A relative path is taken
    // from the current folder.
    void OpenPaths(const QStringList& paths);

    const QString& programFolder() const { return m_programFolder; }
    const QString& shortTitle() const { return m_shortTitle; }
    Prompts& prompts() { return m_prompts; }
    filelist::FileList& fileList() { return *m_files; }
    pairs::SetsList& setsList() { return *m_sets; }
    bool runInProgress() const { return RunInProgress; }
    // The account of the last run, once a run has ended; null before.
    ResultsWindow* resultsWindow() const { return m_results; }
    // The preview, once one was asked for; null before.
    PreviewWindow* previewWindow() const { return m_preview; }

    // What "Start Replacing" would read from the window now.
    RunInputs currentInputs() const;
    // "Start Replacing": over the window's list and options, or exactly over previewed ones.
    void startRun(const RunInputs* previewed);
    bool hasCustomPointerImage() const { return m_pointer.hasHand(); }

    int pointer() const { return m_pointer.value(); }
    void setPointer(int pointer) { m_pointer.set(pointer); }

    // The short title: the product title cut at its last blank at least once, and again while it is
    // longer than 40 characters; a title without a blank is kept whole.
    static QString SetShortTitle(const QString& title);
    // The desktop folder followed by "/", or the home folder when there is no desktop folder.
    // Throws qm::Error when neither can be named.
    static QString GetDesktopFolder();

    // The window's design size, in pixels at scale 1.
    static QSize DesignSize();
    // Room kept for the title bar and borders the window manager adds around the window.
    static constexpr QSize WindowFrameAllowance {16, 48};
    // True when the design size and the frame fit an available screen area (in the same pixels as
    // the design size, i.e. after the scale factor): the window then has exactly the design size;
    // otherwise it fits the area and its controls scroll (object names "Form1Scroll", "Form1Content").
    static bool FitsDesignSize(const QSize& available);

    // Handlers of the window's controls.
    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton3_Click();
    void PushButton4_Click();
    void PushButton5_Click();
    void PushButton6_Click();
    void PushButton7_Click();
    void PushButton8_Click();
    void PushButton9_Click();
    void PushButton10_Click();
    void PushButton11_Click();
    void PushButton12_Click();
    // The row below the design's controls: "Preview Changes...", "Stop" and "Last Results...".
    void PushButton13_Click();
    void PushButton14_Click();
    void PushButton15_Click();
    void ListView1_KeyDown(int key);
    void ListView1_DblClick();
    void ListView1_OLEDragDrop(const class QMimeData& data);

protected:
    void closeEvent(class QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(class QMouseEvent* event) override;

private:
    // Sizes and places the window for its screen; returns the widget that holds the controls.
    QWidget* fitToScreen();
    void buildControls(QWidget* host);
    void connectHandlers();
    void ApplySkin();
    void removeSelectedEntry();
    void dragStep(const QPoint& pos);
    void optionClicked(const char* procedure);
    void setOption(QRadioButton* option, bool value);
    // A check box's state as stored (0 clear, 1 ticked, 2 grey), and back: a stored 2 makes the box
    // a three-state one; any other value throws qm::Error and leaves the box as it is.
    static int storedState(int checkState);
    static void restoreState(QCheckBox* box, int value);
    // Stores an option at its change, as statement 100 of the named procedure (SettingsKeys.h).
    void storeOption(const char* procedure, const std::function<void()>& write);
    // The output folder box's text as a run reads it: "~" there is the home folder.
    QString outputFolder() const;
    void buildRunRow(QWidget* host);
    void connectShortcuts();
    // Runs work on the window's worker thread while this thread goes on processing events (repaints,
    // "Stop"); returns when the work has ended, rethrowing what it threw. While the program ends, it
    // waits without processing events.
    void runOffThread(const std::function<void()>& work);
    // Enables "Stop" while a run or a preview is in progress, and "Preview Changes..." otherwise.
    void updateRunButtons();
    // Replaces the last account with this run's and shows it.
    void showResults(const run::RunReport& report, int listed, bool stopped);
    // "Tessaly2021/08/31.Form1.<procedure>", the identifier of one of this window's procedures.
    static QString id(const char* procedure);

    QString m_programFolder;
    Prompts& m_prompts;
    run::Automation& m_automation;
    QString m_shortTitle;
    WindowPointer m_pointer;
    int m_listPointer = PointerDefault;

    bool RunInProgress = false;
    bool m_stopRequested = false;
    bool IsDragging = false;
    QPersistentModelIndex DragItem;

    std::unique_ptr<filelist::FileList> m_files;
    std::unique_ptr<ComboSetsView> m_setsView;
    std::unique_ptr<pairs::SetsList> m_sets;

    // The controls, by role. Their object names are the design's ("PushButton7", "Combo1", ...): the
    // error reports and the tests name them so.
    QPushButton* m_helpButton = nullptr;
    QPushButton* m_removeSetButton = nullptr;
    QPushButton* m_addFilesButton = nullptr;
    QPushButton* m_clearListButton = nullptr;
    QPushButton* m_clearSetsButton = nullptr;
    QPushButton* m_addFolderButton = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_addSetButton = nullptr;
    QPushButton* m_samplesButton = nullptr;
    QPushButton* m_loadSetsButton = nullptr;
    QPushButton* m_outputFolderButton = nullptr;
    QPushButton* m_saveSetsButton = nullptr;
    QTreeView* m_fileListView = nullptr;
    QGroupBox* m_matchFrame = nullptr;
    QGroupBox* m_saveFrame = nullptr;
    QGroupBox* m_outputFolderFrame = nullptr;
    QCheckBox* m_matchCaseBox = nullptr;
    QCheckBox* m_wholeWordsBox = nullptr;
    QCheckBox* m_everyPlaceBox = nullptr;
    TabControl* m_tabs = nullptr;
    QLabel* m_findLabel = nullptr;
    QLabel* m_replaceLabel = nullptr;
    QLabel* m_setFindLabel = nullptr;
    QLabel* m_setReplaceLabel = nullptr;
    QPlainTextEdit* m_findText = nullptr;
    QPlainTextEdit* m_replaceText = nullptr;
    QLineEdit* m_outputFolderText = nullptr;
    QComboBox* m_setFinds = nullptr;
    QComboBox* m_setReplacements = nullptr;
    QRadioButton* m_saveToFolderOption = nullptr;
    QRadioButton* m_saveBesideOriginalOption = nullptr;
    CaptionProgressBar* m_progressBar = nullptr;
    // The row below the design's controls.
    QCheckBox* m_keepGoingBox = nullptr;
    QPushButton* m_previewButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_lastResultsButton = nullptr;
    ResultsWindow* m_results = nullptr;
    PreviewWindow* m_preview = nullptr;

    // The thread the decks of a run are processed on; one thread, kept for the window's life (an
    // office process started for a legacy deck lives as long as the thread that started it).
    std::unique_ptr<QThreadPool> m_workers;
};

} // namespace qm::frame
