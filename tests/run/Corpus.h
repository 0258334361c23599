#pragma once

#include "CorpusSupport.h"

#include <QRegularExpression>
#include <QString>
#include <QtTest>

// Declares `var` as the corpus file `relative` and requires it.
#define QM_CORPUS_FILE(var, relative)                                                                                  \
    const QString var = corpusFolder() + QStringLiteral("/" relative);                                                 \
    QM_REQUIRE_FILE(var)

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
