// What the built programs link, read with ldd: neither loads LibreOffice's libraries at start-up
// (the office module does, when a legacy deck needs it).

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

    // UNO's libraries and anything from LibreOffice's own folder.
    const QString uno = QStringLiteral(R"((^|\s|/)(libuno_|libcppu|libsal|libreg|libstore)|/usr/lib/libreoffice)");
    QTest::addRow("quillmere: UNO") << QStringLiteral(QM_GUI_PROGRAM) << uno;
    QTest::addRow("quillmere-batch: UNO") << QStringLiteral(QM_BATCH_PROGRAM) << uno;
}

void TestOfficeLinkage::linksNoForbiddenLibrary()
{
    QFETCH(QString, binary);
    QFETCH(QString, forbidden);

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
}

QTEST_GUILESS_MAIN(TestOfficeLinkage)
#include "test_office_linkage.moc"
