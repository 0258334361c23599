#include "common/Error.h"
#include "common/Settings.h"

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
    QDir m_config;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"))
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_fallback.path()));
        m_config = QDir(qEnvironmentVariable("XDG_CONFIG_HOME"));
        QVERIFY(m_config.mkpath("."));
    }

    void init()
    {
        const QString path = m_config.filePath("Marrowind.conf");
        QFile::remove(path);
        QDir(path).removeRecursively();
    }

    void absentKeyGivesDefaultAndWritesNothing()
    {
        QCOMPARE(ReadSetting("Extension", "ppt"), QStringLiteral("ppt"));
        QVERIFY(!QFile::exists(m_config.filePath("Marrowind.conf")));
    }

    void writtenValueIsStoredInTheUsersFile()
    {
        WriteSetting("Text3", "/home/me/Out/");
        WriteSetting("Form2.Text2", "");
        QCOMPARE(ReadSetting("Text3", "x"), QStringLiteral("/home/me/Out/"));
        QCOMPARE(ReadSetting("Form2.Text2", "::"), QString());
        QFile file(m_config.filePath("Marrowind.conf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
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
        QTest::addRow("decimal") << "2.0" << 2 << 1;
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

    void failedWriteThrows()
    {
        // A folder where the settings file should be makes every write fail, also for root.
        QVERIFY(m_config.mkpath("Marrowind.conf"));
        QVERIFY_THROWS_EXCEPTION(Error, WriteSetting("Check2", "1"));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
