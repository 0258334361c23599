#pragma once

#include "presentation/Deck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QtTest>

// Real decks for the window's tests: the shared corpus is read in place and copied into the test's
// own temporary folder before a run touches anything.

// $QUILLMERE_CORPUS, else the corpus beside the source tree.
inline QString corpusFolder()
{
    const QString env = qEnvironmentVariable("QUILLMERE_CORPUS");
    if (!env.isEmpty())
        return env;
    return QDir::cleanPath(qEnvironmentVariable("QUILLMERE_SOURCE_DIR", QStringLiteral(QUILLMERE_SOURCE_DIR))
                           + QStringLiteral("/../shared/corpus"));
}

// Skips the test when the corpus is missing, or fails it when CI=true.
#define QM_REQUIRE_CORPUS()                                                                                            \
    if (!QFileInfo(corpusFolder()).isDir()) {                                                                          \
        if (qEnvironmentVariable("CI") == QLatin1String("true"))                                                       \
            QFAIL(qPrintable(QStringLiteral("corpus missing: ") + corpusFolder()));                                    \
        QSKIP(qPrintable(QStringLiteral("corpus missing (set QUILLMERE_CORPUS): ") + corpusFolder()));                 \
    }

// Copies the corpus file `relative` to `target` (folders made as needed); returns target, or an empty
// text when the copy failed.
inline QString copyCorpusDeck(const QString& relative, const QString& target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    return QFile::copy(corpusFolder() + u'/' + relative, target) ? target : QString();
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

// The frame texts of source with every occurrence of find replaced, as a run should leave them.
inline QStringList replacedTexts(const QString& source, const QString& find, const QString& replacement,
                                 Qt::CaseSensitivity cs)
{
    QStringList out = frameTexts(source);
    for (QString& t : out)
        t.replace(find, replacement, cs);
    return out;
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

// The names in a folder, sorted (files and folders, dot files included).
inline QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Records every value the progress bar takes.
struct ProgressRecorder
{
    QList<int> values;
    QMetaObject::Connection connection;
    explicit ProgressRecorder(QProgressBar* bar)
    {
        connection = QObject::connect(bar, &QProgressBar::valueChanged, [this](int v) { values.append(v); });
    }
    ~ProgressRecorder() { QObject::disconnect(connection); }
};
