// libFuzzer target (clang, -DQUILLMERE_FUZZ=ON): the legacy editor's records, texts and save. The
// input's first four bytes are the offset of the newest user edit, the rest is the document stream;
// both are wrapped in a compound file with a "Current User" record pointing there, opened, every text
// edited in every place, and saved.
#include "LegacyBuilder.h"
#include "legacy/LegacyDeck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (4u << 20))
        return 0;
    static const QString folder
        = QDir::tempPath() + QStringLiteral("/fuzz_legacy-%1").arg(QCoreApplication::applicationPid());
    static const bool made = QDir().mkpath(folder);
    if (!made)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    legacytest::Streams streams;
    QByteArray user;
    legacytest::put32(user, 0x14);
    legacytest::put32(user, 0xE391C05F);
    user.append(input.left(4));
    legacytest::put16(user, 0);
    legacytest::put16(user, 0x03F4);
    user.append(char(3));
    user.append(char(0));
    legacytest::put16(user, 0);
    legacytest::put32(user, 8);
    streams.currentUser = legacytest::record(0, 0x0FF6, user);
    streams.document = input.mid(4);
    const QString path = folder + QStringLiteral("/in.ppt");
    if (!legacytest::writeStreams(path, streams))
        return 0;
    try {
        const auto deck = qm::legacy::LegacyDeck::open(path);
        for (int i = 1; i <= deck->slideCount(); ++i)
            for (int j = 1; j <= deck->shapeCount(i); ++j)
                if (deck->hasTextFrame(i, j))
                    deck->replace(i, j, QStringLiteral("e"), QStringLiteral("\u00e9\u4e2d"), {});
        deck->replaceInPlaces(qm::presentation::everyPlace(), QStringLiteral("a"), QString(), {});
        deck->saveAs(folder + QStringLiteral("/out.ppt"));
    } catch (const qm::legacy::LegacyError&) { }
    return 0;
}
