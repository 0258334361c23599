// What the built programs link, read with ldd: neither loads LibreOffice's libraries at start-up
// (the office module does, when a legacy deck needs it), and the command-line program needs no
// widget library.

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

class TestOfficeLinkage : public QObject
{
    Q_OBJECT

private slots:
    void linksNoForbiddenLibrary_data();
    void linksNoForbiddenLibrary();
};

void TestOfficeLinkage::linksNoForbiddenLibrary_data()
{
    QTest::addColumn<QString>("binary");
    QTest::addColumn<QString>("forbidden"); // a regular expression over one line of ldd's output
    QTest::addColumn<QString>("required"); // one line must match: shows the output was read at all

    // UNO's libraries and anything from LibreOffice's own folder.
    const QString uno = QStringLiteral(R"((^|\s|/)(libuno_|libcppu|libsal|libreg|libstore)|/usr/lib/libreoffice)");
    const QString core = QStringLiteral("libQt6Core");
    QTest::addRow("quillmere: UNO") << QStringLiteral(QM_GUI_PROGRAM) << uno << core;
    QTest::addRow("quillmere-batch: UNO") << QStringLiteral(QM_BATCH_PROGRAM) << uno << core;
    QTest::addRow("quillmere-batch: Qt Widgets")
        << QStringLiteral(QM_BATCH_PROGRAM) << QStringLiteral("libQt6Widgets") << core;
    // The window does link the widget library: the pattern is able to match.
    QTest::addRow("quillmere: Qt Widgets present")
        << QStringLiteral(QM_GUI_PROGRAM) << QStringLiteral("libQt6Network") << QStringLiteral("libQt6Widgets");
}

void TestOfficeLinkage::linksNoForbiddenLibrary()
{
    QFETCH(QString, binary);
    QFETCH(QString, forbidden);
    QFETCH(QString, required);

    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {binary});
    QVERIFY2(ldd.waitForFinished(60000), "ldd did not finish");
    QCOMPARE(ldd.exitCode(), 0);
    const QStringList lines = QString::fromLocal8Bit(ldd.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.size() > 3, qPrintable(lines.join(u'\n'))); // a dynamic program links libc, Qt, ...
    const QRegularExpression pattern(forbidden);
    QVERIFY(pattern.isValid());
    for (const QString& line : lines)
        QVERIFY2(!pattern.match(line).hasMatch(),
                 qPrintable(QStringLiteral("%1 links %2").arg(binary, line.trimmed())));
    QVERIFY2(!lines.filter(required).isEmpty(), qPrintable(QStringLiteral("%1 does not link %2").arg(binary, required)));
}

QTEST_GUILESS_MAIN(TestOfficeLinkage)
#include "test_office_linkage.moc"
