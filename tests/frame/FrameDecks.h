#pragma once

#include "CorpusSupport.h"

#include <QProgressBar>
#include <QtTest>

// Decks for the window's tests come from tests/support (the shipped samples, copied into the test's
// own temporary folder before a run touches anything); these are the window's own looks at a run.

// The frame texts of source with every occurrence of find replaced, as a run should leave them.
inline QStringList replacedTexts(const QString& source, const QString& find, const QString& replacement,
                                 Qt::CaseSensitivity cs)
{
    QStringList out = frameTexts(source);
    for (QString& t : out)
        t.replace(find, replacement, cs);
    return out;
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
