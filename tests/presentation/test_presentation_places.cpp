// Replacing beyond the slides' own text frames: each place (groups, tables, notes, masters, charts,
// SmartArt) is reached only when it is in scope, with the rules of a text frame, each part once.
#include "CorpusSupport.h"
#include "TestKit.h"

#include "presentation/Deck.h"
#include "presentation/Scope.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using qm::presentation::Deck;
using qm::presentation::MatchOptions;
using qm::presentation::Place;
using qm::presentation::PlaceCounts;
using qm::presentation::Places;
using qm::presentation::PresentationError;
using namespace testkit;

namespace {

// Tests Deck::replaceInPlaces against small synthetic decks in which placesDeckEntries puts the
// same paragraph in every text body of every place. A test writes such a deck, replaces in one
// scope, saves, and then compares readPlaceText and the raw zip entries before and after: only the
// parts of the scoped place may change, and every other part must be copied byte for byte. Other
// tests cover all places at once with shared parts counted once, mc:AlternateContent branches
// counted once, errors raised and the file left unchanged before any edit, and the match observer
// installed with observeMatches.
const QStringList kPlaceNames {"frames", "groups", "tables", "notes", "masters", "charts", "smartart"};

// Parses one name into a scope and returns the single Place whose one-place set equals it; any
// name that does not give exactly one place falls back to Frames.
Place placeNamed(const QString& name)
{
    Places scope;
    qm::presentation::parseScope(name, scope);
    for (const Place p : qm::presentation::kAllPlaces) {
        if (scope == Places(p)) {
            return p;
        }
    }
    return Place::Frames;
}

// The parts a place's text lives in, in the deck placesDeckEntries builds.
QStringList partsOf(const QString& place)
{
    if (place == u"notes") {
        return {"ppt/notesSlides/notesSlide1.xml"};
    }
    if (place == u"masters") {
        return {"ppt/slideMasters/slideMaster1.xml", "ppt/slideLayouts/slideLayout1.xml",
                "ppt/notesMasters/notesMaster1.xml", "ppt/handoutMasters/handoutMaster1.xml"};
    }
    if (place == u"charts") {
        return {"ppt/charts/chart1.xml"};
    }
    if (place == u"smartart") {
        return {"ppt/diagrams/data1.xml", "ppt/diagrams/drawing1.xml"};
    }
    // Frames, groups and tables all live in the slide's own part, so each of them maps to
    // slide1.xml.
    return {"ppt/slides/slide1.xml"};
}

// Gives every place name the same paragraph, so each place starts with identical text and only the
// scope decides what changes.
QMap<QString, QString> everywhere(const QString& paragraph)
{
    QMap<QString, QString> all;
    for (const QString& place : kPlaceNames) {
        all.insert(place, paragraph);
    }
    return all;
}

} // namespace

class TestPlaces : public QObject
{
    Q_OBJECT

private slots:
    void onlyThePlaceInScopeChanges_data();
    void onlyThePlaceInScopeChanges();
    void everyPlaceAtOnce();
    void alternativesInGroupCountedOnce();
    void refusedBeforeAnyChange_data();
    void refusedBeforeAnyChange();
    void observerSeesEveryCountedMatch_data();
    void observerSeesEveryCountedMatch();
};

void TestPlaces::onlyThePlaceInScopeChanges_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("paragraph");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<QString>("expected"); // the paragraph's text after the replace
    QTest::addColumn<int>("count"); // per text body
    QTest::addColumn<QString>("mark"); // XML every changed part holds afterwards

    // Six rows per place name, so 42 rows; each row is run once for each of the seven places.
    for (const QString& place : kPlaceNames) {
        const QByteArray p = place.toUtf8();
        QTest::addRow("%s: plain", p.constData()) << place << P(R("", "Harbour view")) << "Harbour"
                                                  << "Quay" << false << false << "Quay view" << 1 << "";
        QTest::addRow("%s: across runs, first run's formatting", p.constData())
            << place << P(R("b=\"1\"", "Har") + R("", "bour view")) << "Harbour"
            << "Quay" << false << false << "Quay view" << 1 << "b=\"1\"/><a:t>Quay</a:t>";
        // Only the two runs' "Harbour" are counted (2); the field keeps its own a:t text and reads
        // back as a single \x1F.
        QTest::addRow("%s: field untouched", p.constData())
            << place << P(R("", "Harbour ") + field("Harbour") + R("", " Harbour")) << "Harbour"
            << "Quay" << false << false << "Quay \x1F Quay" << 2 << "<a:t>Harbour</a:t></a:fld>";
        // Text reads "Harbour\vHarbour"; find "bour\nHar" spans the break, so "Har" + "-\n-" +
        // "bour" reads back as "Har-\v-bour": a \n in find or replacement stands for a line break,
        // which reads as \v.
        QTest::addRow("%s: line breaks in find and replacement", p.constData())
            << place << P(R("", "Harbour") + "<a:br><a:rPr lang=\"en-US\"/></a:br>" + R("", "Harbour")) << "bour\nHar"
            << "-\n-" << false << false << "Har-\v-bour" << 1 << "";
        // "Harbourside" and "Harbour_x" are not whole-word matches because a letter or an
        // underscore follows; only "Harbour." counts, which gives 1.
        QTest::addRow("%s: whole words", p.constData())
            << place << P(R("", "Harbourside, Harbour_x Harbour.")) << "Harbour"
            << "Quay" << true << false << "Harbourside, Harbour_x Quay." << 1 << "";
        QTest::addRow("%s: ISO Strict", p.constData()) << place << P(R("", "Harbour view")) << "Harbour"
                                                       << "Quay" << false << true << "Quay view" << 1 << "";
    }
}

void TestPlaces::onlyThePlaceInScopeChanges()
{
    QFETCH(QString, place);
    QFETCH(QString, paragraph);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(bool, wholeWords);
    QFETCH(bool, strict);
    QFETCH(QString, expected);
    QFETCH(int, count);
    QFETCH(QString, mark);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.pptx"));
    const QString output = dir.filePath(QStringLiteral("out.pptx"));
    writeZip(source, placesDeckEntries(everywhere(paragraph), strict ? Flavour::Strict : Flavour::Transitional));
    const MatchOptions options {true, wholeWords};
    const Place inScope = placeNamed(place);
    // Number of text bodies the built deck has for this place; every count expected below is the
    // per-body count times this.
    const int bodies = placesDeckBodies(place);

    auto deck = Deck::open(source);
    // Frames are edited through replace(slide, shape); replaceInPlaces never counts them, as
    // everyPlaceAtOnce also shows.
    if (inScope == Place::Frames) {
        QCOMPARE(deck->replace(1, 1, find, replacement, options), count);
        QCOMPARE(deck->replaceInPlaces(Place::Frames, find, replacement, options).total(), 0);
    } else {
        const PlaceCounts counts = deck->replaceInPlaces(inScope, find, replacement, options);
        QCOMPARE(counts[inScope], count * bodies);
        QCOMPARE(counts.total(), count * bodies);
    }
    deck->saveAs(output);

    const PlaceText before = readPlaceText(source);
    const PlaceText after = readPlaceText(output);
    QVERIFY(before.ok && after.ok);
    // One key per place name plus one more, the SmartArt drawing read apart from its data.
    QCOMPARE(before.paragraphs.keys().size(), kPlaceNames.size() + 1);
    // The first frames paragraph is the untouched text that everywhere gave to every place.
    const QString original = before.paragraphs.value(QStringLiteral("frames")).value(0);
    for (auto it = before.paragraphs.cbegin(); it != before.paragraphs.cend(); ++it) {
        const bool changes = it.key() == place || (it.key() == u"smartart-drawing" && place == u"smartart");
        if (changes) {
            // The place's neutral paragraphs (an empty cell, the diagram's document point) stay.
            QStringList all = it.value();
            std::replace(all.begin(), all.end(), original, expected);
            // Only paragraphs equal to the original are swapped, so at least one must differ or
            // the place was never reached.
            QVERIFY(all != it.value());
            QCOMPARE(after.paragraphs.value(it.key()), all);
        } else {
            QCOMPARE(after.paragraphs.value(it.key()), it.value());
        }
    }
    QCOMPARE(after.outside, before.outside);

    // The zip must keep its entry names and order; changed parts must differ from the source and
    // hold the row's mark, and all other entries must be byte-identical copies. A row with an
    // empty mark asks only for the part to differ.
    const QStringList changed = partsOf(place);
    const auto in = rawEntries(source);
    const auto out = rawEntries(output);
    QCOMPARE(out.size(), in.size());
    for (int i = 0; i < in.size(); ++i) {
        QCOMPARE(out[i].first, in[i].first);
        if (changed.contains(in[i].first)) {
            QVERIFY2(out[i].second != in[i].second, qPrintable(in[i].first));
            QVERIFY2(entry(output, in[i].first).contains(mark.toUtf8()), qPrintable(in[i].first));
        } else {
            QVERIFY2(out[i].second == in[i].second, qPrintable(in[i].first + QLatin1String(" was not copied raw")));
        }
    }
}

// Every place but the frames in one call: each counted once (the layout reached from the master and the
// slide, the chart referred to twice), and the saved deck reads the same through the library.
void TestPlaces::everyPlaceAtOnce()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.pptm"));
    const QString output = dir.filePath(QStringLiteral("out.pptm"));
    writeZip(source, placesDeckEntries(everywhere(P(R("", "Harbour Harbour")))));
    auto deck = Deck::open(source);
    // Lower-case "harbour" matches "Harbour" here, so each body's "Harbour Harbour" gives 2, and
    // the expected total per place is 2 times its bodies.
    const PlaceCounts counts = deck->replaceInPlaces(qm::presentation::everyPlace(), "harbour", "Quay", false);
    for (const QString& place : kPlaceNames) {
        QCOMPARE(counts[placeNamed(place)], place == u"frames" ? 0 : 2 * placesDeckBodies(place));
    }
    // Again: nothing left to find, and the frames' own text is still there.
    QCOMPARE(deck->replaceInPlaces(qm::presentation::everyPlace(), "harbour", "Quay", false).total(), 0);
    QCOMPARE(deck->text(1, 1), QStringLiteral("Harbour Harbour"));
    deck->saveAs(output);
    const PlaceText after = readPlaceText(output);
    for (auto it = after.paragraphs.cbegin(); it != after.paragraphs.cend(); ++it) {
        // After saving, only the frames key still reads "Harbour"; every place's text was
        // replaced.
        QCOMPARE(it.value().join(u'|').contains(QLatin1String("Harbour")), it.key() == u"frames");
    }
    QCOMPARE(after.outside, readPlaceText(source).outside);
    QCOMPARE(Deck::open(output)->text(1, 1), QStringLiteral("Harbour Harbour"));
}

// A group holding a shape in both branches of an mc:AlternateContent: both branches are edited, the
// first one counted, as for the shapes placed directly on a slide.
void TestPlaces::alternativesInGroupCountedOnce()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.pptx"));
    const QString output = dir.filePath(QStringLiteral("out.pptx"));
    // The same box is pasted into both the Choice and the Fallback branch (the %1 below appears
    // twice).
    const QString box = textBox(P(R("", "Harbour")), 5);
    const QString group = QStringLiteral("<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"3\" name=\"G\"/><p:cNvGrpSpPr/><p:nvPr/>"
                                         "</p:nvGrpSpPr><p:grpSpPr/><mc:AlternateContent><mc:Choice Requires=\"p\">%1"
                                         "</mc:Choice><mc:Fallback>%1</mc:Fallback></mc:AlternateContent></p:grpSp>")
                              .arg(box);
    writeZip(source, deckEntries({slide(group)}));
    auto deck = Deck::open(source);
    // No table holds the box, so the tables scope finds nothing even though the text is present.
    QCOMPARE(deck->replaceInPlaces(Place::Tables, "Harbour", "Quay", true).total(), 0);
    QCOMPARE(deck->replaceInPlaces(Place::Groups, "Harbour", "Quay", true)[Place::Groups], 1);
    deck->saveAs(output);
    const QByteArray xml = entry(output, QStringLiteral("ppt/slides/slide1.xml"));
    QCOMPARE(xml.count("<a:t>Quay</a:t>"), 2);
    QVERIFY(!xml.contains("Harbour"));
}

void TestPlaces::refusedBeforeAnyChange_data()
{
    QTest::addColumn<QString>("brokenPart"); // replaced by XML that is not well-formed; "" for none
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("named"); // what the description names

    // U+0001 and U+0007 are not allowed in XML 1.0, so the whole call is refused, not just the
    // place that matches.
    QTest::addRow("forbidden character in the replacement") << ""
                                                            << "Harbour" << QStringLiteral("a\x01") << "U+0001";
    QTest::addRow("forbidden character in find") << "" << QStringLiteral("Har\x07") << "Quay"
                                                 << "U+0007";
    QTest::addRow("notes page not well-formed") << "ppt/notesSlides/notesSlide1.xml"
                                                << "Harbour"
                                                << "Quay"
                                                << "notes page of slide 1 part ppt/notesSlides/notesSlide1.xml";
    QTest::addRow("chart not well-formed") << "ppt/charts/chart1.xml"
                                           << "Harbour"
                                           << "Quay"
                                           << "chart part ppt/charts/chart1.xml";
    QTest::addRow("handout master missing") << "-ppt/handoutMasters/handoutMaster1.xml"
                                            << "Harbour"
                                            << "Quay"
                                            << "handout master part ppt/handoutMasters/handoutMaster1.xml is missing";
}

void TestPlaces::refusedBeforeAnyChange()
{
    QFETCH(QString, brokenPart);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(QString, named);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.pptx"));
    const QString output = dir.filePath(QStringLiteral("out.pptx"));
    Entries entries = placesDeckEntries(everywhere(P(R("", "Harbour"))));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (brokenPart == entries[i].first) {
            // Mismatched tags make the part not well-formed whatever part it replaces.
            entries[i].second = "<p:notes><unclosed></p:notes>";
        } else if (brokenPart == u'-' + entries[i].first) {
            // i-- keeps the loop on the entry that slides into the removed slot.
            entries.removeAt(i--);
        }
    }
    writeZip(source, entries);
    auto deck = Deck::open(source);
    try {
        deck->replaceInPlaces(qm::presentation::everyPlace(), find, replacement, false);
        QFAIL("no error");
    } catch (const PresentationError& e) {
        // The description starts with the deck's path and ": ", then names the faulty part or
        // character.
        QVERIFY2(e.description().startsWith(source + QLatin1String(": ")), qPrintable(e.description()));
        QVERIFY2(e.description().contains(named), qPrintable(e.description()));
    }
    // Saving after the refusal must reproduce the source byte for byte: no part was edited,
    // including parts read before the broken one.
    deck->saveAs(output);
    QCOMPARE(rawEntries(output), rawEntries(source));
}

void TestPlaces::observerSeesEveryCountedMatch_data()
{
    QTest::addColumn<QString>("paragraph"); // in every text body of every place
    QTest::addColumn<QString>("find");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<QString>("stretch"); // the text each match is reported in
    QTest::addColumn<QList<int>>("starts"); // of the matches in it
    const QString br = QStringLiteral("<a:br><a:rPr lang=\"en-US\"/></a:br>");
    QTest::addRow("any case") << P(R("", "Quay and quay")) << "quay" << false << "Quay and quay" << QList<int> {0, 9};
    // The field's "side" breaks the stretch, so "Quay"+field never matches; the only match is at 1
    // in " Quayside", after its leading space.
    QTest::addRow("a field ends the stretch") << P(R("", "Quay") + field("side") + R("", " Quayside")) << "Quayside"
                                              << false << " Quayside" << QList<int> {1};
    // find "Quay\nside" (9 characters) matches across the bold run and the break, at 3 in "at
    // Quay\vside".
    QTest::addRow("across runs and a line break") << P(R("", "at Qu") + R("b=\"1\"", "ay") + br + R("", "side"))
                                                  << "Quay\nside" << false << "at Quay\vside" << QList<int> {3};
    // "Quaysides" is skipped because a letter follows it; the match starts at 10.
    QTest::addRow("whole words") << P(R("", "Quaysides Quayside")) << "Quayside" << true << "Quaysides Quayside"
                                 << QList<int> {10};
}

// The observer receives every match a replacement counts, in every place, before it is replaced: its
// slide (none for masters), its place and the stretch it was found in, as the replacement saw it.
// A second pair sees the text the first one left.
void TestPlaces::observerSeesEveryCountedMatch()
{
    QFETCH(QString, paragraph);
    QFETCH(QString, find);
    QFETCH(bool, wholeWords);
    QFETCH(QString, stretch);
    QFETCH(QList<int>, starts);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("observed.pptx"));
    writeZip(source, placesDeckEntries(everywhere(paragraph)));
    auto deck = Deck::open(source);
    QList<qm::presentation::MatchSeen> seen;
    deck->observeMatches([&seen](const qm::presentation::MatchSeen& m) { seen.append(m); });
    const MatchOptions options {false, wholeWords};
    PlaceCounts counts;
    // Frames are counted through replace on slide 1, shape 1; replaceInPlaces adds every other
    // place, so all seven counts can be checked.
    counts[Place::Frames] = deck->replace(1, 1, find, QStringLiteral("Harbour"), options);
    counts += deck->replaceInPlaces(qm::presentation::everyPlace(), find, QStringLiteral("Harbour"), options);
    for (const QString& name : kPlaceNames) {
        const Place place = placeNamed(name);
        QCOMPARE(counts[place], int(starts.size()) * placesDeckBodies(name));
        const auto inPlace
            = std::count_if(seen.cbegin(), seen.cend(), [place](const auto& m) { return m.place == place; });
        // The observer must see exactly as many matches in each place as that place counted.
        QCOMPARE(int(inPlace), counts[place]);
    }
    // replace ran before replaceInPlaces, so the frame's match is reported first.
    QCOMPARE(seen.first().place, Place::Frames);
    for (qsizetype i = 0; i < seen.size(); ++i) {
        const qm::presentation::MatchSeen& m = seen[i];
        QCOMPARE(m.slide, m.place == Place::Masters ? 0 : 1);
        QCOMPARE(m.stretch, stretch);
        // Every body holds the same paragraph and reports its matches in order, so for "any case"
        // ({0, 9}) seen[0] starts at 0, seen[1] at 9, seen[2] at 0 again, and so on.
        QCOMPARE(int(m.match.start), starts[i % starts.size()]);
        QCOMPARE(int(m.match.length), int(find.size()));
    }

    // A second pair, on the text the first left: its matches are reported in the replaced text.
    seen.clear();
    // The frame now holds "Harbour", which "harbour" matches once for each earlier match.
    QCOMPARE(deck->replace(1, 1, QStringLiteral("harbour"), QStringLiteral("Port"), options), int(starts.size()));
    QCOMPARE(seen.size(), starts.size());
    QVERIFY2(seen.first().stretch.contains(QStringLiteral("Harbour")), qPrintable(seen.first().stretch));
    // The stretch is the text after the first replacement, so slicing it at the reported match
    // gives "Harbour".
    QCOMPARE(seen.first().stretch.mid(seen.first().match.start, seen.first().match.length), QStringLiteral("Harbour"));

    // Without an observer nothing is reported.
    deck->observeMatches({});
    seen.clear();
    QCOMPARE(deck->replace(1, 1, QStringLiteral("port"), QStringLiteral("Dock"), options), int(starts.size()));
    QVERIFY(seen.isEmpty());
}

QTEST_GUILESS_MAIN(TestPlaces)
#include "test_presentation_places.moc"
