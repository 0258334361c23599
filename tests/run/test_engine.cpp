/*
 * Tests ReplaceInPresentation and ReplaceSetsInPresentation against FakeAutomation, which logs
 * every request as a string in calls() and can be set to fail at the nth request of a step or to
 * have no application. Each test builds a deck, runs one of the two entry points and checks the
 * log against the required order: create, attach, Visible, Open, the slide walk, any place
 * requests, SaveAs, Quit, then the two releases. The helpers in the anonymous namespace check that
 * order and the Replace requests. Tests also check the returned count, per-pair and per-place
 * counts, the fake's resulting text, the saved path and that no reference stays live.
 */
#include "FakeAutomation.h"
#include "ListPairs.h"
#include "run/Engine.h"

#include <QtTest>

using namespace qm::run;
using Step = FakeAutomation::Step;
// Registers Places with the meta-type system so it can be a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(qm::presentation::Places)

namespace {

// Three slides: two frames around a picture, an empty slide, one frame.
QList<QList<FakeAutomation::Shape>> threeSlides()
{
    // Slide 1 holds "A and a", a picture and "xAx"; slide 2 has no shapes; slide 3 holds "none".
    // Replacing A with B under Match Case gives "B and a" and "xBx", so the expected count is 2,
    // and slide 3 has no match.
    return {{FakeAutomation::textShape(QStringLiteral("A and a")), FakeAutomation::picture(),
             FakeAutomation::textShape(QStringLiteral("xAx"))},
            {},
            {FakeAutomation::textShape(QStringLiteral("none"))}};
}

// Where entry is in calls; fails the test unless it is there exactly once.
qsizetype onlyOnce(const QStringList& calls, const QString& entry)
{
    // One occurrence means the first and last index agree; a missing entry gives -1 and fails too.
    const qsizetype at = calls.indexOf(entry);
    if (at < 0 || calls.lastIndexOf(entry) != at)
        QTest::qFail(qPrintable(entry + QStringLiteral(" is not requested exactly once")), __FILE__, __LINE__);
    return at;
}

// The frame of every conversation with the application: create, attach, make visible through the
// created reference before opening through the attached one; the slides are walked between Open and
// SaveAs; SaveAs (by name) comes before Quit; both references are released after Quit, and nothing
// is requested after them.
void verifyConversation(const QStringList& calls, const QString& source, const QString& saved)
{
    // Joined once so that an ordering failure prints the whole log.
    const QString log = calls.join(u'\n');
    const qsizetype create = onlyOnce(calls, QStringLiteral("create"));
    const qsizetype attach = onlyOnce(calls, QStringLiteral("attach"));
    const qsizetype visible = onlyOnce(calls, QStringLiteral("created.Visible=true"));
    const qsizetype open = onlyOnce(calls, QStringLiteral("attached.Presentations.Open(fileName=%1)").arg(source));
    const qsizetype save
        = onlyOnce(calls, QStringLiteral("attached.ActivePresentation.SaveAs(fileName=%1)").arg(saved));
    const qsizetype quit = onlyOnce(calls, QStringLiteral("attached.Quit"));
    // Any onlyOnce failure may have left -1 indices, which would make the ordering check below
    // meaningless.
    if (QTest::currentTestFailed())
        return;
    // Strict chain: each step must be logged after the one before it.
    QVERIFY2(create < attach && attach < visible && visible < open && open < save && save < quit, qPrintable(log));
    // Visible is the only request through the created reference.
    QCOMPARE(calls.filter(QRegularExpression(QStringLiteral("^created\\."))), QStringList {"created.Visible=true"});
    // Every slide request, including "attached.Slides.count", and every text-range request must
    // fall strictly between Open and SaveAs.
    for (qsizetype i = 0; i < calls.size(); ++i)
        if (calls[i].contains(QStringLiteral(".Slides")) || calls[i].startsWith(QStringLiteral("range(")))
            QVERIFY2(open < i && i < save, qPrintable(calls[i]));
    // After Quit the log must end with exactly the two releases, the attached reference first.
    QCOMPARE(calls.mid(quit + 1), (QStringList {"release attached", "release created"}));
}

// The Replace requests, each checked to go through a text range requested for its shape just before.
QStringList replaces(const QStringList& calls)
{
    // Captures the slide and shape numbers of a "range(s,p).Replace(" entry. It is static so the
    // pattern is compiled once for all calls.
    static const QRegularExpression replace(QStringLiteral("^range\\((\\d+),(\\d+)\\)\\.Replace\\("));
    QStringList out;
    for (qsizetype i = 0; i < calls.size(); ++i) {
        const auto m = replace.match(calls[i]);
        if (!m.hasMatch())
            continue;
        // For "range(1,3).Replace(A,B,-,true)" this builds
        // "attached.Slides(1).Shapes(3).TextFrame.TextRange", which must be the entry immediately
        // before.
        const QString range
            = QStringLiteral("attached.Slides(%1).Shapes(%2).TextFrame.TextRange").arg(m.captured(1), m.captured(2));
        // The i == 0 test keeps calls[i - 1] in range when a Replace is the first entry.
        if (i == 0 || calls[i - 1] != range)
            QTest::qFail(qPrintable(calls[i] + QStringLiteral(" does not follow its own text range")), __FILE__,
                         __LINE__);
        // The entry is kept even after a recorded failure, so the caller's comparison still shows
        // it.
        out.append(calls[i]);
    }
    return out;
}

} // namespace

// Qt Test class. Each private slot is one test, and a slot ending in _data supplies the rows for
// the test of the same name.
class TestEngine : public QObject
{
    Q_OBJECT

private slots:
    void singlePairFollowsTheCallSequence();
    void setsApplyInListOrderPerFrame();
    void emptySetsStillOpenSaveAndQuit();
    void hasTextFrameValues_data();
    void hasTextFrameValues();
    void matchCaseIsReadForEveryFrame();
    void failureEndsTheCall_data();
    void failureEndsTheCall();
    void missingApplication_data();
    void missingApplication();
    void outputPathIsCollapsedAndHandedBack_data();
    void outputPathIsCollapsedAndHandedBack();
    void defaultScopeMakesTodaysRequests_data();
    void defaultScopeMakesTodaysRequests();
    void wholeWordsAreReadForEveryFrame();
    void placesAreReachedOncePerPairInOrder_data();
    void placesAreReachedOncePerPairInOrder();
    void failureInPlacesSavesNothing();
    void dryRunMakesEveryRequestButSaveAs_data();
    void dryRunMakesEveryRequestButSaveAs();
};

void TestEngine::singlePairFollowsTheCallSequence()
{
    // The fake starts with the three-slide deck. Its log, text and reference counts are read after
    // the run.
    FakeAutomation fake;
    fake.setDeck(threeSlides());
    // The doubled slash must be gone by SaveAs: verifyConversation expects "/out/deck.pptx".
    QString output = QStringLiteral("/out//deck.pptx");
    int asked = 0;
    // The comma expression counts each Match Case read and answers true. The call returns the
    // number of replacements made.
    const int made = ReplaceInPresentation(fake, QStringLiteral("/in/deck.pptx"), QStringLiteral("A"),
                                           QStringLiteral("B"), output, [&] { return ++asked, true; });

    const QStringList calls = fake.calls();
    verifyConversation(calls, QStringLiteral("/in/deck.pptx"), QStringLiteral("/out/deck.pptx"));
    // Every shape is asked whether it has a text frame; only the frames are edited, in slide order.
    QCOMPARE(calls.filter(QStringLiteral("HasTextFrame")),
             (QStringList {"attached.Slides(1).Shapes(1).HasTextFrame", "attached.Slides(1).Shapes(2).HasTextFrame",
                           "attached.Slides(1).Shapes(3).HasTextFrame", "attached.Slides(3).Shapes(1).HasTextFrame"}));
    // Slide 2 has no shapes and shape (1,2) is a picture, so only three frames get a text range
    // and a Replace, and the true from the callback shows in each entry.
    QCOMPARE(replaces(calls),
             (QStringList {"range(1,1).Replace(A,B,-,true)", "range(1,3).Replace(A,B,-,true)",
                           "range(3,1).Replace(A,B,-,true)"}));
    // "A and a" gives one match because its lowercase a is left alone under Match Case; "xAx"
    // gives one; "none" gives none.
    QCOMPARE(made, 2);
    // Match Case is read once per text frame, three times here, and never for the picture.
    QCOMPARE(asked, 3);
    QCOMPARE(fake.text(1, 1), QStringLiteral("B and a"));
    QCOMPARE(fake.text(1, 3), QStringLiteral("xBx"));
    // Every reference the engine took must have been released.
    QCOMPARE(fake.liveReferences(), 0);
}

void TestEngine::setsApplyInListOrderPerFrame()
{
    FakeAutomation fake;
    // One slide with two frames, "A" and "xAx".
    fake.setDeck({{FakeAutomation::textShape(QStringLiteral("A")), FakeAutomation::textShape(QStringLiteral("xAx"))}});
    // The pairs chain: B made by the first pair is replaced by the second, so "A" ends as "C".
    const ListPairs sets({{QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("B"), QStringLiteral("C")}});
    QString output = QStringLiteral("/out/deck.pptx");
    const int made
        = ReplaceSetsInPresentation(fake, QStringLiteral("/in/deck.pptx"), sets, output, [] { return false; });

    const QStringList calls = fake.calls();
    verifyConversation(calls, QStringLiteral("/in/deck.pptx"), QStringLiteral("/out/deck.pptx"));
    // Per frame, every pair in list order, each through a fresh text range.
    QCOMPARE(replaces(calls),
             (QStringList {"range(1,1).Replace(A,B,-,false)", "range(1,1).Replace(B,C,-,false)",
                           "range(1,2).Replace(A,B,-,false)", "range(1,2).Replace(B,C,-,false)"}));
    QCOMPARE(fake.text(1, 1), QStringLiteral("C"));
    QCOMPARE(fake.text(1, 2), QStringLiteral("xCx"));
    // Two replacements per frame, one for each pair: 2 × 2 = 4.
    QCOMPARE(made, 4);
    QCOMPARE(sets.counted, 2); // once per frame
    QCOMPARE(fake.liveReferences(), 0);
}

void TestEngine::emptySetsStillOpenSaveAndQuit()
{
    FakeAutomation fake;
    fake.setDeck(threeSlides());
    // An empty pair list must still run the full open, save and quit sequence.
    const ListPairs none({});
    QString output = QStringLiteral("/out/deck.pptx");
    // With no pairs nothing is replaced, so the result is 0.
    QCOMPARE(ReplaceSetsInPresentation(fake, QStringLiteral("/in/deck.pptx"), none, output, [] { return false; }), 0);
    QVERIFY(fake.calls().filter(QStringLiteral("Replace(")).isEmpty());
    verifyConversation(fake.calls(), QStringLiteral("/in/deck.pptx"), QStringLiteral("/out/deck.pptx"));
    QCOMPARE(fake.savedAs(), QStringLiteral("/out/deck.pptx"));
    QCOMPARE(fake.liveReferences(), 0);
}

void TestEngine::hasTextFrameValues_data()
{
    // value is what the shape answers to HasTextFrame; selected says whether it must count as a
    // text frame.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("selected");
    // Non-zero integers, including -1, and true count as a frame.
    QTest::addRow("minus one") << QVariant(-1) << true;
    QTest::addRow("one") << QVariant(1) << true;
    QTest::addRow("true") << QVariant(true) << true;
    QTest::addRow("zero") << QVariant(0) << false;
    QTest::addRow("false") << QVariant(false) << false;
    // A null QVariant of type int must count as no frame, just like zero and an invalid QVariant.
    QTest::addRow("null") << QVariant(QMetaType::fromType<int>(), nullptr) << false;
    QTest::addRow("empty") << QVariant() << false;
}

void TestEngine::hasTextFrameValues()
{
    QFETCH(QVariant, value);
    QFETCH(bool, selected);
    FakeAutomation fake;
    // One slide with one shape whose HasTextFrame answer is value and whose text is "A".
    fake.setDeck({{{value, QStringLiteral("A")}}});
    QString output = QStringLiteral("/out/deck.pptx");
    int asked = 0;
    ReplaceInPresentation(fake, QStringLiteral("/in/deck.pptx"), QStringLiteral("A"), QStringLiteral("B"), output,
                          [&] { return ++asked, false; });
    QCOMPARE(fake.calls().contains(QStringLiteral("range(1,1).Replace(A,B,-,false)")), selected);
    // Match Case is read only once a shape counts as a frame.
    QCOMPARE(asked, selected ? 1 : 0);
    QCOMPARE(fake.text(1, 1), selected ? QStringLiteral("B") : QStringLiteral("A"));
}

void TestEngine::matchCaseIsReadForEveryFrame()
{
    FakeAutomation fake;
    // Three frames around a picture, all holding lowercase "a".
    fake.setDeck({{FakeAutomation::textShape(QStringLiteral("a")), FakeAutomation::picture(),
                   FakeAutomation::textShape(QStringLiteral("a"))},
                  {FakeAutomation::textShape(QStringLiteral("a"))}});
    QString output = QStringLiteral("/out/deck.pptx");
    // The box changes between frames: checked, unchecked, checked.
    QList<bool> answers {true, false, true};
    ReplaceInPresentation(fake, QStringLiteral("/in/deck.pptx"), QStringLiteral("A"), QStringLiteral("B"), output,
                          [&] { return answers.takeFirst(); });
    // An empty list proves Match Case was read exactly three times, once per frame, and not for
    // the picture.
    QVERIFY(answers.isEmpty());
    QCOMPARE(fake.calls().filter(QStringLiteral(".Replace(")),
             (QStringList {QStringLiteral("range(1,1).Replace(A,B,-,true)"),
                           QStringLiteral("range(1,3).Replace(A,B,-,false)"),
                           QStringLiteral("range(2,1).Replace(A,B,-,true)")}));
    // Under Match Case "a" does not match A; only the unchecked frame (1,3) turns into "B".
    QCOMPARE(fake.text(1, 1), QStringLiteral("a"));
    QCOMPARE(fake.text(1, 3), QStringLiteral("B"));
    QCOMPARE(fake.text(2, 1), QStringLiteral("a"));
}

void TestEngine::failureEndsTheCall_data()
{
    // step is a FakeAutomation::Step stored as an int; nth is which occurrence of that step fails;
    // lastCall is the log entry expected to fail.
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("nth");
    QTest::addColumn<bool>("sets");
    QTest::addColumn<QString>("lastCall");
    // Each step gets two rows, one for the single-pair call and one for the pair-list call.
    // lastCall is written for the pair-list run.
    const auto row = [](const char* name, Step s, int nth, const char* last) {
        QTest::addRow("%s single", name) << int(s) << nth << false << QString::fromLatin1(last);
        QTest::addRow("%s sets", name) << int(s) << nth << true << QString::fromLatin1(last);
    };
    row("create", Step::Create, 1, "create -> fails");
    row("attach", Step::Attach, 1, "attach -> fails");
    row("visible", Step::Visible, 1, "created.Visible=true -> fails");
    row("open", Step::Open, 1, "attached.Presentations.Open(fileName=/in/deck.pptx) -> fails");
    row("slide count", Step::SlidesCount, 1, "attached.Slides.count -> fails");
    // Each of the three slides is asked for its shape count, so the third count request is slide
    // 3.
    row("shape count of slide 3", Step::ShapesCount, 3, "attached.Slides(3).Shapes.count -> fails");
    // The second HasTextFrame request is the picture at shape (1,2).
    row("second HasTextFrame", Step::HasTextFrame, 2, "attached.Slides(1).Shapes(2).HasTextFrame -> fails");
    // In a pair-list run every pair takes a fresh text range, so the second range is still shape
    // (1,1), for pair B->C.
    row("second text range", Step::TextRange, 2, "attached.Slides(1).Shapes(1).TextFrame.TextRange -> fails");
    row("second replace", Step::Replace, 2, "range(1,1).Replace(B,C,-,false) -> fails");
    row("save", Step::SaveAs, 1, "attached.ActivePresentation.SaveAs(fileName=/out/deck.pptx) -> fails");
    row("quit", Step::Quit, 1, "attached.Quit -> fails");
}

void TestEngine::failureEndsTheCall()
{
    QFETCH(int, step);
    QFETCH(int, nth);
    QFETCH(bool, sets);
    QFETCH(QString, lastCall);
    const Step s = Step(step);
    FakeAutomation fake;
    fake.setDeck(threeSlides());
    // Makes the nth request of step s fail.
    fake.failAt(s, nth);
    const ListPairs pairs({{QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("B"), QStringLiteral("C")}});
    // Input with a doubled slash. The SaveAs row expects "/out/deck.pptx", so the collapse happens
    // before SaveAs.
    QString output = QStringLiteral("/out//deck.pptx");
    QString description;
    // Both calls must throw. If the call returns, QFAIL ends the test.
    try {
        if (sets)
            ReplaceSetsInPresentation(fake, QStringLiteral("/in/deck.pptx"), pairs, output, [] { return false; });
        else
            ReplaceInPresentation(fake, QStringLiteral("/in/deck.pptx"), QStringLiteral("B"), QStringLiteral("C"),
                                  output, [] { return false; });
        QFAIL("the failure did not reach the caller");
    } catch (const qm::Error& e) {
        description = e.description();
    }
    // The description carried by qm::Error must start with the fake's own text, "fake ".
    QVERIFY2(description.startsWith(QStringLiteral("fake ")), qPrintable(description));

    // Single-pair runs replace B->C; their second text range is the one of the second frame.
    QString expectedLast = lastCall;
    // A single-pair run makes one Replace per frame, so its second text range and second Replace
    // belong to the second frame, shape (1,3).
    if (!sets && s == Step::TextRange)
        expectedLast = QStringLiteral("attached.Slides(1).Shapes(3).TextFrame.TextRange -> fails");
    if (!sets && s == Step::Replace)
        expectedLast = QStringLiteral("range(1,3).Replace(B,C,-,false) -> fails");

    const QStringList calls = fake.calls();
    // The failed request is logged with a " -> fails" suffix; the test needs the exact entry.
    const qsizetype failed = calls.indexOf(expectedLast);
    QVERIFY2(failed >= 0, qPrintable(calls.join(u'\n')));
    // Nothing runs after the failing request but the release of the references.
    for (const QString& later : calls.mid(failed + 1))
        QVERIFY2(later.startsWith(QStringLiteral("release ")), qPrintable(later));
    QCOMPARE(fake.liveReferences(), 0);
    // A failure before SaveAs leaves nothing saved. The SaveAs and Quit rows are skipped here
    // because they fail at or after the save.
    if (s != Step::SaveAs && s != Step::Quit)
        QVERIFY(fake.savedAs().isEmpty());
    // Any failure before Quit means Quit is never requested.
    if (s != Step::Quit)
        QVERIFY(calls.filter(QStringLiteral(".Quit")).isEmpty());
}

void TestEngine::missingApplication_data()
{
    QTest::addColumn<bool>("givesNull");
    // The two ways the application can be missing: creation throws, or it returns no object.
    QTest::addRow("creation throws") << false;
    QTest::addRow("creation gives no object") << true;
}

void TestEngine::missingApplication()
{
    QFETCH(bool, givesNull);
    FakeAutomation fake;
    // Both arguments come straight from the row.
    fake.setAbsent(true, givesNull);
    QString output = QStringLiteral("/out/deck.pptx");
    QVERIFY_THROWS_EXCEPTION(qm::Error,
                             ReplaceInPresentation(fake, QStringLiteral("/in/deck.pptx"), QStringLiteral("A"),
                                                   QStringLiteral("B"), output, [] { return false; }));
    // Either way only the creation attempt is logged: nothing is attached, shown or opened.
    QCOMPARE(fake.calls(), QStringList {QStringLiteral("create -> absent")});
    QCOMPARE(fake.liveReferences(), 0);
}

void TestEngine::outputPathIsCollapsedAndHandedBack_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("saved");
    // Runs of slashes inside the path and at its start are collapsed.
    QTest::addRow("doubled inside") << "/out//sub//deck.pptx"
                                    << "/out/sub/deck.pptx";
    QTest::addRow("leading run") << "///out/deck.pptx"
                                 << "/out/deck.pptx";
    // A tripled run inside the path loses only one slash, "/out///" becoming "/out//", while a
    // leading run of three ends as one slash.
    QTest::addRow("tripled shrinks by one pass") << "/out///deck.pptx"
                                                 << "/out//deck.pptx";
    QTest::addRow("already clean") << "/out/deck.pptx"
                                   << "/out/deck.pptx";
}

void TestEngine::outputPathIsCollapsedAndHandedBack()
{
    QFETCH(QString, given);
    QFETCH(QString, saved);
    FakeAutomation fake;
    // A deck with no slides is enough, since only the output path matters here.
    fake.setDeck({});
    QString output = given;
    ReplaceInPresentation(fake, QStringLiteral("/in/deck.pptx"), QStringLiteral("A"), QStringLiteral("B"), output,
                          [] { return false; });
    // The cleaned path is written back into the caller's string and is also the path given to
    // SaveAs.
    QCOMPARE(output, saved);
    QCOMPARE(fake.savedAs(), saved);
}

void TestEngine::defaultScopeMakesTodaysRequests_data()
{
    QTest::addColumn<bool>("sets");
    QTest::addRow("single pair") << false;
    QTest::addRow("sets") << true;
}

// Under the default options the requests are exactly those of the signatures without options, and
// the counts land on the frames of their pair.
void TestEngine::defaultScopeMakesTodaysRequests()
{
    QFETCH(bool, sets);
    // The second pair, x->y, only matches the two x's of "xBx".
    const ListPairs pairs({{QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("x"), QStringLiteral("y")}});
    // Runs one deck with either the callback overloads (options null) or the option overloads.
    // Each run gets its own fake.
    const auto run = [&](FakeAutomation& fake, const ReplaceOptions* options, PairPlaceCounts* counts) {
        fake.setDeck(threeSlides());
        // Tables hold an "A" that the default scope must leave alone.
        fake.setPlaceTexts({{qm::presentation::Place::Tables, {QStringLiteral("A")}}});
        QString output = QStringLiteral("/out/deck.pptx");
        const auto caseFlag = [] { return true; };
        if (sets)
            return options
                ? ReplaceSetsInPresentation(fake, QStringLiteral("/in/deck.pptx"), pairs, output, *options, counts)
                : ReplaceSetsInPresentation(fake, QStringLiteral("/in/deck.pptx"), pairs, output, caseFlag);
        return options ? ReplaceInPresentation(fake, QStringLiteral("/in/deck.pptx"), QStringLiteral("A"),
                                               QStringLiteral("B"), output, *options, counts)
                       : ReplaceInPresentation(fake, QStringLiteral("/in/deck.pptx"), QStringLiteral("A"),
                                               QStringLiteral("B"), output, caseFlag);
    };
    FakeAutomation before;
    // Baseline run through the overloads without options; counts are not asked for.
    const int madeBefore = run(before, nullptr, nullptr);
    FakeAutomation after;
    // Default options apart from Match Case, which is set to true to match the baseline callback.
    ReplaceOptions options;
    options.matchCase = [] { return true; };
    PairPlaceCounts counts;
    const int made = run(after, &options, &counts);

    // Both logs must be identical, request for request.
    QCOMPARE(after.calls(), before.calls());
    // The default scope makes no place request, and the table text stays "A".
    QVERIFY(after.calls().filter(QStringLiteral("replaceInPlaces")).isEmpty());
    QCOMPARE(after.placeTexts(qm::presentation::Place::Tables), QStringList {QStringLiteral("A")});
    QCOMPARE(made, madeBefore);
    // Single pair: "A and a" and "xAx" give 2. Sets: x->y then adds the two x's of "xBx", 2 + 2 =
    // 4.
    QCOMPARE(made, sets ? 4 : 2);
    // One count entry per pair, in list order.
    QCOMPARE(counts.size(), size_t(sets ? 2 : 1));
    QCOMPARE(counts[0][qm::presentation::Place::Frames], 2);
    QCOMPARE(counts[0].total(), 2);
    if (sets)
        QCOMPARE(counts[1][qm::presentation::Place::Frames], 2); // both x of "xBx"
}

// Whole words are asked for once per frame, as Match Case is, and reach every Replace.
void TestEngine::wholeWordsAreReadForEveryFrame()
{
    FakeAutomation fake;
    // Two frames "A xAx" around a picture. The A inside "xAx" matches only when whole words are
    // off.
    fake.setDeck({{FakeAutomation::textShape(QStringLiteral("A xAx")), FakeAutomation::picture(),
                   FakeAutomation::textShape(QStringLiteral("A xAx"))}});
    // Whole words are read once per frame: on for the first frame, off for the second.
    QList<bool> words {true, false};
    ReplaceOptions options;
    options.wholeWords = [&] { return words.takeFirst(); };
    QString output = QStringLiteral("/out/deck.pptx");
    const int made = ReplaceInPresentation(fake, QStringLiteral("/in/deck.pptx"), QStringLiteral("A"),
                                           QStringLiteral("B"), output, options);
    QVERIFY(words.isEmpty());
    // The ",wholeWords" suffix appears only when the flag is on. Match Case is left unset, so it
    // shows as false.
    QCOMPARE(replaces(fake.calls()),
             (QStringList {"range(1,1).Replace(A,B,-,false,wholeWords)", "range(1,3).Replace(A,B,-,false)"}));
    QCOMPARE(fake.text(1, 1), QStringLiteral("B xAx"));
    QCOMPARE(fake.text(1, 3), QStringLiteral("B xBx"));
    // The first frame makes 1 replacement (standalone A only) and the second makes 2: 1 + 2 = 3.
    QCOMPARE(made, 3);
    verifyConversation(fake.calls(), QStringLiteral("/in/deck.pptx"), QStringLiteral("/out/deck.pptx"));
}

void TestEngine::placesAreReachedOncePerPairInOrder_data()
{
    using qm::presentation::Place;
    using qm::presentation::Places;
    QTest::addColumn<bool>("sets");
    // scope is the Places passed in the options.
    QTest::addColumn<Places>("scope");
    // The names in each replaceInPlaces request cover only the non-frame places in the scope, in a
    // fixed order.
    QTest::addColumn<QString>("requested"); // the places named in each replaceInPlaces request
    // walked says whether Frames is in the scope.
    QTest::addColumn<bool>("walked"); // the slides' frames are walked
    QTest::addRow("sets, frames and two places")
        << true << (Place::Frames | Place::Tables | Place::Notes) << "tables|notes" << true;
    // everyPlace names all six non-frame places.
    QTest::addRow("sets, every place") << true << qm::presentation::everyPlace()
                                       << "groups|tables|notes|masters|charts|smartart" << true;
    // Without Frames no slide is walked.
    QTest::addRow("sets, groups alone") << true << Places(Place::Groups) << "groups" << false;
    QTest::addRow("single pair, frames and masters") << false << (Place::Frames | Place::Masters) << "masters" << true;
    QTest::addRow("single pair, notes alone") << false << Places(Place::Notes) << "notes" << false;
}

// After the frame walk and before SaveAs, one replaceInPlaces request per pair in list order, for the
// scope without the frames, with the options as they stand; the counts come back per pair and place.
void TestEngine::placesAreReachedOncePerPairInOrder()
{
    using qm::presentation::Place;
    using qm::presentation::Places;
    QFETCH(bool, sets);
    QFETCH(Places, scope);
    QFETCH(QString, requested);
    QFETCH(bool, walked);
    FakeAutomation fake;
    // One frame, "A B".
    fake.setDeck({{FakeAutomation::textShape(QStringLiteral("A B"))}});
    // Every non-frame place starts with "A A" and "B", so A->B then B->C can be counted per place.
    const QStringList placeText {QStringLiteral("A A"), QStringLiteral("B")};
    QMap<Place, QStringList> texts;
    for (const Place p : qm::presentation::kAllPlaces)
        if (p != Place::Frames)
            texts.insert(p, placeText);
    fake.setPlaceTexts(texts);
    const ListPairs pairs({{QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("B"), QStringLiteral("C")}});
    ReplaceOptions options;
    options.scope = scope;
    int askedCase = 0;
    // Counts every Match Case read.
    options.matchCase = [&] { return ++askedCase, true; };
    options.wholeWords = [] { return true; };
    QString output = QStringLiteral("/out/deck.pptx");
    PairPlaceCounts counts;
    const int made = sets
        ? ReplaceSetsInPresentation(fake, QStringLiteral("/in/deck.pptx"), pairs, output, options, &counts)
        : ReplaceInPresentation(fake, QStringLiteral("/in/deck.pptx"), QStringLiteral("A"), QStringLiteral("B"), output,
                                options, &counts);

    const QStringList calls = fake.calls();
    verifyConversation(calls, QStringLiteral("/in/deck.pptx"), QStringLiteral("/out/deck.pptx"));
    // With sets there is one request per pair, in list order, each carrying the current Match Case
    // and whole-words values.
    QStringList expected {QStringLiteral("attached.replaceInPlaces(%1,A,B,true,wholeWords)").arg(requested)};
    if (sets)
        expected.append(QStringLiteral("attached.replaceInPlaces(%1,B,C,true,wholeWords)").arg(requested));
    QCOMPARE(calls.filter(QStringLiteral("replaceInPlaces")), expected);
    // The requests come after the last frame request and right before SaveAs.
    const qsizetype first = calls.indexOf(expected.first());
    // first + expected.size() is the index right after the last place request, which must be
    // SaveAs.
    QVERIFY(calls.at(first + expected.size()).startsWith(QStringLiteral("attached.ActivePresentation.SaveAs")));
    // From the first place request onward there is no slide or range request, so the frame walk is
    // over.
    for (qsizetype i = first; i < calls.size(); ++i)
        QVERIFY2(!calls[i].contains(QStringLiteral("Slides")) && !calls[i].startsWith(QStringLiteral("range(")),
                 qPrintable(calls[i]));
    // Slide requests appear exactly when Frames is in the scope.
    QCOMPARE(calls.filter(QStringLiteral("Slides")).isEmpty(), !walked);
    // Match Case is read once per walked frame plus once per place request. Example: sets with
    // Frames gives 1 + 2 = 3.
    QCOMPARE(askedCase, (walked ? 1 : 0) + int(expected.size()));

    // Per pair and place: A->B makes two in each place (and one in the frame when walked); B->C then
    // finds the three B's of each place and the two of the frame.
    const int places = int(requested.count(u'|')) + 1;
    QCOMPARE(counts.size(), size_t(sets ? 2 : 1));
    const QStringList replacedText = sets ? QStringList {QStringLiteral("C C"), QStringLiteral("C")}
                                          : QStringList {QStringLiteral("B B"), QStringLiteral("B")};
    for (const Place p : qm::presentation::kAllPlaces) {
        const bool inScope = scope.testFlag(p);
        // Pair A->B: one A in the frame "A B", two in each place's "A A".
        QCOMPARE(counts[0][p], !inScope ? 0 : p == Place::Frames ? 1 : 2);
        if (sets)
            QCOMPARE(counts[1][p], !inScope ? 0 : p == Place::Frames ? 2 : 3);
        if (p != Place::Frames)
            QCOMPARE(fake.placeTexts(p), inScope ? replacedText : placeText);
    }
    const int framesMade = walked ? (sets ? 3 : 1) : 0;
    // Example: sets, frames and two places gives 3 + 2 × 5 = 13; single pair with frames and
    // masters gives 1 + 1 × 2 = 3.
    QCOMPARE(made, framesMade + places * (sets ? 5 : 2));
    // Without a walk the frame keeps "A B".
    QCOMPARE(fake.text(1, 1), !walked ? QStringLiteral("A B") : sets ? QStringLiteral("C C") : QStringLiteral("B B"));
}

// A failing request for the places ends the call: no SaveAs, no Quit, every reference released.
void TestEngine::failureInPlacesSavesNothing()
{
    FakeAutomation fake;
    fake.setDeck(threeSlides());
    // The second place request, the one for pair B->C, fails.
    fake.failAt(Step::ReplaceInPlaces, 2);
    const ListPairs pairs({{QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("B"), QStringLiteral("C")}});
    ReplaceOptions options;
    options.scope = qm::presentation::everyPlace();
    QString output = QStringLiteral("/out/deck.pptx");
    // The error reaching the caller here must be a FakeFailure.
    QVERIFY_THROWS_EXCEPTION(FakeFailure,
                             ReplaceSetsInPresentation(fake, QStringLiteral("/in/deck.pptx"), pairs, output, options));
    const QStringList calls = fake.calls();
    // Both place requests are logged, the second being the one that failed.
    QCOMPARE(calls.filter(QStringLiteral("replaceInPlaces")).size(), 2);
    QVERIFY(calls.filter(QStringLiteral("SaveAs")).isEmpty());
    QVERIFY(calls.filter(QStringLiteral(".Quit")).isEmpty());
    QVERIFY(fake.savedAs().isEmpty());
    QCOMPARE(fake.liveReferences(), 0);
}

void TestEngine::dryRunMakesEveryRequestButSaveAs_data()
{
    QTest::addColumn<bool>("sets");
    QTest::addColumn<qm::presentation::Places>("scope");
    QTest::addRow("single pair, frames") << false << qm::presentation::defaultScope();
    QTest::addRow("sets, frames") << true << qm::presentation::defaultScope();
    QTest::addRow("single pair, every place") << false << qm::presentation::everyPlace();
    QTest::addRow("sets, every place") << true << qm::presentation::everyPlace();
}

// A dry run makes the real run's requests in the same order, SaveAs left out, so its counts are the
// real run's; the output path is still collapsed and handed back. Every match reaches onMatch with
// its pair, the pairs chaining as they do when saving.
void TestEngine::dryRunMakesEveryRequestButSaveAs()
{
    QFETCH(bool, sets);
    QFETCH(qm::presentation::Places, scope);
    const ListPairs pairs({{QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("B"), QStringLiteral("C")}});
    // What one run leaves behind, so the real run and the dry run can be compared field by field.
    struct Outcome
    {
        QStringList calls;
        int made = 0;
        PairPlaceCounts counts;
        QString output;
        QString saved;
        int live = 0;
        QList<int> matchPairs;
    };
    // Same deck, notes text, scope and Match Case for both runs; only dryRun differs.
    const auto run = [&](bool dryRun) {
        FakeAutomation fake;
        fake.setDeck(threeSlides());
        fake.setPlaceTexts({{qm::presentation::Place::Notes, {QStringLiteral("A B")}}});
        ReplaceOptions options;
        options.scope = scope;
        options.matchCase = [] { return true; };
        options.dryRun = dryRun;
        Outcome o;
        // Each match report records its pair index in the Outcome built by this run.
        options.onMatch = [&o](int pair, const qm::presentation::MatchSeen&) { o.matchPairs.append(pair); };
        // Doubled slash, to show that a dry run still collapses the path.
        o.output = QStringLiteral("/out//deck.pptx");
        o.made = sets
            ? ReplaceSetsInPresentation(fake, QStringLiteral("/in/deck.pptx"), pairs, o.output, options, &o.counts)
            : ReplaceInPresentation(fake, QStringLiteral("/in/deck.pptx"), QStringLiteral("A"), QStringLiteral("B"),
                                    o.output, options, &o.counts);
        o.calls = fake.calls();
        o.saved = fake.savedAs();
        o.live = fake.liveReferences();
        return o;
    };
    const Outcome real = run(false);
    const Outcome dry = run(true);

    // The expected dry log is the real log with its one SaveAs removed; removeIf returns how many
    // entries it removed.
    QStringList expected = real.calls;
    QCOMPARE(expected.removeIf([](const QString& c) { return c.contains(QStringLiteral("SaveAs")); }), 1);
    QCOMPARE(dry.calls, expected);
    // Because the dry log equals the real log minus SaveAs, observeMatches is requested in both
    // runs. Checking observed > 0 also rules out a missing entry.
    const qsizetype observed = dry.calls.indexOf(QStringLiteral("attached.observeMatches"));
    QVERIFY(observed > 0
            && dry.calls[observed - 1].startsWith(QStringLiteral("attached.Presentations.Open"))); // right after Open
    QVERIFY(dry.saved.isEmpty());
    QCOMPARE(real.saved, QStringLiteral("/out/deck.pptx"));
    QCOMPARE(dry.output, QStringLiteral("/out/deck.pptx"));
    QCOMPARE(dry.live, 0);
    QCOMPARE(dry.made, real.made);
    QCOMPARE(dry.counts.size(), real.counts.size());
    // Per pair, the counts of the two runs must agree place by place.
    for (size_t k = 0; k < real.counts.size(); ++k)
        QCOMPARE(dry.counts[k].counts, real.counts[k].counts);
    // One report per replacement, tagged with its pair: A->B, then B->C on the text A->B left.
    QCOMPARE(dry.matchPairs.size(), dry.made);
    QCOMPARE(dry.matchPairs, real.matchPairs);
    // Reports tagged with pair 0 add up to pair 0's total, and likewise for pair 1 with sets.
    QCOMPARE(int(dry.matchPairs.count(0)), dry.counts[0].total());
    if (sets)
        QCOMPARE(int(dry.matchPairs.count(1)), dry.counts[1].total());
}

// Builds main with a non-GUI application object, since no widget is involved.
QTEST_GUILESS_MAIN(TestEngine)
#include "test_engine.moc"
