#include "frame/ComboSetsView.h"
#include "frame/Form2.h"
#include "pairs/SetsFile.h"
#include "pairs/SetsList.h"

#include "ScriptedPrompts.h"
#include "common/Settings.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace qm;
using namespace qm::frame;
using namespace qm::pairs;

namespace {
const QString Title = QStringLiteral("Quillmere");

void putBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A 32 x 32 cursor file with its hot spot at (5, 7).
QByteArray cursorFile()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "ico").write(image);
    bytes[2] = 2; // a cursor, not an icon
    bytes[10] = 5;
    bytes[12] = 7;
    return bytes;
}

// The sets list on real combo boxes, a temporary program folder and the dialog over them.
struct Fixture
{
    QTemporaryDir dir;
    QComboBox find;
    QComboBox replacement;
    qm::frame::ComboSetsView view {&find, &replacement};
    SetsList sets {view};
    ScriptedPrompts prompts;

    std::unique_ptr<Form2> open()
    {
        auto dialog = std::make_unique<Form2>(sets, prompts, Title, dir.path());
        dialog->show();
        return dialog;
    }
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        putBytes(path, bytes);
        return path;
    }
};

template <typename T> T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

void setText(QWidget* dialog, const char* box, const QString& text)
{
    QLineEdit* edit = child<QLineEdit>(dialog, box);
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

void click(QWidget* dialog, const char* button)
{
    QTest::mouseClick(child<QPushButton>(dialog, button), Qt::LeftButton);
}
} // namespace

class TestForm2 : public QObject
{
    Q_OBJECT

    QTemporaryDir m_fallbackConfig;
    QDir m_config;

private slots:
    void initTestCase();
    void init();

    void firstOpening();
    void separatorRemembered_data();
    void separatorRemembered();
    void emptySeparatorMessage_data();
    void emptySeparatorMessage();
    void pathOfSpacesDoesNothing();
    void notFound_data();
    void notFound();
    void loadAppendsAndCloses();
    void loadTwiceDoublesPairs();
    void loadWithComma();
    void loadWithoutPairsClosesSilently();
    void browse();
    void browseCancelled();
    void help();
    void layout_data();
    void layout();
    void looks();
    void hoverRule();
    void hoverWithoutCursorFile();
    void brokenCursorFileReported();
    void failedSeparatorStoreReportedOnce();
};

void TestForm2::initTestCase()
{
    // ctest gives every test its own settings folder; a direct run gets a temporary one.
    if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"))
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_fallbackConfig.path()));
    m_config = QDir(qEnvironmentVariable("XDG_CONFIG_HOME"));
    QVERIFY(m_config.mkpath("."));
}

void TestForm2::init()
{
    QFile::remove(m_config.filePath("Marrowind.conf"));
    QCOMPARE(ReadSetting("Form2.Text2", "absent"), QStringLiteral("absent"));
}

void TestForm2::firstOpening()
{
    Fixture f;
    auto d = f.open();
    QCOMPARE(d->windowTitle(), QStringLiteral("Load Sets"));
    QCOMPARE(child<QLineEdit>(d.get(), "Text2")->text(), QStringLiteral("::"));
    QCOMPARE(child<QLineEdit>(d.get(), "Text1")->text(), QString());
    // The load step's assignment stores the value too.
    QCOMPARE(ReadSetting("Form2.Text2", "absent"), QStringLiteral("::"));
    QVERIFY(f.prompts.shown().isEmpty());
    QVERIFY(f.prompts.problems().isEmpty());
}

void TestForm2::separatorRemembered_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addRow("comma") << ",";
    QTest::addRow("emptied") << "";
    QTest::addRow("spaces") << "  ";
}

void TestForm2::separatorRemembered()
{
    QFETCH(QString, typed);
    Fixture f;
    {
        auto d = f.open();
        setText(d.get(), "Text1", "some path");
        setText(d.get(), "Text2", typed);
        QCOMPARE(ReadSetting("Form2.Text2", "absent"), typed);
        click(d.get(), "PushButton2");
        QVERIFY(!d->isVisible());
        QCOMPARE(d->result(), int(QDialog::Rejected));
    }
    auto again = f.open();
    QCOMPARE(child<QLineEdit>(again.get(), "Text2")->text(), typed);
    QCOMPARE(child<QLineEdit>(again.get(), "Text1")->text(), QString());
    QVERIFY(f.prompts.problems().isEmpty());
}

void TestForm2::emptySeparatorMessage_data()
{
    QTest::addColumn<QString>("path");
    QTest::addRow("empty path") << "";
    QTest::addRow("missing file") << "/no/such/file.txt";
    QTest::addRow("existing file") << "sets.txt";
}

void TestForm2::emptySeparatorMessage()
{
    QFETCH(QString, path);
    Fixture f;
    if (path == "sets.txt")
        path = f.file(path, "a::b\r\n");
    auto d = f.open();
    setText(d.get(), "Text1", path);
    setText(d.get(), "Text2", "");
    click(d.get(), "PushButton1");

    QVERIFY(f.prompts.problems().isEmpty());
    const auto shown = f.prompts.messages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("You must enter separating character(s)."));
    QCOMPARE(shown[0].caption, Title);
    QCOMPARE(shown[0].buttons, Buttons::Ok);
    QCOMPARE(shown[0].icon, Icon::None);
    QVERIFY(d->isVisible());
    QCOMPARE(f.sets.count(), 0);
}

void TestForm2::pathOfSpacesDoesNothing()
{
    Fixture f;
    auto d = f.open();
    setText(d.get(), "Text1", "    ");
    click(d.get(), "PushButton1");
    QVERIFY(f.prompts.shown().isEmpty());
    QVERIFY(d->isVisible());
    QCOMPARE(child<QLineEdit>(d.get(), "Text1")->text(), QStringLiteral("    "));
}

void TestForm2::notFound_data()
{
    QTest::addColumn<QString>("name");
    QTest::addRow("missing file") << "missing.txt";
    QTest::addRow("folder") << "folder";
    QTest::addRow("hidden file") << ".hidden.txt";
    QTest::addRow("spaces around a real file") << " sets.txt";
}

void TestForm2::notFound()
{
    QFETCH(QString, name);
    Fixture f;
    f.file("sets.txt", "a::b\r\n");
    f.file(".hidden.txt", "a::b\r\n");
    QVERIFY(QDir(f.dir.path()).mkdir("folder"));
    const QString path = name.startsWith(' ') ? " " + f.dir.filePath(name.trimmed()) : f.dir.filePath(name);

    auto d = f.open();
    setText(d.get(), "Text1", path);
    click(d.get(), "PushButton1");

    QVERIFY(f.prompts.problems().isEmpty());
    QCOMPARE(f.prompts.messageTexts(), QStringList {path + " not found."});
    QCOMPARE(f.prompts.messages()[0].caption, Title);
    QCOMPARE(f.prompts.messages()[0].icon, Icon::None);
    QVERIFY(d->isVisible());
    QCOMPARE(f.sets.count(), 0);
}

void TestForm2::loadAppendsAndCloses()
{
    Fixture f;
    f.sets.append("first", "pair");
    const Pairs saved {{"hi", "hello"}, {"peter", "pete"}, {"caf\u00e9", ""}};
    const QString path = f.dir.filePath("saved.txt");
    WriteSetsFile(path, saved, f.prompts, Title);

    auto d = f.open();
    setText(d.get(), "Text1", path);
    click(d.get(), "PushButton1");

    QVERIFY(f.prompts.shown().isEmpty());
    QVERIFY(f.prompts.problems().isEmpty());
    QVERIFY(!d->isVisible());
    QCOMPARE(d->result(), int(QDialog::Accepted));
    QCOMPARE(f.sets.pairs(), (Pairs {{"first", "pair"}} + saved));
}

void TestForm2::loadTwiceDoublesPairs()
{
    Fixture f;
    const QString path = f.file("sets.txt", "a::1\r\nb::2\r\nc::3\r\n");
    for (int i = 0; i < 2; ++i) {
        auto d = f.open();
        setText(d.get(), "Text1", path);
        click(d.get(), "PushButton1");
        QCOMPARE(d->result(), int(QDialog::Accepted));
    }
    QCOMPARE(f.sets.pairs(), (Pairs {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"a", "1"}, {"b", "2"}, {"c", "3"}}));
    QVERIFY(f.prompts.problems().isEmpty());
}

void TestForm2::loadWithComma()
{
    Fixture f;
    const QString path = f.file("list.csv", "a::b\r\nc,d\r\ne,f,g\r\n");
    auto d = f.open();
    setText(d.get(), "Text1", path);
    setText(d.get(), "Text2", ",");
    click(d.get(), "PushButton1");
    QCOMPARE(f.sets.pairs(), (Pairs {{"c", "d"}, {"e", "f"}}));
    QCOMPARE(d->result(), int(QDialog::Accepted));
}

void TestForm2::loadWithoutPairsClosesSilently()
{
    Fixture f;
    f.sets.append("x", "y");
    const QString path = f.file("nothing.txt", "no separator\r\n\r\n");
    auto d = f.open();
    setText(d.get(), "Text1", path);
    click(d.get(), "PushButton1");
    QVERIFY(f.prompts.shown().isEmpty());
    QVERIFY(!d->isVisible());
    QCOMPARE(f.sets.pairs(), (Pairs {{"x", "y"}}));
}

void TestForm2::browse()
{
    Fixture f;
    auto d = f.open();
    setText(d.get(), "Text1", "old");
    f.prompts.queueText("/chosen/file.txt");
    click(d.get(), "PushButton16");
    QVERIFY(f.prompts.problems().isEmpty());
    QCOMPARE(f.prompts.shown().size(), 1);
    QCOMPARE(f.prompts.shown()[0].kind, ScriptedPrompts::Kind::OpenFile);
    QCOMPARE(f.prompts.shown()[0].caption, QStringLiteral("Select Text File"));
    QCOMPARE(f.prompts.shown()[0].preset, QStringLiteral("Text Files (*.txt)|*.txt|"));
    QCOMPARE(child<QLineEdit>(d.get(), "Text1")->text(), QStringLiteral("/chosen/file.txt"));
}

void TestForm2::browseCancelled()
{
    Fixture f;
    auto d = f.open();
    setText(d.get(), "Text1", "kept");
    f.prompts.queueText(QString());
    click(d.get(), "PushButton16");
    QVERIFY(f.prompts.problems().isEmpty());
    QCOMPARE(child<QLineEdit>(d.get(), "Text1")->text(), QStringLiteral("kept"));
    QVERIFY(d->isVisible());
}

void TestForm2::help()
{
    Fixture f;
    auto d = f.open();
    click(d.get(), "PushButton3");
    const QString expected
        = QStringLiteral("If the text file you are loading looks like this:\r\n"
                         "\r\n"
                         "hi::hello\r\n"
                         "peter::pete\r\n"
                         "\r\n"
                         "then use :: as a Separator\r\n"
                         "\r\n"
                         "If the text file you are loading looks like this:\r\n"
                         "\r\n"
                         "hi,hello\r\n"
                         "peter,pete\r\n"
                         "\r\n"
                         "then use , as a Separator\r\n"
                         "\r\n"
                         "NOTE: The 'Save Sets' feature in this software always saves in this format:\r\n"
                         "\r\n"
                         "hi::hello\r\n"
                         "peter::pete");
    QVERIFY(f.prompts.problems().isEmpty());
    const auto shown = f.prompts.messages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, expected);
    QCOMPARE(shown[0].text.split("\r\n").size(), 18);
    QCOMPARE(shown[0].caption, Title);
    QCOMPARE(shown[0].buttons, Buttons::Ok);
    QCOMPARE(shown[0].icon, Icon::None);
    QVERIFY(d->isVisible());
}

void TestForm2::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");
    QTest::addRow("Label1_0") << "Label1_0"
                              << "File To Load:" << QRect(8, 12, 70, 15);
    QTest::addRow("Text1") << "Text1"
                           << "" << QRect(88, 8, 392, 23);
    QTest::addRow("Label1_1") << "Label1_1"
                              << "Separator:" << QRect(8, 44, 60, 15);
    QTest::addRow("Text2") << "Text2"
                           << "::" << QRect(88, 40, 392, 23);
    QTest::addRow("PushButton1") << "PushButton1"
                                 << "Load" << QRect(8, 72, 256, 27);
    QTest::addRow("PushButton2") << "PushButton2"
                                 << "Cancel" << QRect(272, 72, 256, 27);
    QTest::addRow("PushButton16") << "PushButton16"
                                  << "..." << QRect(488, 8, 40, 23);
    QTest::addRow("PushButton3") << "PushButton3"
                                 << "?" << QRect(488, 40, 40, 23);
}

void TestForm2::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    Fixture f;
    auto d = f.open();
    QWidget* w = d->findChild<QWidget*>(name);
    QVERIFY(w);
    if (auto* label = qobject_cast<QLabel*>(w)) {
        // A label is as wide as the layout says, or as its caption when that is wider, never
        // reaching the boxes to its right.
        QCOMPARE(w->geometry().topLeft(), geometry.topLeft());
        QCOMPARE(w->height(), geometry.height());
        QCOMPARE(w->width(), qMax(geometry.width(), label->fontMetrics().horizontalAdvance(caption)));
        QVERIFY(w->geometry().right() < 88);
    } else {
        QCOMPARE(w->geometry(), geometry);
    }
    QCOMPARE(w->property("text").toString(), caption);
    QCOMPARE(w->font().family(), QStringLiteral("Arial"));
    QVERIFY(w->font().bold());
    QCOMPARE(w->font().pointSizeF(), qobject_cast<QPushButton*>(w) ? 11.25 : 9.0);
}

void TestForm2::looks()
{
    Fixture f;
    auto d = f.open();
    QCOMPARE(d->size(), QSize(536, 108));
    QCOMPARE(d->minimumSize(), d->maximumSize());
    QVERIFY(!(d->windowFlags() & Qt::WindowMaximizeButtonHint));
    const QColor face = QApplication::palette().color(QPalette::Button);
    QCOMPARE(d->palette().color(QPalette::Window), face);
    QCOMPARE(child<QLabel>(d.get(), "Label1_0")->palette().color(QPalette::Window), face);
    QVERIFY(child<QLabel>(d.get(), "Label1_1")->autoFillBackground());

    // Keyboard focus: the path box first, then the separator and the buttons in table order.
    QWidget* w = child<QLineEdit>(d.get(), "Text1");
    QStringList order;
    for (int i = 0; i < 6; ++i, w = w->nextInFocusChain()) {
        while (!(w->focusPolicy() & Qt::TabFocus))
            w = w->nextInFocusChain();
        order.append(w->objectName());
    }
    QCOMPARE(order, (QStringList {"Text1", "Text2", "PushButton1", "PushButton2", "PushButton16", "PushButton3"}));
}

void TestForm2::hoverRule()
{
    Fixture f;
    f.file("HAND-M.CUR", cursorFile());
    auto d = f.open();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QVERIFY(d->hasCustomCursor());
    QVERIFY(f.prompts.shown().isEmpty());

    const auto moveTo = [&](const char* name) {
        QWidget* w = d->findChild<QWidget*>(QString::fromLatin1(name));
        QTest::mouseMove(w, w->rect().center());
    };
    moveTo("PushButton16");
    QCOMPARE(d->pointer(), Form2::PointerCustom);
    QCOMPARE(d->cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(d->cursor().hotSpot(), QPoint(5, 7));
    moveTo("Text1"); // text boxes keep whatever shows
    QCOMPARE(d->pointer(), Form2::PointerCustom);
    moveTo("Label1_1");
    QCOMPARE(d->pointer(), Form2::PointerDefault);
    moveTo("PushButton2");
    QCOMPARE(d->pointer(), Form2::PointerCustom);
    QTest::mouseMove(d.get(), QPoint(300, 35)); // the background between the two boxes
    QCOMPARE(d->pointer(), Form2::PointerDefault);
    QCOMPARE(d->cursor().shape(), Qt::ArrowCursor);

    // The busy pointer is never replaced by these rules.
    d->setPointer(Form2::PointerBusy);
    QCOMPARE(d->cursor().shape(), Qt::WaitCursor);
    moveTo("PushButton1");
    moveTo("Label1_0");
    QCOMPARE(d->pointer(), Form2::PointerBusy);
    QCOMPARE(d->cursor().shape(), Qt::WaitCursor);
}

void TestForm2::hoverWithoutCursorFile()
{
    Fixture f;
    auto d = f.open();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QVERIFY(!d->hasCustomCursor());
    QWidget* b = child<QPushButton>(d.get(), "PushButton3");
    QTest::mouseMove(b, b->rect().center());
    QCOMPARE(d->pointer(), Form2::PointerCustom);
    QCOMPARE(d->cursor().shape(), Qt::ArrowCursor); // the default pointer shows
}

void TestForm2::brokenCursorFileReported()
{
    Fixture f;
    f.file("HAND-M.CUR", "not an image");
    auto d = f.open();
    QVERIFY(f.prompts.problems().isEmpty());
    const auto shown = f.prompts.messages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].caption, QStringLiteral("Application Error"));
    QVERIFY2(shown[0].text.contains("in Tessaly2021/08/31.Form2.Form_Load at line 106"), qPrintable(shown[0].text));
    QVERIFY(!d->hasCustomCursor());
    // The load steps after the failing one still ran.
    QCOMPARE(child<QLineEdit>(d.get(), "Text2")->text(), QStringLiteral("::"));
}

// A store that cannot be written: the load step's store of the separator is reported, the
// keystrokes after it are not, and the dialog still loads with the separator typed.
void TestForm2::failedSeparatorStoreReportedOnce()
{
    const QString store = m_config.filePath("Marrowind.conf");
    QVERIFY(QDir().mkpath(store));
    auto cleanup = qScopeGuard([&] { QDir(store).removeRecursively(); });
    Fixture f;
    const QString sets = f.file("sets.txt", "hi,hello\r\n");
    auto d = f.open();
    QCOMPARE(f.prompts.messages().size(), 1);
    QVERIFY2(f.prompts.messages()[0].text.contains("in Tessaly2021/08/31.Form2.Text2_Change at line 100"),
             qPrintable(f.prompts.messages()[0].text));
    setText(d.get(), "Text2", ",");
    setText(d.get(), "Text1", sets);
    click(d.get(), "PushButton1");
    QCOMPARE(f.prompts.messages().size(), 1);
    QCOMPARE(f.sets.pairs(), (Pairs {{"hi", "hello"}}));
    QVERIFY(f.prompts.problems().isEmpty());
}

QTEST_MAIN(TestForm2)
#include "test_form2.moc"
