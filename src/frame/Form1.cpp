/*
 * The main window. It places every control at fixed design coordinates given in twips, either
 * directly on the window or on a scrolling content widget when the screen is too small. It wires
 * each button to its PushButtonN_Click handler and writes each option change to the settings at
 * once. Form_Load, which runs after construction, restores those settings in numbered steps
 * through Procedure, so that a failure is reported with the step that failed. Because the restore
 * goes through the same controls, their change handlers store the restored values again.
 */
#include "Form1.h"

#include "ComboSetsView.h"
#include "ResultsWindow.h"
#include "TabControl.h"
#include "WindowKit.h"
#include "common/Error.h"
#include "common/ErrorReport.h"
#include "common/Lifetime.h"
#include "common/Paths.h"
#include "common/SettingsKeys.h"
#include "filelist/FileList.h"
#include "filelist/Samples.h"
#include "pairs/SetsList.h"
#include "run/Presence.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStandardPaths>
#include <QStyle>
#include <QThreadPool>
#include <QTreeView>
#include <QVBoxLayout>

namespace qm::frame {

namespace {
const QString ProductTitle = QStringLiteral("Quillmere");
} // namespace

// Order matters here. buildControls creates the two combo boxes before ComboSetsView wraps them,
// SetsList needs that view, and connectHandlers needs every control to exist, including the run
// row.
Form1::Form1(const QString& programFolder, Prompts& prompts, run::Automation& automation, QWidget* parent)
    : QWidget(parent)
    , m_programFolder(programFolder)
    , m_prompts(prompts)
    , m_automation(automation)
    , m_shortTitle(ProductTitle)
    , m_pointer(*this)
    , m_files(std::make_unique<filelist::FileList>())
    , m_workers(std::make_unique<QThreadPool>())
{
    // Jobs queued on m_workers run one at a time. They run on a single thread that is kept alive
    // between jobs rather than expiring.
    m_workers->setMaxThreadCount(1);
    m_workers->setExpiryTimeout(-1);
    setObjectName(QStringLiteral("Form1"));
    // There is no maximize button at the design size; the scrolling layout adds one later.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setFont(windowFont(9));
    // Mouse tracking makes mouseMoveEvent arrive without a button held down.
    setMouseTracking(true);
    buildControls(fitToScreen());
    m_setsView = std::make_unique<ComboSetsView>(m_setFinds, m_setReplacements);
    m_sets = std::make_unique<pairs::SetsList>(*m_setsView);
    connectHandlers();
    connectShortcuts();
    updateRunButtons();
}

// Returns the widget that should host the controls: the window itself when the design size fits
// the available screen area, otherwise a fixed-size content widget inside a scroll area.
QWidget* Form1::fitToScreen()
{
    const QSize design = DesignSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), design);
    if (FitsDesignSize(available.size())) {
        setFixedSize(design);
        // Centres the fixed-size window in the screen's available area.
        move(available.center() - rect().center());
        return this;
    }
    // The screen is too small for the design size at the scale in use (a small screen, or a large
    // scale factor): the controls keep their design places on a content widget of the design size,
    // which scrolls inside a window that fits the screen and can be resized up to the design size.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("Form1Scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(false);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("Form1Content"));
    content->setFixedSize(design);
    scroll->setWidget(content);
    // The window's own background (white, or the skin's face) shows through; moves over the content
    // reach the window, as they do over its free parts at the design size.
    scroll->viewport()->setAutoFillBackground(false);
    for (QWidget* w : std::initializer_list<QWidget*> {scroll, scroll->viewport(), content})
        w->setMouseTracking(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // As large as the screen allows, up to the design size; a dimension cut short brings a scroll
    // bar, for which the other dimension makes room where it can, so that only one direction scrolls.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    // For example, with a design of 1064x521, room of 900x700 and a bar of 17: the size starts at
    // 900x521. The width is cut, so the height grows to min(700, 538) = 538 to hold the horizontal
    // bar. The height is not cut, so the width stays 900.
    const QSize room = available.size() - WindowFrameAllowance;
    QSize size = design.boundedTo(room);
    if (size.width() < design.width())
        size.setHeight(qMin(room.height(), size.height() + bar));
    if (size.height() < design.height())
        size.setWidth(qMin(room.width(), size.width() + bar));
    setMinimumSize(QSize(240, 160));
    // The window may grow until the whole content shows, with room left for a scroll bar in each
    // direction.
    setMaximumSize(design + QSize(bar, bar));
    resize(size);
    move(available.topLeft());
    return content;
}

QSize Form1::DesignSize()
{
    // The design's client area, and one row below it for the run's own controls.
    return twips(0, 0, 15960, 7810).size();
}

// Each dimension is compared on its own; both must fit.
bool Form1::FitsDesignSize(const QSize& available)
{
    const QSize needed = DesignSize() + WindowFrameAllowance;
    return needed.width() <= available.width() && needed.height() <= available.height();
}

Form1::~Form1() = default;

// The identifier used in error reports for a procedure of this window, such as "Form_Load".
QString Form1::id(const char* procedure)
{
    return procedureId(QStringLiteral("Form1"), QString::fromLatin1(procedure));
}

// Every control gets an object name from the design and an absolute geometry on host or on its
// page or frame. No layout manages these controls, so moving one means changing its twips.
void Form1::buildControls(QWidget* host)
{
    auto place = [](QWidget* w, const char* name, QRect geometry) {
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(geometry);
    };
    auto button = [&](QWidget* parent, const char* name, const char* caption, QRect geometry) {
        auto* b = new QPushButton(QString::fromUtf8(caption), parent);
        place(b, name, geometry);
        b->setFont(windowFont(11.25));
        b->setAttribute(Qt::WA_Hover);
        // With hover enabled and this window as event filter, the window's eventFilter sees each
        // button's hover and other events.
        b->installEventFilter(this);
        return b;
    };
    auto label = [&](QWidget* parent, const char* name, const char* caption, QRect geometry) {
        auto* l = new QLabel(QString::fromUtf8(caption), parent);
        place(l, name, geometry);
        return l;
    };

    m_helpButton = button(host, "PushButton1", "Help", twips(120, 120, 7800, 405));

    m_fileListView = new QTreeView(host);
    place(m_fileListView, "ListView1", twips(120, 630, 7800, 5520));
    m_fileListView->setModel(m_files.get());
    m_fileListView->setRootIsDecorated(false);
    m_fileListView->setItemsExpandable(false);
    m_fileListView->setUniformRowHeights(true);
    m_fileListView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_fileListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fileListView->setDragEnabled(false);
    // Drops on an item view arrive at its viewport, so both the view and the viewport accept them.
    m_fileListView->setAcceptDrops(true);
    m_fileListView->viewport()->setAcceptDrops(true);
    m_fileListView->setDropIndicatorShown(false);
    m_fileListView->setMouseTracking(true);
    m_fileListView->viewport()->setMouseTracking(true);
    // The header does not stretch its last column; Form_Load sets the first column's width
    // instead, and the user can drag it wider than the view.
    m_fileListView->header()->setStretchLastSection(false);
    m_fileListView->setToolTip(
        QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line to "
                       "right and out of window to reveal full names."));
    // The filter goes on the viewport as well, because mouse and drop events for the rows reach
    // the viewport, not the view.
    m_fileListView->installEventFilter(this);
    m_fileListView->viewport()->installEventFilter(this);

    m_matchFrame = new QGroupBox(QStringLiteral("Match Options"), host);
    place(m_matchFrame, "Frame1", twips(8040, 60, 7800, 735));
    m_matchFrame->setMouseTracking(true);
    m_matchFrame->installEventFilter(this);
    m_matchCaseBox = new QCheckBox(QStringLiteral("Match Case"), m_matchFrame);
    place(m_matchCaseBox, "Check2", twips(240, 300, 1455, 255));
    // The free part of the frame's row, right of "Match Case", holds the two further options; each
    // box is as wide as its caption needs at the window's font, with a few pixels to spare.
    m_wholeWordsBox = new QCheckBox(QStringLiteral("Whole Words"), m_matchFrame);
    place(m_wholeWordsBox, "Check3", twips(1920, 300, 1620, 255));
    m_everyPlaceBox = new QCheckBox(QStringLiteral("Also Tables, Groups, Notes, Masters"), m_matchFrame);
    place(m_everyPlaceBox, "Check4", twips(3720, 300, 3900, 255));
    m_everyPlaceBox->setToolTip(
        QStringLiteral("Also replace text in grouped shapes, tables, speaker notes, slide masters and layouts, "
                       "chart titles and SmartArt."));

    m_tabs = new TabControl(host);
    place(m_tabs, "TabControl1", twips(8040, 890, 7800, 3345));
    m_tabs->setFont(windowFont(11.25));
    QWidget* page0 = m_tabs->addPage(QStringLiteral("Find and replace"));
    QWidget* page1 = m_tabs->addPage(QStringLiteral("Multiple find and replace (sets)"));
    for (QWidget* page : {page0, page1})
        page->setFont(windowFont(9));

    m_findLabel = label(page0, "Label1", " Find what (exact case):", twips(240, 480, 5415, 255));
    m_findText = new QPlainTextEdit(page0);
    place(m_findText, "Text1", twips(240, 720, 7290, 1020));
    m_replaceLabel = label(page0, "Label2", " Replace with:", twips(240, 1800, 6015, 255));
    m_replaceText = new QPlainTextEdit(page0);
    place(m_replaceText, "Text2", twips(240, 2040, 7290, 1020));
    for (QPlainTextEdit* t : {m_findText, m_replaceText})
        t->setTabChangesFocus(true);

    m_setFindLabel = label(page1, "Label3", " Find what (exact case):", twips(240, 495, 5415, 255));
    m_setFinds = new QComboBox(page1);
    place(m_setFinds, "Combo1", twips(240, 810, 7320, 345));
    m_setReplaceLabel = label(page1, "Label4", " Replace with:", twips(240, 1350, 6015, 255));
    m_setReplacements = new QComboBox(page1);
    place(m_setReplacements, "Combo2", twips(240, 1635, 7320, 345));
    m_addSetButton = button(page1, "PushButton8", "Add Set", twips(240, 2100, 3600, 405));
    m_loadSetsButton = button(page1, "PushButton10", "Load Sets", twips(3960, 2100, 1755, 405));
    m_saveSetsButton = button(page1, "PushButton12", "Save Sets", twips(5800, 2100, 1755, 405));
    m_removeSetButton = button(page1, "PushButton2", "Remove Selected Set", twips(240, 2640, 3600, 405));
    m_clearSetsButton = button(page1, "PushButton5", "Clear Sets", twips(3960, 2640, 3600, 405));

    m_saveFrame = new QGroupBox(QStringLiteral("Save Option"), host);
    place(m_saveFrame, "Frame2", twips(8040, 4300, 7800, 1815));
    m_saveFrame->setMouseTracking(true);
    m_saveFrame->installEventFilter(this);
    m_saveToFolderOption = new QRadioButton(QStringLiteral("Save results to this folder:"), m_saveFrame);
    place(m_saveToFolderOption, "Option1", twips(240, 300, 3615, 255));
    m_outputFolderFrame = new QGroupBox(QString(), m_saveFrame);
    place(m_outputFolderFrame, "Frame3", twips(480, 510, 6840, 810));
    m_outputFolderFrame->setMouseTracking(true);
    m_outputFolderFrame->installEventFilter(this);
    m_outputFolderText = new QLineEdit(m_outputFolderFrame);
    place(m_outputFolderText, "Text3", twips(240, 300, 5670, 345));
    m_outputFolderButton = button(m_outputFolderFrame, "PushButton11", "...", twips(6000, 300, 600, 345));
    m_saveBesideOriginalOption
        = new QRadioButton(QStringLiteral("Save results in folder of original file"), m_saveFrame);
    place(m_saveBesideOriginalOption, "Option2", twips(240, 1410, 3615, 255));
    // This is only the start-up default; Form_Load replaces it with the stored choice.
    m_saveToFolderOption->setChecked(true);
    // Moves over the check boxes and the option buttons are theirs, not their frame's.
    for (QWidget* w : std::initializer_list<QWidget*> {m_matchCaseBox, m_wholeWordsBox, m_everyPlaceBox,
                                                       m_saveToFolderOption, m_saveBesideOriginalOption})
        w->setAttribute(Qt::WA_NoMousePropagation);

    m_addFilesButton = button(host, "PushButton3", "Add PowerPoint File(s)", twips(120, 6240, 3840, 405));
    m_addFolderButton = button(host, "PushButton6", "Add All File(s) In Folder", twips(4080, 6240, 3840, 405));
    m_startButton = button(host, "PushButton7", "Start Replacing", twips(8040, 6240, 7800, 405));
    m_clearListButton = button(host, "PushButton4", "Clear List", twips(120, 6760, 3840, 405));
    m_samplesButton = button(host, "PushButton9", "Load Sample/Example Files", twips(4080, 6760, 3840, 405));
    m_progressBar = new CaptionProgressBar(host);
    place(m_progressBar, "ProgressBar1", twips(8040, 6760, 7800, 405));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setAlignment(Qt::AlignCenter);
    m_progressBar->setFormat(QStringLiteral("Progress Bar"));
    m_progressBar->setTextVisible(true);
    // buildRunRow must come before the lists below, because they use m_keepGoingBox,
    // m_previewButton, m_stopButton and m_lastResultsButton.
    buildRunRow(host);

    // What a screen reader says for each control: the label a sighted user reads beside it.
    const auto named = [](QWidget* control, const QString& name, QLabel* label = nullptr) {
        // Trimmed because the label captions start with a space.
        control->setAccessibleName(name.trimmed());
        if (label)
            label->setBuddy(control);
    };
    named(m_fileListView, QStringLiteral("PowerPoint File(s)"));
    named(m_findText, m_findLabel->text(), m_findLabel);
    named(m_replaceText, m_replaceLabel->text(), m_replaceLabel);
    named(m_setFinds, m_setFindLabel->text(), m_setFindLabel);
    // The drop-down's popup list gets the same name, so it is announced like the box itself.
    named(m_setFinds->view(), m_setFindLabel->text());
    named(m_setReplacements, m_setReplaceLabel->text(), m_setReplaceLabel);
    named(m_setReplacements->view(), m_setReplaceLabel->text());
    named(m_outputFolderText, m_saveToFolderOption->text());
    named(m_outputFolderButton, QStringLiteral("Choose the output folder"));
    named(m_progressBar, m_progressBar->format());

    // White backgrounds for the window, its frames, labels, check boxes and option buttons.
    for (QWidget* w : std::initializer_list<QWidget*> {
             this, m_matchFrame, m_saveFrame, m_outputFolderFrame, m_findLabel, m_replaceLabel, m_setFindLabel,
             m_setReplaceLabel, m_matchCaseBox, m_wholeWordsBox, m_everyPlaceBox, m_saveToFolderOption,
             m_saveBesideOriginalOption, m_keepGoingBox})
        paintBackground(w, Qt::white);

    // Keyboard focus follows the design's tab indexes.
    const QList<QWidget*> order {m_fileListView,       m_helpButton,
                                 m_tabs->tabBar(),     m_setFinds,
                                 m_setReplacements,    m_findText,
                                 m_replaceText,        m_addSetButton,
                                 m_loadSetsButton,     m_removeSetButton,
                                 m_clearSetsButton,    m_progressBar,
                                 m_addFilesButton,     m_addFolderButton,
                                 m_startButton,        m_matchCaseBox,
                                 m_wholeWordsBox,      m_everyPlaceBox,
                                 m_clearListButton,    m_samplesButton,
                                 m_saveSetsButton,     m_saveBesideOriginalOption,
                                 m_saveToFolderOption, m_outputFolderText,
                                 m_outputFolderButton, m_keepGoingBox,
                                 m_previewButton,      m_stopButton,
                                 m_lastResultsButton};
    // Each setTabOrder call puts the second widget right after the first, so chaining neighbours
    // gives the whole order.
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void Form1::connectHandlers()
{
    // Each button is connected to the handler named after its design name.
    connect(m_helpButton, &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(m_removeSetButton, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(m_addFilesButton, &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(m_clearListButton, &QPushButton::clicked, this, &Form1::PushButton4_Click);
    connect(m_clearSetsButton, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(m_addFolderButton, &QPushButton::clicked, this, &Form1::PushButton6_Click);
    connect(m_startButton, &QPushButton::clicked, this, &Form1::PushButton7_Click);
    connect(m_addSetButton, &QPushButton::clicked, this, &Form1::PushButton8_Click);
    connect(m_samplesButton, &QPushButton::clicked, this, &Form1::PushButton9_Click);
    connect(m_loadSetsButton, &QPushButton::clicked, this, &Form1::PushButton10_Click);
    connect(m_outputFolderButton, &QPushButton::clicked, this, &Form1::PushButton11_Click);
    connect(m_saveSetsButton, &QPushButton::clicked, this, &Form1::PushButton12_Click);

    // Each option change is stored the moment it happens, also when start-up makes it; a failed
    // store is reported as SettingsKeys.h says.
    connect(m_matchCaseBox, &QCheckBox::stateChanged, this,
            [this](int state) { storeOption("Check2_Click", [&] { settings::setMatchCase(storedState(state)); }); });
    connect(m_wholeWordsBox, &QCheckBox::stateChanged, this,
            [this](int state) { storeOption("Check3_Click", [&] { settings::setWholeWords(storedState(state)); }); });
    connect(m_everyPlaceBox, &QCheckBox::stateChanged, this,
            [this](int state) { storeOption("Check4_Click", [&] { settings::setEveryPlace(storedState(state)); }); });
    connect(m_keepGoingBox, &QCheckBox::stateChanged, this,
            [this](int state) { storeOption("Check5_Click", [&] { settings::setKeepGoing(storedState(state)); }); });
    connect(m_previewButton, &QPushButton::clicked, this, &Form1::PushButton13_Click);
    connect(m_stopButton, &QPushButton::clicked, this, &Form1::PushButton14_Click);
    connect(m_lastResultsButton, &QPushButton::clicked, this, &Form1::PushButton15_Click);
    // A switch toggles both buttons, one off and one on. Only the one turned on calls
    // optionClicked, so each switch stores once.
    connect(m_saveToFolderOption, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            optionClicked("Option1_Click");
    });
    connect(m_saveBesideOriginalOption, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            optionClicked("Option2_Click");
    });
    connect(m_tabs, &TabControl::currentChanged, this,
            [this](int index) { storeOption("TabControl1_Click", [&] { settings::setSelectedPage(index); }); });
    connect(m_outputFolderText, &QLineEdit::textChanged, this,
            [this](const QString& text) { storeOption("Text3_Change", [&] { settings::setOutputFolder(text); }); });
}

// Maps a check state to its stored value: Unchecked 0, Checked 1, and PartiallyChecked 2.
int Form1::storedState(int checkState)
{
    return checkState == Qt::Checked ? 1 : (checkState == Qt::Unchecked ? 0 : 2);
}

// The inverse of storedState. Any value outside 0-2 throws, for example "Check2 cannot be 5". Only
// a stored 2 turns on the third state, so otherwise the user can only click between checked and
// unchecked.
void Form1::restoreState(QCheckBox* box, int value)
{
    if (value < 0 || value > 2)
        throw Error(QStringLiteral("Invalid property value: %1 cannot be %2").arg(box->objectName()).arg(value));
    box->setTristate(value == 2);
    box->setCheckState(value == 0 ? Qt::Unchecked : (value == 1 ? Qt::Checked : Qt::PartiallyChecked));
}

void Form1::storeOption(const char* procedure, const std::function<void()>& write)
{
    settings::storeOption(m_prompts, id(procedure), 100, write);
}

// Both settings are written every time, because a switch changes both buttons. The output folder
// controls stay usable only while saving to a folder is chosen.
void Form1::optionClicked(const char* procedure)
{
    storeOption(procedure, [this] {
        settings::setSaveToFolder(m_saveToFolderOption->isChecked());
        settings::setSaveBesideOriginal(m_saveBesideOriginalOption->isChecked());
    });
    m_outputFolderFrame->setEnabled(m_saveToFolderOption->isChecked());
}

// Checking one button through auto-exclusivity unchecks the other.
void Form1::setOption(QRadioButton* option, bool value)
{
    if (value) {
        option->setChecked(true);
        return;
    }
    // Clearing one option button leaves the other as it is.
    option->setAutoExclusive(false);
    option->setChecked(false);
    option->setAutoExclusive(true);
}

// A title without a blank comes back unchanged. Otherwise the last word is dropped at least once,
// and words keep being dropped while the title is longer than 40 characters or until no blank is
// left. For example, "Quillmere" stays "Quillmere", while "Quill mere" becomes "Quill".
QString Form1::SetShortTitle(const QString& title)
{
    QString t = title;
    if (!t.contains(u' '))
        return t;
    do {
        const qsizetype blank = t.lastIndexOf(u' ');
        if (blank < 0)
            break;
        t = t.left(blank);
    } while (t.size() > 40);
    return t;
}

// The result always ends in exactly one '/': "/home/u/Desktop//" becomes "/home/u/Desktop/".
QString Form1::GetDesktopFolder()
{
    // The desktop folder the desktop names (XDG_DESKTOP_DIR, else ~/Desktop) when it is there; many
    // homes have none, and then the home folder itself.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!FolderExists(folder))
        folder = QDir::homePath();
    if (folder.isEmpty())
        throw Error(QStringLiteral("The desktop folder could not be determined"));
    while (folder.endsWith(u'/'))
        folder.chop(1);
    return folder + u'/';
}

// Nothing happens when the skin file is missing or hidden. Otherwise the window and its radio
// buttons, check boxes, frames and labels take the button face colour, and the file's text becomes
// the window's style sheet. When the file cannot be read, the backgrounds are already repainted
// before the Error is thrown.
void Form1::ApplySkin()
{
    const QString skin = m_programFolder + QStringLiteral("/x/o.cjs");
    const QFileInfo info(skin);
    if (!info.isFile() || info.isHidden())
        return;
    const QColor face = palette().color(QPalette::Button);
    QList<QWidget*> skinned {this};
    for (QWidget* w : findChildren<QWidget*>())
        if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QGroupBox*>(w)
            || qobject_cast<QLabel*>(w))
            skinned.append(w);
    for (QWidget* w : skinned)
        paintBackground(w, face);
    QFile file(skin);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("The skin file %1 could not be read: %2").arg(skin, file.errorString()));
    setStyleSheet(QString::fromUtf8(file.readAll()));
}

void Form1::Form_Load()
{
    // Each run or test is numbered, and a failure is reported under this procedure with the number
    // of the step that failed.
    Procedure proc(m_prompts, id("Form_Load"));
    const QString hand = handPointerFile(m_programFolder);
    proc.run(100, [&] { ApplySkin(); });
    // The hand pointer is loaded only when its file exists.
    if (proc.test(102, [&] { return FileExists(hand); }))
        proc.run(104, [&] { m_pointer.loadHand(hand); });
    proc.run(108, [&] {
        if (settings::samplesSnapshot().isEmpty())
            filelist::TakeSamplesSnapshot(m_programFolder);
    });
    // The same step again, on purpose: when the first attempt failed (and was reported at 108) the
    // record is tried once more and a second failure is reported at 128; when it succeeded, the
    // stored record makes this one do nothing.
    proc.run(128, [&] {
        if (settings::samplesSnapshot().isEmpty())
            filelist::TakeSamplesSnapshot(m_programFolder);
    });
    // The short title is derived from ProductTitle here, and later steps and prompts use it as
    // their caption.
    proc.run(130, [&] {
        setWindowTitle(ProductTitle);
        // The program's icon: this window's, and the application's, which the Load Sets dialog shows.
        const QIcon icon(m_programFolder + QStringLiteral("/quillmere.png"));
        QApplication::setWindowIcon(icon);
        setWindowIcon(icon);
        m_shortTitle = SetShortTitle(ProductTitle);
    });
    proc.run(132, [&] { m_fileListView->header()->setVisible(true); });
    // 7000 twips keeps the first column narrower than the 7800-twip view.
    proc.run(134, [&] { m_fileListView->setColumnWidth(0, twipsToPixels(7000)); });
    proc.run(136, [&] { restoreState(m_matchCaseBox, settings::matchCase()); });
    proc.run(137, [&] { restoreState(m_wholeWordsBox, settings::wholeWords()); });
    // Setting the page fires currentChanged, which stores the page again.
    proc.run(138, [&] { m_tabs->setCurrentIndex(settings::selectedPage()); });
    proc.run(139, [&] { restoreState(m_everyPlaceBox, settings::everyPlace()); });
    // The PowerPoint check may end the program; in that case the rest of the load is skipped.
    proc.run(140, [&] { run::CheckPowerPointInstalled(m_automation, m_prompts, m_shortTitle); });
    if (programEnding())
        return;
    proc.run(141, [&] { restoreState(m_keepGoingBox, settings::keepGoing()); });
    // The stored output folder is restored, with the desktop folder given to
    // settings::outputFolder as the default.
    proc.run(142, [&] { m_outputFolderText->setText(settings::outputFolder(GetDesktopFolder())); });
    // Both buttons are set, each from its own setting. setOption with false leaves the other
    // button alone, so when both settings are false, neither button ends up checked.
    proc.run(144, [&] { setOption(m_saveToFolderOption, settings::saveToFolder()); });
    proc.run(146, [&] { setOption(m_saveBesideOriginalOption, settings::saveBesideOriginal()); });
    // The frame's state follows the restored option, because optionClicked runs only when a button
    // is toggled on.
    if (proc.test(148, [&] { return m_saveToFolderOption->isChecked(); }))
        proc.run(150, [&] { m_outputFolderFrame->setEnabled(true); });
    else
        proc.run(152, [&] { m_outputFolderFrame->setEnabled(false); });
}

void Form1::PushButton1_Click()
{
    Procedure proc(m_prompts, id("PushButton1_Click"));
    proc.run(100, [&] {
        // The help message is shown with the short title as its caption.
        m_prompts.message(m_shortTitle,
                          QStringLiteral("This program works with PowerPoint Presentations like .ppt and .pptx and "
                                         "PowerPoint Shows like .pps"));
    });
}

void Form1::closeEvent(QCloseEvent* event)
{
    // Closing the window ends the program at once; a long operation stops at its next check.
    event->accept();
    endProgram(0);
}

void Form1::mouseMoveEvent(QMouseEvent* event)
{
    // Every move over the window's own area resets the pointer before the base handling runs. The
    // scrolling layout turns on tracking for its content so that these moves still reach the
    // window.
    m_pointer.reset();
    QWidget::mouseMoveEvent(event);
}

} // namespace qm::frame
