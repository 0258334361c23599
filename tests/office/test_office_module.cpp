// The office module as the programs meet it: found by the environment, beside the executable or in
// the installed program folder; and when it is missing, not a library, lacking its entry point,
// speaking another interface version or finding no office, a run over a legacy deck and an OOXML
// sample fails the legacy deck with a description naming the package to install, does the OOXML
// deck, exits with 1 and does not crash. Each case runs the real quillmere-batch.

#include "CorpusSupport.h"
#include "ProgramRun.h"
#include "TestKit.h"
#include "office/OfficeBridge.h"
#include "office/OfficeSession.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kNeeded = QStringLiteral("legacy PowerPoint decks need LibreOffice Impress (install the Debian package "
                                       "\"libreoffice-impress\"): ");

ProgramResult runBatch(const QString& program, const QStringList& args, const QProcessEnvironment& environment)
{
    return runProgram(program, args, environment);
}

bool copyExecutable(const QString& from, const QString& to)
{
    return QDir().mkpath(QFileInfo(to).absolutePath()) && QFile::copy(from, to)
        && QFile::setPermissions(to, QFile::permissions(from));
}

} // namespace

class TestOfficeModule : public QObject
{
    Q_OBJECT

private slots:
    void legacyDeckFailsClearly_data();
    void legacyDeckFailsClearly();
    void moduleErrorsArriveAsQmErrors();
};

void TestOfficeModule::legacyDeckFailsClearly_data()
{
    QTest::addColumn<QString>("layout"); // env: $QUILLMERE_OFFICE_MODULE names it; beside, installed: copies
    QTest::addColumn<QString>("module"); // what stands as the module ("" none, "text" a text file)
    QTest::addColumn<bool>("hideOffice"); // no soffice on PATH
    QTest::addColumn<QString>("reason"); // "@" is where the module is looked for

    QTest::addRow("missing") << "env"
                             << "" << false << "the office module libquillmere-office.so was not found (looked for @)";
    QTest::addRow("not a shared library")
        << "env"
        << "text" << false << "the office module @ could not be loaded (@: invalid ELF header)";
    QTest::addRow("no entry point") << "env" << QStringLiteral(QM_MODULE_NO_ENTRY) << false
                                    << "the office module @ has no entry point quillmere_office_entry";
    QTest::addRow("wrong interface version")
        << "env" << QStringLiteral(QM_MODULE_WRONG_VERSION) << false
        << "the office module @ has interface version 999, this program needs version "
            + QString::number(qm::office::kInterfaceVersion);
    // Where the module is looked for without the environment (the module answers with its version).
    QTest::addRow("beside the executable")
        << "beside" << QStringLiteral(QM_MODULE_WRONG_VERSION) << false
        << "the office module @ has interface version 999, this program needs version "
            + QString::number(qm::office::kInterfaceVersion);
    QTest::addRow("installed program folder")
        << "installed" << QStringLiteral(QM_MODULE_WRONG_VERSION) << false
        << "the office module @ has interface version 999, this program needs version "
            + QString::number(qm::office::kInterfaceVersion);
#ifdef QM_MODULE_NO_OFFICE
    QTest::addRow("LibreOffice missing")
        << "env" << QStringLiteral(QM_MODULE_NO_OFFICE) << true
        << "LibreOffice is not installed (looked for /nonexistent/libreoffice/program/soffice.bin, soffice on PATH)";
#endif
}

void TestOfficeModule::legacyDeckFailsClearly()
{
    QFETCH(QString, layout);
    QFETCH(QString, module);
    QFETCH(bool, hideOffice);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString legacy = dir.filePath(QStringLiteral("old deck.ppt"));
    testkit::writeFile(legacy, testkit::compoundFile({QStringLiteral("PowerPoint Document")}));
    const QString sample = QStringLiteral("Garden Club.pptx");
    const QString source = dir.filePath(sample);
    QVERIFY(QFile::copy(qEnvironmentVariable("QUILLMERE_SOURCE_DIR") + QStringLiteral("/Samples/") + sample, source));
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QUILLMERE_OFFICE_MODULE"));
    environment.insert(QStringLiteral("QUILLMERE_LEGACY"),
                       QStringLiteral("office")); // the bridge, not the native editor
    QString program = QStringLiteral(QM_BATCH_PROGRAM);
    QString lookedFor;
    if (layout == QLatin1String("env")) {
        lookedFor = dir.filePath(QStringLiteral("module/libquillmere-office.so"));
        environment.insert(QStringLiteral("QUILLMERE_OFFICE_MODULE"), lookedFor);
    } else {
        const QString root = dir.filePath(layout);
        program = root
            + (layout == QLatin1String("beside") ? QStringLiteral("/quillmere-batch")
                                                 : QStringLiteral("/bin/quillmere-batch"));
        QVERIFY(copyExecutable(QStringLiteral(QM_BATCH_PROGRAM), program));
        lookedFor = root
            + (layout == QLatin1String("beside") ? QStringLiteral("/libquillmere-office.so")
                                                 : QStringLiteral("/lib/quillmere/libquillmere-office.so"));
    }
    QVERIFY(QDir().mkpath(QFileInfo(lookedFor).absolutePath()));
    if (module == QLatin1String("text"))
        testkit::writeFile(lookedFor, QByteArray("This is a text file, not a shared library.\n").repeated(4));
    else if (!module.isEmpty())
        QVERIFY(QFile::copy(module, lookedFor));
    if (hideOffice)
        environment.insert(QStringLiteral("PATH"), dir.filePath(QStringLiteral("empty")));

    const ProgramResult r = runBatch(program,
                                     {QStringLiteral("--find"), QStringLiteral("the"), QStringLiteral("--replace"),
                                      QStringLiteral("Qzxd"), QStringLiteral("--out"), out, legacy, source},
                                     environment);
    QVERIFY2(r.code == 1, qPrintable(QStringLiteral("exit %1\n%2%3").arg(r.code).arg(r.out, r.err)));

    const QString output = out + QLatin1Char('/') + sample;
    const int replaced = frameTexts(source).join(u'\n').count(QStringLiteral("the"), Qt::CaseInsensitive);
    QVERIFY(replaced > 1);
    const QStringList expected {
        legacy + QStringLiteral("\tfailed: ")
            + qm::describe(legacy, kNeeded + QString(reason).replace(u'@', lookedFor)),
        output + QStringLiteral("\t%1 replacements").arg(replaced),
    };
    QCOMPARE(r.out.split(u'\n', Qt::SkipEmptyParts), expected);

    // The OOXML deck was done in full, and nothing was written for the legacy deck.
    const QString after = frameTexts(output).join(u'\n');
    QCOMPARE(after.count(QStringLiteral("the"), Qt::CaseInsensitive), 0);
    QCOMPARE(after.count(QStringLiteral("Qzxd")), replaced);
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList {sample});
}

// A failure raised inside the module reaches the program as the bridge's own exception type.
void TestOfficeModule::moduleErrorsArriveAsQmErrors()
{
#ifndef QUILLMERE_HAVE_OFFICE
    QSKIP("built without the LibreOffice SDK: there is no office module");
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("package.ppt"));
    testkit::writeZip(path, testkit::deckEntries({testkit::slide(testkit::textBox(QStringLiteral("<a:p/>")))}));
    try {
        qm::office::OfficeSession::instance().open(path);
        QFAIL("an OOXML package was opened as a legacy deck");
    } catch (const qm::office::OfficeError& e) {
        QCOMPARE(e.description(),
                 qm::describe(path,
                              QStringLiteral("the file is an OOXML package, not a PowerPoint 97-2003 binary "
                                             "presentation")));
    } catch (const std::exception& e) {
        QFAIL(qPrintable(QStringLiteral("the module's error arrived as another type: ") + QString::fromUtf8(e.what())));
    }
    QCOMPARE(qm::office::OfficeSession::instance().officePid(), 0); // refused before any office started
}

QTEST_GUILESS_MAIN(TestOfficeModule)
#include "test_office_module.moc"
