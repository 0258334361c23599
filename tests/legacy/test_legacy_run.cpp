// The run chooses the engine of a legacy deck: the native editor for PowerPoint 97 and later, the
// office bridge for a deck the native editor declines (the reason in the file's note) or when
// QUILLMERE_LEGACY=office asks for it; encrypted decks are refused either way.
#include "CorpusSupport.h"
#include "LegacyBuilder.h"
#include "LegacyReader.h"
#include "ProgramRun.h"
#include "office/OfficeSession.h"
#include "run/Engine.h"
#include "run/NativeAutomation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using namespace qm::run;
using legacytest::Shape;
using legacytest::SlideSpec;
using legacytest::Text;

class TestLegacyRun : public QObject
{
    Q_OBJECT

private slots:
    void engineByDeck_data();
    void engineByDeck();
    void dryRunListsTheMatches();
    void reportsWhatIsLeft_data();
    void reportsWhatIsLeft();
    void withoutTheOffice();
};

void TestLegacyRun::engineByDeck_data()
{
    QTest::addColumn<QString>("deck"); // "built", or a corpus deck
    QTest::addColumn<QString>("legacy"); // QUILLMERE_LEGACY
    QTest::addColumn<QString>("engine"); // "native", "office" or "refused"
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("replaces"); // the deck shows the word found
    QTest::addRow("97-2003 deck: native") << "built"
                                          << ""
                                          << "native"
                                          << "" << true;
    QTest::addRow("corpus deck: native") << "poi/SampleShow.ppt"
                                         << ""
                                         << "native"
                                         << "" << true;
    QTest::addRow("asked for the office") << "poi/SampleShow.ppt"
                                          << "office"
                                          << "office"
                                          << "" << true;
    // LibreOffice reads this deck's slides but no text on them: nothing is replaced, so the deck is
    // written as a copy of its source, with no rewrite to note.
    QTest::addRow("declined: to the office, nothing found") << "poi/57272_corrupted_usereditatom.ppt"
                                                            << ""
                                                            << "office"
                                                            << "" << false;
    QTest::addRow("encrypted: refused") << "poi/Password_Protected-hello.ppt"
                                        << ""
                                        << "refused"
                                        << "" << false;
}

void TestLegacyRun::engineByDeck()
{
    QFETCH(QString, deck);
    QFETCH(QString, legacy);
    QFETCH(QString, engine);
    QFETCH(QString, note);
    QFETCH(bool, replaces);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString source = dir.filePath(QStringLiteral("deck.ppt"));
    QString find = QStringLiteral("word");
    if (deck == QLatin1String("built")) {
        QVERIFY(legacytest::writeDeck(source, {SlideSpec {{Shape {Shape::TextBox, Text {"a word and a word"}}}}}));
    } else {
        QM_REQUIRE_FILE(corpusFolder() + u'/' + deck);
        QVERIFY(!copyDeck(corpusFolder() + u'/' + deck, source).isEmpty());
        find = QStringLiteral("the");
    }
    QString why;
    if (engine == QLatin1String("office") && !qm::office::OfficeSession::available(&why))
        QSKIP(qPrintable(why));
    qputenv("QUILLMERE_LEGACY", legacy.toUtf8());
    const auto restore = qScopeGuard([] { qunsetenv("QUILLMERE_LEGACY"); });

    const QByteArray before = digestOf(source);
    QString output = dir.filePath(QStringLiteral("out.ppt"));
    NativeAutomation native;
    try {
        const int n = ReplaceInPresentation(native, source, find, QStringLiteral("Qzrun"), output, [] { return true; });
        QVERIFY(engine != QLatin1String("refused"));
        QCOMPARE(n > 0, replaces);
    } catch (const qm::Error& e) {
        QCOMPARE(engine, QStringLiteral("refused"));
        QCOMPARE(e.description(), qm::passwordProtected(source));
        QVERIFY(!QFileInfo::exists(output));
        return;
    }
    QCOMPARE(native.lastFormatNote(), note);
    QCOMPARE(digestOf(source), before);
    // The native editor saves the deck whole, its live objects in their places; the office rewrites it
    // when it replaced something, and otherwise writes a copy of its source.
    const legacytest::Reading written = legacytest::readDeck(output);
    QVERIFY(!written.document.isEmpty());
    if (replaces) {
        const QString whole = legacytest::fullSaveProblem(legacytest::readDeck(source), written);
        QVERIFY2(whole.isEmpty() == (engine == QLatin1String("native")), qPrintable(whole));
    }
    QCOMPARE(digestOf(output) == before, !replaces);
    QCOMPARE(occurrences(legacytest::readDeck(output).texts, QStringLiteral("Qzrun")) > 0, replaces);
}

// The batch program's dry run lists each match of a legacy deck with its place, as for OOXML decks,
// and writes nothing.
void TestLegacyRun::dryRunListsTheMatches()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("deck.ppt"));
    QVERIFY(legacytest::writeDeck(
        source, {SlideSpec {{Shape {Shape::TextBox, Text {"a word\rand a word"}}}, {Text {"notes word"}}}}));
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const ProgramResult r
        = runProgram(QStringLiteral(QM_BATCH_PROGRAM),
                     {"--dry-run", "--show", "--scope", "frames,notes", "--find", "word", "--replace", "Qz", source});
    QCOMPARE(r.code, 0);
    const QStringList expected {
        source + QStringLiteral("\twould replace 3 (frames 2, notes 1)"),
        QStringLiteral("  slide 1, frames: a «word»"),
        QStringLiteral("  slide 1, frames: and a «word»"),
        QStringLiteral("  slide 1, notes: notes «word»"),
    };
    QCOMPARE(r.out.split(u'\n', Qt::SkipEmptyParts), expected);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

void TestLegacyRun::reportsWhatIsLeft_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("replaced");
    QTest::addColumn<QStringList>("left"); // the occurrences listed as left, in the order of the report
    QTest::addRow("frames") << "frames"
                            << "1 replacement (frames 1)"
                            << QStringList {"slide 1, groups, left: group «word»",
                                            "slide 1, tables, left: table «word»", "slide 1, notes, left: notes «word»",
                                            "masters, left: master «word»"};
    QTest::addRow("frames, groups, notes")
        << "frames,groups,notes"
        << "3 replacements (frames 1, groups 1, notes 1)"
        << QStringList {"slide 1, tables, left: table «word»", "masters, left: master «word»"};
    QTest::addRow("all") << "all"
                         << "5 replacements (frames 1, groups 1, tables 1, notes 1, masters 1, charts 0, smartart 0)"
                         << QStringList {};
}

// The account of a 97-2003 deck names what the scope leaves, place by place, read from its records:
// the line, JSON and --dry-run --show agree.
void TestLegacyRun::reportsWhatIsLeft()
{
    QFETCH(QString, scope);
    QFETCH(QString, replaced);
    QFETCH(QStringList, left);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("deck.ppt"));
    QVERIFY(legacytest::writeDeck(
        source,
        {SlideSpec {{Shape {Shape::TextBox, Text {"a word"}}, Shape {Shape::Group, {}, {Text {"group word"}}},
                     Shape {Shape::Table, {}, {Text {"table word"}}}},
                    {Text {"notes word"}}}},
        {Text {"master word"}}));
    QMap<QString, int> perPlace;
    QStringList order {"frames", "groups", "tables", "notes", "masters"};
    for (const QString& line : left)
        ++perPlace[line.section(QStringLiteral(", left"), 0, 0).section(QStringLiteral(", "), -1)];
    QStringList named;
    for (const QString& place : order)
        if (perPlace.contains(place))
            named << QStringLiteral("%1 %2").arg(place).arg(perPlace[place]);
    const QString account = left.isEmpty()
        ? QString()
        : QStringLiteral("; %1 left outside the scope: %2").arg(left.size()).arg(named.join(", "));

    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QStringList args {"--scope", scope, "--find", "word", "--replace", "Qz", "--out", out, source};
    const ProgramResult real = runProgram(QStringLiteral(QM_BATCH_PROGRAM), args);
    QCOMPARE(real.code, 0);
    QCOMPARE(real.out, QStringLiteral("%1/deck.ppt\t%2%3\n").arg(out, replaced, account));

    const ProgramResult dry = runProgram(QStringLiteral(QM_BATCH_PROGRAM), QStringList {"--dry-run", "--show"} + args);
    QCOMPARE(dry.code, 0);
    QStringList lines = dry.out.split(u'\n', Qt::SkipEmptyParts);
    // "N replacements (...)" reads "would replace N (...)" in a dry run.
    QCOMPARE(lines.takeFirst(),
             source + QStringLiteral("\twould replace ")
                 + QString(replaced).remove(QRegularExpression(QStringLiteral(" replacements?"))) + account);
    QStringList listed;
    for (const QString& line : lines)
        if (line.contains(QStringLiteral(", left: ")))
            listed << line.trimmed();
    QCOMPARE(listed, left);

    const ProgramResult json = runProgram(QStringLiteral(QM_BATCH_PROGRAM), QStringList {"--dry-run", "--json"} + args);
    QCOMPARE(json.code, 0);
    const QJsonObject file
        = QJsonDocument::fromJson(json.out.toUtf8()).object().value("files").toArray().at(0).toObject();
    QJsonObject expected;
    for (auto it = perPlace.cbegin(); it != perPlace.cend(); ++it)
        expected.insert(it.key(), it.value());
    QCOMPARE(file.value(QStringLiteral("left")).toObject(), expected);
}

// Without the office module a PowerPoint 97 deck is still done; a deck the native editor declines
// fails with a description naming the office package and the reason it was declined.
void TestLegacyRun::withoutTheOffice()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QList<SlideSpec> slides {SlideSpec {{Shape {Shape::TextBox, Text {"a word"}}}}};
    const QString native = dir.filePath(QStringLiteral("native.ppt"));
    QVERIFY(legacytest::writeDeck(native, slides));
    legacytest::Streams old = legacytest::deckStreams(slides);
    old.currentUser[22] = char(0xF3); // a file version before PowerPoint 97
    const QString declined = dir.filePath(QStringLiteral("old.ppt"));
    QVERIFY(legacytest::writeStreams(declined, old));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLMERE_OFFICE_MODULE"), dir.filePath(QStringLiteral("missing.so")));
    environment.remove(QStringLiteral("QUILLMERE_LEGACY"));
    const ProgramResult r
        = runProgram(QStringLiteral(QM_BATCH_PROGRAM),
                     {"--find", "word", "--replace", "Qz", "--beside", native, declined}, environment);
    QCOMPARE(r.code, 1);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], dir.filePath(QStringLiteral("native_replaced.ppt")) + QStringLiteral("\t1 replacement"));
    QVERIFY2(lines[1].startsWith(declined + QStringLiteral("\tfailed: ")) && lines[1].contains("libreoffice-impress")
                 && lines[1].endsWith(QStringLiteral(
                     "(the native editor declined it: its file version says PowerPoint 95 or older wrote it)")),
             qPrintable(lines[1]));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("old_replaced.ppt"))));
}

QTEST_GUILESS_MAIN(TestLegacyRun)
#include "test_legacy_run.moc"
