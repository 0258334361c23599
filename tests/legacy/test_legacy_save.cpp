// A save of a legacy deck the tests build record by record writes the document stream whole: only the
// live objects, one persist directory, one user edit. Text replaced, or left behind by earlier fast
// saves, is found in no stream; saving again and again does not grow the file; every other stream is
// kept as it was.
#include "CorpusSupport.h"
#include "LegacyBuilder.h"
#include "LegacyReader.h"
#include "legacy/LegacyDeck.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using legacytest::Shape;
using legacytest::SlideSpec;
using legacytest::Streams;
using legacytest::Text;
using qm::legacy::LegacyDeck;
using qm::presentation::Place;
using qm::presentation::Places;

using MakeStreams = std::function<Streams()>;
Q_DECLARE_METATYPE(MakeStreams)

namespace {

// The record of persist object id as the builder lays out the streams of slides.
QByteArray builtObject(const QList<SlideSpec>& slides, quint32 id, const QList<Text>& master = {})
{
    const Streams s = legacytest::deckStreams(slides, master);
    return legacytest::objectBytes(legacytest::readStreams(s.currentUser, s.document), id);
}

// Every text of every slide, in every place.
int replaceEverywhere(LegacyDeck& deck, const QString& find, const QString& replacement)
{
    int n = 0;
    for (int i = 1; i <= deck.slideCount(); ++i)
        for (int j = 1; j <= deck.shapeCount(i); ++j)
            if (deck.hasTextFrame(i, j))
                n += deck.replace(i, j, find, replacement, {true, false});
    const Places rest = qm::presentation::everyPlace() & ~Places(Place::Frames);
    return n + deck.replaceInPlaces(rest, find, replacement, {true, false}).total();
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestLegacySave : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void onlyLiveRecordsAreSaved_data();
    void onlyLiveRecordsAreSaved();
    void poiReadsTheSavedDeck_data();
    void poiReadsTheSavedDeck();

private:
    QTemporaryDir m_dir;
};

void TestLegacySave::onlyLiveRecordsAreSaved_data()
{
    QTest::addColumn<MakeStreams>("make");
    QTest::addColumn<QString>("find");
    QTest::addColumn<int>("count"); // replaced; none: the output is the source, byte for byte
    QTest::addColumn<QStringList>("gone"); // found in no stream of the output, 8-bit or 16-bit
    QTest::addColumn<QList<quint32>>("rewritten"); // persist objects whose bytes change; the rest are kept

    const QList<SlideSpec> twoSlides {SlideSpec {{Shape {Shape::TextBox, Text {"The Caracal hunts"}}}},
                                      SlideSpec {{Shape {Shape::TextBox, Text {"untouched"}}}}};
    QTest::addRow("a text box") << MakeStreams([=] { return legacytest::deckStreams(twoSlides); }) << "Caracal" << 1
                                << QStringList {"Caracal"} << QList<quint32> {2};
    QTest::addRow("8-bit text") << MakeStreams([] {
        return legacytest::deckStreams({SlideSpec {{Shape {Shape::TextBox, Text {"Caracal", {}, {}, {}, -1, true}}}}});
    }) << "Caracal" << 1 << QStringList {"Caracal"}
                                << QList<quint32> {2};
    // Persist ids: 1 the document (outline text), 2 the slide, 3 its notes page, 4 the master.
    QTest::addRow("every place") << MakeStreams([] {
        const SlideSpec slide {
            {Shape {Shape::TextBox, Text {"frame Caracal"}}, Shape {Shape::Outline, Text {"outline Caracal"}},
             Shape {Shape::Group, {}, {Text {"group Caracal"}}}, Shape {Shape::Table, {}, {Text {"cell Caracal"}}}},
            {Text {"notes Caracal"}}};
        return legacytest::deckStreams({slide}, {Text {"master Caracal"}});
    }) << "Caracal" << 6 << QStringList {"Caracal"}
                                 << QList<quint32> {1, 2, 3, 4};

    // Fast saved once: the slide rewritten from "Caracal" to "Serval", the old record left in the stream,
    // and an object only the later edit lists (an embedded object's storage, persist id 9).
    const auto fastSaved = [=] {
        Streams s = legacytest::deckStreams(twoSlides);
        const QList<SlideSpec> renamed {SlideSpec {{Shape {Shape::TextBox, Text {"The Serval hunts"}}}}, twoSlides[1]};
        legacytest::appendEdit(s,
                               {{2, builtObject(renamed, 2)},
                                {9, legacytest::record(0x0000, 0x1011, QByteArray("\0\0\0\0embedded", 12))}});
        return s;
    };
    QTest::addRow("fast saved: the superseded slide goes")
        << MakeStreams(fastSaved) << "Serval" << 1 << QStringList {"Caracal", "Serval"} << QList<quint32> {2};
    QTest::addRow("fast saved, nothing found: the very same bytes")
        << MakeStreams(fastSaved) << "Ocelot" << 0 << QStringList {} << QList<quint32> {};
    QTest::addRow("other streams and storages kept") << MakeStreams([=] {
        Streams s = legacytest::deckStreams(twoSlides);
        s.others = {{"Pictures", QByteArray(6000, 'p')},
                    {"\x05SummaryInformation", QByteArray(300, 's')},
                    {"ObjectPool/_1234", QByteArray(5000, 'o')}};
        return s;
    }) << "Caracal" << 1 << QStringList {"Caracal"} << QList<quint32> {2};
}

void TestLegacySave::onlyLiveRecordsAreSaved()
{
    QFETCH(MakeStreams, make);
    QFETCH(QString, find);
    QFETCH(int, count);
    QFETCH(QStringList, gone);
    QFETCH(QList<quint32>, rewritten);
    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
    QVERIFY(QDir().mkpath(folder));
    const QString source = folder + QStringLiteral("/source.ppt");
    QVERIFY(legacytest::writeStreams(source, make()));
    const legacytest::Reading before = legacytest::readDeck(source);
    QVERIFY2(before.problem.isEmpty(), qPrintable(before.problem));
    for (const QString& word : gone)
        QVERIFY(legacytest::timesFound(before.document, word) > 0);

    const QString replacement = QStringLiteral("REDACTED");
    const auto deck = LegacyDeck::open(source);
    QCOMPARE(replaceEverywhere(*deck, find, replacement), count);
    const QString output = folder + QStringLiteral("/pass1.ppt");
    deck->saveAs(output);
    if (count == 0) {
        QCOMPARE(digestOf(output), digestOf(source));
        return;
    }

    // Only the live objects, the edited ones changed, the others byte for byte as they were.
    const legacytest::Reading after = legacytest::readDeck(output);
    const QString problem = legacytest::fullSaveProblem(before, after);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    for (const auto& [id, offset] : before.live)
        QVERIFY2((legacytest::objectBytes(after, id) != legacytest::objectBytes(before, id)) == rewritten.contains(id),
                 qPrintable(QStringLiteral("persist object %1").arg(id)));
    QCOMPARE(occurrences(after.texts, replacement), count);

    // The words gone from every stream and from the file itself.
    const QMap<QString, QByteArray> streams = legacytest::streamsOf(output);
    for (const QString& word : gone) {
        for (auto it = streams.cbegin(); it != streams.cend(); ++it)
            QVERIFY2(legacytest::timesFound(it.value(), word) == 0,
                     qPrintable(word + QStringLiteral(" in ") + it.key()));
        QCOMPARE(legacytest::timesFound(fileBytes(output), word), 0);
    }

    // Every other stream and class id as it was.
    QMap<QString, QByteArray> a = legacytest::streamsOf(source);
    QMap<QString, QByteArray> b = streams;
    for (const char* edited : {"PowerPoint Document", "Current User"})
        QVERIFY(a.remove(QString::fromLatin1(edited)) && b.remove(QString::fromLatin1(edited)));
    QCOMPARE(b, a);

    // Four passes more, back and forth: a pass is within 2 % of the one two before it (the same text; the
    // compound file's sectors alone may make passes with the other text differ more in a file this
    // small), and the document stream the same bytes whenever the text is the same.
    QString current = output;
    QList<qint64> sizes {QFileInfo(output).size()};
    for (int pass = 2; pass <= 5; ++pass) {
        const auto again = LegacyDeck::open(current);
        const bool back = pass % 2 == 0;
        QCOMPARE(replaceEverywhere(*again, back ? replacement : find, back ? find : replacement), count);
        const QString next = folder + QStringLiteral("/pass%1.ppt").arg(pass);
        again->saveAs(next);
        const QString structure
            = legacytest::fullSaveProblem(legacytest::readDeck(current), legacytest::readDeck(next));
        QVERIFY2(structure.isEmpty(), qPrintable(structure));
        if (!back)
            QCOMPARE(legacytest::readDeck(next).document, after.document);
        sizes << QFileInfo(next).size();
        current = next;
    }
    QStringList shown;
    for (const qint64 size : sizes)
        shown << QString::number(size);
    for (int k = 2; k < sizes.size(); ++k)
        QVERIFY2(qAbs(sizes[k] - sizes[k - 2]) * 50 <= sizes[k - 2], qPrintable(shown.join(u' ')));
    QVERIFY2(qAbs(sizes[4] - sizes[0]) * 50 <= sizes[0], qPrintable(shown.join(u' ')));
    qInfo("%s: %lld bytes, five passes %s", QTest::currentDataTag(), QFileInfo(source).size(),
          qPrintable(shown.join(u' ')));
}

void TestLegacySave::poiReadsTheSavedDeck_data()
{
    QTest::addColumn<MakeStreams>("make"); // none: the corpus deck
    QTest::addColumn<QString>("deck");
    QTest::addColumn<QString>("find");
    const MakeStreams none;
    QTest::addRow("a text box") << MakeStreams([] {
        return legacytest::deckStreams({SlideSpec {{Shape {Shape::TextBox, Text {"The Caracal hunts"}}}},
                                        SlideSpec {{Shape {Shape::TextBox, Text {"untouched"}}}}});
    }) << QString() << "Caracal";
    QTest::addRow("every place") << MakeStreams([] {
        const SlideSpec slide {
            {Shape {Shape::TextBox, Text {"frame Caracal"}}, Shape {Shape::Outline, Text {"outline Caracal"}},
             Shape {Shape::Group, {}, {Text {"group Caracal"}}}, Shape {Shape::Table, {}, {Text {"cell Caracal"}}}},
            {Text {"notes Caracal"}}};
        return legacytest::deckStreams({slide}, {Text {"master Caracal"}});
    }) << QString() << "Caracal";
    QTest::addRow("fast saved") << MakeStreams([] {
        const QList<SlideSpec> slides {SlideSpec {{Shape {Shape::TextBox, Text {"The Caracal hunts"}}}}};
        Streams s = legacytest::deckStreams(slides);
        legacytest::appendEdit(
            s, {{2, builtObject({SlideSpec {{Shape {Shape::TextBox, Text {"The Serval hunts"}}}}}, 2)}});
        return s;
    }) << QString() << "Serval";
    QTest::addRow("poi/SampleShow.ppt") << none << "poi/SampleShow.ppt"
                                        << "slide";
    QTest::addRow("libreoffice/lo-observatory.ppt") << none << "libreoffice/lo-observatory.ppt"
                                                    << "the";
}

// Apache POI reads the saved deck: the same slides and notes with the word replaced in every text.
void TestLegacySave::poiReadsTheSavedDeck()
{
    QFETCH(MakeStreams, make);
    QFETCH(QString, deck);
    QFETCH(QString, find);
    const QString java = QStandardPaths::findExecutable(QStringLiteral("java"));
    QStringList classPath;
    for (const char* jar : {"poi", "poi-scratchpad", "commons-collections4", "commons-math3", "commons-codec",
                            "commons-compress", "commons-logging"})
        classPath << QStringLiteral("/usr/share/java/%1.jar").arg(QString::fromLatin1(jar));
    if (java.isEmpty() || !QFileInfo::exists(classPath[0]) || !QFileInfo::exists(classPath[1])) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL("Java or Apache POI (libapache-poi-java) is not installed: scripts/setup installs them");
        QSKIP("Java or Apache POI (libapache-poi-java) is not installed");
    }
    const QString folder = m_dir.filePath(QStringLiteral("poi-") + QString::number(QTest::currentDataTag()[0]));
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QString source = folder + QStringLiteral("/source.ppt");
    if (make) {
        QVERIFY(legacytest::writeStreams(source, make()));
    } else {
        QM_REQUIRE_FILE(corpusFolder() + u'/' + deck);
        QVERIFY(!copyDeck(corpusFolder() + u'/' + deck, source).isEmpty());
    }
    const QString replacement = QStringLiteral("REDACTED");
    const auto d = LegacyDeck::open(source);
    QVERIFY(replaceEverywhere(*d, find, replacement) > 0);
    const QString output = folder + QStringLiteral("/output.ppt");
    d->saveAs(output);

    QProcess poi;
    poi.start(java, {QStringLiteral("-cp"), classPath.join(u':'), QStringLiteral(QM_POI_READER), source, output});
    QVERIFY(poi.waitForFinished(180000));
    QVERIFY2(poi.exitCode() == 0, poi.readAllStandardError().left(2000).constData());
    const QStringList lines = QString::fromUtf8(poi.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    const qsizetype second = lines.indexOf(QStringLiteral("file ") + output);
    QVERIFY(second > 1);
    QStringList expected = lines.mid(1, second - 1);
    for (QString& line : expected)
        if (!line.startsWith(QLatin1String("slides ")))
            line.replace(find, replacement);
    QCOMPARE(lines.mid(second + 1), expected);
    QVERIFY(expected.join(u'\n').contains(replacement));
}

QTEST_GUILESS_MAIN(TestLegacySave)
#include "test_legacy_save.moc"
