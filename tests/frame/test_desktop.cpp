// The window on a Linux desktop: files named at start-up, the default output folder of a home with
// or without a desktop folder, and "~" in the output folder box. Each test has a home folder of its
// own (HOME and the XDG user folders point into a temporary folder).
#include "FormFixture.h"

#include "CorpusSupport.h"
#include "common/Settings.h"
#include "filelist/FileList.h"

#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using qm::frame::Form1;

namespace {

const QString Done = QStringLiteral("Done.");
const QString NoFolder = QStringLiteral("Folder does not exist. Please select another folder.");

bool touch(const QString& path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

// A home folder for one test: HOME points at it while the object lives, and the XDG user folders
// file (user-dirs.dirs in the settings folder) is the one the test writes, if any.
struct ScratchHome
{
    QTemporaryDir dir;
    QByteArray savedHome = qgetenv("HOME");
    QString userDirs = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("user-dirs.dirs"));

    ScratchHome()
    {
        qputenv("HOME", QFile::encodeName(path()));
        QFile::remove(userDirs);
    }
    ~ScratchHome()
    {
        QFile::remove(userDirs);
        qputenv("HOME", savedHome);
    }
    QString path() const { return dir.path(); }
    bool nameDesktop(const QString& relative) const
    {
        QFile f(userDirs);
        return f.open(QIODevice::WriteOnly)
            && f.write(QStringLiteral("XDG_DESKTOP_DIR=\"$HOME/%1\"\n").arg(relative).toUtf8()) > 0;
    }
};

} // namespace

class TestDesktop : public QObject
{
    Q_OBJECT
private slots:
    // The first start's output folder: the desktop folder where there is one, else the home folder,
    // always with one trailing "/".
    void defaultOutputFolder_data()
    {
        QTest::addColumn<QString>("homeSuffix"); // appended to the home folder's path in HOME
        QTest::addColumn<QStringList>("folders"); // made in the home folder
        QTest::addColumn<QString>("namedDesktop"); // XDG_DESKTOP_DIR below $HOME; empty: none named
        QTest::addColumn<QString>("expected"); // below the home folder
        QTest::addRow("desktop folder") << "" << QStringList {"Desktop"} << ""
                                        << "/Desktop/";
        QTest::addRow("no desktop folder") << "" << QStringList {} << ""
                                           << "/";
        QTest::addRow("desktop named by the user folders file") << "" << QStringList {"Schreibtisch"} << "Schreibtisch"
                                                                << "/Schreibtisch/";
        QTest::addRow("named desktop missing") << "" << QStringList {"Desktop"} << "Bureau"
                                               << "/";
        QTest::addRow("home given with a trailing slash, no desktop") << "/" << QStringList {} << ""
                                                                      << "/";
    }

    void defaultOutputFolder()
    {
        QFETCH(QString, homeSuffix);
        QFETCH(QStringList, folders);
        QFETCH(QString, namedDesktop);
        QFETCH(QString, expected);
        ScratchHome home;
        qputenv("HOME", QFile::encodeName(home.path() + homeSuffix));
        for (const QString& f : folders)
            QVERIFY(QDir(home.path()).mkpath(f));
        if (!namedDesktop.isEmpty())
            QVERIFY(home.nameDesktop(namedDesktop));
        FormFixture f;
        Form1& w = f.load();
        QCOMPARE(child<QLineEdit>(w, "Text3")->text(), home.path() + expected);
        QCOMPARE(qm::ReadSetting("Text3", "absent"), home.path() + expected);
        QVERIFY2(f.prompts.shown().isEmpty(), qPrintable(f.prompts.messageTexts().join("\n")));
    }

    // "~" and "~/..." in the output folder box name the home folder when the run reads the box.
    void tildeInTheOutputFolderMeansHome_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("outputFolder"); // below the home folder; empty: no run
        QTest::addRow("home") << "~"
                              << ".";
        QTest::addRow("below home") << "~/out"
                                    << "out";
        QTest::addRow("below home, trailing slash") << "~/out/"
                                                    << "out";
        QTest::addRow("missing folder below home") << "~/missing" << QString();
        QTest::addRow("another user's home is not guessed") << "~nobody/out" << QString();
    }

    void tildeInTheOutputFolderMeansHome()
    {
        QFETCH(QString, typed);
        QFETCH(QString, outputFolder);
        ScratchHome home;
        QVERIFY(QDir(home.path()).mkpath("out"));
        QTemporaryDir tmp;
        const QString deck = copyDeck(sampleDeck("Garden Club.pptx"), tmp.filePath("in/a.pptx"));
        QVERIFY(!deck.isEmpty());
        FormFixture f;
        Form1& w = f.load();
        f.prompts.queueFiles({deck});
        child<QPushButton>(w, "PushButton3")->click();
        child<QPlainTextEdit>(w, "Text1")->setPlainText("the");
        child<QPlainTextEdit>(w, "Text2")->setPlainText("ye");
        child<QLineEdit>(w, "Text3")->setText(typed);

        child<QPushButton>(w, "PushButton7")->click();

        QCOMPARE(f.runTexts(), QStringList {outputFolder.isEmpty() ? NoFolder : Done});
        // The box keeps what was typed.
        QCOMPARE(child<QLineEdit>(w, "Text3")->text(), typed);
        if (!outputFolder.isEmpty()) {
            const QString written = QDir(home.path()).filePath(outputFolder + "/a.pptx");
            QVERIFY2(QFileInfo::exists(written), qPrintable(written));
            QVERIFY(frameTexts(written) != frameTexts(deck));
        }
        QCOMPARE(f.prompts.problems(), QStringList());
    }

    // The folder picker of "..." opens where the last pick ended or, before any, at the folder in
    // the box; "~" there is the home folder too.
    void folderPickerStart_data()
    {
        QTest::addColumn<QString>("lastPick"); // stored; empty: none yet
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected"); // "<home>" stands for the home folder
        QTest::addRow("last pick") << "/before"
                                   << "~/out"
                                   << "/before";
        QTest::addRow("last pick below home") << "~/picked"
                                              << "/typed"
                                              << "<home>/picked";
        QTest::addRow("no pick yet: the box") << ""
                                              << "/typed/"
                                              << "/typed/";
        QTest::addRow("no pick yet: the box below home") << ""
                                                         << "~/out/"
                                                         << "<home>/out/";
        QTest::addRow("no pick yet: home") << ""
                                           << "~"
                                           << "<home>";
    }

    void folderPickerStart()
    {
        QFETCH(QString, lastPick);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        ScratchHome home;
        FormFixture f;
        if (!lastPick.isEmpty())
            qm::WriteSetting("LastFolderDot", lastPick);
        Form1& w = f.load();
        child<QLineEdit>(w, "Text3")->setText(typed);
        f.prompts.queueText(QString()); // cancelled

        child<QPushButton>(w, "PushButton11")->click();

        QCOMPARE(f.prompts.shown().size(), 1);
        QCOMPARE(f.prompts.shown()[0].kind, qm::ScriptedPrompts::Kind::BrowseFolder);
        QCOMPARE(f.prompts.shown()[0].preset, QString(expected).replace("<home>", home.path()));
        QCOMPARE(child<QLineEdit>(w, "Text3")->text(), typed);
    }

    // Files and folders named at start-up are listed as a drop of the same paths lists them: the
    // same entries, the same messages.
    void startUpPathsAreListedAsADrop_data()
    {
        QTest::addColumn<QStringList>("arguments"); // relative to the scratch folder, which is current
        QTest::addColumn<bool>("asked"); // whether the list's check asks to remove what is no deck
        QTest::addColumn<QStringList>("expected"); // below the scratch folder, after answering Yes
        QTest::addRow("one file") << QStringList {"decks/a.pptx"} << false << QStringList {"decks/a.pptx"};
        QTest::addRow("a folder and its subfolders")
            << QStringList {"decks/more"} << true << QStringList {"decks/more/b.pptx", "decks/more/deep/c.ppt"};
        QTest::addRow("files and a folder, in order")
            << QStringList {"decks/more", "decks/a.pptx"} << true
            << QStringList {"decks/more/b.pptx", "decks/more/deep/c.ppt", "decks/a.pptx"};
        QTest::addRow("a path with dots")
            << QStringList {"decks/more/../a.pptx"} << false << QStringList {"decks/a.pptx"};
        QTest::addRow("a file that is not a presentation")
            << QStringList {"decks/notes.txt", "decks/a.pptx"} << true << QStringList {"decks/a.pptx"};
        // A drop lists a missing deck too; the run reports it.
        QTest::addRow("a missing deck") << QStringList {"decks/gone.pptx"} << false << QStringList {"decks/gone.pptx"};
    }

    void startUpPathsAreListedAsADrop()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, asked);
        QFETCH(QStringList, expected);
        QTemporaryDir tmp;
        for (const char* p : {"decks/a.pptx", "decks/notes.txt", "decks/more/b.pptx", "decks/more/deep/c.ppt",
                              "decks/more/deep/readme.md"})
            QVERIFY(touch(tmp.filePath(p)));
        const QString saved = QDir::currentPath();
        QVERIFY(QDir::setCurrent(tmp.path()));
        const auto restore = qScopeGuard([&] { QDir::setCurrent(saved); });

        FormFixture started;
        started.load();
        if (asked)
            started.prompts.queueAnswer(qm::Answer::Yes);
        started.form->OpenPaths(arguments);

        FormFixture dropped;
        dropped.load();
        if (asked)
            dropped.prompts.queueAnswer(qm::Answer::Yes);
        QList<QUrl> urls;
        for (const QString& a : arguments)
            urls.append(QUrl::fromLocalFile(QDir::cleanPath(tmp.filePath(a))));
        QMimeData data;
        data.setUrls(urls);
        dropped.form->ListView1_OLEDragDrop(data);

        QStringList paths;
        for (const QString& e : expected)
            paths.append(tmp.filePath(e));
        QCOMPARE(started.form->fileList().paths(), paths);
        QCOMPARE(dropped.form->fileList().paths(), paths);
        QCOMPARE(started.prompts.messageTexts(), dropped.prompts.messageTexts());
        QCOMPARE(started.prompts.messageTexts().size(), asked ? 1 : 0);
        QCOMPARE(started.prompts.problems(), QStringList());
        QCOMPARE(dropped.prompts.problems(), QStringList());
    }
};

QTEST_MAIN(TestDesktop)
#include "test_desktop.moc"
