// Hostile legacy decks: every length is bounded by its container, nesting by a fixed depth, offsets
// by the stream; damage is declined (the office may still read the deck) or refused, never a crash or
// a hang, and a mutated deck that does open is edited and saved like any other.
#include "CorpusSupport.h"
#include "LegacyBuilder.h"
#include "LegacyReader.h"
#include "legacy/LegacyDeck.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using legacytest::Shape;
using legacytest::SlideSpec;
using legacytest::Streams;
using legacytest::Text;
using qm::legacy::Declined;
using qm::legacy::LegacyDeck;
using qm::legacy::LegacyError;

using Damage = std::function<void(Streams&)>;
Q_DECLARE_METATYPE(Damage)

namespace {

void set32(QByteArray& d, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        d[at + i] = char(v >> (8 * i) & 0xFF);
}

qsizetype editAt(const Streams& s)
{
    return qsizetype(legacytest::u32(s.currentUser, 16));
}

qsizetype directoryAt(const Streams& s)
{
    return qsizetype(legacytest::u32(s.document, editAt(s) + 8 + 12));
}

// One more persist id, of an object the editor does not read for text, found at what offset gives
// (of the stream with the id added).
void addObject(Streams& s, const std::function<quint32(const Streams&)>& offset)
{
    const qsizetype at = directoryAt(s);
    const quint32 length = legacytest::u32(s.document, at + 4);
    const qsizetype end = at + 8 + qsizetype(length);
    s.document.insert(end, QByteArray(4, '\0'));
    set32(s.document, at + 4, length + 4);
    set32(s.document, at + 8, legacytest::u32(s.document, at + 8) + (1u << 20));
    set32(s.currentUser, 16, quint32(editAt(s) + 4));
    set32(s.document, end, offset(s));
}

SlideSpec plainSlide()
{
    return {{Shape {Shape::TextBox, Text {"some text here", {}, {5, 10}, {0, 4}, 10}}}, {Text {"notes text"}}};
}

// Opens path; when it opens, edits every text and saves. Returns "" or the refusal's description.
QString openEditSave(const QString& path, const QString& output)
{
    try {
        const auto deck = LegacyDeck::open(path);
        for (int i = 1; i <= deck->slideCount(); ++i)
            for (int j = 1; j <= deck->shapeCount(i); ++j)
                if (deck->hasTextFrame(i, j)) {
                    deck->text(i, j);
                    deck->replace(i, j, QStringLiteral("e"), QStringLiteral("é中"), {});
                }
        deck->replaceInPlaces(qm::presentation::everyPlace(), QStringLiteral("t"), QString(), {});
        deck->saveAs(output);
        return {};
    } catch (const LegacyError& e) {
        return e.description();
    }
}

} // namespace

class TestLegacyInput : public QObject
{
    Q_OBJECT

private slots:
    void damageIsDeclined_data();
    void damageIsDeclined();
    void mutatedDecksNeverCrash_data();
    void mutatedDecksNeverCrash();
};

void TestLegacyInput::damageIsDeclined_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("expected"); // a part of the description; "declined: " when declined

    QTest::addRow("user edit outside the stream")
        << Damage([](Streams& s) { set32(s.currentUser, 16, quint32(s.document.size() + 64)); })
        << "declined: a user edit lies outside its document stream";
    QTest::addRow("user edits in a loop")
        << Damage([](Streams& s) { set32(s.document, editAt(s) + 8 + 8, quint32(editAt(s))); })
        << "declined: its chain of user edits loops";
    QTest::addRow("persist directory outside the stream")
        << Damage([](Streams& s) { set32(s.document, editAt(s) + 8 + 12, 0x7FFFFFF0); })
        << "declined: a persist directory lies outside its document stream";
    QTest::addRow("persist offset outside the stream")
        << Damage([](Streams& s) { set32(s.document, directoryAt(s) + 12, quint32(s.document.size())); })
        << "declined: persist object 1 lies outside its document stream";
    QTest::addRow("persist directory longer than the stream")
        << Damage([](Streams& s) { set32(s.document, directoryAt(s) + 4, 0x40000000); })
        << "declined: a persist directory runs past its document stream";
    QTest::addRow("persist objects overlap")
        << Damage([](Streams& s) { addObject(s, [](const Streams&) { return 8u; }); }) // within the document
        << "declined: persist objects 1 and";
    QTest::addRow("persist object past the stream's end") << Damage([](Streams& s) {
        s.document += legacytest::record(0, 0x1011, {}); // a header claiming more than follows it
        set32(s.document, s.document.size() - 4, 1000);
        addObject(s, [](const Streams& t) { return quint32(t.document.size() - 8); });
    }) << "runs past its document stream";
    QTest::addRow("record longer than its container") << Damage([](Streams& s) { set32(s.document, 4, 0xFFFFFF00); })
                                                      << "declined: the record of type 0x03e8 at offset 0 claims";
    QTest::addRow("document missing from the directory")
        << Damage([](Streams& s) { set32(s.document, editAt(s) + 8 + 16, 7777); })
        << "declined: persist object 7777 is not in its directory";
    QTest::addRow("style runs that do not read") << Damage([](Streams& s) {
        const qsizetype at = s.document.indexOf(QByteArray::fromHex("0000a10f"));
        QVERIFY(at > 0);
        set32(s.document, at + 8 + 6, 0xFFFFFFFF); // the first paragraph run claims every property
    }) << "declined: a text's style runs do not read";
    QTest::addRow("PowerPoint 95 version") << Damage([](Streams& s) { s.currentUser[22] = char(0xF3); })
                                           << "declined: its file version says PowerPoint 95 or older wrote it";
    QTest::addRow("encrypted") << Damage([](Streams& s) { set32(s.currentUser, 12, 0xF3D1C4DF); })
                               << "password-protected presentations are not supported";
    QTest::addRow("current user cut short") << Damage([](Streams& s) { s.currentUser.truncate(20); })
                                            << "declined: its \"Current User\" stream is not that of PowerPoint 97";
    QTest::addRow("slides sharing one large record") << Damage([](Streams& s) {
        // Every slide after the first is said to live where the first one does, whose group holds
        // thousands of text boxes: read once per slide, the records would add up without bound.
        const quint32 first = legacytest::u32(s.document, directoryAt(s) + 8 + 4 * 2);
        const quint32 count = legacytest::u32(s.document, directoryAt(s) + 8) >> 20;
        for (quint32 id = 3; id <= count; ++id)
            set32(s.document, directoryAt(s) + 8 + 4 * qsizetype(id), first);
    }) << "declined: more records than a deck can hold";
    QTest::addRow("records nested without end") << Damage([](Streams& s) {
        // The notes page becomes 200 containers, each the only child of the one before.
        QByteArray nested = legacytest::record(0, 0x0FFF, QByteArray(4, '\0'));
        for (int i = 0; i < 200; ++i)
            nested = legacytest::container(0xF003, nested);
        const quint32 notesAt = legacytest::u32(s.document, directoryAt(s) + 8 + 4 * 3);
        const qsizetype size = legacytest::recordSize(s.document, notesAt);
        s.document.replace(notesAt + 8, size - 8, nested);
        set32(s.document, notesAt + 4, quint32(nested.size()));
        set32(s.currentUser, 16, quint32(editAt(s) + nested.size() - (size - 8)));
        set32(s.document, editAt(s) + 8 + 12, quint32(directoryAt(s) + nested.size() - (size - 8)));
    }) << "declined: records nest deeper than";
}

void TestLegacyInput::damageIsDeclined()
{
    QFETCH(Damage, damage);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // One slide with a group of many text boxes and many small slides after it.
    QList<Text> many;
    for (int i = 0; i < 4000; ++i)
        many << Text {QStringLiteral("box %1").arg(i)};
    QList<SlideSpec> slides {SlideSpec {{Shape {Shape::Group, {}, many}}}, plainSlide()};
    for (int i = 0; i < 120; ++i)
        slides << SlideSpec {{Shape {Shape::TextBox, Text {"small"}}}};
    Streams streams = legacytest::deckStreams(slides);
    // The undamaged deck opens: the damage alone is refused.
    QVERIFY(legacytest::writeStreams(dir.filePath("sound.ppt"), streams));
    QCOMPARE(openEditSave(dir.filePath("sound.ppt"), dir.filePath("sound-out.ppt")), QString());
    damage(streams);
    const QString path = dir.filePath(QStringLiteral("damaged.ppt"));
    QVERIFY(legacytest::writeStreams(path, streams));
    const QString output = dir.filePath(QStringLiteral("out.ppt"));
    QString got;
    try {
        LegacyDeck::open(path);
    } catch (const Declined& e) {
        got = QStringLiteral("declined: ") + e.reason();
        QCOMPARE(e.description(), qm::describe(path, QStringLiteral("the native editor declined it: ") + e.reason()));
    } catch (const LegacyError& e) {
        got = e.description();
    }
    QVERIFY2(got.contains(expected), qPrintable(got));
}

void TestLegacyInput::mutatedDecksNeverCrash_data()
{
    QTest::addColumn<QString>("deck"); // "built" or a corpus deck
    QTest::addRow("built") << "built";
    for (const char* d : {"poi/SampleShow.ppt", "poi/WithLinks.ppt", "libreoffice/lo-observatory.ppt",
                          "apache-poi-writer/poi-hslf-written.ppt", "tika/testPPT_groups.ppt"})
        QTest::addRow("%s", d) << QString::fromLatin1(d);
}

// Seeded mutations of the document stream (bytes overwritten with edge values, the stream cut short):
// each deck opens and saves, or is refused with a description.
void TestLegacyInput::mutatedDecksNeverCrash()
{
    QFETCH(QString, deck);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Streams original;
    if (deck == QLatin1String("built")) {
        original = legacytest::deckStreams({plainSlide(), plainSlide()});
    } else {
        QM_REQUIRE_FILE(corpusFolder() + u'/' + deck);
        const auto streams = legacytest::streamsOf(corpusFolder() + u'/' + deck);
        original
            = {streams.value(QStringLiteral("Current User")), streams.value(QStringLiteral("PowerPoint Document")), {}};
    }
    QRandomGenerator random(20261213);
    const quint32 edges[] = {0, 1, 0x7F, 0xFF, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x0F, 0x0FA0, 0xF00F};
    int opened = 0;
    int refused = 0;
    for (int i = 0; i < 150; ++i) {
        Streams s = original;
        const int kind = int(random.bounded(4));
        if (kind == 3) {
            s.document.truncate(qsizetype(random.bounded(quint32(s.document.size()))));
        } else {
            for (int k = 0; k <= kind; ++k) {
                const qsizetype at = qsizetype(random.bounded(quint32(s.document.size() - 4)));
                set32(s.document, at, edges[random.bounded(quint32(std::size(edges)))]);
            }
        }
        const QString path = dir.filePath(QStringLiteral("m.ppt"));
        QVERIFY(legacytest::writeStreams(path, s));
        const QString problem = openEditSave(path, dir.filePath(QStringLiteral("m-out.ppt")));
        if (problem.isEmpty()) {
            ++opened;
            QVERIFY(legacytest::readDeck(dir.filePath(QStringLiteral("m-out.ppt"))).problem.isEmpty());
        } else {
            ++refused;
            QVERIFY2(problem.startsWith(path + QStringLiteral(": ")), qPrintable(problem));
        }
    }
    qInfo("%s: %d mutations opened and saved, %d refused", qPrintable(deck), opened, refused);
}

QTEST_GUILESS_MAIN(TestLegacyInput)
#include "test_legacy_input.moc"
