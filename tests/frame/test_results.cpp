// The account of a run: the "Results" window that replaces the "Done." notice, "Stop", and failures
// recorded without stopping ("Don't stop at failures"). The real window, the native engine, decks copied
// from the shipped samples into the test's own folder.
#include "FormFixture.h"
#include "FrameDecks.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using qm::frame::Form1;

namespace {

const QString Garden = QStringLiteral("Garden Club.pptx");
const QString Recipes = QStringLiteral("Recipe Cards.pptx");

void addFiles(FormFixture& f, const QStringList& paths)
{
    f.prompts.queueFiles(paths);
    child<QPushButton>(*f.form, "PushButton3")->click();
}

// The window set to replace "the" with "THE" into out.
Form1& windowFor(FormFixture& f, const QString& out)
{
    Form1& w = f.load();
    child<QPlainTextEdit>(w, "Text1")->setPlainText("the");
    child<QPlainTextEdit>(w, "Text2")->setPlainText("THE");
    child<QLineEdit>(w, "Text3")->setText(out);
    return w;
}

// Runs action from the window's own event processing once the progress bar reaches value.
void atProgress(Form1& w, int value, std::function<void()> action)
{
    auto done = std::make_shared<bool>(false);
    QObject::connect(child<QProgressBar>(w, "ProgressBar1"), &QProgressBar::valueChanged, &w, [=](int v) {
        if (v < value || *done)
            return;
        *done = true;
        QMetaObject::invokeMethod(qApp, action, Qt::QueuedConnection);
    });
}

// The rows of the account's table: "file|status|replacements|output".
QStringList accountRows(const Form1& w)
{
    const QAbstractItemModel* model = child<QTableView>(*w.resultsWindow(), "ResultsTable")->model();
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        rows << cells.join(u'|');
    }
    return rows;
}

// The account's report as "Save Report..." writes it.
QJsonObject savedReport(FormFixture& f, const QString& path)
{
    f.prompts.queueText(path);
    child<QPushButton>(*f.form->resultsWindow(), "ResultsSaveReport")->click();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

class TestResults : public QObject
{
    Q_OBJECT
private slots:
    // The heading says how the run ended; Check5 decides whether a failure also stops the run on the
    // error report.
    void theAccountSaysHowTheRunEnded_data()
    {
        QTest::addColumn<bool>("broken"); // the second of three decks cannot be opened
        QTest::addColumn<bool>("keepGoing"); // Check5
        QTest::addColumn<QString>("heading");
        QTest::addColumn<int>("reports"); // error reports shown
        QTest::addRow("all succeeded") << false << false << "Done." << 0;
        QTest::addRow("one failed, reported") << true << false << "Done, 1 of 3 files failed." << 1;
        QTest::addRow("one failed, only listed") << true << true << "Done, 1 of 3 files failed." << 0;
    }

    void theAccountSaysHowTheRunEnded()
    {
        QFETCH(bool, broken);
        QFETCH(bool, keepGoing);
        QFETCH(QString, heading);
        QFETCH(int, reports);
        QTemporaryDir tmp;
        const QString out = tmp.filePath("out");
        QVERIFY(QDir().mkpath(out));
        const QStringList sources {copyDeck(sampleDeck(Garden), tmp.filePath("in/a.pptx")),
                                   broken ? truncatedCopy(sampleDeck(Recipes), tmp.filePath("in/b.pptx"))
                                          : copyDeck(sampleDeck(Recipes), tmp.filePath("in/b.pptx")),
                                   copyDeck(sampleDeck(Garden), tmp.filePath("in/c.pptx"))};
        FormFixture f;
        Form1& w = windowFor(f, out);
        child<QCheckBox>(w, "Check5")->setChecked(keepGoing);
        addFiles(f, sources);

        child<QPushButton>(w, "PushButton7")->click();

        QCOMPARE(f.prompts.messages().size(), reports);
        QCOMPARE(f.accountHeading(), heading);
        QCOMPARE(w.resultsWindow()->windowTitle(), QStringLiteral("Results"));
        const int count = occurrences(frameTexts(sources[0]), "the");
        QVERIFY(count > 0);
        const QStringList rows = accountRows(w);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0], QStringLiteral("a.pptx|replaced|%1|%2").arg(count).arg(out + "/a.pptx"));
        QCOMPARE(rows[2], QStringLiteral("c.pptx|replaced|%1|%2").arg(count).arg(out + "/c.pptx"));
        if (broken) {
            QVERIFY2(rows[1].startsWith("b.pptx|failed||" + sources[1] + ": "), qPrintable(rows[1]));
            QCOMPARE(entriesOf(out), (QStringList {"a.pptx", "c.pptx"}));
        }
        // The saved report is the batch's JSON and adds up.
        const QJsonObject report = savedReport(f, tmp.filePath("report.json"));
        QCOMPARE(report["failed"].toInt(), broken ? 1 : 0);
        QCOMPARE(report["succeeded"].toInt(), broken ? 2 : 3);
        QCOMPARE(report["files"].toArray().size(), 3);
        QCOMPARE(report["files"].toArray()[0].toObject()["replacements"].toInt(), count);
        QCOMPARE(report["files"].toArray()[1].toObject()["status"].toString(),
                 broken ? QStringLiteral("failed") : QStringLiteral("replaced"));
        // "Last Results..." shows the same account again once it was closed.
        w.resultsWindow()->close();
        QVERIFY(f.accountHeading().isEmpty());
        child<QPushButton>(w, "PushButton15")->click();
        QCOMPARE(f.accountHeading(), heading);
        child<QPushButton>(*w.resultsWindow(), "ResultsOpenFolder")->click();
        QCOMPARE(f.prompts.shown().last().kind, qm::ScriptedPrompts::Kind::OpenFolder);
        QCOMPARE(f.prompts.shown().last().text, out);
        QVERIFY2(f.prompts.problems().isEmpty(), qPrintable(f.prompts.problems().join("\n")));
    }

    // "Stop" during a long run: no further deck starts, the deck in work finishes whole, and the
    // account adds up.
    void stopEndsARunBetweenDecks()
    {
        QTemporaryDir tmp;
        const QString out = tmp.filePath("out");
        QVERIFY(QDir().mkpath(out));
        QStringList sources;
        for (int i = 0; i < 300; ++i)
            sources << copyDeck(sampleDeck(Garden),
                                tmp.filePath(QStringLiteral("in/deck%1.pptx").arg(i, 3, 10, QChar(u'0'))));
        FormFixture f;
        Form1& w = windowFor(f, out);
        addFiles(f, sources);
        auto* stop = child<QPushButton>(w, "PushButton14");
        QVERIFY(!stop->isEnabled());
        bool enabledDuringRun = false;
        atProgress(w, 2, [&] {
            enabledDuringRun = stop->isEnabled();
            stop->click();
        });

        child<QPushButton>(w, "PushButton7")->click();

        QVERIFY(enabledDuringRun);
        QVERIFY(!stop->isEnabled());
        QVERIFY(!w.runInProgress());
        const QStringList written = entriesOf(out);
        const int done = int(w.resultsWindow()->report().files.size());
        QVERIFY2(done > 0 && done < 300, qPrintable(QString::number(done)));
        QCOMPARE(f.accountHeading(), QStringLiteral("Stopped after %1 of 300 files.").arg(done));
        QCOMPARE(written.size(), done);
        QCOMPARE(w.resultsWindow()->report().notStarted, 300 - done);
        const int count = occurrences(frameTexts(sources[0]), "the");
        for (int i = 0; i < done; ++i) {
            QCOMPARE(written[i], QFileInfo(sources[i]).fileName());
            QCOMPARE(occurrences(frameTexts(out + "/" + written[i]), "THE"), count);
        }
        QCOMPARE(f.prompts.messages().size(), 0);
    }

    // An output folder that goes away during a run fails the remaining decks with that reason; what
    // was written before stays.
    void anOutputFolderThatVanishesFailsTheRest()
    {
        QTemporaryDir tmp;
        const QString out = tmp.filePath("out");
        QVERIFY(QDir().mkpath(out));
        QStringList sources;
        for (const char* name : {"a.pptx", "b.pptx", "c.pptx", "d.pptx"})
            sources << copyDeck(sampleDeck(Garden), tmp.filePath(QStringLiteral("in/") + name));
        FormFixture f;
        Form1& w = windowFor(f, out);
        child<QCheckBox>(w, "Check5")->setChecked(true);
        addFiles(f, sources);
        atProgress(w, 100, [&] { QVERIFY(QDir().rename(out, tmp.filePath("moved"))); });

        child<QPushButton>(w, "PushButton7")->click();

        QCOMPARE(f.accountHeading(), QStringLiteral("Done, 1 of 4 files failed."));
        const auto& files = w.resultsWindow()->report().files;
        QCOMPARE(files.back().status, qm::run::DeckStatus::Failed);
        QCOMPARE(files.back().error, sources[3] + ": the output folder " + out + " no longer exists");
        QVERIFY(qm::run::failureAdvice(files.back().error).contains("Choose another folder"));
        QCOMPARE(entriesOf(tmp.filePath("moved")), (QStringList {"a.pptx", "b.pptx", "c.pptx"}));
    }
};

QTEST_MAIN(TestResults)
#include "test_results.moc"
