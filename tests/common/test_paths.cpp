/*
 * Checks the routines that split and tidy path text, and the ones that touch the file system:
 * existence, removal, home expansion and finding the program folder. All text cases share one data
 * table keyed by the Routine enum, and text() sends each row to its routine. addCase writes every
 * case twice, once with backslashes and once with '/', and passes the separator along, so the same
 * expectations cover both spellings. Each file-system case works in its own temporary folder.
 */
#include "common/Paths.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace qm;

// Every text case runs twice: as written with backslashes, and with '/' in their place.
class TestPaths : public QObject
{
    Q_OBJECT

    enum Routine { FileName, FolderPath, Strip, Extension, Collapse };

    static void addCase(const char* name, Routine r, const QString& in, const QString& out)
    {
        // The row name carries the separator, so a failing variant can be told apart from its
        // twin.
        QTest::addRow("%s \\", name) << int(r) << QChar(u'\\') << in << out;
        QString slashIn = in, slashOut = out;
        slashIn.replace(u'\\', u'/');
        slashOut.replace(u'\\', u'/');
        // A leading run of '/' collapses to one slash, where backslashes collapse to two.
        if (r == Collapse && slashOut.startsWith(u"//"))
            slashOut.remove(0, 1);
        // Example: 'collapse a share' expects two leading backslashes. In the slash row that
        // becomes '//server/share/deck.pptx', and the removal above turns it into
        // '/server/share/deck.pptx'.
        QTest::addRow("%s /", name) << int(r) << QChar(u'/') << slashIn << slashOut;
    }

private slots:
    void text_data()
    {
        QTest::addColumn<int>("routine");
        QTest::addColumn<QChar>("sep");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        addCase("file name of a path", FileName, "C:\\Decks\\a.pptx", "a.pptx");
        addCase("file name without separator", FileName, "a.pptx", "a.pptx");
        addCase("file name of a folder", FileName, "C:\\Decks\\", "");
        addCase("file name of empty text", FileName, "", "");
        addCase("folder of a path", FolderPath, "C:\\Decks\\a.pptx", "C:\\Decks\\");
        addCase("folder of a bare name", FolderPath, "a.pptx", "");
        addCase("strip a dotted name", Strip, "deck.pptx", "deck");
        // A dot at the very start is not taken as an extension, so the text stays whole.
        addCase("strip a leading-dot name", Strip, ".pptx", ".pptx");
        addCase("strip without dot", Strip, "deck", "deck");
        // The last dot is cut even when it lies in a folder name, and everything after it is
        // dropped.
        addCase("strip at a folder dot", Strip, "C:\\Deck.old\\notes", "C:\\Deck");
        addCase("strip empty text", Strip, "", "");
        addCase("extension", Extension, "deck.pptx", "pptx");
        addCase("extension after a final dot", Extension, "deck.", "");
        // With no dot the whole text comes back as the extension, not empty text.
        addCase("extension without dot", Extension, "deck", "deck");
        addCase("extension in a folder name", Extension, "C:\\a.b\\file", "b\\file");
        // Three separators become two and four become two, so one call does not always reach a
        // single separator; collapseTwiceReachesSingle relies on this.
        addCase("collapse three", Collapse, "C:\\Out\\\\\\a.pptx", "C:\\Out\\\\a.pptx");
        addCase("collapse two", Collapse, "C:\\Out\\\\a.pptx", "C:\\Out\\a.pptx");
        addCase("collapse four", Collapse, "C:\\Out\\\\\\\\a.pptx", "C:\\Out\\\\a.pptx");
        addCase("collapse a share", Collapse, "\\\\server\\share\\\\deck.pptx", "\\\\server\\share\\deck.pptx");
        // A single leading separator comes out doubled, as the expected text shows.
        addCase("collapse one leading", Collapse, "\\Decks\\\\a.pptx", "\\\\Decks\\a.pptx");
        addCase("collapse only separators", Collapse, "\\\\\\\\\\", "\\\\");
        addCase("collapse empty text", Collapse, "", "");
        addCase("collapse nothing to do", Collapse, "C:\\Decks\\a.pptx", "C:\\Decks\\a.pptx");
    }

    void text()
    {
        QFETCH(int, routine);
        QFETCH(QChar, sep);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QString got;
        switch (Routine(routine)) {
        case FileName:
            got = GetFileName(input, sep);
            break;
        case FolderPath:
            got = GetFolderPath(input, sep);
            break;
        // Strip and Extension take no separator, so their slash rows check only that the rewritten
        // input gives the rewritten answer.
        case Strip:
            got = StripExtension(input);
            break;
        case Extension:
            got = GetExtension(input);
            break;
        case Collapse:
            got = CollapseBackslashes(input, sep);
            break;
        }
        QCOMPARE(got, expected);
    }

    void collapseTwiceReachesSingle()
    {
        // The one-argument call works on '/', as both results show: three become two, then two
        // become one.
        const QString once = CollapseBackslashes(QStringLiteral("/out///a.pptx"));
        QCOMPARE(once, QStringLiteral("/out//a.pptx"));
        QCOMPARE(CollapseBackslashes(once), QStringLiteral("/out/a.pptx"));
    }

    void existence()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("deck.pptx"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(FolderExists(dir.path()));
        // FolderExists accepts a trailing separator but refuses a file. FileExists, below, is also
        // true for the folder, so it only answers whether anything exists at that path.
        QVERIFY(FolderExists(dir.path() + u'/'));
        QVERIFY(!FolderExists(file));
        QVERIFY(!FolderExists(dir.filePath(QStringLiteral("missing"))));
        QVERIFY(!FolderExists(QString()));
        QVERIFY(FileExists(file));
        QVERIFY(FileExists(dir.path()));
        QVERIFY(!FileExists(dir.filePath(QStringLiteral("missing"))));
        QVERIFY(!FileExists(QString()));
    }

    void removeFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("readonly.pptx"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        // Read-only permission on the file must not stop RemoveFile from deleting it.
        QVERIFY(f.setPermissions(QFile::ReadOwner));
        RemoveFile(file);
        QVERIFY(!QFile::exists(file));
        // A missing file: nothing happens, nothing is thrown.
        RemoveFile(file);
        RemoveFile(QString());
        // Empty text must not be taken as the folder or as anything in it, so the temporary folder
        // is still there afterwards.
        QVERIFY(QFileInfo(dir.path()).isDir());
    }

    // "~" is the home folder as typed into a folder box; the home folder is set for the test.
    void expandHome_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected"); // "<home>" stands for the home folder
        QTest::addRow("tilde alone") << "~"
                                     << "<home>";
        QTest::addRow("tilde slash") << "~/"
                                     << "<home>/";
        QTest::addRow("below home") << "~/Decks/out/"
                                    << "<home>/Decks/out/";
        // Only '~' alone or followed by '/' is expanded. A name after the tilde, a tilde later in
        // the path, or a leading blank each leave the text as typed.
        QTest::addRow("another user's home is not guessed") << "~alice/out"
                                                            << "~alice/out";
        QTest::addRow("tilde inside a path") << "/srv/~/out"
                                             << "/srv/~/out";
        QTest::addRow("tilde file name") << "~draft"
                                         << "~draft";
        QTest::addRow("absolute path") << "/tmp/out/"
                                       << "/tmp/out/";
        QTest::addRow("empty") << ""
                               << "";
        QTest::addRow("blank before the tilde") << " ~/out"
                                                << " ~/out";
    }

    void expandHome()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QTemporaryDir home;
        // HOME is restored before the comparison, so a failing row cannot leave it changed for the
        // rows that follow.
        const QByteArray saved = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        const QString got = ExpandHome(input);
        qputenv("HOME", saved);
        QCOMPARE(got, QString(expected).replace(QStringLiteral("<home>"), home.path()));
    }

    // An installed executable in <prefix>/bin finds its program folder in <prefix>/lib/quillmere;
    // an executable anywhere else (the build tree) uses its own folder.
    void programFolder_data()
    {
        QTest::addColumn<QStringList>("folders"); // made below a scratch root
        QTest::addColumn<QString>("executableFolder");
        QTest::addColumn<QString>("expected");
        QTest::addRow("installed") << QStringList {"usr/bin", "usr/lib/quillmere"} << "usr/bin"
                                   << "usr/lib/quillmere";
        QTest::addRow("installed, folder given with a trailing slash")
            << QStringList {"opt/q/bin", "opt/q/lib/quillmere"} << "opt/q/bin/"
            << "opt/q/lib/quillmere";
        // A bin folder without the program folder beside it under lib falls back to its own
        // folder.
        QTest::addRow("bin without the program folder") << QStringList {"usr/bin"} << "usr/bin"
                                                        << "usr/bin";
        // In the build row the lib folder exists at the root, but the executable folder is not the
        // bin folder beside it, so lib is not used.
        QTest::addRow("build tree") << QStringList {"build", "lib/quillmere"} << "build"
                                    << "build";
    }

    void programFolder()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, executableFolder);
        QFETCH(QString, expected);
        QTemporaryDir root;
        for (const QString& f : folders)
            QVERIFY(QDir(root.path()).mkpath(f));
        // Only the folders created for this row exist under the scratch root, so nothing left from
        // another row can change the answer.
        const QString got = ProgramFolderOf(root.filePath(executableFolder));
        // Both sides are cleaned, so a trailing slash on either one cannot decide the row.
        QCOMPARE(QDir::cleanPath(got), QDir::cleanPath(root.filePath(expected)));
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "test_paths.moc"
