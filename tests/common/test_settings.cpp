/*
 * Checks the settings store: plain reads and writes of text, the conversions from stored text to
 * numbers and Booleans, and the typed readers and writers with the keys they use. It also checks
 * how a failed write is reported. Every test starts with no settings file, because init removes
 * it. All tests share the one configuration folder chosen in initTestCase. Failing writes are
 * forced by putting a folder where the settings file belongs.
 */
#include "common/Error.h"
#include "common/ErrorReport.h"
#include "common/Settings.h"
#include "common/SettingsKeys.h"

#include "ScriptedPrompts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace qm;

class TestSettings : public QObject
{
    Q_OBJECT
    // The settings folder is read once per process, so the test keeps the one it was started with.
    QTemporaryDir m_fallback;
    // This is the folder that holds the settings file; every path the tests check is built from
    // it.
    QDir m_config;

private slots:
    void initTestCase()
    {
        // An XDG_CONFIG_HOME that is already set is kept; only an empty one is pointed at the
        // temporary folder.
        if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"))
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_fallback.path()));
        m_config = QDir(qEnvironmentVariable("XDG_CONFIG_HOME"));
        QVERIFY(m_config.mkpath("."));
    }

    void init()
    {
        const QString path = m_config.filePath("Marrowind.conf");
        QFile::remove(path);
        // A folder of that name is removed too, since the failure tests leave one where the file
        // belongs.
        QDir(path).removeRecursively();
    }

    void absentKeyGivesDefaultAndWritesNothing()
    {
        QCOMPARE(ReadSetting("Extension", "ppt"), QStringLiteral("ppt"));
        // Reading a missing key returns the default and must not create the file.
        QVERIFY(!QFile::exists(m_config.filePath("Marrowind.conf")));
    }

    void writtenValueIsStoredInTheUsersFile()
    {
        WriteSetting("Text3", "/home/me/Out/");
        WriteSetting("Form2.Text2", "");
        QCOMPARE(ReadSetting("Text3", "x"), QStringLiteral("/home/me/Out/"));
        // An empty value is stored and read back as empty text; it is not replaced by the default.
        QCOMPARE(ReadSetting("Form2.Text2", "::"), QString());
        QFile file(m_config.filePath("Marrowind.conf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        // Values are written inside a section, and text containing '/' is stored as written.
        QVERIFY(content.contains("[Quillmere]"));
        QVERIFY(content.contains("Text3=/home/me/Out/"));
    }

    void conversions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("whole"); // INT_MIN: not a whole number
        QTest::addColumn<int>("boolean"); // -1: not a Boolean
        QTest::addRow("zero") << "0" << 0 << 0;
        QTest::addRow("one") << "1" << 1 << 1;
        QTest::addRow("negative") << "-1" << -1 << 1;
        // '2.0' converts to the whole number 2 and counts as true. '-1' also counts as true, so
        // each nonzero number in the table is true.
        QTest::addRow("decimal") << "2.0" << 2 << 1;
        // 'True' and 'False' are Booleans but not whole numbers. Letters and empty text are
        // neither, so each conversion of them throws Error.
        QTest::addRow("True") << "True" << INT_MIN << 1;
        QTest::addRow("False") << "False" << INT_MIN << 0;
        QTest::addRow("letters") << "abc" << INT_MIN << -1;
        QTest::addRow("empty") << "" << INT_MIN << -1;
    }

    void conversions()
    {
        QFETCH(QString, text);
        QFETCH(int, whole);
        QFETCH(int, boolean);
        if (whole == INT_MIN)
            QVERIFY_THROWS_EXCEPTION(Error, toWholeNumber(text));
        else
            QCOMPARE(toWholeNumber(text), whole);
        if (boolean < 0)
            QVERIFY_THROWS_EXCEPTION(Error, toBoolean(text));
        else
            QCOMPARE(toBoolean(text), boolean == 1);
    }

    void keysDefaultsAndTypes()
    {
        // Nothing stored: the defaults.
        QCOMPARE(settings::matchCase(), 0);
        QCOMPARE(settings::wholeWords(), 0);
        QCOMPARE(settings::everyPlace(), 0);
        QCOMPARE(settings::selectedPage(), 0);
        QCOMPARE(settings::outputFolder("/desk/"), QStringLiteral("/desk/"));
        QVERIFY(settings::saveToFolder());
        QVERIFY(!settings::saveBesideOriginal());
        QCOMPARE(settings::scanExtension(), QStringLiteral("ppt"));
        QCOMPARE(settings::scanFolder(), QString());
        QCOMPARE(settings::outputPickerFolder(), QString());
        QCOMPARE(settings::samplesSnapshot(), QString());
        QCOMPARE(settings::setsSeparator(), QStringLiteral("::"));

        // Written values come back, under the names the store has always used.
        settings::setMatchCase(2);
        settings::setWholeWords(1);
        settings::setEveryPlace(2);
        settings::setSelectedPage(1);
        settings::setOutputFolder("");
        settings::setSaveToFolder(false);
        settings::setSaveBesideOriginal(true);
        settings::setScanExtension("potx");
        settings::setSetsSeparator("");
        QCOMPARE(settings::matchCase(), 2);
        QCOMPARE(settings::wholeWords(), 1);
        QCOMPARE(settings::everyPlace(), 2);
        QCOMPARE(settings::selectedPage(), 1);
        QCOMPARE(settings::outputFolder("/desk/"), QString());
        QVERIFY(!settings::saveToFolder());
        QVERIFY(settings::saveBesideOriginal());
        QCOMPARE(settings::scanExtension(), QStringLiteral("potx"));
        QCOMPARE(settings::setsSeparator(), QString());
        // The typed setters write under older keys: matchCase in Check2, wholeWords in Check3,
        // everyPlace in Check4, and saveToFolder false as the text False in Option1.
        QCOMPARE(ReadSetting("Check2", "x"), QStringLiteral("2"));
        QCOMPARE(ReadSetting("Check3", "x"), QStringLiteral("1"));
        QCOMPARE(ReadSetting("Check4", "x"), QStringLiteral("2"));
        QCOMPARE(ReadSetting("Option1", "x"), QStringLiteral("False"));
        QCOMPARE(ReadSetting("Form2.Text2", "x"), QString());

        // Stored text of the wrong type is refused by the typed readers.
        WriteSetting("TabSel", "second");
        QVERIFY_THROWS_EXCEPTION(Error, settings::selectedPage());
        WriteSetting("Check3", "yes");
        QVERIFY_THROWS_EXCEPTION(Error, settings::wholeWords());
        // 'True' passes toBoolean but is refused here, because everyPlace reads a whole number.
        WriteSetting("Check4", "True");
        QVERIFY_THROWS_EXCEPTION(Error, settings::everyPlace());
        WriteSetting("Option2", "maybe");
        QVERIFY_THROWS_EXCEPTION(Error, settings::saveBesideOriginal());
    }

    // The one policy for a failed write of an option: reported once, then silent until a write
    // succeeds again; the caller goes on either way.
    void failedOptionWriteIsReportedOnceUntilAWriteSucceeds()
    {
        const QString id = procedureId("Form1", "Text3_Change");
        ScriptedPrompts prompts;
        // A folder at the settings file's path makes every write fail.
        QVERIFY(m_config.mkpath("Marrowind.conf"));
        QVERIFY(!settings::storeOption(prompts, id, 100, [] { settings::setOutputFolder("/a/"); }));
        // The second failure in a row is silent: storeOption still returns false, but the message
        // count stays at one.
        QVERIFY(!settings::storeOption(prompts, id, 100, [] { settings::setOutputFolder("/ab/"); }));
        QCOMPARE(prompts.messages().size(), 1);
        QCOMPARE(prompts.messages()[0].caption, QStringLiteral("Application Error"));
        // The message names the key Text3, where setOutputFolder writes, and carries the procedure
        // id and line as errorReportText formats them.
        QVERIFY2(prompts.messages()[0].text.startsWith("The setting \"Text3\" could not be written"),
                 qPrintable(prompts.messages()[0].text));
        QVERIFY(prompts.messages()[0].text.contains("in " + id + " at line 100"));

        QVERIFY(m_config.rmdir("Marrowind.conf"));
        // After a successful write storeOption returns true and shows nothing. The silence also
        // ends there, so the next failure is reported again.
        QVERIFY(settings::storeOption(prompts, id, 100, [] { settings::setOutputFolder("/abc/"); }));
        QCOMPARE(settings::outputFolder("x"), QStringLiteral("/abc/"));
        QCOMPARE(prompts.messages().size(), 1);

        // The successful write left a real file, which must be removed before the folder can take
        // its place.
        QVERIFY(QFile::remove(m_config.filePath("Marrowind.conf")));
        QVERIFY(m_config.mkpath("Marrowind.conf"));
        QVERIFY(!settings::storeOption(prompts, id, 100, [] { settings::setOutputFolder("/abcd/"); }));
        QCOMPARE(prompts.messages().size(), 2);
        QVERIFY(prompts.problems().isEmpty());
    }

    void failedWriteThrows()
    {
        // A folder where the settings file should be makes every write fail, also for root.
        QVERIFY(m_config.mkpath("Marrowind.conf"));
        // WriteSetting reports the failure by throwing Error, not through a return value.
        QVERIFY_THROWS_EXCEPTION(Error, WriteSetting("Check2", "1"));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
