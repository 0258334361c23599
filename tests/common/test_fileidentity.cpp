/*
 * Checks what the library says a path names: whether it is a regular file, whether two paths are
 * the same file, and the device and inode pair behind that answer. initTestCase builds every
 * fixture once in one temporary folder. The data-driven tests then look the fixtures up by name
 * through at(), so they depend on initTestCase running first. Links are followed throughout, so a
 * link counts as whatever it finally points to.
 */
#include "common/FileIdentity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm;

// Every kind of thing a path can name, built in one temporary folder: a file, a second file with the
// same bytes, links of both kinds, a folder, a named pipe, a device, and names of nothing.
class TestFileIdentity : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Names starting with '/' pass through unchanged, so a system path such as /dev/null can sit
    // in the same table as the fixtures.
    QString at(const QString& name) const { return name.startsWith(u'/') ? name : m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const auto write = [this](const char* name) {
            QFile f(at(QString::fromLatin1(name)));
            // Both files get the same ten bytes, so 'file' and 'twin' differ only in identity, not
            // in content. The count check catches a short write.
            return f.open(QIODevice::WriteOnly) && f.write("same bytes") == 10;
        };
        QVERIFY(write("file"));
        QVERIFY(write("twin"));
        const auto path = [this](const char* name) { return QFile::encodeName(at(QString::fromLatin1(name))); };
        QVERIFY(::link(path("file").constData(), path("hard").constData()) == 0);
        QVERIFY(::symlink(path("file").constData(), path("soft").constData()) == 0);
        QVERIFY(::symlink(path("soft").constData(), path("chain").constData()) == 0);
        // 'gone' is never created, so 'dangling' points at nothing and every lookup through it
        // fails.
        QVERIFY(::symlink(path("gone").constData(), path("dangling").constData()) == 0);
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder")));
        QVERIFY(::symlink(path("folder").constData(), path("folderlink").constData()) == 0);
        QVERIFY(::mkfifo(path("pipe").constData(), 0600) == 0);
    }

    void isRegularFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("regular");
        QTest::addRow("file") << "file" << true;
        QTest::addRow("hard link") << "hard" << true;
        QTest::addRow("link to a file") << "soft" << true;
        QTest::addRow("link to a link to a file") << "chain" << true;
        QTest::addRow("folder") << "folder" << false;
        QTest::addRow("link to a folder") << "folderlink" << false;
        QTest::addRow("named pipe") << "pipe" << false;
        QTest::addRow("device") << "/dev/null" << false;
        QTest::addRow("missing path") << "gone" << false;
        QTest::addRow("link to nothing") << "dangling" << false;
        // A name below a regular file cannot be reached at all, and that must give false rather
        // than an error.
        QTest::addRow("below a file") << "file/inner" << false;
        QTest::addRow("empty text") << "" << false;
    }

    void isRegularFile()
    {
        QFETCH(QString, path);
        QFETCH(bool, regular);
        // Empty text is passed as it is, because at() would turn it into the temporary folder
        // itself.
        QCOMPARE(qm::isRegularFile(path.isEmpty() ? path : at(path)), regular);
    }

    void isSameFile_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::addRow("a file and itself") << "file"
                                           << "file" << true;
        QTest::addRow("the same file spelt with ./ and ..") << "file"
                                                            << "folder/../././file" << true;
        QTest::addRow("a hard link and its original") << "hard"
                                                      << "file" << true;
        QTest::addRow("a link and its target") << "soft"
                                               << "file" << true;
        QTest::addRow("a chain of links and a hard link") << "chain"
                                                          << "hard" << true;
        QTest::addRow("a folder and a link to it") << "folderlink"
                                                   << "folder" << true;
        QTest::addRow("a pipe and itself") << "pipe"
                                           << "pipe" << true;
        QTest::addRow("two files with the same bytes") << "file"
                                                       << "twin" << false;
        QTest::addRow("a file and a folder") << "file"
                                             << "folder" << false;
        QTest::addRow("a missing path and itself") << "gone"
                                                   << "gone" << false;
        QTest::addRow("a link to nothing and itself") << "dangling"
                                                      << "dangling" << false;
        QTest::addRow("a file and a missing path") << "file"
                                                   << "gone" << false;
        QTest::addRow("empty text and a file") << ""
                                               << "file" << false;
    }

    void isSameFile()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        const QString first = a.isEmpty() ? a : at(a);
        const QString second = b.isEmpty() ? b : at(b);
        // Each pair is checked both ways round, so the answer must not depend on argument order.
        QCOMPARE(qm::isSameFile(first, second), same);
        QCOMPARE(qm::isSameFile(second, first), same);
    }

    // The identity is the device and inode the system reports for the target of every link.
    void fileIdentityIsDeviceAndInode()
    {
        struct stat st
        {
        };
        QVERIFY(::stat(QFile::encodeName(at(QStringLiteral("file"))).constData(), &st) == 0);
        // The expected identity comes straight from stat, which follows links. The hard link, the
        // link and the chain of links must therefore all report the file's own device and inode.
        const FileIdentity expected {quint64(st.st_dev), quint64(st.st_ino)};
        for (const char* name : {"file", "hard", "soft", "chain"}) {
            FileIdentity found;
            QVERIFY2(fileIdentity(at(QString::fromLatin1(name)), found), name);
            QVERIFY2(found == expected, name);
        }
        // A failed lookup must leave the output untouched. The arbitrary starting value is checked
        // again after a missing path and after empty text.
        FileIdentity untouched {7, 9};
        QVERIFY(!fileIdentity(at(QStringLiteral("gone")), untouched));
        QVERIFY(!fileIdentity(QString(), untouched));
        QVERIFY(untouched == (FileIdentity {7, 9}));
    }

    // The signature is compared with a fixed eight-byte value given in hex.
    void ole2SignatureIsTheCompoundFileMagic() { QCOMPARE(ole2Signature(), QByteArray::fromHex("D0CF11E0A1B11AE1")); }
};

QTEST_GUILESS_MAIN(TestFileIdentity)
#include "test_fileidentity.moc"
