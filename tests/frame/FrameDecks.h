#pragma once

#include "CorpusSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QtTest>

// Real decks for the window's tests: the shared corpus is read in place and copied into the test's
// own temporary folder before a run touches anything.

// Skips the test when the corpus is missing, or fails it when CI=true.
#define QM_REQUIRE_CORPUS() QM_REQUIRE_FILE(corpusFolder())

// Copies the corpus file `relative` to `target` (folders made as needed); returns target, or an empty
// text when the copy failed.
inline QString copyCorpusDeck(const QString& relative, const QString& target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    return QFile::copy(corpusFolder() + u'/' + relative, target) ? target : QString();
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
