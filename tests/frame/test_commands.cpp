// The window's commands around the pairs and the sample decks: "Load Sample/Example Files" with the
// shipped samples, a run over them (also read back by LibreOffice), "Add Set" and "Load Sets".
#include "FormFixture.h"
#include "FrameDecks.h"

#include "common/Settings.h"
#include "filelist/FileList.h"
#include "filelist/Samples.h"
#include "frame/TabControl.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using qm::Answer;
using qm::ScriptedPrompts;
using qm::frame::Form1;

namespace {

const QString SamplesQuestion
    = QStringLiteral("Would you like this software to open the folder where these sample files are stored (so that "
                     "you can view them before working with them)?");

// Copies the shipped sample decks into the fixture's program folder; returns their new paths, sorted.
QStringList installSamples(FormFixture& f)
{
    const QString shipped
        = qEnvironmentVariable("QUILLMERE_SOURCE_DIR", QStringLiteral(QUILLMERE_SOURCE_DIR)) + "/Samples";
    const QString target = f.programFolder.filePath("Samples");
    QDir().mkpath(target);
    QStringList out;
    for (const QString& name : QDir(shipped).entryList({"*.pptx"}, QDir::Files, QDir::Name))
        if (QFile::copy(shipped + u'/' + name, target + u'/' + name))
            out.append(target + u'/' + name);
    return out;
}

QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

} // namespace

class TestCommands : public QObject
{
    Q_OBJECT
private slots:
    void sampleFilesButton()
    {
        FormFixture f;
        const QStringList samples = installSamples(f);
        QCOMPARE(samples.size(), 3);
        Form1& w = f.load();
        // Start-up recorded the samples, scrambled.
        const QString record = qm::ReadSetting("Snapshot", QString());
        QVERIFY(!record.isEmpty());
        QVERIFY(!record.contains("Samples"));
        const QStringList recorded = qm::filelist::UnscrambleText(record, "tamarind").split(u'|');
        QCOMPARE(sorted(recorded), samples);

        child<qm::frame::TabControl>(w, "TabControl1")->setCurrentIndex(1);
        child<QPlainTextEdit>(w, "Text1")->setPlainText("find");
        child<QPlainTextEdit>(w, "Text2")->setPlainText("replace");
        f.prompts.queueAnswer(Answer::Yes);
        child<QPushButton>(w, "PushButton9")->click();

        QCOMPARE(w.fileList().paths(), recorded);
        QCOMPARE(child<qm::frame::TabControl>(w, "TabControl1")->currentIndex(), 0);
        QCOMPARE(child<QPlainTextEdit>(w, "Text1")->toPlainText(), QStringLiteral("e"));
        QCOMPARE(child<QPlainTextEdit>(w, "Text2")->toPlainText(), QStringLiteral("x"));
        const auto shown = f.prompts.shown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].text, SamplesQuestion);
        QCOMPARE(shown[0].caption, QStringLiteral("Quillmere"));
        QCOMPARE(shown[0].buttons, qm::Buttons::YesNo);
        QCOMPARE(shown[0].icon, qm::Icon::None);
        QCOMPARE(shown[1].kind, ScriptedPrompts::Kind::OpenFolder);
        QCOMPARE(shown[1].text, f.programFolder.filePath("Samples"));

        // A second press adds nothing and asks again; No opens nothing.
        f.prompts.clearShown();
        f.prompts.queueAnswer(Answer::No);
        child<QPushButton>(w, "PushButton9")->click();
        QCOMPARE(w.fileList().paths(), recorded);
        QCOMPARE(f.prompts.shown().size(), 1);
        QCOMPARE(f.prompts.shown()[0].text, SamplesQuestion);
        QCOMPARE(f.prompts.problems(), QStringList());
    }

    void aRunOverTheSamplesChangesTheirText()
    {
        FormFixture f;
        const QStringList samples = installSamples(f);
        QCOMPARE(samples.size(), 3);
        Form1& w = f.load();
        f.prompts.queueAnswer(Answer::No);
        child<QPushButton>(w, "PushButton9")->click();
        child<QRadioButton>(w, "Option2")->click();

        child<QPushButton>(w, "PushButton7")->click();

        QCOMPARE(f.runTexts(), (QStringList {SamplesQuestion, "Done."}));
        QStringList outputs;
        for (const QString& sample : samples) {
            const QString output = sample.chopped(5) + "_replaced.pptx";
            QVERIFY2(QFileInfo::exists(output), qPrintable(output));
            const QStringList after = frameTexts(output);
            QCOMPARE(after, replacedTexts(sample, "e", "x", Qt::CaseInsensitive));
            QVERIFY(after != frameTexts(sample));
            QCOMPARE(after.join(u'\n').count(u'e', Qt::CaseInsensitive), 0);
            outputs.append(output);
        }
        QCOMPARE(entriesOf(f.programFolder.filePath("Samples")).size(), 6);
        QCOMPARE(f.prompts.problems(), QStringList());

        // LibreOffice reads the result and prints the new text.
        const QString soffice = QStandardPaths::findExecutable("soffice");
        const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
        if (soffice.isEmpty() || pdftotext.isEmpty()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                QFAIL("soffice and pdftotext are needed for the rendering check");
            QSKIP("soffice or pdftotext is not installed");
        }
        QTemporaryDir work;
        QProcess convert;
        convert.start(soffice,
                      {"--headless", "-env:UserInstallation=file://" + work.filePath("profile"), "--convert-to", "pdf",
                       "--outdir", work.path(), outputs[0]});
        QVERIFY(convert.waitForFinished(240000));
        const QString pdf = work.filePath(QFileInfo(outputs[0]).completeBaseName() + ".pdf");
        QVERIFY2(QFileInfo::exists(pdf), convert.readAllStandardError().constData());
        QProcess text;
        text.start(pdftotext, {pdf, "-"});
        QVERIFY(text.waitForFinished(60000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        // Words of the first slide that had an "e" are printed with an "x".
        static const QRegularExpression word(QStringLiteral("\\b\\w*x\\w*\\b"));
        QStringList changed;
        for (auto it = word.globalMatch(frameTexts(outputs[0]).join(u' ')); it.hasNext();) {
            const QString w = it.next().captured();
            if (w.size() >= 4 && frameTexts(samples[0]).join(u' ').contains(QString(w).replace(u'x', u'e')))
                changed.append(w);
        }
        QVERIFY(!changed.isEmpty());
        for (const QString& w : changed.mid(0, 3))
            QVERIFY2(printed.contains(w), qPrintable(w + " not in:\n" + printed));
    }

    void addSetAppendsToBothLists()
    {
        FormFixture f;
        Form1& w = f.load();
        child<qm::frame::TabControl>(w, "TabControl1")->setCurrentIndex(1);
        f.prompts.queueText("alpha :: beta::dropped");
        child<QPushButton>(w, "PushButton8")->click();
        f.prompts.queueText("::");
        child<QPushButton>(w, "PushButton8")->click();
        const auto shown = f.prompts.shown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].caption, QStringLiteral("Quillmere"));
        QCOMPARE(shown[0].text,
                 QStringLiteral("Enter find and replace set (use :: to separate find text and replace text):"));
        QCOMPARE(shown[0].preset, QStringLiteral("findwhat::replacewith"));
        QCOMPARE(child<QComboBox>(w, "Combo1")->count(), 2);
        QCOMPARE(child<QComboBox>(w, "Combo2")->count(), 2);
        QCOMPARE(child<QComboBox>(w, "Combo1")->itemText(0), QStringLiteral("alpha "));
        QCOMPARE(child<QComboBox>(w, "Combo2")->itemText(0), QStringLiteral(" beta"));
        QCOMPARE(child<QComboBox>(w, "Combo1")->itemText(1), QString());
        QCOMPARE(child<QComboBox>(w, "Combo2")->itemText(1), QString());
        QCOMPARE(f.prompts.problems(), QStringList());
    }

    // The program's icon (quillmere.png in the program folder) shows on the main window and on the
    // Load Sets dialog.
    void bothWindowsShowTheApplicationIcon()
    {
        FormFixture f;
        QVERIFY(QFile::copy(QStringLiteral(QUILLMERE_SOURCE_DIR "/resources/quillmere.png"),
                            f.programFolder.filePath("quillmere.png")));
        Form1& w = f.load();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const auto picture = [](const QIcon& icon) { return icon.pixmap(QSize(64, 64)).toImage(); };
        const QImage expected = picture(QIcon(QStringLiteral(QUILLMERE_SOURCE_DIR "/resources/quillmere.png")));
        QVERIFY(!expected.isNull());
        QCOMPARE(picture(w.windowIcon()), expected);
        QCOMPARE(picture(QApplication::windowIcon()), expected);

        QImage dialogIcon;
        QTimer::singleShot(0, [&] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                dialogIcon = picture(dialog->windowIcon());
                dialog->findChild<QPushButton*>("PushButton2")->click();
            }
        });
        child<QPushButton>(w, "PushButton10")->click();
        QCOMPARE(dialogIcon, expected);
        QCOMPARE(f.prompts.problems(), QStringList());
    }

    void loadSetsOpensTheDialogModally()
    {
        QTemporaryDir tmp;
        const QString file = tmp.filePath("sets.txt");
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("hi::hello\r\npeter::pete\r\n");
        }
        FormFixture f;
        Form1& w = f.load();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        child<qm::frame::TabControl>(w, "TabControl1")->setCurrentIndex(1);
        f.prompts.queueText("first::one");
        child<QPushButton>(w, "PushButton8")->click();

        QString title;
        QString separator;
        bool modal = false;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            title = dialog->windowTitle();
            modal = dialog->isModal() && dialog->parentWidget() == &w;
            separator = dialog->findChild<QLineEdit*>("Text2")->text();
            dialog->findChild<QLineEdit*>("Text1")->setText(file);
            dialog->findChild<QPushButton*>("PushButton1")->click();
        });
        child<QPushButton>(w, "PushButton10")->click();

        QCOMPARE(title, QStringLiteral("Load Sets"));
        QVERIFY(modal);
        QCOMPARE(separator, QStringLiteral("::"));
        QVERIFY(!QApplication::activeModalWidget());
        QStringList finds;
        QStringList replacements;
        for (int i = 0; i < child<QComboBox>(w, "Combo1")->count(); ++i) {
            finds.append(child<QComboBox>(w, "Combo1")->itemText(i));
            replacements.append(child<QComboBox>(w, "Combo2")->itemText(i));
        }
        QCOMPARE(finds, (QStringList {"first", "hi", "peter"}));
        QCOMPARE(replacements, (QStringList {"one", "hello", "pete"}));
        QCOMPARE(f.prompts.problems(), QStringList());
    }
};

QTEST_MAIN(TestCommands)
#include "test_commands.moc"
