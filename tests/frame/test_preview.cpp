// "Preview Changes...": what a run would change, read without writing anything, in a window of its
// own; its counts are the run's. The real window, the native engine, the shipped samples and decks
// the presentation test kit builds with text in every place.
#include "FormFixture.h"
#include "FrameDecks.h"
#include "TestKit.h"

#include "frame/PreviewWindow.h"
#include "frame/TabControl.h"
#include "pairs/SetsList.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using qm::frame::Form1;
using qm::frame::PreviewWindow;

namespace {

void addFiles(FormFixture& f, const QStringList& paths)
{
    f.prompts.queueFiles(paths);
    child<QPushButton>(*f.form, "PushButton3")->click();
}

// The shipped samples and a test-kit deck with "Harbour harbour harbours" in every place.
QStringList previewDecks(const QString& folder)
{
    QStringList decks;
    for (const char* name : {"Garden Club.pptx", "Quarterly Review.pptx", "Recipe Cards.pptx"})
        decks << copyDeck(sampleDeck(QString::fromLatin1(name)), folder + "/" + name);
    QMap<QString, QString> paragraphs;
    for (const char* place : {"frames", "groups", "tables", "notes", "masters", "charts", "smartart"})
        paragraphs.insert(QString::fromLatin1(place),
                          testkit::P(testkit::R("", "The Harbour and the harbour, harbours of the bay")));
    decks << folder + "/places.pptx";
    testkit::writeZip(decks.last(), testkit::placesDeckEntries(paragraphs));
    return decks;
}

// Opens the preview and waits until every deck is read.
PreviewWindow& preview(Form1& w)
{
    child<QPushButton>(w, "PushButton13")->click();
    PreviewWindow* p = w.previewWindow();
    if (!p)
        qFatal("no preview window");
    QDeadlineTimer deadline(60000);
    while (p->reading() && !deadline.hasExpired())
        QTest::qWait(10);
    if (p->reading())
        qFatal("the preview did not end");
    return *p;
}

QString totalsText(const PreviewWindow& p)
{
    return child<QLabel>(p, "PreviewTotals")->text();
}

} // namespace

class TestPreview : public QObject
{
    Q_OBJECT
private slots:
    // The preview's count per deck is the run's, for each combination of the options.
    void previewCountsAreTheRunsCounts_data()
    {
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeWords");
        QTest::addColumn<bool>("everyPlace");
        QTest::addColumn<bool>("sets");
        for (int bits = 0; bits < 16; ++bits)
            QTest::addRow("case %d, words %d, places %d, sets %d", bits & 1, (bits >> 1) & 1, (bits >> 2) & 1,
                          (bits >> 3) & 1)
                << bool(bits & 1) << bool(bits & 2) << bool(bits & 4) << bool(bits & 8);
    }

    void previewCountsAreTheRunsCounts()
    {
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeWords);
        QFETCH(bool, everyPlace);
        QFETCH(bool, sets);
        QTemporaryDir tmp;
        const QStringList decks = previewDecks(tmp.filePath("in"));
        QVERIFY(QDir().mkpath(tmp.filePath("out")));
        QList<QByteArray> digests;
        for (const QString& d : decks)
            digests << digestOf(d);
        FormFixture f;
        Form1& w = f.load();
        addFiles(f, decks);
        child<QLineEdit>(w, "Text3")->setText(tmp.filePath("out"));
        child<QCheckBox>(w, "Check2")->setChecked(matchCase);
        child<QCheckBox>(w, "Check3")->setChecked(wholeWords);
        child<QCheckBox>(w, "Check4")->setChecked(everyPlace);
        if (sets) {
            child<qm::frame::TabControl>(w, "TabControl1")->setCurrentIndex(1);
            w.setsList().append("the", "THE");
            w.setsList().append("harbour", "port");
        } else {
            child<QPlainTextEdit>(w, "Text1")->setPlainText("the");
            child<QPlainTextEdit>(w, "Text2")->setPlainText("THE");
        }

        PreviewWindow& p = preview(w);

        // Nothing was written.
        QCOMPARE(entriesOf(tmp.filePath("out")), QStringList());
        for (int i = 0; i < decks.size(); ++i)
            QCOMPARE(digestOf(decks[i]), digests[i]);
        const auto& previewed = p.model().decks();
        QCOMPARE(int(previewed.size()), decks.size());

        // What was previewed runs, whatever the main window says now.
        child<QPlainTextEdit>(w, "Text1")->setPlainText("zzz");
        w.setsList().clear();
        child<QCheckBox>(w, "Check2")->setChecked(!matchCase);
        child<QCheckBox>(w, "Check4")->setChecked(!everyPlace);
        child<QPushButton>(p, "PreviewStart")->click();

        QVERIFY(!p.isVisible());
        QVERIFY(w.resultsWindow());
        const auto& done = w.resultsWindow()->report().files;
        QCOMPARE(int(done.size()), decks.size());
        int total = 0;
        for (int i = 0; i < decks.size(); ++i) {
            QCOMPARE(previewed[size_t(i)].source, decks[i]);
            QVERIFY2(previewed[size_t(i)].error.isEmpty(), qPrintable(previewed[size_t(i)].error));
            QCOMPARE(previewed[size_t(i)].replacements, done[size_t(i)].replacements);
            // Every counted match is listed, each with its context and its mark.
            QCOMPARE(int(previewed[size_t(i)].matches.size()), previewed[size_t(i)].replacements);
            total += done[size_t(i)].replacements;
        }
        QVERIFY(total > 0);
        int changed = 0;
        for (const auto& d : done)
            changed += d.replacements > 0 ? 1 : 0;
        QCOMPARE(totalsText(p), QStringLiteral("%1 replacements in %2 of 4 files").arg(total).arg(changed));
        QVERIFY2(f.prompts.problems().isEmpty(), qPrintable(f.prompts.problems().join("\n")));
    }

    // The tree lists each match with its place, its context with the match marked, and what it
    // becomes; a deck that cannot be opened says why; the filter narrows the tree.
    void theTreeShowsEachMatchAndEachFailure()
    {
        QTemporaryDir tmp;
        const QStringList decks = previewDecks(tmp.filePath("in"));
        const QString broken = truncatedCopy(decks[0], tmp.filePath("in/broken.pptx"));
        FormFixture f;
        Form1& w = f.load();
        addFiles(f, {decks[3], broken});
        child<QCheckBox>(w, "Check4")->setChecked(true);
        child<QCheckBox>(w, "Check2")->setChecked(true);
        child<QPlainTextEdit>(w, "Text1")->setPlainText("Harbour");
        child<QPlainTextEdit>(w, "Text2")->setPlainText("Port");

        PreviewWindow& p = preview(w);

        QCOMPARE(p.windowTitle(), QStringLiteral("Preview"));
        const QAbstractItemModel* tree = child<QTreeView>(p, "PreviewTree")->model();
        QCOMPARE(tree->rowCount(), 2);
        const QModelIndex places = tree->index(0, 0);
        const int count = places.siblingAtColumn(1).data().toString().section(' ', 0, 0).toInt();
        QVERIFY(count >= 7);
        QCOMPARE(places.data().toString(), QStringLiteral("places.pptx"));
        QCOMPARE(tree->rowCount(places), count);
        QStringList where;
        for (int r = 0; r < tree->rowCount(places); ++r)
            where << tree->index(r, 0, places).data().toString();
        for (const char* place : {"slide 1, frames", "slide 1, tables", "slide 1, notes", "masters", "slide 1, charts",
                                  "slide 1, smartart", "slide 1, groups"})
            QVERIFY2(where.contains(QString::fromLatin1(place)), qPrintable(where.join(", ")));
        QCOMPARE(tree->index(0, 1, places).data().toString(),
                 QStringLiteral("The \u00ABHarbour\u00BB and the harbour, harbours of \u2026"));
        QCOMPARE(tree->index(0, 2, places).data().toString(),
                 QStringLiteral("The \u00ABPort\u00BB and the harbour, harbours of \u2026"));
        const QString failure = tree->index(1, 1).data().toString();
        QVERIFY2(failure.startsWith("cannot be opened: " + broken + ": "), qPrintable(failure));
        QCOMPARE(totalsText(p), QStringLiteral("%1 replacements in 1 of 2 files").arg(count));

        child<QLineEdit>(p, "PreviewFilter")->setText("broken");
        QCOMPARE(tree->rowCount(), 1);
        QCOMPARE(tree->index(0, 0).data().toString(), QStringLiteral("broken.pptx"));
        child<QLineEdit>(p, "PreviewFilter")->setText("smartart");
        QCOMPARE(tree->rowCount(), 1);
        QCOMPARE(tree->rowCount(tree->index(0, 0)), 1);

        // A screen reader hears a name for the tree, the filter and the buttons.
        for (const char* name : {"PreviewTree", "PreviewFilter", "PreviewStart", "PreviewClose", "PreviewCancel"})
            QVERIFY2(!QAccessible::queryAccessibleInterface(child<QWidget>(p, name))->text(QAccessible::Name).isEmpty(),
                     name);
    }

    void anEmptyListIsNotPreviewed()
    {
        FormFixture f;
        Form1& w = f.load();
        child<QPushButton>(w, "PushButton13")->click();
        QCOMPARE(f.prompts.messageTexts(), QStringList {"No files added."});
        QVERIFY(!w.previewWindow());
    }

    // "Start Replacing" while a preview is still reading: the preview ends first (the deck in work
    // finishes), and the run asks nothing and processes every file.
    void aRunStartedDuringAPreviewWaitsForIt()
    {
        QTemporaryDir tmp;
        QStringList decks;
        for (int i = 0; i < 60; ++i)
            decks << copyDeck(sampleDeck("Garden Club.pptx"), tmp.filePath(QStringLiteral("in/%1.pptx").arg(i)));
        QVERIFY(QDir().mkpath(tmp.filePath("out")));
        FormFixture f;
        Form1& w = f.load();
        addFiles(f, decks);
        child<QLineEdit>(w, "Text3")->setText(tmp.filePath("out"));
        child<QPlainTextEdit>(w, "Text1")->setPlainText("the");
        child<QPushButton>(w, "PushButton13")->click();
        QTRY_VERIFY(!w.previewWindow()->model().decks().empty());
        QVERIFY(w.previewWindow()->reading());

        child<QPushButton>(w, "PushButton7")->click();

        QVERIFY(!w.previewWindow()->reading());
        QCOMPARE(f.runTexts(), QStringList {"Done."});
        QCOMPARE(entriesOf(tmp.filePath("out")).size(), 60);
    }

    // Cancelling (the window's "Stop" or Escape) reads no further deck; the window stays usable
    // while the decks are read.
    void aPreviewCanBeCancelled()
    {
        QTemporaryDir tmp;
        QStringList decks;
        for (int i = 0; i < 200; ++i)
            decks << copyDeck(sampleDeck("Garden Club.pptx"), tmp.filePath(QStringLiteral("in/%1.pptx").arg(i)));
        FormFixture f;
        Form1& w = f.load();
        addFiles(f, decks);
        child<QPlainTextEdit>(w, "Text1")->setPlainText("the");
        auto* stop = child<QPushButton>(w, "PushButton14");
        QVERIFY(!stop->isEnabled());
        child<QPushButton>(w, "PushButton13")->click();
        PreviewWindow& p = *w.previewWindow();
        QVERIFY(p.reading());
        QVERIFY(stop->isEnabled());
        // The first results show while the rest are read.
        QTRY_VERIFY(p.model().decks().size() >= 2);
        QVERIFY(p.reading());
        stop->click();
        QTRY_VERIFY(!p.reading());
        QVERIFY(!stop->isEnabled());
        const size_t read = p.model().decks().size();
        QVERIFY2(read < 200, qPrintable(QString::number(read)));
        QVERIFY(!child<QPushButton>(p, "PreviewStart")->isEnabled());
        QTest::qWait(100);
        QCOMPARE(p.model().decks().size(), read);
    }
};

QTEST_MAIN(TestPreview)
#include "test_preview.moc"
