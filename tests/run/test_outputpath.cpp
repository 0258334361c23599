/*
 * Table-driven tests for OutputPathFor, which chooses where a replaced deck is written from the
 * source path, two flags, a target folder, a previous output, the files the run lists and,
 * optionally, outputs already written. initTestCase builds a fixed tree under a temporary folder,
 * including a folder link, a file link and a hard link, and rows write "@" for that folder. Each
 * row is checked twice, once with a plain list of files and once with a GuardedFiles built from
 * the same paths, and both must give the same answer. touchesNothing checks that working out a
 * path leaves the tree and the file's contents as they were.
 */
#include "run/OutputPath.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using namespace qm::run;

// Paths in the table use "@" for the test's own temporary folder, which holds:
//   a/deck.pptx, b/deck.pptx, b/other.potx, out/,
//   link -> a (folder link), s/deck.pptx -> ../a/deck.pptx (file link), h/deck.pptx (hard link of a/deck.pptx)
class TestOutputPath : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void outputPath_data();
    void outputPath();
    void writtenThisRun_data();
    void writtenThisRun();
    void touchesNothing();

private:
    // Takes the text by value, so replacing every "@" never alters the table's own string.
    QString at(QString text) const { return text.replace(u'@', m_dir.path()); }
    QTemporaryDir m_dir;
};

void TestOutputPath::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QDir root(m_dir.path());
    for (const char* folder : {"a", "b", "out", "s", "h"})
        QVERIFY(root.mkpath(QString::fromLatin1(folder)));
    for (const char* file : {"a/deck.pptx", "b/deck.pptx", "b/other.potx"}) {
        QFile f(root.filePath(QString::fromLatin1(file)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Each file holds its own relative path, which touchesNothing reads back to show it was
        // not rewritten.
        f.write(file);
    }
    // "link" points at folder a by absolute path; "s/deck.pptx" points at the source by a path
    // relative to s.
    QVERIFY(QFile::link(root.filePath(QStringLiteral("a")), root.filePath(QStringLiteral("link"))));
    QVERIFY(QFile::link(QStringLiteral("../a/deck.pptx"), root.filePath(QStringLiteral("s/deck.pptx"))));
    // POSIX link returns 0 when the hard link was made; the hard link shares the source's file,
    // unlike a copy.
    QCOMPARE(::link(QFile::encodeName(root.filePath(QStringLiteral("a/deck.pptx"))).constData(),
                    QFile::encodeName(root.filePath(QStringLiteral("h/deck.pptx"))).constData()),
             0);
}

void TestOutputPath::outputPath_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("option1");
    QTest::addColumn<bool>("option2");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QStringList>("listed"); // the source is always listed too
    QTest::addColumn<QString>("expected");

    const QString a = QStringLiteral("@/a/deck.pptx");
    const QString b = QStringLiteral("@/b/deck.pptx");
    // With option1 the output goes into the folder under the source's own name; separators are
    // normalised as the next two rows show.
    QTest::addRow("option1 other folder keeps the name") << a << true << false << "@/out"
                                                         << "" << QStringList() << "@/out/deck.pptx";
    QTest::addRow("option1 trailing slash, same result") << a << true << false << "@/out/"
                                                         << "" << QStringList() << "@/out/deck.pptx";
    QTest::addRow("option1 doubled separators collapse") << a << true << false << "@//out/"
                                                         << "" << QStringList() << "@/out/deck.pptx";
    // With option2 the folder is ignored and the output sits beside the source with "_replaced"
    // before the extension.
    QTest::addRow("option2 beside gets the suffix") << a << false << true << "@/out"
                                                    << "" << QStringList() << "@/a/deck_replaced.pptx";
    QTest::addRow("option2 beside a bare file name, in the working folder")
        << "deck.pptx" << false << true << "" << "" << QStringList() << "deck_replaced.pptx";
    QTest::addRow("option1 wins over option2") << a << true << true << "@/out"
                                               << "" << QStringList() << "@/out/deck.pptx";
    // The plain name would be the source itself, so the suffix is added.
    QTest::addRow("option1 at the source folder") << a << true << false << "@/a"
                                                  << "" << QStringList() << "@/a/deck_replaced.pptx";
    // A folder differing only in letter case is still treated as the source's folder.
    QTest::addRow("letter case differs") << a << true << false << "@/A"
                                         << "" << QStringList() << "@/A/deck_replaced.pptx";
    // Dot segments, links and hard links are all seen as reaching the source, yet the returned
    // path keeps the folder as given.
    QTest::addRow("dot-dot segment") << a << true << false << "@/out/../a"
                                     << "" << QStringList() << "@/out/../a/deck_replaced.pptx";
    QTest::addRow("dot segment") << a << true << false << "@/./a"
                                 << "" << QStringList() << "@/./a/deck_replaced.pptx";
    QTest::addRow("dot-dot through a missing folder") << "@/gone/deck.pptx" << true << false << "@/x/../gone"
                                                      << "" << QStringList() << "@/x/../gone/deck_replaced.pptx";
    QTest::addRow("folder link to the source folder") << a << true << false << "@/link"
                                                      << "" << QStringList() << "@/link/deck_replaced.pptx";
    QTest::addRow("file link to the source") << a << true << false << "@/s"
                                             << "" << QStringList() << "@/s/deck_replaced.pptx";
    QTest::addRow("hard link of the source") << a << true << false << "@/h"
                                             << "" << QStringList() << "@/h/deck_replaced.pptx";
    // A listed file of the same name blocks the plain name, while an unlisted file there is
    // overwritten.
    QTest::addRow("same name, first listed file kept") << b << true << false << "@/a/"
                                                       << "" << QStringList {a, b} << "@/a/deck_replaced.pptx";
    QTest::addRow("same name, listed file through a link") << b << true << false << "@/link"
                                                           << "" << QStringList {a, b} << "@/link/deck_replaced.pptx";
    QTest::addRow("same name, unlisted file is overwritten") << b << true << false << "@/a/"
                                                             << "" << QStringList {b} << "@/a/deck.pptx";
    QTest::addRow("listed file that is missing")
        << b << true << false << "@/gone"
        << "" << QStringList {"@/gone/deck.pptx", b} << "@/gone/deck_replaced.pptx";
    // When the suffixed name is listed too, the suffix is added again.
    QTest::addRow("suffixed name is listed too")
        << a << false << true << ""
        << "" << QStringList {a, "@/a/deck_replaced.pptx"} << "@/a/deck_replaced_replaced.pptx";
    // With neither flag the previous output is kept, with its doubled separator collapsed.
    QTest::addRow("neither option keeps the previous output")
        << a << false << false << "@/out"
        << "@/out//prev.pptx" << QStringList() << "@/out/prev.pptx";
    // A previous output that names the source gets the suffix.
    QTest::addRow("previous output naming the source") << a << false << false << "@/out"
                                                       << "@/a/deck.pptx" << QStringList() << "@/a/deck_replaced.pptx";
    // A previous output that names a listed file gets the suffix, with the source's extension in
    // place of its own.
    QTest::addRow("suffix takes the source's extension")
        << a << false << false << ""
        << "@/b/other.potx" << QStringList {"@/b/other.potx"} << "@/b/other_replaced.pptx";
}

void TestOutputPath::outputPath()
{
    QFETCH(QString, source);
    QFETCH(bool, option1);
    QFETCH(bool, option2);
    QFETCH(QString, folder);
    QFETCH(QString, previous);
    QFETCH(QStringList, listed);
    QFETCH(QString, expected);
    QStringList files;
    for (const QString& f : listed)
        files.append(at(f));
    // The source is always among the files, matching the table's column comment.
    if (!files.contains(at(source)))
        files.append(at(source));
    QCOMPARE(OutputPathFor(at(source), option1, option2, at(folder), at(previous), files), at(expected));
    // The same answer from the files read once for a whole run.
    const GuardedFiles guarded(files);
    QCOMPARE(OutputPathFor(at(source), option1, option2, at(folder), at(previous), guarded), at(expected));
}

// Outputs written earlier in the same run count like listed files; the source is the only listed file.
void TestOutputPath::writtenThisRun_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("beside");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("expected");

    const QString a = QStringLiteral("@/a/deck.pptx");
    const QString b = QStringLiteral("@/b/deck.pptx");
    QTest::addRow("nothing written yet") << a << false << "@/out" << QStringList() << "@/out/deck.pptx";
    QTest::addRow("same name written before")
        << b << false << "@/out" << QStringList {"@/out/deck.pptx"} << "@/out/deck_replaced.pptx";
    QTest::addRow("third of one name") << a << false << "@/out"
                                       << QStringList {"@/out/deck.pptx", "@/out/deck_replaced.pptx"}
                                       << "@/out/deck_replaced_replaced.pptx";
    // Written paths match regardless of letter case, folder links and dot segments.
    QTest::addRow("written in other letter case")
        << a << false << "@/out" << QStringList {"@/OUT/Deck.pptx"} << "@/out/deck_replaced.pptx";
    QTest::addRow("written through a folder link")
        << b << false << "@/link" << QStringList {"@/a/deck.pptx"} << "@/link/deck_replaced.pptx";
    // Outputs not on disk yet meet through a linked folder, as two mirrored subfolders of one run can.
    QTest::addRow("not yet written, through a folder link")
        << QStringLiteral("@/b/other.potx") << false << "@/link" << QStringList {"@/a/other.potx"}
        << "@/link/other_replaced.potx";
    QTest::addRow("not yet written, below a folder link")
        << QStringLiteral("@/b/other.potx") << false << "@/link/new/deeper" << QStringList {"@/a/new/deeper/other.potx"}
        << "@/link/new/deeper/other_replaced.potx";
    QTest::addRow("written with a dot-dot segment")
        << b << false << "@/out" << QStringList {"@/a/../out/deck.pptx"} << "@/out/deck_replaced.pptx";
    QTest::addRow("beside, the same file twice")
        << a << true << "" << QStringList {"@/a/deck_replaced.pptx"} << "@/a/deck_replaced_replaced.pptx";
    QTest::addRow("another name written")
        << a << false << "@/out" << QStringList {"@/out/other.pptx"} << "@/out/deck.pptx";
}

void TestOutputPath::writtenThisRun()
{
    QFETCH(QString, source);
    QFETCH(bool, beside);
    QFETCH(QString, folder);
    QFETCH(QStringList, written);
    QFETCH(QString, expected);
    QStringList paths;
    for (const QString& w : written)
        paths.append(at(w));
    // beside picks option2 and otherwise option1; no previous output is given, and the written
    // paths go in as the last argument.
    QCOMPARE(OutputPathFor(at(source), !beside, beside, at(folder), QString(), {at(source)}, paths), at(expected));
    // As a run keeps them: the listed files first, each output added once it is named.
    GuardedFiles guarded({at(source)});
    for (const QString& p : std::as_const(paths))
        guarded.add(p);
    QCOMPARE(OutputPathFor(at(source), !beside, beside, at(folder), QString(), guarded), at(expected));
}

void TestOutputPath::touchesNothing()
{
    const QDir root(m_dir.path());
    const QStringList before = root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    // option2 alone with the source listed: only a path is computed.
    OutputPathFor(root.filePath(QStringLiteral("a/deck.pptx")), false, true, QString(), QString(),
                  {root.filePath(QStringLiteral("a/deck.pptx"))});
    // System includes broken links in the listing, so any entry created or removed would show.
    QCOMPARE(root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
    QFile f(root.filePath(QStringLiteral("a/deck.pptx")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("a/deck.pptx"));
}

QTEST_GUILESS_MAIN(TestOutputPath)
#include "test_outputpath.moc"
