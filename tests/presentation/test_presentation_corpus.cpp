// The corpus: every file opens or is refused cleanly; a replace in every deck that opens changes the
// text of directly placed frames and nothing else, or with every place in scope, the text of every
// place and nothing else.
#include "CorpusSupport.h"
#include "TestKit.h"

#include "presentation/Deck.h"
#include "presentation/FileKind.h"
#include "presentation/Scope.h"

#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <pugixml.hpp>

using qm::presentation::Deck;
using qm::presentation::FileKind;
using qm::presentation::PresentationError;
using namespace testkit;

namespace {

// Replacement text for every match; the checks after saving expect exactly as many markers as
// words replaced, so it must appear in no deck beforehand.
const QString kMarker = QStringLiteral("QMRKZ");

// The most frequent word (four letters or more) of the directly placed frames; "" when there is none.
QString commonWord(const DeckText& text)
{
    // Counts are case sensitive, so "Harbour" and "harbour" tally apart; the pattern takes
    // non-overlapping runs of four or more letters.
    QMap<QString, int> counts;
    static const QRegularExpression word(QStringLiteral("\\p{L}{4,}"));
    for (const QStringList& paragraphs : text.directParagraphs) {
        for (const QString& p : paragraphs) {
            for (auto it = word.globalMatch(p); it.hasNext();) {
                ++counts[it.next().captured()];
            }
        }
    }
    QString best;
    // QMap walks keys in sorted order and only a strictly higher count replaces best, so ties go
    // to the key that sorts first: {"ship": 3, "dock": 3} gives "dock".
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (best.isEmpty() || it.value() > counts[best]) {
            best = it.key();
        }
    }
    return best;
}

QStringList allDirect(const DeckText& text)
{
    // Paragraphs of all slides in slide order, so occurrences() counts the whole deck at once.
    QStringList all;
    for (const QStringList& paragraphs : text.directParagraphs) {
        all << paragraphs;
    }
    return all;
}

// Opens the deck and reads every slide, shape and frame: throws PresentationError like a real run would.
void readEverything(const QString& path)
{
    // text() is called only so that a frame the deck cannot read throws here; its result is
    // dropped. Slide and shape indices start at 1.
    auto deck = Deck::open(path);
    for (int i = 1; i <= deck->slideCount(); ++i) {
        for (int j = 1; j <= deck->shapeCount(i); ++j) {
            if (deck->hasTextFrame(i, j)) {
                deck->text(i, j);
            }
        }
    }
}

// The word (four letters or more) found in the most places, then the most often; "" when there is none.
QString wordOfMostPlaces(const PlaceText& text)
{
    QMap<QString, QSet<QString>> places;
    QMap<QString, int> counts;
    static const QRegularExpression word(QStringLiteral("\\p{L}{4,}"));
    for (auto it = text.paragraphs.cbegin(); it != text.paragraphs.cend(); ++it) {
        // Words of the SmartArt drawings play no part in the choice.
        if (it.key() == u"smartart-drawing") {
            continue;
        }
        for (const QString& p : it.value()) {
            for (auto m = word.globalMatch(p); m.hasNext();) {
                const QString w = m.next().captured();
                places[w] << it.key();
                ++counts[w];
            }
        }
    }
    QString best;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // Ranks by distinct places first, total count second: "Harbour" three times in frames and
        // once in notes ranks (2, 4) and beats "ship" six times in frames alone at (1, 6); full
        // ties go to the key that sorts first.
        const auto rank = [&](const QString& w) { return std::pair(places[w].size(), counts[w]); };
        if (best.isEmpty() || rank(it.key()) > rank(best)) {
            best = it.key();
        }
    }
    return best;
}

} // namespace

class TestCorpus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyFileOpensOrIsRefused();
    void replaceChangesDirectFramesOnly_data();
    void replaceChangesDirectFramesOnly();
    void replaceInEveryPlace_data();
    void replaceInEveryPlace();
    void cleanupTestCase();

private:
    // The data functions add no rows while this is empty.
    QString m_corpus;
    qm::presentation::PlaceCounts m_placeCounts; // over every deck of replaceInEveryPlace
    // Rows of replaceInEveryPlace that reached the totals; cleanupTestCase prints nothing when
    // none did.
    int m_placeDecks = 0;
};

void TestCorpus::initTestCase()
{
    QM_REQUIRE_CORPUS();
    m_corpus = corpusFolder();
    QVERIFY2(!corpusFiles(m_corpus).isEmpty(), "the corpus folder holds no presentation file");
}

void TestCorpus::everyFileOpensOrIsRefused()
{
    QMap<QString, int> outcomes;
    for (const QString& name : corpusFiles(m_corpus)) {
        const QString path = m_corpus + QLatin1Char('/') + name;
        // Detected before the read so a refusal can be checked against the kind the file really
        // has.
        const FileKind kind = qm::presentation::detectFileKind(path);
        try {
            readEverything(path);
            // Only an OOXML package may open; any other kind reaching here fails the test.
            QVERIFY2(kind == FileKind::Ooxml, qPrintable(name));
            ++outcomes[QStringLiteral("opened")];
        } catch (const PresentationError& e) {
            const QString text = e.description();
            // Each refusal names the path, then a colon and a blank, before its reason.
            QVERIFY2(text.startsWith(path + QLatin1String(": ")), qPrintable(text));
            // Encrypted and legacy decks must give their specific reason; other refusals may give
            // any.
            if (kind == FileKind::Encrypted) {
                QVERIFY2(text.contains(QLatin1String("password-protected presentations are not supported")),
                         qPrintable(text));
            } else if (kind == FileKind::LegacyPowerPoint) {
                QVERIFY2(text.contains(QLatin1String("PowerPoint 97-2003 binary deck")), qPrintable(text));
            }
            // mid(path.size() + 1) drops the path and the colon, printing the reason alone.
            qInfo("refused %s: %s", qPrintable(name), qPrintable(text.mid(path.size() + 1)));
            ++outcomes[QStringLiteral("refused")];
        } catch (const std::exception& e) {
            QFAIL(qPrintable(name + QLatin1String(": unexpected exception ") + QString::fromUtf8(e.what())));
        }
    }
    for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it) {
        qInfo("%3d  %s", it.value(), qPrintable(it.key()));
    }
    // At least one corpus file must open, or the replace tests would have no rows.
    QVERIFY(outcomes.value(QStringLiteral("opened")) > 0);
}

void TestCorpus::replaceChangesDirectFramesOnly_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("matchCase");
    if (m_corpus.isEmpty()) {
        return;
    }
    // row counts only added rows, so matchCase alternates over them: the first is case sensitive,
    // the second not, and so on.
    int row = 0;
    for (const QString& name : corpusFiles(m_corpus)) {
        const QString path = m_corpus + QLatin1Char('/') + name;
        try {
            readEverything(path);
        } catch (const PresentationError&) {
            continue; // refused decks are covered above
        }
        const QString word = commonWord(readDeckText(path));
        // Decks whose frames hold no word of four letters or more get no row.
        if (!word.isEmpty()) {
            QTest::addRow("%s", qPrintable(name)) << path << word << (row++ % 2 == 0);
        }
    }
}

void TestCorpus::replaceChangesDirectFramesOnly()
{
    QFETCH(QString, path);
    QFETCH(QString, word);
    QFETCH(bool, matchCase);
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const DeckText before = readDeckText(path);
    QVERIFY(before.ok);
    // The independent reader's count under the same case rule; commonWord returns a word found as
    // written, so it is at least 1 either way.
    const int expected = occurrences(allDirect(before), word, cs);
    QVERIFY(expected > 0);

    auto deck = Deck::open(path);
    // Equal counts let before.slideParts[i - 1] name the part of deck slide i.
    QCOMPARE(deck->slideCount(), before.slideParts.size());
    int replaced = 0;
    QSet<QString> changedParts;
    for (int i = 1; i <= deck->slideCount(); ++i) {
        for (int j = 1; j <= deck->shapeCount(i); ++j) {
            if (deck->hasTextFrame(i, j)) {
                const int n = deck->replace(i, j, word, kMarker, matchCase);
                replaced += n;
                if (n > 0) {
                    // Only slides with a replacement are expected to change in the saved archive.
                    changedParts << before.slideParts[i - 1];
                }
            }
        }
    }
    QCOMPARE(replaced, expected);

    QTemporaryDir dir;
    // The source suffix is kept; the temporary folder and the output go when dir is destroyed.
    const QString output = dir.filePath(QStringLiteral("out.") + QFileInfo(path).suffix());
    deck->saveAs(output);

    // (a) every occurrence in directly placed frames changed, (b) no other text did.
    const DeckText after = readDeckText(output);
    QVERIFY(after.ok);
    QCOMPARE(occurrences(allDirect(after), word, cs), 0);
    // Every word became one marker: none of the word is left and the marker count equals the
    // original count.
    QCOMPARE(occurrences(allDirect(after), kMarker, Qt::CaseSensitive), expected);
    QCOMPARE(after.otherTexts, before.otherTexts);

    // (c) entries in order, all but the changed slides byte for byte as stored; (d) XML well-formed.
    const auto in = rawEntries(path);
    const auto out = rawEntries(output);
    QCOMPARE(out.size(), in.size());
    const ZipReader saved(output);
    for (int i = 0; i < in.size(); ++i) {
        const QString& name = in[i].first;
        QCOMPARE(out[i].first, name);
        if (changedParts.contains(name)) {
            QVERIFY2(out[i].second.compressed != in[i].second.compressed, qPrintable(name));
        } else {
            QVERIFY2(out[i].second == in[i].second, qPrintable(name + QLatin1String(" was not copied raw")));
        }
        // Every XML and relationships entry, changed or not, must still load in pugixml.
        if (name.endsWith(QLatin1String(".xml")) || name.endsWith(QLatin1String(".rels"))) {
            const QByteArray xml = saved.read(name);
            pugi::xml_document doc;
            QVERIFY2(doc.load_buffer(xml.constData(), size_t(xml.size())), qPrintable(name));
        }
    }
    // The content types part must read back unchanged.
    QCOMPARE(entry(output, QStringLiteral("[Content_Types].xml")), entry(path, QStringLiteral("[Content_Types].xml")));

    // The saved deck opens again and reads the same way.
    QCOMPARE(Deck::open(output)->slideCount(), deck->slideCount());
}

void TestCorpus::replaceInEveryPlace_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("word");
    if (m_corpus.isEmpty()) {
        return;
    }
    for (const QString& name : corpusFiles(m_corpus)) {
        const QString path = m_corpus + QLatin1Char('/') + name;
        try {
            readEverything(path);
        } catch (const PresentationError&) {
            continue; // refused decks are covered above
        }
        // The word of most places, then for each place it misses, that place's own word.
        const PlaceText text = readPlaceText(path);
        const QString word = wordOfMostPlaces(text);
        if (word.isEmpty()) {
            continue;
        }
        QTest::addRow("%s", qPrintable(name)) << path << word;
        // Each place is tested alone: one lacking the deck's word but holding its own gets an
        // extra row with that word. The SmartArt drawings never get one, as their words are
        // skipped and the word found is "".
        for (auto it = text.paragraphs.cbegin(); it != text.paragraphs.cend(); ++it) {
            PlaceText only;
            only.paragraphs.insert(it.key(), it.value());
            const QString own = wordOfMostPlaces(only);
            if (!own.isEmpty() && occurrences(it.value(), word) == 0 && own != word) {
                QTest::addRow("%s, word of %s", qPrintable(name), qPrintable(it.key())) << path << own;
            }
        }
    }
}

// Scope "all": the independent reader's count of the word in each place is what the deck replaces
// there; afterwards the word is gone from every place (the SmartArt drawings too), the marker stands
// where it was, every other text is as it was, and only entries whose content changed were rewritten.
void TestCorpus::replaceInEveryPlace()
{
    using qm::presentation::Place;
    QFETCH(QString, path);
    QFETCH(QString, word);
    const PlaceText before = readPlaceText(path);
    QVERIFY(before.ok);

    auto deck = Deck::open(path);
    qm::presentation::PlaceCounts counts;
    for (int i = 1; i <= deck->slideCount(); ++i) {
        for (int j = 1; j <= deck->shapeCount(i); ++j) {
            if (deck->hasTextFrame(i, j)) {
                // Directly placed frames are replaced one by one and their count filed under
                // Frames; replaceInPlaces then adds every other place.
                counts[Place::Frames] += deck->replace(i, j, word, kMarker, true);
            }
        }
    }
    counts += deck->replaceInPlaces(qm::presentation::everyPlace(), word, kMarker, true);
    for (const Place place : qm::presentation::kAllPlaces) {
        const QString name = qm::presentation::placeName(place);
        // A place the reader did not find is looked up as an empty list, so its due count is 0 and
        // the deck must replace nothing there.
        QVERIFY2(counts[place] == occurrences(before.paragraphs.value(name), word),
                 qPrintable(QStringLiteral("%1: %2 replaced, %3 due")
                                .arg(name)
                                .arg(counts[place])
                                .arg(occurrences(before.paragraphs.value(name), word))));
    }
    QVERIFY(counts.total() > 0);
    // Reached only when every place's count matched, so failed rows stay out of the totals.
    m_placeCounts += counts;
    ++m_placeDecks;

    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("out.") + QFileInfo(path).suffix());
    deck->saveAs(output);
    const PlaceText after = readPlaceText(output);
    QVERIFY(after.ok);
    // Every place read before is read after, and in each one the word is gone, the marker stands
    // for it one for one and the number of paragraphs is kept.
    QCOMPARE(after.paragraphs.keys(), before.paragraphs.keys());
    for (auto it = before.paragraphs.cbegin(); it != before.paragraphs.cend(); ++it) {
        const QStringList& now = after.paragraphs[it.key()];
        QVERIFY2(occurrences(now, word) == 0, qPrintable(it.key()));
        QCOMPARE(occurrences(now, kMarker), occurrences(it.value(), word));
        QCOMPARE(now.size(), it.value().size());
    }
    // Text outside every place is untouched.
    QCOMPARE(after.outside, before.outside);

    const auto in = rawEntries(path);
    const auto out = rawEntries(output);
    QCOMPARE(out.size(), in.size());
    const ZipReader original(path);
    const ZipReader saved(output);
    for (int i = 0; i < in.size(); ++i) {
        const QString& name = in[i].first;
        QCOMPARE(out[i].first, name);
        const QByteArray data = saved.read(name);
        // Entries are compared by inflated content here: an unchanged one must be its source
        // record copied raw, while a changed one only has to parse.
        if (data == original.read(name)) {
            QVERIFY2(out[i].second == in[i].second, qPrintable(name + QLatin1String(" was not copied raw")));
        }
        if (name.endsWith(QLatin1String(".xml")) || name.endsWith(QLatin1String(".rels"))) {
            pugi::xml_document doc;
            QVERIFY2(doc.load_buffer(data.constData(), size_t(data.size())), qPrintable(name));
        }
    }
    // The saved deck must open again with the same slide count.
    QCOMPARE(Deck::open(output)->slideCount(), deck->slideCount());
}

void TestCorpus::cleanupTestCase()
{
    if (m_placeDecks == 0) {
        return;
    }
    qInfo("scope all, %d runs (a word per deck, and one per place it misses), replacements per place:", m_placeDecks);
    for (const auto place : qm::presentation::kAllPlaces) {
        qInfo("%8d  %s", m_placeCounts[place], qPrintable(qm::presentation::placeName(place)));
    }
}

QTEST_GUILESS_MAIN(TestCorpus)
#include "test_presentation_corpus.moc"
