#pragma once

#include "run/Engine.h"

#include <QList>
#include <QPair>
#include <QString>

// A list of find/replacement pairs as the engine reads them; counts how often the list's size is read.
class ListPairs : public qm::run::PairSource
{
public:
    explicit ListPairs(QList<QPair<QString, QString>> pairs)
        : m_pairs(std::move(pairs))
    { }
    int count() const override
    {
        ++counted;
        return int(m_pairs.size());
    }
    QString find(int k) const override { return m_pairs.at(k).first; }
    QString replacement(int k) const override { return m_pairs.at(k).second; }
    mutable int counted = 0;

private:
    QList<QPair<QString, QString>> m_pairs;
};
