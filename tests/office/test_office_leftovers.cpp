// What a run over a legacy deck leaves behind: nothing. The office keeps its profile, its own
// temporary files and the file it writes in one private folder below $TMPDIR, removed at the end; the
// output folder gets the result and nothing else; a folder left by a run that was killed (its lock no
// longer held) is removed by the next run, one whose run still lives is not. Runs the real
// quillmere-batch with a $TMPDIR of the test's own.

#include "CorpusSupport.h"
#include "ProgramRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QStringList profilesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("quillmere-office-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && f.open(QIODevice::WriteOnly)
        && f.write(bytes) == bytes.size();
}

} // namespace

class TestOfficeLeftovers : public QObject
{
    Q_OBJECT

    QTemporaryDir m_converted;
    QString m_legacy;

private slots:
    void initTestCase()
    {
#ifndef QUILLMERE_HAVE_OFFICE
        QSKIP("built without the LibreOffice SDK");
#endif
        QVERIFY(m_converted.isValid());
        m_legacy = convertedByLibreOffice(sampleDeck(QStringLiteral("Garden Club.pptx")), QStringLiteral("ppt"),
                                          m_converted.path());
        if (m_legacy.isEmpty())
            QSKIP("soffice is not installed (Debian package libreoffice-impress)");
    }

    void nothingIsLeftBehind_data()
    {
        QTest::addColumn<bool>("killFirst"); // a first run killed (SIGKILL) while its office works
        QTest::addRow("a normal run") << false;
        QTest::addRow("after a killed run") << true;
    }

    void nothingIsLeftBehind()
    {
        QFETCH(bool, killFirst);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString temp = dir.filePath("tmp");
        const QString source = dir.filePath("in/deck.ppt");
        QVERIFY(QDir().mkpath(temp) && QDir().mkpath(dir.filePath("out")));
        QVERIFY(!copyDeck(m_legacy, source).isEmpty());
        // Two folders of earlier runs: one whose run is gone, one whose run still holds its lock.
        QVERIFY(writeFile(temp + "/quillmere-office-dead00/lock", {}));
        QVERIFY(writeFile(temp + "/quillmere-office-dead00/user/registrymodifications.xcu", "<items/>"));
        QVERIFY(writeFile(temp + "/quillmere-office-live00/lock", {}));
        const int held = ::open(QFile::encodeName(temp + "/quillmere-office-live00/lock").constData(), O_RDONLY);
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temp);
        // The deck goes through the office even where the native editor could take it.
        environment.insert(QStringLiteral("QUILLMERE_LEGACY"), QStringLiteral("office"));
        const QStringList args {"--find", "Garden", "--replace", "Qzleft", "--out", dir.filePath("out"), source};
        if (killFirst) {
            QProcess first;
            first.setProcessEnvironment(environment);
            // Four copies of the deck: work enough for the office to be caught at it.
            QStringList copies;
            for (int i = 0; i < 4; ++i)
                copies.append(copyDeck(m_legacy, dir.filePath(QStringLiteral("first/deck%1.ppt").arg(i))));
            first.start(QStringLiteral(QM_BATCH_PROGRAM),
                        QStringList {"--find", "Garden", "--replace", "Qzleft", "--out", dir.filePath("first")}
                            + copies);
            QVERIFY(first.waitForStarted());
            // The run has made its folder (the dead one is gone by then) and its office is setting up
            // its profile there: kill the run.
            const auto ownFolder = [&] {
                QStringList own = profilesIn(temp);
                own.removeOne("quillmere-office-live00");
                own.removeOne("quillmere-office-dead00");
                return own;
            };
            QElapsedTimer clock;
            clock.start();
            while ((ownFolder().isEmpty() || !QFileInfo::exists(temp + u'/' + ownFolder().constFirst() + "/user"))
                   && clock.elapsed() < 60000 && !first.waitForFinished(10)) { }
            QVERIFY2(first.state() == QProcess::Running, "the first run ended before it could be killed");
            ::kill(pid_t(first.processId()), SIGKILL);
            QVERIFY(first.waitForFinished());
            QCOMPARE(ownFolder().size(), 1); // the killed run's folder is left
        }

        const ProgramResult r = runProgram(QStringLiteral(QM_BATCH_PROGRAM), args, environment);
        ::close(held);
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QCOMPARE(entriesOf(temp), QStringList {"quillmere-office-live00"});
        QCOMPARE(entriesOf(dir.filePath("out")), QStringList {"deck.ppt"});
        QCOMPARE(entriesOf(dir.filePath("in")), QStringList {"deck.ppt"});
        QVERIFY(r.out.startsWith(dir.filePath("out/deck.ppt") + '\t'));
    }
};

QTEST_GUILESS_MAIN(TestOfficeLeftovers)
#include "test_office_leftovers.moc"
