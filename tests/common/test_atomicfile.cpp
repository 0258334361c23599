// AtomicFile: the target holds its old bytes until commit and the whole new file after it; nothing else
// is left in the folder; hidden temporary files of writers that are gone are removed, those of live
// writers are not. And the deck writers that use it: a save killed (SIGKILL) while it writes a large
// deck leaves nothing visible (the direct writer for archives read into memory, libzip for larger ones).
#include "TestKit.h"
#include "common/AtomicFile.h"
#include "presentation/Deck.h"
#include "presentation/Package.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using qm::AtomicFile;

namespace {

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A deck of one slide and one stored media entry of size bytes that do not compress.
void writeLargeDeck(const QString& path, qint64 size)
{
    testkit::Entries entries = testkit::deckEntries(
        {testkit::slide(testkit::textBox(testkit::P(testkit::R(QString(), QStringLiteral("Hello")))))});
    QByteArray media(size, Qt::Uninitialized);
    QRandomGenerator generator(13);
    generator.fillRange(reinterpret_cast<quint32*>(media.data()), media.size() / 4);
    entries.append({QStringLiteral("ppt/media/image1.bin"), media});
    testkit::writeZip(path, entries, true);
}

// True when process pid has a file open in folder.
bool writesInto(qint64 pid, const QString& folder)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fds + u'/' + fd).constData(), target, sizeof target - 1);
        if (n > 0 && QString::fromLocal8Bit(target, n).startsWith(folder + u'/'))
            return true;
    }
    return false;
}

// The mode of a new file under the process's mask (tests are single-threaded here).
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

class TestAtomicFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_decks;

private slots:
    void cleanup() { AtomicFile::setUnnamedAllowed(true); }

    // What is at the target before (nothing, a file of mode 0640, a link to a file) and after a commit
    // or a cancel, written as an unnamed file or (where O_TMPFILE is refused) as a hidden named one.
    void replacesWholeOrNotAtAll_data()
    {
        QTest::addColumn<bool>("unnamed");
        QTest::addColumn<QString>("before"); // "", "file", "link"
        QTest::addColumn<bool>("commit");
        for (const bool unnamed : {true, false}) {
            const char* kind = unnamed ? "unnamed" : "named";
            QTest::addRow("%s, new file", kind) << unnamed << "" << true;
            QTest::addRow("%s, over a file", kind) << unnamed << "file" << true;
            QTest::addRow("%s, through a link", kind) << unnamed << "link" << true;
            QTest::addRow("%s, cancelled over a file", kind) << unnamed << "file" << false;
            QTest::addRow("%s, cancelled, new file", kind) << unnamed << "" << false;
        }
    }

    void replacesWholeOrNotAtAll()
    {
        QFETCH(bool, unnamed);
        QFETCH(QString, before);
        QFETCH(bool, commit);
        AtomicFile::setUnnamedAllowed(unnamed);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString real = dir.filePath("real.pptx");
        const QString target = before == "link" ? dir.filePath("link.pptx") : real;
        const QByteArray old("old bytes");
        QStringList expected;
        if (!before.isEmpty()) {
            QVERIFY(writeFile(real, old));
            QVERIFY(::chmod(QFile::encodeName(real).constData(), 0640) == 0);
            expected.append("real.pptx");
        }
        if (before == "link") {
            QVERIFY(QFile::link(real, target));
            expected.prepend("link.pptx");
        }
        const QByteArray fresh = QByteArray(300000, 'n') + "end";

        AtomicFile file(target);
        QVERIFY2(file.open(), qPrintable(file.errorString()));
        QCOMPARE(file.temporaryPath().isEmpty(), unnamed);
        QVERIFY(file.write(fresh.left(1000)));
        QVERIFY(file.write(fresh.mid(1000)));
        QCOMPARE(readFile(real), before.isEmpty() ? QByteArray() : old); // nothing changes before commit
        if (commit)
            QVERIFY2(file.commit(), qPrintable(file.errorString()));
        else
            file.cancel();

        if (commit && before.isEmpty())
            expected.append("real.pptx");
        QCOMPARE(entriesOf(dir.path()), expected);
        if (commit) {
            QCOMPARE(readFile(real), fresh);
            QCOMPARE(modeOf(real), before.isEmpty() ? newFileMode() : mode_t(0640));
        } else if (!before.isEmpty()) {
            QCOMPARE(readFile(real), old);
        }
        if (before == "link")
            QVERIFY(QFileInfo(target).isSymLink());
    }

    // A folder at the target, or a folder that cannot be written: the failure is described and
    // nothing is left or changed.
    void failsClearly_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addRow("a folder at the target") << "folder";
        QTest::addRow("a missing folder") << "missing";
    }

    void failsClearly()
    {
        QFETCH(QString, problem);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = problem == "folder" ? dir.filePath("deck.pptx") : dir.filePath("none/deck.pptx");
        if (problem == "folder")
            QVERIFY(QDir().mkpath(dir.filePath("deck.pptx/inside")));
        AtomicFile file(target);
        const bool written = file.open() && file.write("data", 4) && file.commit();
        QVERIFY(!written);
        QVERIFY(!file.errorString().isEmpty());
        QCOMPARE(entriesOf(dir.path()), problem == "folder" ? QStringList {"deck.pptx"} : QStringList {});
        if (problem == "folder")
            QCOMPARE(entriesOf(dir.filePath("deck.pptx")), QStringList {"inside"});
    }

    // Files of the hidden temporary form are removed when no process holds their lock; a live
    // writer's file and every other name are kept.
    void staleTemporariesAreRemoved_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("removed");
        QTest::addRow("left by a writer that is gone") << ".quillmere-Ab12Cd.tmp" << false << true;
        QTest::addRow("held by a live writer") << ".quillmere-Ab12Cd.tmp" << true << false;
        QTest::addRow("a user's file of a like name") << ".quillmere-notes.tmp" << false << false;
        QTest::addRow("another suffix") << ".quillmere-Ab12Cd.tmpx" << false << false;
        QTest::addRow("not hidden") << "quillmere-Ab12Cd.tmp" << false << false;
    }

    void staleTemporariesAreRemoved()
    {
        QFETCH(QString, name);
        QFETCH(bool, held);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(name);
        QVERIFY(writeFile(path, "partial"));
        int holder = -1;
        if (held) {
            holder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(holder >= 0 && ::flock(holder, LOCK_EX) == 0);
        }

        // A save into the folder sweeps it first.
        AtomicFile file(dir.filePath("deck.pptx"));
        QVERIFY(file.open());
        QVERIFY(file.write("new", 3));
        QVERIFY(file.commit());
        if (holder >= 0)
            ::close(holder);

        QStringList expected {"deck.pptx"};
        if (!removed)
            expected.append(name);
        expected.sort();
        QCOMPARE(entriesOf(dir.path()), expected);
    }

    // The decks the kill test saves.
    void initTestCase()
    {
        QVERIFY(m_decks.isValid());
        // One below the size read into memory (the direct writer), one above it (libzip).
        writeLargeDeck(m_decks.filePath("direct.pptx"), qm::presentation::Package::kMaxBufferedSize - (8 << 20));
        writeLargeDeck(m_decks.filePath("libzip.pptx"), qm::presentation::Package::kMaxBufferedSize + (40 << 20));
        writeLargeDeck(m_decks.filePath("small.pptx"), 1000);
    }

    void aKilledSaveLeavesNothing_data()
    {
        QTest::addColumn<QString>("deck");
        QTest::addColumn<bool>("named");
        for (const char* deck : {"direct", "libzip"})
            for (const bool named : {false, true})
                QTest::addRow("%s, %s", deck, named ? "named" : "unnamed") << QString::fromLatin1(deck) << named;
    }

    void aKilledSaveLeavesNothing()
    {
        QFETCH(QString, deck);
        QFETCH(bool, named);
        QTemporaryDir out;
        QVERIFY(out.isValid());
        const QString target = out.filePath("deck.pptx");
        QStringList args {m_decks.filePath(deck + ".pptx"), target};
        if (named)
            args.append("named");

        QProcess save;
        save.start(QStringLiteral(QM_SAVE_HELPER), args);
        QVERIFY(save.waitForStarted());
        bool caught = false;
        while (!caught && !save.waitForFinished(0)) {
            if (writesInto(save.processId(), out.path())) {
                ::kill(pid_t(save.processId()), SIGKILL);
                caught = true;
            }
        }
        save.waitForFinished();
        QVERIFY2(caught,
                 qPrintable(QStringLiteral("the save ended before it could be killed while writing: %1 %2")
                                .arg(save.exitCode())
                                .arg(QString::fromLocal8Bit(save.readAllStandardError()))));

        // A named temporary file may be seen until the next save into the folder removes it.
        const QStringList left = entriesOf(out.path());
        if (named)
            QVERIFY2(left.isEmpty() || (left.size() == 1 && left[0].startsWith(".quillmere-")),
                     qPrintable(left.join(", ")));
        else
            QCOMPARE(left, QStringList());
        QCOMPARE(QProcess::execute(QStringLiteral(QM_SAVE_HELPER), {m_decks.filePath("small.pptx"), target}), 0);
        QCOMPARE(entriesOf(out.path()), QStringList {"deck.pptx"});
        QVERIFY(qm::presentation::Deck::open(target)->slideCount() == 1);
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "test_atomicfile.moc"
