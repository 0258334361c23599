#include "Form1.h"

#include "ComboSetsView.h"
#include "TabControl.h"
#include "WindowKit.h"
#include "common/Error.h"
#include "common/ErrorReport.h"
#include "common/Lifetime.h"
#include "common/Paths.h"
#include "common/Settings.h"
#include "filelist/FileList.h"
#include "filelist/Samples.h"
#include "pairs/SetsList.h"
#include "run/Presence.h"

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
#include <QStandardPaths>
#include <QTreeView>

namespace qm::frame {

namespace {
const QString ProductTitle = QStringLiteral("Quillmere");

QString id(const char* procedure)
{
    return procedureId(QStringLiteral("Form1"), QString::fromLatin1(procedure));
}
} // namespace

Form1::Form1(const QString& programFolder, Prompts& prompts, run::Automation& automation, QWidget* parent)
    : QWidget(parent)
    , m_programFolder(programFolder)
    , m_prompts(prompts)
    , m_automation(automation)
    , m_shortTitle(ProductTitle)
    , m_pointer(*this)
    , m_files(std::make_unique<filelist::FileList>())
{
    setObjectName(QStringLiteral("Form1"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(twips(0, 0, 15960, 7290).size());
    setFont(windowFont(9));
    setMouseTracking(true);
    buildControls();
    m_setsView = std::make_unique<ComboSetsView>(Combo1, Combo2);
    m_sets = std::make_unique<pairs::SetsList>(*m_setsView);
    connectHandlers();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

Form1::~Form1() = default;

void Form1::buildControls()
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
        b->installEventFilter(this);
        return b;
    };
    auto label = [&](QWidget* parent, const char* name, const char* caption, QRect geometry) {
        auto* l = new QLabel(QString::fromUtf8(caption), parent);
        place(l, name, geometry);
        return l;
    };

    PushButton1 = button(this, "PushButton1", "Help", twips(120, 120, 7800, 405));

    ListView1 = new QTreeView(this);
    place(ListView1, "ListView1", twips(120, 630, 7800, 5520));
    ListView1->setModel(m_files.get());
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setDragEnabled(false);
    ListView1->setAcceptDrops(true);
    ListView1->viewport()->setAcceptDrops(true);
    ListView1->setDropIndicatorShown(false);
    ListView1->setMouseTracking(true);
    ListView1->viewport()->setMouseTracking(true);
    ListView1->header()->setStretchLastSection(false);
    ListView1->setToolTip(QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line to "
                                         "right and out of window to reveal full names."));
    ListView1->installEventFilter(this);
    ListView1->viewport()->installEventFilter(this);

    Frame1 = new QGroupBox(QStringLiteral("Match Options"), this);
    place(Frame1, "Frame1", twips(8040, 60, 7800, 735));
    Frame1->setMouseTracking(true);
    Frame1->installEventFilter(this);
    Check2 = new QCheckBox(QStringLiteral("Match Case"), Frame1);
    place(Check2, "Check2", twips(240, 300, 1455, 255));

    TabControl1 = new TabControl(this);
    place(TabControl1, "TabControl1", twips(8040, 890, 7800, 3345));
    TabControl1->setFont(windowFont(11.25));
    QWidget* page0 = TabControl1->addPage(QStringLiteral("Find and replace"));
    QWidget* page1 = TabControl1->addPage(QStringLiteral("Multiple find and replace (sets)"));
    for (QWidget* page : {page0, page1})
        page->setFont(windowFont(9));

    Label1 = label(page0, "Label1", " Find what (exact case):", twips(240, 480, 5415, 255));
    Text1 = new QPlainTextEdit(page0);
    place(Text1, "Text1", twips(240, 720, 7290, 1020));
    Label2 = label(page0, "Label2", " Replace with:", twips(240, 1800, 6015, 255));
    Text2 = new QPlainTextEdit(page0);
    place(Text2, "Text2", twips(240, 2040, 7290, 1020));
    for (QPlainTextEdit* t : {Text1, Text2})
        t->setTabChangesFocus(true);

    Label3 = label(page1, "Label3", " Find what (exact case):", twips(240, 495, 5415, 255));
    Combo1 = new QComboBox(page1);
    place(Combo1, "Combo1", twips(240, 810, 7320, 345));
    Label4 = label(page1, "Label4", " Replace with:", twips(240, 1350, 6015, 255));
    Combo2 = new QComboBox(page1);
    place(Combo2, "Combo2", twips(240, 1635, 7320, 345));
    PushButton8 = button(page1, "PushButton8", "Add Set", twips(240, 2100, 3600, 405));
    PushButton10 = button(page1, "PushButton10", "Load Sets", twips(3960, 2100, 1755, 405));
    PushButton12 = button(page1, "PushButton12", "Save Sets", twips(5800, 2100, 1755, 405));
    PushButton2 = button(page1, "PushButton2", "Remove Selected Set", twips(240, 2640, 3600, 405));
    PushButton5 = button(page1, "PushButton5", "Clear Sets", twips(3960, 2640, 3600, 405));

    Frame2 = new QGroupBox(QStringLiteral("Save Option"), this);
    place(Frame2, "Frame2", twips(8040, 4300, 7800, 1815));
    Frame2->setMouseTracking(true);
    Frame2->installEventFilter(this);
    Option1 = new QRadioButton(QStringLiteral("Save results to this folder:"), Frame2);
    place(Option1, "Option1", twips(240, 300, 3615, 255));
    Frame3 = new QGroupBox(QString(), Frame2);
    place(Frame3, "Frame3", twips(480, 510, 6840, 810));
    Frame3->setMouseTracking(true);
    Frame3->installEventFilter(this);
    Text3 = new QLineEdit(Frame3);
    place(Text3, "Text3", twips(240, 300, 5670, 345));
    PushButton11 = button(Frame3, "PushButton11", "...", twips(6000, 300, 600, 345));
    Option2 = new QRadioButton(QStringLiteral("Save results in folder of original file"), Frame2);
    place(Option2, "Option2", twips(240, 1410, 3615, 255));
    Option1->setChecked(true);
    // Moves over the check box and the option buttons are theirs, not their frame's.
    for (QWidget* w : std::initializer_list<QWidget*> {Check2, Option1, Option2})
        w->setAttribute(Qt::WA_NoMousePropagation);

    PushButton3 = button(this, "PushButton3", "Add PowerPoint File(s)", twips(120, 6240, 3840, 405));
    PushButton6 = button(this, "PushButton6", "Add All File(s) In Folder", twips(4080, 6240, 3840, 405));
    PushButton7 = button(this, "PushButton7", "Start Replacing", twips(8040, 6240, 7800, 405));
    PushButton4 = button(this, "PushButton4", "Clear List", twips(120, 6760, 3840, 405));
    PushButton9 = button(this, "PushButton9", "Load Sample/Example Files", twips(4080, 6760, 3840, 405));
    ProgressBar1 = new QProgressBar(this);
    place(ProgressBar1, "ProgressBar1", twips(8040, 6760, 7800, 405));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setAlignment(Qt::AlignCenter);
    ProgressBar1->setFormat(QStringLiteral("Progress Bar"));
    ProgressBar1->setTextVisible(true);

    // White backgrounds for the window, its frames, labels, check box and option buttons.
    for (QWidget* w : std::initializer_list<QWidget*> {this, Frame1, Frame2, Frame3, Label1, Label2, Label3, Label4,
                                                       Check2, Option1, Option2})
        paintBackground(w, Qt::white);

    // Keyboard focus follows the design's tab indexes.
    const QList<QWidget*> order {ListView1,   PushButton1,  TabControl1->tabBar(), Combo1,       Combo2,
                                 Text1,       Text2,        PushButton8,           PushButton10, PushButton2,
                                 PushButton5, ProgressBar1, PushButton3,           PushButton6,  PushButton7,
                                 Check2,      PushButton4,  PushButton9,           PushButton12, Option2,
                                 Option1,     Text3,        PushButton11};
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void Form1::connectHandlers()
{
    connect(PushButton1, &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(PushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(PushButton3, &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(PushButton4, &QPushButton::clicked, this, &Form1::PushButton4_Click);
    connect(PushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(PushButton6, &QPushButton::clicked, this, &Form1::PushButton6_Click);
    connect(PushButton7, &QPushButton::clicked, this, &Form1::PushButton7_Click);
    connect(PushButton8, &QPushButton::clicked, this, &Form1::PushButton8_Click);
    connect(PushButton9, &QPushButton::clicked, this, &Form1::PushButton9_Click);
    connect(PushButton10, &QPushButton::clicked, this, &Form1::PushButton10_Click);
    connect(PushButton11, &QPushButton::clicked, this, &Form1::PushButton11_Click);
    connect(PushButton12, &QPushButton::clicked, this, &Form1::PushButton12_Click);

    // Each option change is stored the moment it happens, also when start-up makes it.
    connect(Check2, &QCheckBox::stateChanged, this, [this](int state) {
        storeSetting(QStringLiteral("Check2"), QString::number(state == Qt::Checked ? 1 : (state == 0 ? 0 : 2)));
    });
    connect(Option1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            optionClicked();
    });
    connect(Option2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            optionClicked();
    });
    connect(TabControl1, &TabControl::currentChanged, this,
            [this](int index) { storeSetting(QStringLiteral("TabSel"), QString::number(index)); });
    connect(Text3, &QLineEdit::textChanged, this,
            [this](const QString& text) { storeSetting(QStringLiteral("Text3"), text); });
}

void Form1::storeSetting(const QString& key, const QString& value)
{
    try {
        WriteSetting(key, value);
    } catch (const Error&) {
        // A failed write of an option must not stop the window; the option keeps working this session.
    }
}

void Form1::optionClicked()
{
    storeSetting(QStringLiteral("Option1"), fromBoolean(Option1->isChecked()));
    storeSetting(QStringLiteral("Option2"), fromBoolean(Option2->isChecked()));
    Frame3->setEnabled(Option1->isChecked());
}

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

QString Form1::GetDesktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        throw Error(QStringLiteral("The desktop folder could not be determined"));
    return desktop.endsWith(u'/') ? desktop : desktop + u'/';
}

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
    Procedure proc(m_prompts, id("Form_Load"));
    const QString hand = handPointerFile(m_programFolder);
    proc.run(100, [&] { ApplySkin(); });
    if (proc.test(102, [&] { return FileExists(hand); }))
        proc.run(104, [&] { m_pointer.loadHand(hand); });
    proc.run(108, [&] {
        if (ReadSetting(QStringLiteral("Snapshot"), QString()).isEmpty())
            filelist::TakeSamplesSnapshot(m_programFolder);
    });
    proc.run(128, [&] {
        if (ReadSetting(QStringLiteral("Snapshot"), QString()).isEmpty())
            filelist::TakeSamplesSnapshot(m_programFolder);
    });
    proc.run(130, [&] {
        setWindowTitle(ProductTitle);
        setWindowIcon(QIcon(m_programFolder + QStringLiteral("/quillmere.png")));
        m_shortTitle = SetShortTitle(ProductTitle);
    });
    proc.run(132, [&] { ListView1->header()->setVisible(true); });
    proc.run(134, [&] { ListView1->setColumnWidth(0, twipsToPixels(7000)); });
    proc.run(136, [&] {
        const int value = toWholeNumber(ReadSetting(QStringLiteral("Check2"), QStringLiteral("0")));
        if (value < 0 || value > 2)
            throw Error(QStringLiteral("Invalid property value: Check2 cannot be %1").arg(value));
        Check2->setTristate(value == 2);
        Check2->setCheckState(value == 0 ? Qt::Unchecked : (value == 1 ? Qt::Checked : Qt::PartiallyChecked));
    });
    proc.run(138, [&] { TabControl1->setCurrentIndex(toWholeNumber(ReadSetting(QStringLiteral("TabSel"), "0"))); });
    proc.run(140, [&] { run::CheckPowerPointInstalled(m_automation, m_prompts, m_shortTitle); });
    if (programEnding())
        return;
    proc.run(142, [&] { Text3->setText(ReadSetting(QStringLiteral("Text3"), GetDesktopFolder())); });
    proc.run(144, [&] { setOption(Option1, toBoolean(ReadSetting(QStringLiteral("Option1"), QStringLiteral("1")))); });
    proc.run(146, [&] { setOption(Option2, toBoolean(ReadSetting(QStringLiteral("Option2"), QStringLiteral("0")))); });
    if (proc.test(148, [&] { return Option1->isChecked(); }))
        proc.run(150, [&] { Frame3->setEnabled(true); });
    else
        proc.run(152, [&] { Frame3->setEnabled(false); });
}

void Form1::PushButton1_Click()
{
    Procedure proc(m_prompts, id("PushButton1_Click"));
    proc.run(100, [&] {
        m_prompts.message(m_shortTitle,
                          QStringLiteral("This program works with PowerPoint Presentations like .ppt and .pptx but "
                                         "not PowerPoint Shows like .pps"));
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
    m_pointer.reset();
    QWidget::mouseMoveEvent(event);
}

} // namespace qm::frame
