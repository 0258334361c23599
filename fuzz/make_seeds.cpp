// Writes the fuzz targets' starting inputs, built by the test kit (nothing binary is kept in the
// repository): make_fuzz_seeds <folder> <samples folder>. <folder>/package gets decks (text in runs
// and fields, every place, ISO Strict, several slides, a tag of many attributes, the shipped samples);
// <folder>/filekind gets those and compound files (legacy, encrypted, a looping directory) and plain text;
// <folder>/legacy gets the document streams of legacy decks built record by record, each behind the offset of its
// newest user edit (the input form of fuzz_legacy).
#include "LegacyBuilder.h"
#include "TestKit.h"

#include <QDir>
#include <QFile>

#include <cstdio>

using namespace testkit;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <folder> <samples folder>\n");
        return 2;
    }
    const QString folder = QFile::decodeName(argv[1]);
    const QString package = folder + QStringLiteral("/package");
    const QString kind = folder + QStringLiteral("/filekind");
    const QString legacy = folder + QStringLiteral("/legacy");
    if (!QDir().mkpath(package) || !QDir().mkpath(kind) || !QDir().mkpath(legacy))
        return 1;

    const QString runs
        = textBox(P(R(QString(), QStringLiteral("Hello ")) + R(QStringLiteral("b=\"1\""), QStringLiteral("wide world"))
                    + field(QStringLiteral("3")))
                  + P(R(QString(), QStringLiteral("the end"))));
    writeZip(package + QStringLiteral("/runs.pptx"), deckEntries({slide(runs)}));
    writeZip(package + QStringLiteral("/strict.pptx"), deckEntries({slide(runs, Flavour::Strict)}, Flavour::Strict));
    writeZip(package + QStringLiteral("/stored.pptx"),
             deckEntries({slide(runs), slide(textBox(P(R(QString(), QStringLiteral("second"))), 3))}), true);
    writeZip(package + QStringLiteral("/places.pptx"),
             placesDeckEntries({{QStringLiteral("frames"), P(R(QString(), QStringLiteral("a frame")))},
                                {QStringLiteral("tables"), P(R(QString(), QStringLiteral("a cell")))}}));
    // A tag with more attributes than are compared pair by pair when looking for one given twice.
    QString attributes;
    for (int i = 0; i < 20; ++i)
        attributes += QStringLiteral(" x%1=\"%1\"").arg(i);
    writeZip(package + QStringLiteral("/attributes.pptx"),
             deckEntries({slide(textBox(P(R(attributes, QStringLiteral("many attributes")))))}));
    for (const QString& name : QDir(QFile::decodeName(argv[2])).entryList({QStringLiteral("*.pptx")}, QDir::Files))
        QFile::copy(QFile::decodeName(argv[2]) + u'/' + name, package + QStringLiteral("/sample-") + name);

    for (const QString& name : QDir(package).entryList(QDir::Files))
        QFile::copy(package + u'/' + name, kind + u'/' + name);
    writeFile(kind + QStringLiteral("/legacy.ppt"),
              compoundFile({QStringLiteral("Current User"), QStringLiteral("PowerPoint Document")}));
    writeFile(kind + QStringLiteral("/encrypted.pptx"),
              compoundFile({QStringLiteral("EncryptionInfo"), QStringLiteral("EncryptedPackage")}));
    writeFile(kind + QStringLiteral("/loop.ppt"), compoundFile({QStringLiteral("PowerPoint Document")}, true));
    writeFile(kind + QStringLiteral("/text.txt"), QByteArray("not a presentation\n"));

    using legacytest::Shape;
    using legacytest::SlideSpec;
    using legacytest::Text;
    const QList<QList<SlideSpec>> legacyDecks {
        {SlideSpec {{Shape {Shape::TextBox, Text {"Hello wide world"}}}}},
        {SlideSpec {{Shape {Shape::Outline, Text {"an outline"}}, Shape {Shape::Group, {}, {Text {"in a group"}}}},
                    {Text {"a note"}}},
         SlideSpec {{Shape {Shape::Table, {}, {Text {"a cell"}, Text {"another"}}}}}},
    };
    int n = 0;
    for (const QList<SlideSpec>& slides : legacyDecks) {
        // The current-user record: 8 bytes of header, size and token, then the newest edit's offset.
        const legacytest::Streams streams = legacytest::deckStreams(slides, {Text {"master text"}});
        writeFile(legacy + QStringLiteral("/deck%1").arg(++n), streams.currentUser.mid(16, 4) + streams.document);
    }
    return 0;
}
