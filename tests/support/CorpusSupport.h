#pragma once

#include "presentation/Deck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

// Shared by the tests that read real decks: where the corpus is, and independent looks at a deck.

// The folder of real presentation files, read in place: $QUILLMERE_CORPUS, else ../shared/corpus
// beside the source tree.
inline QString corpusFolder()
{
    const QString env = qEnvironmentVariable("QUILLMERE_CORPUS");
    if (!env.isEmpty())
        return env;
    return QDir::cleanPath(qEnvironmentVariable("QUILLMERE_SOURCE_DIR") + QStringLiteral("/../shared/corpus"));
}

// Skips the test when path is missing, or fails it when CI=true (CI must have the corpus).
#define QM_REQUIRE_FILE(path)                                                                                          \
    if (!QFileInfo::exists(path)) {                                                                                    \
        if (qEnvironmentVariable("CI") == QLatin1String("true"))                                                       \
            QFAIL(qPrintable(QStringLiteral("corpus missing: ") + (path)));                                            \
        QSKIP(qPrintable(QStringLiteral("corpus missing (set QUILLMERE_CORPUS): ") + (path)));                         \
    }

// Every direct text frame's text, read by the presentation library on its own.
inline QStringList frameTexts(const QString& path)
{
    QStringList out;
    const auto deck = qm::presentation::Deck::open(path);
    for (int i = 1; i <= deck->slideCount(); ++i)
        for (int j = 1; j <= deck->shapeCount(i); ++j)
            if (deck->hasTextFrame(i, j))
                out.append(deck->text(i, j));
    return out;
}

// The file's SHA-256, empty when it cannot be read.
inline QByteArray digestOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}
