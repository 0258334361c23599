#pragma once

#include "presentation/Deck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QtTest>

// The folder of real presentation files, read in place: $QUILLMERE_CORPUS, else ../shared/corpus
// beside the source tree.
inline QString corpusFolder()
{
    const QString env = qEnvironmentVariable("QUILLMERE_CORPUS");
    return env.isEmpty() ? qEnvironmentVariable("QUILLMERE_SOURCE_DIR") + QStringLiteral("/../shared/corpus") : env;
}

// Skips the test when the corpus file at `path` is missing, or fails it when CI=true.
#define QM_REQUIRE_FILE(path)                                                                                          \
    if (!QFileInfo(path).isFile()) {                                                                                   \
        if (qEnvironmentVariable("CI") == QLatin1String("true"))                                                       \
            QFAIL(qPrintable(QStringLiteral("corpus file missing: ") + (path)));                                       \
        QSKIP(qPrintable(QStringLiteral("corpus file missing (set QUILLMERE_CORPUS): ") + (path)));                    \
    }

// Declares `var` as the corpus file `relative` and requires it.
#define QM_CORPUS_FILE(var, relative)                                                                                  \
    const QString var = corpusFolder() + QStringLiteral("/" relative);                                                 \
    QM_REQUIRE_FILE(var)

// Every direct text frame's text, read through the library on its own.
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

inline qsizetype occurrences(const QStringList& texts, const QString& word)
{
    qsizetype n = 0;
    for (const QString& t : texts)
        n += t.count(word, Qt::CaseSensitive);
    return n;
}

// The first word of four letters or more in the deck's text frames.
inline QString someWord(const QStringList& texts)
{
    static const QRegularExpression word(QStringLiteral("\\b[A-Za-z]{4,}\\b"));
    for (const QString& t : texts) {
        const auto m = word.match(t);
        if (m.hasMatch())
            return m.captured();
    }
    return {};
}

inline QByteArray digestOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}
