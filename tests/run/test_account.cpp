// The account after a run: where the find text is left, place by place, in decks the test kits build.

#include "LegacyBuilder.h"
#include "ListPairs.h"
#include "TestKit.h"
#include "presentation/Account.h"
#include "run/Engine.h"
#include "run/NativeAutomation.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace qm::run;
using qm::presentation::LeftCounts;
using qm::presentation::LeftPlace;

namespace {

struct Run
{
    QString scope = QStringLiteral("frames");
    QString find = QStringLiteral("Harbour");
    QString replacement = QStringLiteral("Harbour Town"); // holds the find text: nothing replaced may count
    bool matchCase = false;
    bool wholeWords = false;
    bool dryRun = false;
};

// Runs one pair over source as the batch does and returns the account.
LeftCounts account(const QString& source, const QString& output, const Run& run)
{
    NativeAutomation automation;
    ReplaceOptions options;
    options.matchCase = [&run] { return run.matchCase; };
    options.wholeWords = [&run] { return run.wholeWords; };
    options.dryRun = run.dryRun;
    QString error;
    [&] { QVERIFY2(qm::presentation::parseScope(run.scope, options.scope, &error), qPrintable(error)); }();
    std::optional<LeftCounts> left;
    options.left = &left;
    QString out = output;
    ReplaceInPresentation(automation, source, run.find, run.replacement, out, options);
    [&] { QVERIFY(left.has_value()); }();
    return left.value_or(LeftCounts());
}

LeftPlace placeNamed(const QString& name)
{
    for (size_t i = 0; i < qm::presentation::kLeftPlaceCount; ++i)
        if (qm::presentation::leftPlaceName(LeftPlace(i)) == name)
            return LeftPlace(i);
    qFatal("no place named %s", qPrintable(name));
}

} // namespace

class TestAccount : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void leftByPlace_data();
    void leftByPlace();
    void everyOccurrenceListedOnce();
    void dryRunFindsTheSame();
    void matchingRules_data();
    void matchingRules();
    void setsCountEachFindTextOnce();
    void legacyDeck_data();
    void legacyDeck();

private:
    QTemporaryDir m_dir;
    QString m_deck;
    LeftCounts m_frames; // scope frames
    LeftCounts m_all; // scope all
};

void TestAccount::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_deck = m_dir.filePath(QStringLiteral("account.pptx"));
    testkit::writeZip(m_deck, testkit::accountDeckEntries());
    m_frames = account(m_deck, m_dir.filePath(QStringLiteral("frames.pptx")), {});
    Run all;
    all.scope = QStringLiteral("all");
    m_all = account(m_deck, m_dir.filePath(QStringLiteral("all.pptx")), all);
    QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("all.pptx"))));
}

// Each place where the word is, as the deck of the test kit holds it: with the frames in scope only,
// every other place is left; with every place in scope, only what no scope replaces, a merged table cell
// (its text is never shown, never replaced) and a field (matched as one unit) are.
void TestAccount::leftByPlace_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("framesScope");
    QTest::addColumn<int>("allScope");
    QTest::addRow("frames: the field") << "frames" << 1 << 1;
    QTest::addRow("groups") << "groups" << 2 << 0;
    QTest::addRow("tables: two cells and a merged one") << "tables" << 3 << 1;
    QTest::addRow("notes") << "notes" << 1 << 0;
    QTest::addRow("masters, layout, notes and handout masters") << "masters" << 4 << 0;
    QTest::addRow("charts: title, data label, axis title") << "charts" << 3 << 0;
    QTest::addRow("smartart, its drawing not again") << "smartart" << 1 << 0;
    QTest::addRow("chart data: series and category names") << "chart data" << 2 << 2;
    QTest::addRow("alt text of 14 shapes") << "alt text" << 14 << 14;
    QTest::addRow("comments: author, comment, modern comment") << "comments" << 3 << 3;
    QTest::addRow("properties: title, creator, title of a part, company") << "properties" << 4 << 4;
    QTest::addRow("custom XML: attribute and text") << "custom XML" << 2 << 2;
    QTest::addRow("other") << "other" << 0 << 0;
}

void TestAccount::leftByPlace()
{
    QFETCH(QString, place);
    QFETCH(int, framesScope);
    QFETCH(int, allScope);
    QCOMPARE(m_frames[placeNamed(place)], framesScope);
    QCOMPARE(m_all[placeNamed(place)], allScope);
}

void TestAccount::everyOccurrenceListedOnce()
{
    QCOMPARE(m_frames.total(), 40);
    QCOMPARE(int(m_frames.seen.size()), m_frames.total());
    QCOMPARE(m_frames.total() - m_all.total(), 13);
    QVERIFY(m_frames.unchecked.isEmpty());
    QVERIFY(m_frames.thumbnail);
    for (const auto& seen : m_frames.seen) {
        QCOMPARE(seen.stretch.mid(seen.match.start, seen.match.length), QStringLiteral("Harbour"));
        if (seen.place == LeftPlace::Notes || seen.place == LeftPlace::Groups)
            QCOMPARE(seen.slide, 1);
    }
    QCOMPARE(qm::presentation::describeLeft(m_all),
             QStringLiteral("frames 1, tables 1, chart data 2, alt text 14, comments 3, properties 4, custom XML 2"));
}

void TestAccount::dryRunFindsTheSame()
{
    for (const QString& scope : {QStringLiteral("frames"), QStringLiteral("all")}) {
        Run dry;
        dry.scope = scope;
        dry.dryRun = true;
        const LeftCounts left = account(m_deck, m_dir.filePath(QStringLiteral("dry.pptx")), dry);
        QCOMPARE(left.counts, scope == QLatin1String("all") ? m_all.counts : m_frames.counts);
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("dry.pptx"))));
    }
}

void TestAccount::matchingRules_data()
{
    QTest::addColumn<QString>("find");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<int>("total");
    QTest::addRow("case ignored") << "harbour" << false << false << 40;
    QTest::addRow("case kept") << "harbour" << true << false << 0;
    QTest::addRow("part of a word") << "Harb" << false << false << 40;
    QTest::addRow("whole words only") << "Harb" << false << true << 0;
    QTest::addRow("across runs, in a modern comment") << "Harbour replied" << false << false << 1;
    QTest::addRow("no find text") << "" << false << false << 0;
}

void TestAccount::matchingRules()
{
    QFETCH(QString, find);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWords);
    QFETCH(int, total);
    Run run;
    run.find = find;
    run.replacement = QStringLiteral("Quay");
    run.matchCase = matchCase;
    run.wholeWords = wholeWords;
    run.dryRun = true;
    const LeftCounts left = account(m_deck, m_dir.filePath(QStringLiteral("rules.pptx")), run);
    QCOMPARE(left.total(), total);
}

// Pairs of a sets list: an occurrence is counted once, under the first pair whose find text it is, also
// when two pairs find the same text in other letter case; a find text that turns up only through an
// earlier pair's replacement counts where that replacement is left.
void TestAccount::setsCountEachFindTextOnce()
{
    NativeAutomation automation;
    ReplaceOptions options;
    std::optional<LeftCounts> left;
    options.left = &left;
    options.dryRun = true;
    const ListPairs pairs({{"Harbour", "Port"}, {"HARBOUR", "Quay"}, {"Port", "Dock"}});
    QString out = m_dir.filePath(QStringLiteral("sets.pptx"));
    ReplaceSetsInPresentation(automation, m_deck, pairs, out, options);
    QVERIFY(left.has_value());
    QCOMPARE(left->counts, m_frames.counts); // "Port" is replaced by the third pair: none left
    for (const auto& seen : left->seen)
        QCOMPARE(seen.pair, 0);
}

// A 97-2003 deck: the notes and the master are left outside the frames' scope; with every place in
// scope nothing of them is.
void TestAccount::legacyDeck_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("left");
    QTest::addRow("frames") << "frames"
                            << "notes 1, masters 1";
    QTest::addRow("frames and notes") << "frames,notes"
                                      << "masters 1";
    QTest::addRow("all") << "all"
                         << "";
}

void TestAccount::legacyDeck()
{
    QFETCH(QString, scope);
    QFETCH(QString, left);
    using legacytest::Shape;
    using legacytest::SlideSpec;
    using legacytest::Text;
    const QString source = m_dir.filePath(QStringLiteral("legacy.ppt"));
    QVERIFY(legacytest::writeDeck(
        source, {SlideSpec {{Shape {Shape::TextBox, Text {"Harbour frames"}}}, {Text {"Harbour notes"}}}},
        {Text {"Harbour master"}}));
    Run run;
    run.scope = scope;
    const LeftCounts counts = account(source, m_dir.filePath(QStringLiteral("legacy out.ppt")), run);
    QVERIFY2(counts.unchecked.isEmpty(), qPrintable(counts.unchecked.join(u'\n')));
    QCOMPARE(qm::presentation::describeLeft(counts), left);
}

QTEST_GUILESS_MAIN(TestAccount)
#include "test_account.moc"
