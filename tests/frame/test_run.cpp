// "Start Replacing" on the real main window: the shipped sample decks copied into a temporary folder, the native
// presentation engine (or the recording fake where the presentation application must misbehave),
// scripted prompts.
#include "FakeAutomation.h"
#include "FormFixture.h"
#include "FrameDecks.h"

#include "common/Settings.h"
#include "filelist/FileList.h"
#include "frame/TabControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <csignal>
#include <functional>
#include <sys/resource.h>

using qm::Answer;
using qm::frame::Form1;
using qm::run::FakeAutomation;

namespace {

// The one message a successful run shows. The tests compare the whole list from f.runTexts()
// against it, so a run that asks something first lists that question before it, e.g.
// {RunningQuestion, Done}.
const QString Done = QStringLiteral("Done.");
// Shown when Start is pressed with an empty list. nothingToDoOrNowhereToPutIt expects it exactly
// once for each press.
const QString NoFiles = QStringLiteral("No files added.");
// Shown for an empty folder text, a text that names a file, or a folder that does not exist. In
// these tests it comes only with the default option; with Option2 a missing folder still ends in
// Done.
const QString NoFolder = QStringLiteral("Folder does not exist. Please select another folder.");
// Compared byte for byte with QCOMPARE, so the mix of "\r" and "\r\n" breaks has to stay exactly
// as written. It is asked with Yes/No when the automation reports the presentation application as
// already running.
const QString RunningQuestion
    = QStringLiteral("PowerPoint may be open. It is recommended that you close PowerPoint first.\rUse Ctrl+Alt+Del > "
                     "Task Manager > POWERPNT.EXE if necessary.\r\n\r\nWould you like to proceed anyway?");

// The three shipped samples; each has "the" in several frames.
const QString Garden = QStringLiteral("Garden Club.pptx");
// Its first-slide title is what several tests look for: "Review" becomes "Recap" in the sets test,
// and "Quarterly" becomes "Annual" in the match-case test.
const QString Quarterly = QStringLiteral("Quarterly Review.pptx"); // "Quarterly Review" on its first slide
const QString Recipes = QStringLiteral("Recipe Cards.pptx");

// Copies the shipped sample name to target.
QString copySample(const QString& name, const QString& target)
{
    // Returns the target path, so callers can build source lists inline.
    // anEarlierResultSurvivesAFailedDeck checks that the result is not empty before it goes on.
    return copyDeck(sampleDeck(name), target);
}

// Copies the three samples into folder as a.pptx, b.pptx and c.pptx.
QStringList threeDecks(const QString& folder)
{
    // The order a, b, c is the list order. Progress steps (33, 66, 100) and the captured captions
    // "Processing: a.pptx", "Processing: b.pptx" line up with these indexes.
    return {copySample(Garden, folder + "/a.pptx"), copySample(Quarterly, folder + "/b.pptx"),
            copySample(Recipes, folder + "/c.pptx")};
}

// Puts paths into the list through "Add PowerPoint File(s)", as a user would.
void addFiles(FormFixture& f, const QStringList& paths)
{
    // The files have to be queued before the click, because the add button's file prompt takes its
    // answer from the scripted queue.
    f.prompts.queueFiles(paths);
    child<QPushButton>(*f.form, "PushButton3")->click();
}

// Runs action from the window's own event processing once the progress bar reaches value.
void atProgress(Form1& w, int value, std::function<void()> action)
{
    // The shared flag makes the action fire only once, even if the bar passes the same value
    // again. It sits behind a shared_ptr because the lambda captures by value and is copied into
    // the connection.
    auto done = std::make_shared<bool>(false);
    // Only an exact match fires. With three files, value 66 is the second file's step and 100 the
    // third's. The window as context object drops the connection when the window is destroyed.
    QObject::connect(child<QProgressBar>(w, "ProgressBar1"), &QProgressBar::valueChanged, &w, [=](int v) {
        if (v != value || *done)
            return;
        *done = true;
        // Queuing the action on qApp, instead of running it inside valueChanged, makes it run from
        // the event processing that the run does between steps. The action therefore sees the run
        // still in progress, just as a user's click would.
        QMetaObject::invokeMethod(qApp, action, Qt::QueuedConnection);
    });
}

QString errorLine(const QString& identifier, int line)
{
    return QStringLiteral("in %1 at line %2\r\r").arg(identifier).arg(line);
}

} // namespace

// Each test sets up a temporary folder and a FormFixture with scripted prompts, then presses
// PushButton7. The click returns only when the whole run has ended, so every check after it reads
// the final state without waiting.
class TestRun : public QObject
{
    Q_OBJECT
private slots:
    // The output folder expected for each row is worked out at the top of the loop over the
    // results, from option and folder.
    void threeDecksWithOnePair_data()
    {
        QTest::addColumn<QString>("option"); // "Option1" or "Option2"
        QTest::addColumn<QString>("folder"); // Text3: "out" (another folder), "in" (the sources' own), "missing"
        QTest::addColumn<QString>("outputSuffix"); // inserted before ".pptx" in the output names
        // Option1 to a separate folder keeps the plain file names, since nothing there has the
        // same name.
        QTest::addRow("Option1 to another folder") << "Option1"
                                                   << "out"
                                                   << "";
        // Option2 writes beside the originals with the "_replaced" suffix. The suffix keeps each
        // result from taking its original's name.
        QTest::addRow("Option2 beside the originals") << "Option2"
                                                      << "in"
                                                      << "_replaced";
        // Option1 aimed at the sources' own folder would collide with the originals, so the
        // results take the suffix, as with Option2.
        QTest::addRow("Option1 to the originals' folder") << "Option1"
                                                          << "in"
                                                          << "_replaced";
        // With Option2 the folder text is not used for output, so a folder that does not exist
        // still gives Done rather than NoFolder.
        QTest::addRow("Option2 without an output folder") << "Option2"
                                                          << "missing"
                                                          << "_replaced";
        // Option2 still writes into "in" even when Text3 names a real other folder; the final
        // check on out confirms that folder stays empty.
        QTest::addRow("Option2 with another output folder") << "Option2"
                                                            << "out"
                                                            << "_replaced";
    }

    void threeDecksWithOnePair()
    {
        QFETCH(QString, option);
        QFETCH(QString, folder);
        QFETCH(QString, outputSuffix);
        QTemporaryDir tmp;
        const QString in = tmp.filePath("in");
        const QString out = tmp.filePath("out");
        // out is created in every row, so rows that do not use it can prove it stayed empty.
        QVERIFY(QDir().mkpath(out));
        const QStringList sources = threeDecks(in);
        // The digests of the originals, taken before the run, prove that no row ever changes a
        // source file.
        QList<QByteArray> digests;
        for (const QString& s : sources)
            digests.append(digestOf(s));

        FormFixture f;
        Form1& w = f.load();
        addFiles(f, sources);
        child<QPlainTextEdit>(w, "Text1")->setPlainText("the");
        child<QPlainTextEdit>(w, "Text2")->setPlainText("ye olde");
        w.findChild<QRadioButton*>(option)->click();
        child<QLineEdit>(w, "Text3")
            ->setText(folder == "in"        ? in
                          : folder == "out" ? out
                                            : tmp.filePath("no such folder"));
        // Records every value the bar takes, including the final reset to 0.
        ProgressRecorder progress(child<QProgressBar>(w, "ProgressBar1"));
        // Captures the caption at each value change. Because the caption is set after the
        // position, the entry for value 66 holds a.pptx's caption and the entry for 100 holds
        // b.pptx's caption. That is why index 0, taken at 33, is skipped.
        QStringList formats;
        connect(child<QProgressBar>(w, "ProgressBar1"), &QProgressBar::valueChanged, &w,
                [&](int) { formats.append(child<QProgressBar>(w, "ProgressBar1")->format()); });

        child<QPushButton>(w, "PushButton7")->click();

        QCOMPARE(f.runTexts(), QStringList {Done});
        // Three files give 100*1/3=33 and 100*2/3=66 by integer division, then 100, then 0 for the
        // reset after the run.
        QCOMPARE(progress.values, (QList<int> {33, 66, 100, 0}));
        // The caption of each step is set after its position; the reset comes back to the idle caption.
        QCOMPARE(formats.mid(1, 2), (QStringList {"Processing: a.pptx", "Processing: b.pptx"}));
        QCOMPARE(child<QProgressBar>(w, "ProgressBar1")->value(), 0);
        QCOMPARE(child<QProgressBar>(w, "ProgressBar1")->format(), QStringLiteral("Progress Bar"));
        // The busy pointer set for the run is back to the default once the run returns.
        QCOMPARE(w.pointer(), int(Form1::PointerDefault));
        QVERIFY(!w.runInProgress());
        // The run leaves the file list exactly as added.
        QCOMPARE(w.fileList().paths(), sources);

        // Only Option1 with the "out" folder writes to out. Option2 always writes beside the
        // originals, and Option1 aimed at "in" also lands there. For example, "Option1 to the
        // originals' folder" gives in/a_replaced.pptx.
        const QString outFolder = option == "Option2" || folder == "in" ? in : out;
        for (int i = 0; i < 3; ++i) {
            // completeBaseName drops only the last extension, so "a.pptx" with suffix "_replaced"
            // becomes "a_replaced.pptx".
            const QString name = QFileInfo(sources[i]).completeBaseName() + outputSuffix + ".pptx";
            const QString output = outFolder + u'/' + name;
            QVERIFY2(QFileInfo::exists(output), qPrintable(output));
            const QStringList before = frameTexts(sources[i]);
            const QStringList after = frameTexts(output);
            // Replacement ignores case, so "The" at the start of a sentence is replaced too.
            QCOMPARE(after, replacedTexts(sources[i], "the", "ye olde", Qt::CaseInsensitive));
            // Guards against a sample with no "the" in it, which would let every other check pass
            // without anything being replaced.
            QVERIFY2(after != before, "the deck had nothing to replace");
            QCOMPARE(after.join(u'\n').count("the", Qt::CaseInsensitive), 0);
            QCOMPARE(digestOf(sources[i]), digests[i]);
        }
        // Nothing but the results (and, beside the originals, the originals) in the output folder.
        QCOMPARE(entriesOf(outFolder).size(), outFolder == in ? 6 : 3);
        if (outFolder == in)
            QCOMPARE(entriesOf(out), QStringList());
        // No scripted prompt went unanswered or unexpected during the run.
        QCOMPARE(f.prompts.problems(), QStringList());
    }

    // The caption shows "Processing: " and the file name as it is: percent signs in a name are no
    // placeholders of the bar's format.
    void progressCaptionShowsTheFileNameAsItIs_data()
    {
        // Each name becomes part of the caption. QProgressBar would treat %p, %v and %m in its
        // format as placeholders, and "%%" as a single percent sign.
        QTest::addColumn<QString>("name");
        QTest::addRow("plain name") << "a.pptx";
        QTest::addRow("percent codes") << "50%p off %v.pptx";
        QTest::addRow("percent signs") << "100% sure %m %%.pptx";
    }

    void progressCaptionShowsTheFileNameAsItIs()
    {
        QFETCH(QString, name);
        QTemporaryDir tmp;
        const QString source = tmp.filePath(name);
        // Copied straight from the samples folder fixed at build time, so the name with percent
        // signs is the file's real name on disk.
        QVERIFY(QFile::copy(QStringLiteral(QUILLMERE_SOURCE_DIR "/Samples/Garden Club.pptx"), source));
        FormFixture f;
        Form1& w = f.load();
        addFiles(f, {source});
        // A single "e" is sure to occur. Option2 puts the result in tmp beside the source, so no
        // output folder is needed.
        child<QPlainTextEdit>(w, "Text1")->setPlainText("e");
        child<QRadioButton>(w, "Option2")->click();
        QProgressBar* bar = child<QProgressBar>(w, "ProgressBar1");
        QString shown;
        // With one file, 100 is its only step. The queued action reads the text while that file's
        // caption is shown.
        atProgress(w, 100, [&] { shown = bar->text(); });

        child<QPushButton>(w, "PushButton7")->click();

        QCOMPARE(shown, "Processing: " + name);
        // After the run the bar shows the idle caption again, not the last file name.
        QCOMPARE(bar->text(), QStringLiteral("Progress Bar"));
        QCOMPARE(f.runTexts(), QStringList {Done});
        QCOMPARE(f.prompts.problems(), QStringList());
    }

    // On the sets page only the entries of Combo1 are used, each over the result of the one
    // before. "Review" becomes "Summary", then "Summary" becomes "Recap", so the deck ends with
    // "Recap" and no "Summary".
    void setsAreAppliedInListOrder()
    {
        QTemporaryDir tmp;
        const QString source = copySample(Quarterly, tmp.filePath("show.pptx"));
        FormFixture f;
        Form1& w = f.load();
        addFiles(f, {source});
        // Index 1 is the sets page. The Text1/Text2 pair filled in next must be ignored there,
        // which the check for "Single" proves.
        child<qm::frame::TabControl>(w, "TabControl1")->setCurrentIndex(1);
        child<QPlainTextEdit>(w, "Text1")
            ->setPlainText("Quarterly"); // the single pair must not be used on the sets page
        child<QPlainTextEdit>(w, "Text2")->setPlainText("Single");
        // Each queued text answers the prompt shown by PushButton8, in the "find::replacement"
        // form. The order of the two presses is the order in which the sets are applied.
        f.prompts.queueText("Review::Summary");
        child<QPushButton>(w, "PushButton8")->click();
        f.prompts.queueText("Summary::Recap");
        child<QPushButton>(w, "PushButton8")->click();
        QCOMPARE(child<QComboBox>(w, "Combo1")->count(), 2);
        // The trailing slash is accepted, and the result still lands at out/show.pptx. The folder
        // only has to exist when the run starts, which is why mkpath comes after.
        child<QLineEdit>(w, "Text3")->setText(tmp.path() + "/out/");
        QVERIFY(QDir().mkpath(tmp.filePath("out")));

        child<QPushButton>(w, "PushButton7")->click();

        QCOMPARE(f.runTexts(), QStringList {Done});
        const QStringList after = frameTexts(tmp.filePath("out/show.pptx"));
        // Chaining Review→Summary→Recap gives the same texts as Review→Recap, since the deck has
        // no "Summary" of its own; this is checked right below.
        QCOMPARE(after, replacedTexts(source, "Review", "Recap", Qt::CaseInsensitive));
        QVERIFY(after.join(u'\n').contains("Quarterly Recap"));
        QVERIFY(!after.join(u'\n').contains("Summary"));
        QVERIFY(!after.join(u'\n').contains("Single"));
        QCOMPARE(f.prompts.problems(), QStringList());
    }

    // "Match Case" (Check2) is read again for each file, not once for the run.
    void matchCaseChangedBetweenFilesTakesEffectForTheNextFile()
    {
        QTemporaryDir tmp;
        QStringList sources;
        for (const char* name : {"one.pptx", "two.pptx", "three.pptx"})
            sources.append(copySample(Quarterly, tmp.filePath(QString("in/") + name)));
        FormFixture f;
        Form1& w = f.load();
        addFiles(f, sources);
        // The uppercase find text matches "Quarterly" only while Match Case is clear.
        child<QPlainTextEdit>(w, "Text1")->setPlainText("QUARTERLY");
        child<QPlainTextEdit>(w, "Text2")->setPlainText("Annual");
        child<QRadioButton>(w, "Option2")->click();
        // Precondition: the first file runs without Match Case.
        QVERIFY(!child<QCheckBox>(w, "Check2")->isChecked());
        // The user ticks "Match Case" while the second file is about to start.
        atProgress(w, 66, [&] { child<QCheckBox>(w, "Check2")->click(); });

        // All three decks are the same sample, so any difference between their results comes only
        // from the changed option.
        child<QPushButton>(w, "PushButton7")->click();

        QCOMPARE(f.runTexts(), QStringList {Done});
        QVERIFY(child<QCheckBox>(w, "Check2")->isChecked());
        // Ticking the box during the run also stores the setting as "1".
        QCOMPARE(qm::ReadSetting("Check2", "absent"), QStringLiteral("1"));
        // The first file started before the tick, so its case-blind match replaced "Quarterly".
        const QString first = frameTexts(tmp.filePath("in/one_replaced.pptx")).join(u'\n');
        QVERIFY2(first.contains("Annual Review"), qPrintable(first));
        // From the second file on, "QUARTERLY" no longer matches "Quarterly", and nothing is
        // replaced.
        for (const char* name : {"in/two_replaced.pptx", "in/three_replaced.pptx"}) {
            const QString later = frameTexts(tmp.filePath(name)).join(u'\n');
            QVERIFY2(later.contains("Quarterly Review") && !later.contains("Annual"), qPrintable(later));
        }
    }

    // "Whole Words" and "Also Tables, Groups, Notes, Masters" are read for each file as "Match Case"
    // is: changed while the run goes on, they count from the next file; a grey box counts as clear.
    void matchOptionsAreReadForEachFile_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("pairs"); // find=replacement
        // Each pair is "find=replacement"; it is split with section() below.
        QTest::addRow("single pair") << 0 << QStringList {"slide=page"};
        QTest::addRow("sets") << 1 << QStringList {"slide=page", "deck=set"};
    }

    void matchOptionsAreReadForEachFile()
    {
        QFETCH(int, page);
        QFETCH(QStringList, pairs);
        QTemporaryDir tmp;
        const QStringList sources = threeDecks(tmp.filePath("in"));
        QVERIFY(QDir().mkpath(tmp.filePath("out")));
        // The recording automation holds a deck with one text shape and a table text, and lists
        // every call it receives in fake.calls().
        FakeAutomation fake;
        fake.setDeck({{FakeAutomation::textShape("slide deck")}});
        fake.setPlaceTexts({{qm::presentation::Place::Tables, {"slide in a cell"}}});
        FormFixture f;
        // Stored before load so that Check4 starts grey. A grey box must count as clear, so the
        // first file gets no replaceInPlaces call.
        qm::WriteSetting("Check4", "2");
        Form1& w = f.load(fake);
        // Confirms the stored "2" really gives the partly checked state.
        QCOMPARE(child<QCheckBox>(w, "Check4")->checkState(), Qt::PartiallyChecked);
        addFiles(f, sources);
        child<QLineEdit>(w, "Text3")->setText(tmp.filePath("out"));
        child<qm::frame::TabControl>(w, "TabControl1")->setCurrentIndex(page);
        if (page == 0) {
            // section('=', 0, 0) is the find text and section('=', 1) the replacement, e.g.
            // "slide" and "page".
            child<QPlainTextEdit>(w, "Text1")->setPlainText(pairs[0].section('=', 0, 0));
            child<QPlainTextEdit>(w, "Text2")->setPlainText(pairs[0].section('=', 1));
        } else {
            for (const QString& pair : pairs) {
                // "slide=page" becomes "slide::page", the form the sets prompt takes.
                f.prompts.queueText(QString(pair).replace('=', "::"));
                child<QPushButton>(w, "PushButton8")->click();
            }
        }
        // Before the second file: whole words and every place ticked; before the third: every place
        // cleared again.
        atProgress(w, 66, [&] {
            // Check3 goes from clear to ticked, and Check4 from grey to ticked, before the second
            // file.
            child<QCheckBox>(w, "Check3")->click();
            child<QCheckBox>(w, "Check4")->click();
        });
        // Clicking the ticked Check4 again clears it before the third file, so only the second
        // file searches the extra places.
        atProgress(w, 100, [&] { child<QCheckBox>(w, "Check4")->click(); });
        // The stand-in's instance from the start-up check still runs: go on anyway.
        f.prompts.queueAnswer(Answer::Yes);

        // The deck started by the start-up check is still reported as running, so the run asks
        // RunningQuestion first; the queued Yes lets it go on.
        child<QPushButton>(w, "PushButton7")->click();

        // The stored values prove that the clicks during the run were kept: "1" for Check3 and "0"
        // for the cleared Check4.
        QCOMPARE(f.runTexts(), (QStringList {RunningQuestion, Done}));
        QCOMPARE(child<QCheckBox>(w, "Check3")->checkState(), Qt::Checked);
        QCOMPARE(child<QCheckBox>(w, "Check4")->checkState(), Qt::Unchecked);
        QCOMPARE(qm::ReadSetting("Check3", "absent"), QStringLiteral("1"));
        QCOMPARE(qm::ReadSetting("Check4", "absent"), QStringLiteral("0"));
        QStringList expected;
        for (int file = 0; file < 3; ++file) {
            // Whole words apply from the second file on (file > 0), since Check3 was ticked before
            // it and never cleared.
            const QString whole = file > 0 ? QStringLiteral(",wholeWords") : QString();
            // Each file is opened once, then each pair is replaced in list order on the one text
            // range.
            expected.append(QStringLiteral("Presentations.Open(fileName=%1)").arg(sources[file]));
            for (const QString& pair : pairs)
                expected.append(QStringLiteral("range(1,1).Replace(%1,%2,-,false%3)")
                                    .arg(pair.section('=', 0, 0), pair.section('=', 1), whole));
            // Only the second file (index 1) gets the extra places, one call for each pair.
            if (file == 1)
                for (const QString& pair : pairs)
                    expected.append(QStringLiteral("replaceInPlaces(groups|tables|notes|masters|charts|smartart,%1,%2,"
                                                   "false%3)")
                                        .arg(pair.section('=', 0, 0), pair.section('=', 1), whole));
        }
        QStringList requests;
        // Removes the "attached." or "created." prefix, so the expected calls do not depend on
        // whether the automation joined a running instance or started one.
        for (QString call : fake.calls())
            if (call.contains("Open(") || call.contains("Replace(") || call.contains("replaceInPlaces("))
                requests.append(call.remove(QRegularExpression("^(attached|created)\\.")));
        QCOMPARE(requests, expected);
        QCOMPARE(f.prompts.problems(), QStringList());
    }

    // A broken deck in the middle is reported in one message, and the decks around it are still
    // made.
    void aCorruptDeckInTheMiddleIsReportedOnce()
    {
        QTemporaryDir tmp;
        // truncatedCopy writes a cut-short copy that cannot be opened as a deck.
        const QStringList sources {copySample(Garden, tmp.filePath("in/first.pptx")),
                                   truncatedCopy(sampleDeck(Recipes), tmp.filePath("in/broken.pptx")),
                                   copySample(Quarterly, tmp.filePath("in/last.pptx"))};
        QVERIFY(QDir().mkpath(tmp.filePath("out")));
        FormFixture f;
        Form1& w = f.load();
        addFiles(f, sources);
        child<QPlainTextEdit>(w, "Text1")->setPlainText("the");
        child<QPlainTextEdit>(w, "Text2")->setPlainText("THE");
        child<QLineEdit>(w, "Text3")->setText(tmp.filePath("out"));
        ProgressRecorder progress(child<QProgressBar>(w, "ProgressBar1"));

        child<QPushButton>(w, "PushButton7")->click();

        const auto shown = f.prompts.messages();
        // Exactly one message: the failure is reported once and does not repeat for the files
        // after it.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].caption, QStringLiteral("Application Error"));
        QCOMPARE(shown[0].icon, qm::Icon::Warning);
        // The report names the location of the failure through the errorLine fragment.
        QVERIFY2(shown[0].text.contains(errorLine("Tessaly2021/08/31.Form1.PushButton7_Click", 140)),
                 qPrintable(shown[0].text));
        // The account does not call the run a success.
        QCOMPARE(f.accountHeading(), QStringLiteral("Done, 1 of 3 files failed."));
        // The bar still passes every step: the run goes on after the failure.
        QCOMPARE(progress.values, (QList<int> {33, 66, 100, 0}));
        // The failed file has no output and left nothing behind; the others are done.
        QCOMPARE(entriesOf(tmp.filePath("out")), (QStringList {"first.pptx", "last.pptx"}));
        QCOMPARE(frameTexts(tmp.filePath("out/last.pptx")),
                 replacedTexts(sources[2], "the", "THE", Qt::CaseInsensitive));
        QVERIFY(!w.runInProgress());
        QCOMPARE(f.prompts.problems(), QStringList());
    }

    // An earlier result at the output path is replaced only by the finished new result: a deck that
    // fails, or a disk that fills up while the result is written (a file size limit on this process:
    // writes past it fail, as on a full disk), reports the failure once and leaves it byte-identical.
    // A folder at the output path cannot be replaced: reported once, by the save, and left as it is.
    void anEarlierResultSurvivesAFailedDeck_data()
    {
        // Each row fails in a different way: the deck cannot be read, the write runs out of room,
        // or the target is a folder.
        QTest::addColumn<bool>("brokenDeck");
        QTest::addColumn<qint64>("sizeLimit"); // 0: none
        QTest::addColumn<bool>("folder"); // a folder (holding a file) at the output path
        QTest::addRow("a broken deck") << true << qint64(0) << false;
        QTest::addRow("the disk fills up") << false << qint64(4096) << false;
        QTest::addRow("a folder at the output path") << false << qint64(0) << true;
    }

    // The earlier result at the output path must stay byte for byte the same, whichever of the
    // three failures happens.
    void anEarlierResultSurvivesAFailedDeck()
    {
        QFETCH(bool, brokenDeck);
        QFETCH(qint64, sizeLimit);
        QFETCH(bool, folder);
        QTemporaryDir tmp;
        const QString source = brokenDeck ? truncatedCopy(sampleDeck(Recipes), tmp.filePath("in/deck.pptx"))
                                          : copySample(Recipes, tmp.filePath("in/deck.pptx"));
        // In the folder row, out/deck.pptx is a directory holding inside.pptx, so no file can be
        // saved under that name.
        const QString earlier = folder ? copySample(Garden, tmp.filePath("out/deck.pptx/inside.pptx"))
                                       : copySample(Garden, tmp.filePath("out/deck.pptx"));
        // Both copies have to exist, or the digest comparison would prove nothing.
        QVERIFY(!source.isEmpty() && !earlier.isEmpty());
        const QByteArray earlierDigest = digestOf(earlier);
        FormFixture f;
        Form1& w = f.load();
        addFiles(f, {source});
        child<QPlainTextEdit>(w, "Text1")->setPlainText("the");
        child<QPlainTextEdit>(w, "Text2")->setPlainText("THE");
        // Option1 with the out folder aims the result at out/deck.pptx, the very path that already
        // holds the earlier result.
        w.findChild<QRadioButton*>("Option1")->click();
        child<QLineEdit>(w, "Text3")->setText(tmp.filePath("out"));

        // The current limits are saved so they can be restored after the run, since the limit
        // would otherwise apply to the rest of the test process.
        rlimit unlimited {};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &unlimited) == 0);
        // SIGXFSZ is ignored because a write past RLIMIT_FSIZE would otherwise end the process.
        // Ignored, such writes fail with an error instead, as on a full disk.
        const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        if (sizeLimit) {
            // Only the soft limit is lowered to sizeLimit; the hard limit stays, so the old soft
            // limit can be set again afterwards.
            rlimit limit {rlim_t(sizeLimit), unlimited.rlim_max};
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
        }
        // The saved limit and handler are put back right after the run, before any check can stop
        // the test early.
        child<QPushButton>(w, "PushButton7")->click();
        ::setrlimit(RLIMIT_FSIZE, &unlimited);
        ::signal(SIGXFSZ, oldHandler);

        const auto shown = f.prompts.messages();
        // The failure is reported once, whichever of the three causes it has.
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].text.contains(errorLine("Tessaly2021/08/31.Form1.PushButton7_Click", 140)),
                 qPrintable(shown[0].text));
        // "Done, 1 of " holds for each row, because the account counts the one failed deck.
        QVERIFY2(f.accountHeading().startsWith("Done, 1 of "), qPrintable(f.accountHeading()));
        // Nothing but the earlier entry in out: no temporary file and no second name.
        QCOMPARE(entriesOf(tmp.filePath("out")), QStringList {"deck.pptx"});
        if (folder)
            QCOMPARE(entriesOf(tmp.filePath("out/deck.pptx")), QStringList {"inside.pptx"});
        // The earlier result's digest is unchanged.
        QCOMPARE(digestOf(earlier), earlierDigest);
        QCOMPARE(f.prompts.problems(), QStringList());
    }

    void nothingToDoOrNowhereToPutIt_data()
    {
        QTest::addColumn<bool>("withFiles");
        // "<folder>" stands for the temporary folder itself, which exists. Any other text, such as
        // "", is used exactly as written.
        QTest::addColumn<QString>("folderText"); // "<file>" names a file, "<missing>" a missing folder
        QTest::addColumn<QString>("message");
        QTest::addRow("empty list") << false << "<folder>" << NoFiles;
        QTest::addRow("empty folder text") << true << "" << NoFolder;
        QTest::addRow("folder text names a file") << true << "<file>" << NoFolder;
        QTest::addRow("missing folder") << true << "<missing>" << NoFolder;
    }

    void nothingToDoOrNowhereToPutIt()
    {
        QFETCH(bool, withFiles);
        QFETCH(QString, folderText);
        QFETCH(QString, message);
        QTemporaryDir tmp;
        const QString source = copySample(Garden, tmp.filePath("deck.pptx"));
        const QString text = folderText == "<folder>" ? tmp.path()
            : folderText == "<file>"                  ? source
            : folderText == "<missing>"               ? tmp.filePath("no such folder")
                                                      : folderText;
        FormFixture f;
        Form1& w = f.load();
        if (withFiles)
            addFiles(f, {source});
        child<QPlainTextEdit>(w, "Text1")->setPlainText("the");
        child<QLineEdit>(w, "Text3")->setText(text);
        ProgressRecorder progress(child<QProgressBar>(w, "ProgressBar1"));

        child<QPushButton>(w, "PushButton7")->click();
        // One press gives exactly one message.
        QCOMPARE(f.prompts.messageTexts(), QStringList {message});
        QVERIFY(!w.runInProgress());
        // The run's flag is down again: a second press gets the same answer.
        child<QPushButton>(w, "PushButton7")->click();
        QCOMPARE(f.prompts.messageTexts(), (QStringList {message, message}));
        // No progress values means the run never started a file.
        QCOMPARE(progress.values, QList<int>());
        // Nothing was written next to the deck.
        QCOMPARE(entriesOf(tmp.path()), QStringList {"deck.pptx"});
        QCOMPARE(f.prompts.problems(), QStringList());
    }

    // The list emptied while the first file lets events run: the loop still runs to the count taken
    // at the start; reading the missing entry and dividing by the empty count are both reported, and
    // the first file is made once more.
    void aListEmptiedDuringTheFirstFileIsReported()
    {
        QTemporaryDir tmp;
        const QStringList sources {copySample(Quarterly, tmp.filePath("in/first.pptx")),
                                   copySample(Recipes, tmp.filePath("in/second.pptx"))};
        const QByteArray original = digestOf(sources[0]);
        QVERIFY(QDir().mkpath(tmp.filePath("out")));
        FormFixture f;
        Form1& w = f.load();
        addFiles(f, sources);
        child<QPlainTextEdit>(w, "Text1")->setPlainText("the");
        child<QPlainTextEdit>(w, "Text2")->setPlainText("THE");
        child<QLineEdit>(w, "Text3")->setText(tmp.filePath("out"));
        // During the first of two files (step 50), PushButton4 empties the list while the run lets
        // events through.
        atProgress(w, 50, [&] { child<QPushButton>(w, "PushButton4")->click(); });
        // Created after atProgress; it still records each value, including the 50 that triggers
        // the clearing.
        ProgressRecorder progress(child<QProgressBar>(w, "ProgressBar1"));

        child<QPushButton>(w, "PushButton7")->click();

        const QStringList texts = f.runTexts();
        // Three messages in order: reading the missing entry fails, computing the next step
        // divides by the now empty count, and then Done.
        QCOMPARE(texts.size(), 3);
        QVERIFY2(texts[0].contains(errorLine("Tessaly2021/08/31.Form1.PushButton7_Click", 112)), qPrintable(texts[0]));
        QVERIFY2(texts[1].startsWith("Division by zero\r\n"), qPrintable(texts[1]));
        QVERIFY2(texts[1].contains(errorLine("Tessaly2021/08/31.Form1.PushButton7_Click", 114)), qPrintable(texts[1]));
        QCOMPARE(texts[2], Done);
        // Only 50, then the reset: the second round's step is never set, because computing it
        // failed.
        QCOMPARE(progress.values, (QList<int> {50, 0}));
        // The list stays empty after the run.
        QCOMPARE(w.fileList().count(), 0);
        // The second round failed to read its path and went on with the first file's: its output is
        // one of this run, so it does not replace the first one's result but takes the suffixed name.
        // The second file is never processed.
        QCOMPARE(entriesOf(tmp.filePath("out")), (QStringList {"first.pptx", "first_replaced.pptx"}));
        // Both results come from the first file, so their texts are equal.
        QCOMPARE(frameTexts(tmp.filePath("out/first_replaced.pptx")), frameTexts(tmp.filePath("out/first.pptx")));
        // The first source still matches the digest taken before the run.
        QCOMPARE(digestOf(sources[0]), original);
        QVERIFY(!w.runInProgress());
        QCOMPARE(f.prompts.problems(), QStringList());
    }

    // A press during a run is counted as a click, but it starts no second run.
    void aSecondPressDuringARunIsIgnored()
    {
        QTemporaryDir tmp;
        const QStringList sources = threeDecks(tmp.filePath("in"));
        FormFixture f;
        Form1& w = f.load();
        addFiles(f, sources);
        child<QPlainTextEdit>(w, "Text1")->setPlainText("the");
        child<QPlainTextEdit>(w, "Text2")->setPlainText("a");
        child<QRadioButton>(w, "Option2")->click();
        int presses = 0;
        connect(child<QPushButton>(w, "PushButton7"), &QPushButton::clicked, &w, [&] { ++presses; });
        // The second press comes while the first file's step is shown.
        atProgress(w, 33, [&] { child<QPushButton>(w, "PushButton7")->click(); });
        ProgressRecorder progress(child<QProgressBar>(w, "ProgressBar1"));

        child<QPushButton>(w, "PushButton7")->click();

        // Both clicks reached the button; the progress values and the file count show that only
        // one run happened.
        QCOMPARE(presses, 2);
        QCOMPARE(progress.values, (QList<int> {33, 66, 100, 0}));
        QCOMPARE(f.runTexts(), QStringList {Done});
        // Three originals and three results beside them (Option2). A second run would have added
        // suffixed copies.
        QCOMPARE(entriesOf(tmp.filePath("in")).size(), 6);
    }

    void aRunningApplicationIsAskedAbout_data()
    {
        QTest::addColumn<bool>("proceed");
        QTest::addRow("No") << false;
        QTest::addRow("Yes") << true;
    }

    void aRunningApplicationIsAskedAbout()
    {
        QFETCH(bool, proceed);
        QTemporaryDir tmp;
        // Only two decks, so the steps are 50 and 100.
        const QStringList sources = threeDecks(tmp.filePath("in")).mid(0, 2);
        QVERIFY(QDir().mkpath(tmp.filePath("out")));
        FakeAutomation fake;
        // The recording automation serves one text shape containing "the" for every deck.
        fake.setDeck({{FakeAutomation::textShape("the deck")}});
        FormFixture f;
        Form1& w = f.load(fake);
        addFiles(f, sources);
        child<QPlainTextEdit>(w, "Text1")->setPlainText("the");
        child<QPlainTextEdit>(w, "Text2")->setPlainText("a");
        child<QLineEdit>(w, "Text3")->setText(tmp.filePath("out"));
        // Set after load, so the question comes from pressing Start, not from start-up.
        fake.setRunning(true);
        ProgressRecorder progress(child<QProgressBar>(w, "ProgressBar1"));
        // The answer decides whether the run goes on.
        f.prompts.queueAnswer(proceed ? Answer::Yes : Answer::No);

        child<QPushButton>(w, "PushButton7")->click();

        const auto shown = f.prompts.messages();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown[0].caption, QStringLiteral("Quillmere"));
        QCOMPARE(shown[0].text, RunningQuestion);
        QCOMPARE(shown[0].buttons, qm::Buttons::YesNo);
        QCOMPARE(shown[0].icon, qm::Icon::None);
        // Yes is the default button, so pressing Enter goes on.
        QCOMPARE(shown[0].defaultButton, Answer::Yes);
        const QStringList calls = fake.calls();
        const QString opened = QStringLiteral("attached.Presentations.Open(fileName=%1)");
        const QString saved = QStringLiteral("attached.ActivePresentation.SaveAs(fileName=%1)");
        // With No, the run stops before any file is opened or saved and before any progress is
        // shown.
        if (!proceed) {
            QCOMPARE(f.prompts.messageTexts(), QStringList {RunningQuestion});
            QCOMPARE(progress.values, QList<int>());
            QVERIFY2(calls.filter("Open").isEmpty() && calls.filter("SaveAs").isEmpty(), qPrintable(calls.join('\n')));
        } else {
            QCOMPARE(f.runTexts(), (QStringList {RunningQuestion, Done}));
            // Each deck is opened from its source path and saved with SaveAs into out under its
            // plain name.
            QCOMPARE(progress.values, (QList<int> {50, 100, 0}));
            QCOMPARE(calls.filter("Open"), (QStringList {opened.arg(sources[0]), opened.arg(sources[1])}));
            QCOMPARE(calls.filter("SaveAs"),
                     (QStringList {saved.arg(tmp.filePath("out/a.pptx")), saved.arg(tmp.filePath("out/b.pptx"))}));
        }
        QVERIFY(!w.runInProgress());
        QCOMPARE(f.prompts.problems(), QStringList());
    }

    // Closing the window during a run lets the file in work finish and starts no later file.
    void closingTheWindowDuringARunStartsNoFurtherFile()
    {
        QTemporaryDir tmp;
        const QStringList sources = threeDecks(tmp.filePath("in"));
        QVERIFY(QDir().mkpath(tmp.filePath("out")));
        FormFixture f;
        Form1& w = f.load();
        // The window is shown and exposed, so close() acts on a real visible window.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        addFiles(f, sources);
        child<QPlainTextEdit>(w, "Text1")->setPlainText("the");
        child<QPlainTextEdit>(w, "Text2")->setPlainText("a");
        child<QLineEdit>(w, "Text3")->setText(tmp.filePath("out"));
        ProgressRecorder progress(child<QProgressBar>(w, "ProgressBar1"));
        // The close runs at the event processing after the second step is shown, before b.pptx is
        // written.
        atProgress(w, 66, [&] { w.close(); });

        child<QPushButton>(w, "PushButton7")->click();

        // The fixture counted exactly one end call.
        QCOMPARE(f.endCalls, 1);
        // No 100 and no reset: the third file was never started.
        QCOMPARE(progress.values, (QList<int> {33, 66}));
        // The first file was done before the window closed; no other file was started or left half-made.
        QCOMPARE(entriesOf(tmp.filePath("out")), QStringList {"a.pptx"});
        QCOMPARE(f.prompts.messageTexts(), QStringList());
        QCOMPARE(f.prompts.problems(), QStringList());
    }

    void aSecondFileOfTheSameNameNeverReplacesTheFirstOriginal()
    {
        QTemporaryDir tmp;
        const QString first = copySample(Recipes, tmp.filePath("a/deck.pptx"));
        const QString second = copySample(Quarterly, tmp.filePath("b/deck.pptx"));
        const QByteArray firstDigest = digestOf(first);
        const QByteArray secondDigest = digestOf(second);
        FormFixture f;
        Form1& w = f.load();
        addFiles(f, {first, second});
        child<QPlainTextEdit>(w, "Text1")->setPlainText("the");
        child<QPlainTextEdit>(w, "Text2")->setPlainText("a");
        // The output folder is the first file's own folder, with a trailing slash, so its result
        // must take the suffixed name.
        child<QLineEdit>(w, "Text3")->setText(tmp.filePath("a") + "/");

        child<QPushButton>(w, "PushButton7")->click();

        QCOMPARE(f.runTexts(), QStringList {Done});
        QCOMPARE(digestOf(first), firstDigest);
        // Neither original was changed.
        QCOMPARE(digestOf(second), secondDigest);
        // The first result takes the suffixed name; the second one finds it written in this run and
        // takes the next free name, so both results are kept.
        QCOMPARE(entriesOf(tmp.filePath("a")),
                 (QStringList {"deck.pptx", "deck_replaced.pptx", "deck_replaced_replaced.pptx"}));
        QCOMPARE(frameTexts(tmp.filePath("a/deck_replaced.pptx")),
                 replacedTexts(first, "the", "a", Qt::CaseInsensitive));
        QCOMPARE(frameTexts(tmp.filePath("a/deck_replaced_replaced.pptx")),
                 replacedTexts(second, "the", "a", Qt::CaseInsensitive));
    }

    // Results sent to one folder: a name written earlier in the same run counts like a listed file,
    // so no result of the run replaces another one; a result left by an earlier run is replaced.
    // "a" and "b" stand for a/typical.pptx (Recipe Cards) and b/typical.pptx (Quarterly Review).
    void resultsOfOneRunNeverReplaceEachOther_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<bool>("earlierResult"); // out/typical.pptx left by an earlier run
        QTest::addColumn<QStringList>("outputs"); // per listed file, in list order
        QTest::addRow("same name from two folders")
            << QStringList {"a", "b"} << false << QStringList {"typical.pptx", "typical_replaced.pptx"};
        QTest::addRow("the same file listed twice")
            << QStringList {"a", "a"} << false << QStringList {"typical.pptx", "typical_replaced.pptx"};
        QTest::addRow("three of one name")
            << QStringList {"a", "b", "a"} << false
            << QStringList {"typical.pptx", "typical_replaced.pptx", "typical_replaced_replaced.pptx"};
        // Only b is listed, so the one result overwrites the file left in out.
        QTest::addRow("an earlier run's result is replaced")
            << QStringList {"b"} << true << QStringList {"typical.pptx"};
        // The first result replaces the earlier file, and the second takes the suffixed name.
        QTest::addRow("an earlier run's result, then two of one name")
            << QStringList {"a", "b"} << true << QStringList {"typical.pptx", "typical_replaced.pptx"};
    }

    void resultsOfOneRunNeverReplaceEachOther()
    {
        QFETCH(QStringList, listed);
        QFETCH(bool, earlierResult);
        QFETCH(QStringList, outputs);
        QTemporaryDir tmp;
        const QString a = copySample(Recipes, tmp.filePath("a/typical.pptx"));
        const QString b = copySample(Quarterly, tmp.filePath("b/typical.pptx"));
        const QString out = tmp.filePath("out");
        QVERIFY(QDir().mkpath(out));
        if (earlierResult)
            QVERIFY(!copySample(Garden, out + "/typical.pptx").isEmpty());
        QStringList sources;
        for (const QString& l : listed)
            sources.append(l == "a" ? a : b);
        FormFixture f;
        Form1& w = f.load();
        // Appended straight to the list, not through the add button and its prompt, so the same
        // path can be listed twice.
        for (const QString& s : sources)
            w.fileList().append(s);
        child<QPlainTextEdit>(w, "Text1")->setPlainText("the");
        child<QPlainTextEdit>(w, "Text2")->setPlainText("ye olde");
        w.findChild<QRadioButton*>("Option1")->click();
        child<QLineEdit>(w, "Text3")->setText(out);

        child<QPushButton>(w, "PushButton7")->click();

        QCOMPARE(f.runTexts(), QStringList {Done});
        // When an earlier result is present, its name is already among the outputs. The expected
        // entries are those outputs without duplicates, sorted to match entriesOf.
        QStringList expected = outputs;
        expected.removeDuplicates();
        expected.sort();
        QCOMPARE(entriesOf(out), expected);
        // Output i must hold the result of listed file i, which proves which run wrote which name.
        for (qsizetype i = 0; i < sources.size(); ++i)
            QCOMPARE(frameTexts(out + u'/' + outputs[i]),
                     replacedTexts(sources[i], "the", "ye olde", Qt::CaseInsensitive));
        QCOMPARE(f.prompts.problems(), QStringList());
    }

    void aFileListedWhileTheOutputIsRemovedIsNeverTouched()
    {
        QTemporaryDir tmp;
        const QString source = copySample(Quarterly, tmp.filePath("in/deck.pptx"));
        // The user's own deck of the same name in the output folder.
        const QString theirs = copySample(Recipes, tmp.filePath("out/deck.pptx"));
        const QByteArray theirDigest = digestOf(theirs);
        FormFixture f;
        Form1& w = f.load();
        addFiles(f, {source});
        child<QPlainTextEdit>(w, "Text1")->setPlainText("the");
        child<QPlainTextEdit>(w, "Text2")->setPlainText("a");
        // The output folder is given with a trailing slash.
        child<QLineEdit>(w, "Text3")->setText(tmp.filePath("out") + "/");
        // The first event processing of the file (progress shown) passes the add on to the next one,
        // which is the one that comes just before the earlier output is removed.
        atProgress(w, 100, [&] {
            // A second queue step puts the add one event round later, just before the earlier
            // output at that path would be removed.
            QMetaObject::invokeMethod(
                qApp, [&] { w.fileList().append(theirs); }, Qt::QueuedConnection);
        });
        child<QPushButton>(w, "PushButton7")->click();

        QCOMPARE(f.runTexts(), QStringList {Done});
        // The add went through during the run, so the list ends with two entries.
        QCOMPARE(w.fileList().count(), 2);
        // The user's deck, listed in the meantime, is left untouched.
        QCOMPARE(digestOf(theirs), theirDigest);
        // The result takes the suffixed name because out/deck.pptx is now a listed file.
        QCOMPARE(entriesOf(tmp.filePath("out")), (QStringList {"deck.pptx", "deck_replaced.pptx"}));
        QCOMPARE(frameTexts(tmp.filePath("out/deck_replaced.pptx")),
                 replacedTexts(source, "the", "a", Qt::CaseInsensitive));
    }

    void validationAfterAnAddCommand()
    {
        QTemporaryDir tmp;
        const QString a = tmp.filePath("a.txt");
        const QString b = tmp.filePath("b.doc");
        const QString deck = tmp.filePath("deck.pptx");
        const QString question = "These files: \r\n\r\n" + a + "\r\n" + b
            + "\r\n\r\ndo not appear to be in the expected file format because of their file extension.\r\n\r\n"
              "Would you like to remove them from list?";
        FormFixture f;
        Form1& w = f.load();

        // Neither .txt nor .doc is accepted as a presentation. The queued No keeps both in the
        // list.
        f.prompts.queueFiles({a, b});
        f.prompts.queueAnswer(Answer::No);
        child<QPushButton>(w, "PushButton3")->click();
        auto shown = f.prompts.messages();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, question);
        QCOMPARE(shown[0].caption, QStringLiteral("Quillmere"));
        QCOMPARE(shown[0].buttons, qm::Buttons::YesNo);
        QCOMPARE(shown[0].icon, qm::Icon::None);
        // After No, both flagged files stay in the list in their added order.
        QCOMPARE(w.fileList().paths(), (QStringList {a, b}));

        // The next add command asks about the kept entries again; Yes removes only them.
        f.prompts.queueFiles({deck});
        f.prompts.queueAnswer(Answer::Yes);
        child<QPushButton>(w, "PushButton3")->click();
        // The same question comes again with the same two files, because they are still in the
        // list.
        QCOMPARE(f.prompts.messageTexts(), (QStringList {question, question}));
        QCOMPARE(w.fileList().paths(), QStringList {deck});
        // The view shows only the one remaining row, in line with the list.
        QCOMPARE(child<QTreeView>(w, "ListView1")->model()->rowCount(), 1);
        QCOMPARE(f.prompts.problems(), QStringList());
    }

    void validationRemovesFailingEntriesFromTheBottomUp()
    {
        FormFixture f;
        Form1& w = f.load();
        // 1.pptx, 3.ppt, 4.PPSX (upper-case extension) and 6.pp pass; only 2.txt and 5.pdf are
        // flagged.
        const QStringList six {"/d/1.pptx", "/d/2.txt", "/d/3.ppt", "/d/4.PPSX", "/d/5.pdf", "/d/6.pp"};
        f.prompts.queueFiles(six);
        f.prompts.queueAnswer(Answer::Yes);
        child<QPushButton>(w, "PushButton3")->click();
        QCOMPARE(f.prompts.messageTexts().size(), 1);
        // The question lists the flagged files in list order.
        QVERIFY(f.prompts.messageTexts()[0].startsWith("These files: \r\n\r\n/d/2.txt\r\n/d/5.pdf\r\n\r\n"));
        // After Yes, the remaining four keep their relative order.
        QCOMPARE(w.fileList().paths(), (QStringList {"/d/1.pptx", "/d/3.ppt", "/d/4.PPSX", "/d/6.pp"}));
        QCOMPARE(f.prompts.problems(), QStringList());
    }
};

// QTEST_MAIN creates the application and runs every private slot, with each _data function feeding
// its rows. The moc include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestRun)
#include "test_run.moc"
