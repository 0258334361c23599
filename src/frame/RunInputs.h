#pragma once

#include "run/DeckResult.h"
#include "run/Engine.h"

#include <QList>
#include <QStringList>

namespace qm::frame {

// What a run or a preview reads from the main window: the listed files, the page's pair or the sets,
// and the match options and scope.
struct RunInputs
{
    QStringList files;
    bool sets = false; // the sets page: every pair applied in list order; otherwise the single pair
    QList<run::ReportPair> pairs;
    bool matchCase = false;
    bool wholeWords = false;
    presentation::Places scope = presentation::defaultScope();

    run::ReplaceOptions options() const
    {
        run::ReplaceOptions o;
        o.matchCase = [m = matchCase] { return m; };
        o.wholeWords = [w = wholeWords] { return w; };
        o.scope = scope;
        return o;
    }
};

// A fixed list of pairs as the engine reads a sets list.
class PairSnapshot : public run::PairSource
{
public:
    explicit PairSnapshot(QList<run::ReportPair> pairs)
        : m_pairs(std::move(pairs))
    { }
    int count() const override { return int(m_pairs.size()); }
    QString find(int k) const override { return m_pairs.value(k).find; }
    QString replacement(int k) const override { return m_pairs.value(k).replacement; }

private:
    QList<run::ReportPair> m_pairs;
};

// Runs the engine over one deck with inputs' pairs: the single pair or the sets, as the page chose.
inline int replaceIn(run::Automation& automation, const RunInputs& inputs, const QString& source, QString& output,
                     const run::ReplaceOptions& options, run::PairPlaceCounts* counts)
{
    if (!inputs.sets) {
        const run::ReportPair pair = inputs.pairs.value(0);
        return run::ReplaceInPresentation(automation, source, pair.find, pair.replacement, output, options, counts);
    }
    const PairSnapshot pairs(inputs.pairs);
    return run::ReplaceSetsInPresentation(automation, source, pairs, output, options, counts);
}

} // namespace qm::frame
