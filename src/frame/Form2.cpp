/*
 * Runs the "Load Sets" dialog, which reads a text file of pairs and appends them to the shared
 * sets list, using a separator the user types. The constructor lays out fixed widgets from twips
 * rectangles and then calls Form_Load. Form_Load paints the backgrounds, sets the icon, loads the
 * hand pointer if its file exists and restores the remembered separator. Text2_Change stores the
 * separator again after every edit. Load checks the separator, then the path, then reads, parses
 * and accepts, with each step run inside a Procedure under its own number. Mouse moves over the
 * buttons and labels go through eventFilter, moves over the bare dialog go to mouseMoveEvent, and
 * both switch m_pointer.
 */
#include "Form2.h"

#include "WindowKit.h"
#include "pairs/SetsFile.h"
#include "pairs/SetsList.h"

#include "common/Error.h"
#include "common/ErrorReport.h"
#include "common/FileIdentity.h"
#include "common/Paths.h"
#include "common/SettingsKeys.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>

namespace qm::frame {

namespace {
// A plain file: a regular file (links followed) whose name does not mark it hidden.
bool isPlainFile(const QString& path)
{
    // Load treats a directory, a missing path and a dot-named file such as ".pairs.txt" alike, and
    // reports each as not found.
    return isRegularFile(path) && !GetFileName(path).startsWith(u'.');
}
} // namespace

Form2::Form2(pairs::SetsList& sets, Prompts& prompts, const QString& shortTitle, const QString& programFolder,
             QWidget* parent)
    : QDialog(parent)
    , m_sets(sets)
    , m_prompts(prompts)
    , m_shortTitle(shortTitle)
    , m_pointer(*this)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Load Sets"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    // Only the size of this rectangle is used, so the dialog is fixed at 8040 by 1620 of these
    // units.
    setFixedSize(twips(0, 0, 8040, 1620).size());
    setFont(windowFont(9));
    // Without tracking, Qt sends mouseMoveEvent only while a button is held, so the pointer would
    // not return to normal over the bare dialog.
    setMouseTracking(true);

    const auto label = [this](const char* name, const char* caption, QRect geometry) {
        auto* l = new QLabel(QString::fromLatin1(caption), this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(geometry);
        // Bold captions can be a few pixels wider than their box; widen rather than cut them off.
        l->resize(qMax(geometry.width(), l->fontMetrics().horizontalAdvance(l->text())), geometry.height());
        l->setMouseTracking(true);
        l->installEventFilter(this);
        return l;
    };
    const auto textBox = [this](const char* name, QRect geometry) {
        auto* t = new QLineEdit(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setGeometry(geometry);
        // Text boxes have no pointer rule: moving over them keeps the pointer as it is.
        t->setAttribute(Qt::WA_NoMousePropagation);
        return t;
    };
    const auto button = [this](const char* name, const char* caption, QRect geometry) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(geometry);
        b->setFont(windowFont(11.25));
        b->setMouseTracking(true);
        // Buttons are tracked and filtered like the labels, so eventFilter sees every plain move
        // over them and can show the hover pointer.
        b->installEventFilter(this);
        return b;
    };

    m_label0 = label("Label1_0", "File To Load:", twips(120, 180, 1050, 225));
    m_text1 = textBox("Text1", twips(1320, 120, 5880, 345));
    m_label1 = label("Label1_1", "Separator:", twips(120, 660, 900, 225));
    m_text2 = textBox("Text2", twips(1320, 600, 5880, 345));
    m_load = button("PushButton1", "Load", twips(120, 1080, 3840, 400));
    m_cancel = button("PushButton2", "Cancel", twips(4080, 1080, 3840, 405));
    m_browse = button("PushButton16", "...", twips(7320, 120, 600, 345));
    m_help = button("PushButton3", "?", twips(7320, 600, 600, 345));
    // As the default button, Load is triggered by Enter in either text box.
    m_load->setDefault(true);

    setTabOrder(m_text1, m_text2);
    setTabOrder(m_text2, m_load);
    setTabOrder(m_load, m_cancel);
    setTabOrder(m_cancel, m_browse);
    setTabOrder(m_browse, m_help);
    m_text1->setFocus();

    connect(m_load, &QPushButton::clicked, this, &Form2::PushButton1_Click);
    connect(m_cancel, &QPushButton::clicked, this, &Form2::PushButton2_Click);
    connect(m_help, &QPushButton::clicked, this, &Form2::PushButton3_Click);
    connect(m_browse, &QPushButton::clicked, this, &Form2::PushButton16_Click);

    // Form_Load needs every widget to exist, because it paints the labels and fills m_text2. The
    // textChanged connection is made only afterwards, and Form_Load stores the separator itself.
    Form_Load(programFolder);
    connect(m_text2, &QLineEdit::textChanged, this, &Form2::Text2_Change);
}

void Form2::Form_Load(const QString& programFolder)
{
    Procedure proc(m_prompts, procedureId(QStringLiteral("Form2"), QStringLiteral("Form_Load")));
    proc.run(100, [&] {
        const QColor face = QApplication::palette().color(QPalette::Button);
        for (QWidget* w : std::initializer_list<QWidget*> {this, m_label0, m_label1})
            paintBackground(w, face);
    });
    proc.run(102, [&] { setWindowIcon(QApplication::windowIcon()); });
    const QString handPath = handPointerFile(programFolder);
    // Without the file, no hand is loaded and the hover pointer stays the default one.
    if (proc.test(104, [&] { return FileExists(handPath); }))
        proc.run(106, [&] { m_pointer.loadHand(handPath); });
    proc.run(108, [&] {
        {
            // The blocker keeps the assignment from emitting textChanged, so the store below
            // happens once, by the explicit call.
            const QSignalBlocker quiet(m_text2);
            m_text2->setText(settings::setsSeparator());
        }
        // The assignment counts as a change: the separator is stored again.
        Text2_Change();
    });
}

void Form2::Text2_Change()
{
    // Whatever the box holds is stored, an empty text included. An empty separator is refused only
    // when Load is pressed.
    settings::storeOption(m_prompts, procedureId(QStringLiteral("Form2"), QStringLiteral("Text2_Change")), 100,
                          [this] { settings::setSetsSeparator(m_text2->text()); });
}

void Form2::PushButton1_Click()
{
    Procedure proc(m_prompts, procedureId(QStringLiteral("Form2"), QStringLiteral("PushButton1_Click")));
    // The separator is checked before the path and is not trimmed. A single space is accepted as a
    // separator, while a path of only spaces ends at the next test with no message.
    if (proc.test(100, [&] { return m_text2->text().isEmpty(); })) {
        proc.run(102,
                 [&] { m_prompts.message(m_shortTitle, QStringLiteral("You must enter separating character(s).")); });
        return;
    }
    if (proc.test(104, [&] { return m_text1->text().trimmed().isEmpty(); }))
        return;
    // The path is used as typed, untrimmed, so leading or trailing spaces must be part of the real
    // file name.
    const QString path = m_text1->text();
    if (proc.test(106, [&] { return !isPlainFile(path); })) {
        proc.run(108, [&] { m_prompts.message(m_shortTitle, path + QStringLiteral(" not found.")); });
        return;
    }
    QString text;
    proc.run(110, [&] { text = pairs::ReadWholeTextFile(path); });
    // The separator goes to the parser exactly as typed, for example "::" for lines such as
    // "hi::hello".
    proc.run(112, [&] { pairs::ParseSetsText(text, m_text2->text(), m_sets); });
    // accept() closes the dialog with QDialog::Accepted, which is what ends the caller's exec().
    // The steps above run first, so the dialog closes only after the read and the parse.
    proc.run(114, [&] { accept(); });
}

void Form2::PushButton2_Click()
{
    Procedure proc(m_prompts, procedureId(QStringLiteral("Form2"), QStringLiteral("PushButton2_Click")));
    proc.run(100, [&] { reject(); });
}

QString Form2::helpText()
{
    static const char* const lines[] = {
        "If the text file you are loading looks like this:",
        "",
        "hi::hello",
        "peter::pete",
        "",
        "then use :: as a Separator",
        "",
        "If the text file you are loading looks like this:",
        "",
        "hi,hello",
        "peter,pete",
        "",
        "then use , as a Separator",
        "",
        "NOTE: The 'Save Sets' feature in this software always saves in this format:",
        "",
        "hi::hello",
        "peter::pete",
    };
    QStringList out;
    for (const char* line : lines)
        out.append(QString::fromLatin1(line));
    // Lines are joined with CR LF and no break follows the last line.
    return out.join(QStringLiteral("\r\n"));
}

void Form2::PushButton3_Click()
{
    Procedure proc(m_prompts, procedureId(QStringLiteral("Form2"), QStringLiteral("PushButton3_Click")));
    proc.run(100, [&] { m_prompts.message(m_shortTitle, helpText()); });
}

void Form2::PushButton16_Click()
{
    Procedure proc(m_prompts, procedureId(QStringLiteral("Form2"), QStringLiteral("PushButton16_Click")));
    QString chosen;
    proc.run(100, [&] {
        // An empty result means no file was chosen, and the test below then leaves the path box as
        // it was.
        chosen = m_prompts.openFile(QStringLiteral("Select Text File"), QStringLiteral("Text Files (*.txt)|*.txt|"));
    });
    if (proc.test(102, [&] { return !chosen.isEmpty(); }))
        proc.run(104, [&] { m_text1->setText(chosen); });
}

bool Form2::eventFilter(QObject* watched, QEvent* event)
{
    // Only mouse moves are handled here. Every other event takes the base class path unchanged.
    if (event->type() != QEvent::MouseMove)
        return QDialog::eventFilter(watched, event);
    // Buttons show the hover pointer and labels restore the normal one. Moves over other watched
    // objects change nothing.
    if (watched == m_load || watched == m_cancel || watched == m_browse || watched == m_help)
        m_pointer.hover();
    else if (watched == m_label0 || watched == m_label1)
        m_pointer.reset();
    // A move without a pressed button ends here, so it does not reach the dialog's own rule too.
    if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
        event->accept();
        return true;
    }
    // A move with a button held is passed on, so dragging and pressing keep their normal handling.
    return QDialog::eventFilter(watched, event);
}

void Form2::mouseMoveEvent(QMouseEvent* event)
{
    // Moves over the dialog's own surface land here. Text boxes do not pass their moves up to it,
    // so they leave the pointer as it is.
    m_pointer.reset();
    QDialog::mouseMoveEvent(event);
}

} // namespace qm::frame
