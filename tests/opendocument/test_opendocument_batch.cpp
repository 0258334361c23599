// quillmere-batch over a folder of OpenDocument presentations, as a person runs it.

#include "OdfKit.h"
#include "ProgramRun.h"

#include "filelist/FileList.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Runs the built quillmere-batch program as a child process over temporary decks written with
// odfkit, then reads the results back with odfkit's package and flat readers. folderOfDecks checks
// which files in a folder tree are picked up, that a match inside the scope is replaced and that
// unpicked files are not copied to the output. acceptedExtensions checks the extension filter
// directly, one row per path. reportsWhatIsLeft checks the summary's trailing clause about matches
// outside the scope, for each scope, both file formats, and both a dry run and a real run.
class TestOpenDocumentBatch : public QObject
{
    Q_OBJECT

private slots:
    void folderOfDecks();
    void acceptedExtensions_data();
    void acceptedExtensions();
    void reportsWhatIsLeft_data();
    void reportsWhatIsLeft();
};

void TestOpenDocumentBatch::folderOfDecks()
{
    QTemporaryDir dir;
    const QString in = dir.filePath(u"in"_qs);
    QVERIFY(QDir().mkpath(in + u"/sub"_qs));
    // The find text crosses a span element, so the match must join text split across markup. The
    // replacement's double space must come back unchanged, as the frame checks below require.
    odfkit::DeckTexts texts = odfkit::frameOnly(u"apple <text:span>pie</text:span>"_qs);
    // The notes are in scope but hold no "apple pie", so they must come out unchanged.
    texts.notes = u"apple notes"_qs;
    odfkit::writePackage(in + u"/a.odp"_qs, texts);
    odfkit::PackageOptions templateOptions;
    templateOptions.templateType = true;
    // An upper-case extension inside a subfolder checks that the search recurses and that the
    // extension match ignores case. The output keeps the relative path sub/b.OTP.
    odfkit::writePackage(in + u"/sub/b.OTP"_qs, texts, templateOptions);
    odfkit::writeFlat(in + u"/c.fodp"_qs, texts);
    odfkit::writePackage(in + u"/d.ods"_qs, texts); // not picked: no presentation extension

    const QString out = dir.filePath(u"out"_qs);
    const ProgramResult r = runProgram(QStringLiteral(QM_BATCH_PROGRAM),
                                       {u"--find"_qs, u"apple pie"_qs, u"--replace"_qs, u"pear  tart"_qs, u"--scope"_qs,
                                        u"frames,notes"_qs, u"--out"_qs, out, in});
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    // Exactly three reports of one replacement: one each for a.odp, sub/b.OTP and c.fodp, and none
    // for d.ods.
    QCOMPARE(r.out.count(u"1 replacement"_qs), 3);
    QVERIFY2(!r.out.contains(u"d.ods"_qs), qPrintable(r.out));
    for (const QString& name : {u"a.odp"_qs, u"sub/b.OTP"_qs}) {
        const auto after = odfkit::packageTexts(out + u'/' + name);
        QCOMPARE(after.value(u"frame"_qs), QStringList {u"pear  tart"_qs});
        QCOMPARE(after.value(u"notes"_qs), QStringList {u"apple notes"_qs});
    }
    QCOMPARE(odfkit::flatTexts(out + u"/c.fodp"_qs).value(u"frame"_qs), QStringList {u"pear  tart"_qs});
    // An unpicked file is not copied into the output folder either.
    QVERIFY(!QFile::exists(out + u"/d.ods"_qs));
}

void TestOpenDocumentBatch::acceptedExtensions_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");
    // These rows pin HasAcceptedExtension's answers as they stand. The OTP row checks upper case,
    // and the last three rows are near misses that must be refused.
    QTest::addRow("odp") << "deck.odp" << true;
    QTest::addRow("otp") << "deck.OTP" << true;
    QTest::addRow("fodp") << "deck.fodp" << true;
    QTest::addRow("design's fragment") << "deck.pp" << true;
    QTest::addRow("fragment of an OpenDocument extension") << "deck.od" << false;
    QTest::addRow("spreadsheet") << "deck.ods" << false;
    QTest::addRow("flat text") << "deck.fodt" << false;
}

void TestOpenDocumentBatch::acceptedExtensions()
{
    QFETCH(QString, path);
    QFETCH(bool, accepted);
    QCOMPARE(qm::filelist::HasAcceptedExtension(path), accepted);
}

void TestOpenDocumentBatch::reportsWhatIsLeft_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("left"); // what the line adds after the replacements

    QTest::addRow("frames") << "frames"
                            << "; 6 left outside the scope: groups 1, tables 2, notes 1, masters 1, charts 1";
    QTest::addRow("frames and notes") << "frames,notes"
                                      << "; 5 left outside the scope: groups 1, tables 2, masters 1, charts 1";
    QTest::addRow("all") << "all"
                         << "";
}

void TestOpenDocumentBatch::reportsWhatIsLeft()
{
    QFETCH(QString, scope);
    QFETCH(QString, left);
    odfkit::DeckTexts texts;
    texts.frame = texts.group = texts.cell = texts.covered = texts.notes = texts.master = texts.chart
        = u"apple tree"_qs;
    QTemporaryDir dir;
    // The same texts are written once as a package and once as a flat file, so both writers and
    // readers go through the same count.
    for (const QString& name : {u"deck.odp"_qs, u"deck.fodp"_qs}) {
        const QString source = dir.filePath(name);
        if (name.endsWith(u".odp"_qs))
            odfkit::writePackage(source, texts);
        else
            odfkit::writeFlat(source, texts);
        // The dry run must print the same summary line as a run that writes to --out.
        for (const bool dryRun : {false, true}) {
            QStringList arguments {u"--find"_qs, u"apple"_qs, u"--replace"_qs, u"pear"_qs, u"--scope"_qs, scope};
            arguments << (dryRun ? QStringList {u"--dry-run"_qs} : QStringList {u"--out"_qs, dir.filePath(u"out"_qs)})
                      << source;
            const ProgramResult r = runProgram(QStringLiteral(QM_BATCH_PROGRAM), arguments);
            QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
            // An empty expectation means the line must not mention leftovers at all. Otherwise the
            // trimmed output must end with exactly that clause.
            QVERIFY2(left.isEmpty() ? !r.out.contains(u"left outside"_qs) : r.out.trimmed().endsWith(left),
                     qPrintable(r.out));
        }
    }
}

QTEST_GUILESS_MAIN(TestOpenDocumentBatch)
#include "test_opendocument_batch.moc"
