// The places beyond the slides' own frames in legacy decks, and hyperlink text, through the real
// office. The fixture is a presentation made here as flat OpenDocument XML (a master text, a direct
// frame with a hyperlink, a group holding a nested group, a table with a merged row and a linked cell,
// speaker notes) and written as a .ppt by LibreOffice. Each output is converted back to flat XML by
// a separate office and read here with a reader of its own: every place's text, and every link's
// target, compared with the same reading of the unedited deck.

#include "CorpusSupport.h"
#include "office/OfficeSession.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using qm::office::OfficeDeck;
using qm::office::OfficeSession;
using qm::presentation::MatchOptions;
using qm::presentation::Place;
using qm::presentation::PlaceCounts;
using qm::presentation::Places;

namespace {

// Written line by line: moc finds no class in this file when the fixture is a raw string literal.
const char* const kFixture
    = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"\n"
      " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\"\n"
      " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"\n"
      " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\"\n"
      " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\"\n"
      " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\"\n"
      " xmlns:xlink=\"http://www.w3.org/1999/xlink\"\n"
      " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\"\n"
      " xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\"\n"
      " office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.presentation\">\n"
      " <office:styles/>\n"
      " <office:automatic-styles>\n"
      "  <style:page-layout style:name=\"PM1\"><style:page-layout-properties fo:page-width=\"28cm\" "
      "fo:page-height=\"21cm\"/></style:page-layout>\n"
      " </office:automatic-styles>\n"
      " <office:master-styles>\n"
      "  <style:master-page style:name=\"Default\" style:page-layout-name=\"PM1\">\n"
      "   <draw:frame svg:x=\"1cm\" svg:y=\"18cm\" svg:width=\"20cm\" "
      "svg:height=\"1.5cm\"><draw:text-box><text:p>Zephyr master line</text:p></draw:text-box></draw:frame>\n"
      "  </style:master-page>\n"
      " </office:master-styles>\n"
      " <office:body><office:presentation>\n"
      "  <draw:page draw:name=\"page1\" draw:master-page-name=\"Default\">\n"
      "   <draw:frame svg:x=\"1cm\" svg:y=\"1cm\" svg:width=\"24cm\" svg:height=\"3cm\"><draw:text-box>\n"
      "    <text:p>Zephyr direct, see <text:a xlink:type=\"simple\" xlink:href=\"https://example.org/zephyr\">the "
      "Zephyr harbour</text:a> now</text:p>\n"
      "    <text:p>Zephyrus and Zephyr_x and zephyr.</text:p>\n"
      "   </draw:text-box></draw:frame>\n"
      "   <draw:g>\n"
      "    <draw:frame svg:x=\"1cm\" svg:y=\"5cm\" svg:width=\"10cm\" "
      "svg:height=\"1.5cm\"><draw:text-box><text:p>Zephyr grouped</text:p></draw:text-box></draw:frame>\n"
      "    <draw:g>\n"
      "     <draw:frame svg:x=\"1cm\" svg:y=\"7cm\" svg:width=\"10cm\" "
      "svg:height=\"1.5cm\"><draw:text-box><text:p>Zephyr nested deeper<text:line-break/>zephyr after a "
      "break</text:p></draw:text-box></draw:frame>\n"
      "     <draw:frame svg:x=\"12cm\" svg:y=\"7cm\" svg:width=\"10cm\" "
      "svg:height=\"1.5cm\"><draw:text-box><text:p>Zephyrs nested</text:p></draw:text-box></draw:frame>\n"
      "    </draw:g>\n"
      "   </draw:g>\n"
      "   <draw:frame svg:x=\"1cm\" svg:y=\"10cm\" svg:width=\"20cm\" svg:height=\"4cm\"><table:table>\n"
      "    <table:table-column/><table:table-column/>\n"
      "    <table:table-row><table:table-cell><text:p>Zephyr "
      "cell</text:p></table:table-cell><table:table-cell><text:p><text:a xlink:type=\"simple\" "
      "xlink:href=\"https://example.org/cell\">Zephyr linked "
      "cell</text:a></text:p></table:table-cell></table:table-row>\n"
      "    <table:table-row><table:table-cell table:number-columns-spanned=\"2\"><text:p>Zephyr merged "
      "row</text:p></table:table-cell><table:covered-table-cell/></table:table-row>\n"
      "   </table:table></draw:frame>\n"
      "   <presentation:notes>\n"
      "    <draw:frame presentation:class=\"notes\" svg:x=\"2cm\" svg:y=\"14cm\" svg:width=\"17cm\" "
      "svg:height=\"12cm\"><draw:text-box><text:p>Zephyr speaker notes on page "
      "<text:page-number>1</text:page-number>zephyr</text:p></draw:text-box></draw:frame>\n"
      "   </presentation:notes>\n"
      "  </draw:page>\n"
      " </office:presentation></office:body>\n"
      "</office:document>\n";

// What a reader finds in a flat OpenDocument presentation: the text of each place (paragraphs that
// are not empty, joined by "\n", in document order) and every hyperlink as "target|text".
struct Reading
{
    QMap<QString, QString> text; // "frames", "groups", "tables", "notes", "masters", "embedded"
    QStringList links;
    QString problem;
};

// The elements of a paragraph that hold plain text; any other inside one is a field.
const QStringList kPlainElements {"text:span", "text:a", "text:s", "text:line-break", "text:tab"};

Reading readFlat(const QString& path)
{
    Reading out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.problem = QStringLiteral("cannot read ") + path;
        return out;
    }
    QXmlStreamReader xml(&file);
    QStringList stack;
    QString paragraph;
    QString linkTarget;
    QString linkText;
    const auto inside = [&stack](const char* name) { return stack.contains(QLatin1String(name)); };
    const auto place = [&]() -> QString {
        if (inside("draw:object"))
            return QStringLiteral("embedded"); // a chart's own document
        if (inside("style:master-page") || inside("style:handout-master"))
            return QStringLiteral("masters");
        if (inside("presentation:notes"))
            return QStringLiteral("notes");
        if (inside("table:table"))
            return QStringLiteral("tables");
        if (inside("draw:g"))
            return QStringLiteral("groups");
        return QStringLiteral("frames");
    };
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            stack << xml.qualifiedName().toString();
            if (stack.last() == QLatin1String("text:a")) {
                linkTarget = xml.attributes().value(QStringLiteral("xlink:href")).toString();
                linkText.clear();
            } else if (stack.last() == QLatin1String("text:s")) {
                paragraph += QLatin1Char(' ');
            } else if (stack.last() == QLatin1String("text:line-break")) {
                paragraph += QLatin1Char('\v');
            } else if (stack.last() == QLatin1String("text:tab")) {
                paragraph += QLatin1Char('\t');
            } else if (stack.last() != QLatin1String("text:p") && inside("text:p")
                       && !kPlainElements.contains(stack.last())) {
                paragraph += QLatin1Char('['); // a field (page number, date, ...): bracketed, no word
            }
        } else if (xml.isCharacters() && (inside("text:p") || inside("text:span"))) {
            paragraph += xml.text();
            if (inside("text:a"))
                linkText += xml.text();
        } else if (xml.isEndElement()) {
            const QString name = stack.takeLast();
            if (inside("text:p") && !kPlainElements.contains(name) && name != QLatin1String("text:line-break")
                && name != QLatin1String("text:tab") && name != QLatin1String("text:s"))
                paragraph += QLatin1Char(']');
            if (name == QLatin1String("text:a")) {
                out.links << linkTarget + QLatin1Char('|') + linkText;
            } else if (name == QLatin1String("text:p") && !paragraph.isEmpty()
                       && inside("office:body") + inside("office:master-styles") > 0) {
                // Empty paragraphs are left out: the office adds and drops some on each round trip.
                QString& text = out.text[place()];
                text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + paragraph;
                paragraph.clear();
            } else if (name == QLatin1String("text:p")) {
                paragraph.clear();
            }
        }
    }
    if (xml.hasError())
        out.problem = path + QStringLiteral(": ") + xml.errorString();
    return out;
}

// The deck as a separate office reads it, converted to flat XML in folder.
Reading readDeck(const QString& deck, const QString& folder)
{
    QDir().mkpath(folder);
    const QString flat = convertedByLibreOffice(deck, QStringLiteral("fodp"), folder);
    if (flat.isEmpty()) {
        Reading failed;
        failed.problem = QStringLiteral("LibreOffice could not convert ") + deck;
        return failed;
    }
    return readFlat(flat);
}

// What a replace of find should leave: every occurrence (as whole words when asked), ignoring case.
QString expectedEdit(QString text, const QString& find, const QString& replacement, bool wholeWords)
{
    const QString word = QRegularExpression::escape(find);
    const QRegularExpression pattern(wholeWords ? QStringLiteral("(?<![\\w])%1(?![\\w])").arg(word) : word,
                                     QRegularExpression::CaseInsensitiveOption
                                         | QRegularExpression::UseUnicodePropertiesOption);
    return text.replace(pattern, replacement);
}

int expectedCount(const QString& text, const QString& find, bool wholeWords)
{
    const QString marked = expectedEdit(text, find, QStringLiteral("\x01"), wholeWords);
    return static_cast<int>(marked.count(QChar(1)));
}

// The default scope: every text frame of the shapes placed directly on the slides.
int replaceInFrames(OfficeDeck& deck, const QString& find, const QString& replacement, MatchOptions options)
{
    int total = 0;
    for (int slide = 1; slide <= deck.slideCount(); ++slide) {
        for (int shape = 1; shape <= deck.shapeCount(slide); ++shape) {
            if (deck.hasTextFrame(slide, shape))
                total += deck.replace(slide, shape, find, replacement, options);
        }
    }
    return total;
}

const QStringList kPlaceNames {"frames", "groups", "tables", "notes", "masters"};

Place placeNamed(const QString& name)
{
    static const QMap<QString, Place> places {{"frames", Place::Frames},
                                              {"groups", Place::Groups},
                                              {"tables", Place::Tables},
                                              {"notes", Place::Notes},
                                              {"masters", Place::Masters}};
    return places.value(name);
}

} // namespace

class TestOfficePlaces : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void reachesEachPlaceInScope_data();
    void reachesEachPlaceInScope();
    void replaysPlacesAfterRestart();
    void linkTextInCorpusDecks_data();
    void linkTextInCorpusDecks();

private:
    QTemporaryDir m_dir;
    QString m_deck; // the fixture as a .ppt
    Reading m_before;
};

void TestOfficePlaces::initTestCase()
{
#ifndef QUILLMERE_HAVE_OFFICE
    QSKIP("built without the LibreOffice SDK");
#endif
    if (sofficeProgram().isEmpty())
        QSKIP("soffice is not installed (Debian package libreoffice-impress)");
    OfficeSession::instance().setTimeLimit(std::chrono::seconds(120));
    QVERIFY(m_dir.isValid());
    const QString flat = m_dir.filePath(QStringLiteral("places.fodp"));
    QFile file(flat);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kFixture);
    file.close();
    m_deck = convertedByLibreOffice(flat, QStringLiteral("ppt"), m_dir.filePath(QStringLiteral("fixture")));
    QVERIFY2(!m_deck.isEmpty(), "LibreOffice did not write the fixture deck");
    m_before = readDeck(m_deck, m_dir.filePath(QStringLiteral("before")));
    QVERIFY2(m_before.problem.isEmpty(), qPrintable(m_before.problem));
    // The fixture came through the .ppt writer with every place and both links in it.
    for (const QString& name : kPlaceNames)
        QVERIFY2(m_before.text.value(name).contains(QLatin1String("Zephyr")),
                 qPrintable(QStringLiteral("no Zephyr in %1: %2").arg(name, m_before.text.value(name))));
    // A line break in a group, a field right before a word in the notes.
    QVERIFY2(m_before.text.value(QStringLiteral("groups")).contains(QLatin1String("deeper\vzephyr after")),
             qPrintable(m_before.text.value(QStringLiteral("groups"))));
    QVERIFY2(m_before.text.value(QStringLiteral("notes")).contains(QLatin1String("]zephyr")),
             qPrintable(m_before.text.value(QStringLiteral("notes"))));
    QCOMPARE(
        m_before.links,
        QStringList({"https://example.org/zephyr|the Zephyr harbour", "https://example.org/cell|Zephyr linked cell"}));
}

void TestOfficePlaces::cleanupTestCase()
{
    OfficeSession::shutdownAll();
}

void TestOfficePlaces::reachesEachPlaceInScope_data()
{
    QTest::addColumn<QStringList>("scope");
    QTest::addColumn<bool>("wholeWords");

    QTest::addRow("default: frames, link text included") << QStringList {"frames"} << false;
    QTest::addRow("groups") << QStringList {"groups"} << false;
    QTest::addRow("tables, link text included") << QStringList {"tables"} << false;
    QTest::addRow("notes") << QStringList {"notes"} << false;
    QTest::addRow("masters") << QStringList {"masters"} << false;
    QTest::addRow("all") << kPlaceNames << false;
    QTest::addRow("all, whole words") << kPlaceNames << true;
}

// The fixture edited in the given places: each place reads as the edit made when in scope and as
// before when not, the counts agree with what the reader finds, and every link keeps its target.
void TestOfficePlaces::reachesEachPlaceInScope()
{
    QFETCH(QStringList, scope);
    QFETCH(bool, wholeWords);
    const QString find = QStringLiteral("zephyr");
    const QString replacement = QStringLiteral("Boreas");
    const MatchOptions options(false, wholeWords);

    Places places;
    for (const QString& name : scope)
        places |= placeNamed(name);
    const QString tag = QString::number(QTest::currentDataTag() ? qHash(QString(QTest::currentDataTag())) : 0);
    const QString output = m_dir.filePath(QStringLiteral("out-%1.ppt").arg(tag));

    auto deck = OfficeSession::instance().open(m_deck);
    PlaceCounts counts;
    if (places.testFlag(Place::Frames))
        counts[Place::Frames] = replaceInFrames(*deck, find, replacement, options);
    counts += deck->replaceInPlaces(places, find, replacement, options);
    deck->saveAs(output);
    deck->close();

    const Reading after = readDeck(output, m_dir.filePath(QStringLiteral("after-%1").arg(tag)));
    QVERIFY2(after.problem.isEmpty(), qPrintable(after.problem));
    for (const QString& name : kPlaceNames) {
        const QString before = m_before.text.value(name);
        const bool inScope = places.testFlag(placeNamed(name));
        const QString expected = inScope ? expectedEdit(before, find, replacement, wholeWords) : before;
        QVERIFY2(after.text.value(name) == expected,
                 qPrintable(QStringLiteral("%1 reads\n%2\nexpected\n%3").arg(name, after.text.value(name), expected)));
        QCOMPARE(counts[placeNamed(name)], inScope ? expectedCount(before, find, wholeWords) : 0);
    }
    QCOMPARE(counts[Place::Charts], 0);
    QCOMPARE(counts[Place::SmartArt], 0);
    // The links keep their targets; their text changes with the place they are in.
    QCOMPARE(after.links.size(), m_before.links.size());
    for (qsizetype i = 0; i < after.links.size(); ++i)
        QCOMPARE(after.links[i].section(QLatin1Char('|'), 0, 0), m_before.links[i].section(QLatin1Char('|'), 0, 0));
    if (places.testFlag(Place::Frames))
        QCOMPARE(after.links[0], QStringLiteral("https://example.org/zephyr|the Boreas harbour"));
    if (places.testFlag(Place::Tables))
        QCOMPARE(after.links[1], QStringLiteral("https://example.org/cell|Boreas linked cell"));
}

// The office is killed after the places were edited: the deck is loaded again in a new office and
// the edits replayed, so the saved deck holds them all.
void TestOfficePlaces::replaysPlacesAfterRestart()
{
    OfficeSession& session = OfficeSession::instance();
    const QString find = QStringLiteral("zephyr");
    const QString replacement = QStringLiteral("Boreas");
    const QString output = m_dir.filePath(QStringLiteral("replayed.ppt"));
    auto deck = session.open(m_deck);
    const int starts = session.startCount();
    const PlaceCounts counts = deck->replaceInPlaces(qm::presentation::everyPlace(), find, replacement, false);
    QCOMPARE(counts[Place::Frames], 0); // the slides' own frames belong to replace()
    QVERIFY(session.officePid() > 0);
    QCOMPARE(::kill(static_cast<pid_t>(session.officePid()), SIGKILL), 0);
    QCOMPARE(replaceInFrames(*deck, find, replacement, false),
             expectedCount(m_before.text.value(QStringLiteral("frames")), find, false));
    deck->saveAs(output);
    deck->close();
    QCOMPARE(session.startCount(), starts + 1);

    const Reading after = readDeck(output, m_dir.filePath(QStringLiteral("after-replayed")));
    QVERIFY2(after.problem.isEmpty(), qPrintable(after.problem));
    for (const QString& name : kPlaceNames) {
        const QString before = m_before.text.value(name);
        if (name != QLatin1String("frames"))
            QCOMPARE(counts[placeNamed(name)], expectedCount(before, find, false));
        QCOMPARE(after.text.value(name), expectedEdit(before, find, replacement, false));
    }
}

void TestOfficePlaces::linkTextInCorpusDecks_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("find");

    // Both decks hold the word in hyperlink text as well as in plain text.
    QTest::addRow("poi writer") << "apache-poi-writer/poi-hslf-written.ppt"
                                << "viaduct";
    QTest::addRow("libreoffice features") << "libreoffice/lo-from-pgjs-features.ppt"
                                          << "harbour";
}

// Corpus decks in the default scope: every occurrence a reader sees in the slides' own frames is
// replaced, hyperlink text included, and the links keep their targets.
void TestOfficePlaces::linkTextInCorpusDecks()
{
    QFETCH(QString, source);
    QFETCH(QString, find);
    const QString input = corpusFolder() + QLatin1Char('/') + source;
    QM_REQUIRE_FILE(input);
    const QString tag = QFileInfo(source).completeBaseName();

    const Reading before = readDeck(input, m_dir.filePath(tag + QStringLiteral("-before")));
    QVERIFY2(before.problem.isEmpty(), qPrintable(before.problem));
    const int due = expectedCount(before.text.value(QStringLiteral("frames")), find, false);
    QVERIFY(due > 0);
    QVERIFY2(before.links.join(QLatin1Char('\n')).contains(find, Qt::CaseInsensitive),
             qPrintable(before.links.join(QLatin1Char('\n'))));

    const QString output = m_dir.filePath(tag + QStringLiteral("-out.ppt"));
    auto deck = OfficeSession::instance().open(input);
    QCOMPARE(replaceInFrames(*deck, find, QStringLiteral("Zzword"), false), due);
    deck->saveAs(output);
    deck->close();

    const Reading after = readDeck(output, m_dir.filePath(tag + QStringLiteral("-after")));
    QVERIFY2(after.problem.isEmpty(), qPrintable(after.problem));
    QCOMPARE(after.text.value(QStringLiteral("frames")),
             expectedEdit(before.text.value(QStringLiteral("frames")), find, QStringLiteral("Zzword"), false));
    QCOMPARE(after.links.size(), before.links.size());
    for (qsizetype i = 0; i < after.links.size(); ++i) {
        QCOMPARE(after.links[i].section(QLatin1Char('|'), 0, 0), before.links[i].section(QLatin1Char('|'), 0, 0));
        QCOMPARE(after.links[i].section(QLatin1Char('|'), 1),
                 expectedEdit(before.links[i].section(QLatin1Char('|'), 1), find, QStringLiteral("Zzword"), false));
    }
}

QTEST_GUILESS_MAIN(TestOfficePlaces)
#include "test_office_places.moc"
