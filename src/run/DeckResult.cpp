/*
 * Turns the per-deck outcomes of a replacement run into text and numbers: a status name for each
 * deck, one line of advice chosen from a failure's description, totals over the run's files, and a
 * JSON report. reportJson draws its totals from RunReport's counting methods and its status
 * strings from statusName. For each deck it lists per-pair counts only for the places the run's
 * scope selects, in kAllPlaces order.
 */
#include "DeckResult.h"

#include <QJsonArray>

namespace qm::run {

QString statusName(DeckStatus status)
{
    // Failed, and any value outside the enum, falls through to the single "failed" return below
    // the switch.
    switch (status) {
    case DeckStatus::Replaced:
        return QStringLiteral("replaced");
    case DeckStatus::Unchanged:
        return QStringLiteral("unchanged");
    case DeckStatus::Failed:
        break;
    }
    return QStringLiteral("failed");
}

QString failureAdvice(const QString& description)
{
    // The engines word these failures the same way wherever they arise.
    const auto says
        = [&](const char* words) { return description.contains(QLatin1String(words), Qt::CaseInsensitive); };
    if (says("password-protected"))
        return QStringLiteral("Remove the password: open the presentation with its password, save it without one, "
                              "then run again.");
    if (says("libreoffice-impress"))
        return QStringLiteral("Install the package libreoffice-impress (it edits PowerPoint 97-2003 decks the "
                              "program cannot edit itself), then run again.");
    if (says("output folder"))
        return QStringLiteral("Choose another folder under \"Save results to this folder:\", then run again.");
    if (says("permission denied") || says("read-only") || says("no space"))
        return QStringLiteral("Choose another folder you may write to and that has room, then run again.");
    if (says("not enough memory"))
        return QStringLiteral("Close other programs and run this file again on its own.");
    if (says("no such file"))
        return QStringLiteral("The file was moved or deleted: add it to the list again from where it is now.");
    // Any description that matches none of the phrases gets this damaged-file advice.
    return QStringLiteral("The file may be damaged or not a presentation: open it in a presentation program, save "
                          "it again, then run again.");
}

// Counts the files whose status is Failed; an empty list gives 0.
int RunReport::failed() const
{
    int n = 0;
    for (const DeckResult& r : files)
        n += r.status == DeckStatus::Failed ? 1 : 0;
    return n;
}

int RunReport::unchanged() const
{
    int n = 0;
    for (const DeckResult& r : files)
        n += r.status == DeckStatus::Unchanged ? 1 : 0;
    return n;
}

// Sums the replacements field of every file, failed ones included.
int RunReport::replacements() const
{
    int n = 0;
    for (const DeckResult& r : files)
        n += r.replacements;
    return n;
}

QJsonObject reportJson(const RunReport& report)
{
    // Both lists follow kAllPlaces order, filtered by the scope flags, so the scope array and each
    // pair's places object name the same places in the same order.
    QList<presentation::Place> places;
    QJsonArray scopeNames;
    for (const presentation::Place p : presentation::kAllPlaces)
        if (report.scope.testFlag(p)) {
            places.append(p);
            scopeNames.append(presentation::placeName(p));
        }
    QJsonArray files;
    for (size_t i = 0; i < report.files.size(); ++i) {
        const DeckResult& r = report.files[i];
        const bool ok = r.status != DeckStatus::Failed;
        // index is the deck's position in report.files, so entries can be matched back to their
        // inputs.
        QJsonObject f {{QStringLiteral("source"), r.source},
                       {QStringLiteral("index"), int(i)},
                       {QStringLiteral("ok"), ok},
                       {QStringLiteral("status"), statusName(r.status)},
                       {QStringLiteral("seconds"), r.seconds}};
        if (ok) {
            if (!r.output.isEmpty())
                f.insert(QStringLiteral("output"), r.output);
            // A dry run writes nothing, so the unchanged flag is left out of its entries.
            if (!report.dryRun)
                f.insert(QStringLiteral("unchanged"), r.status == DeckStatus::Unchanged);
            f.insert(QStringLiteral("replacements"), r.replacements);
            QJsonArray pairList;
            // Each r.counts[k] belongs to report.pairs[k]. A count with no matching pair is still
            // listed, with empty find and replace texts.
            for (size_t k = 0; k < r.counts.size(); ++k) {
                QJsonObject counts;
                for (const presentation::Place p : places)
                    counts.insert(presentation::placeName(p), r.counts[k][p]);
                const ReportPair pair = k < size_t(report.pairs.size()) ? report.pairs[qsizetype(k)] : ReportPair {};
                pairList.append(QJsonObject {{QStringLiteral("find"), pair.find},
                                             {QStringLiteral("replace"), pair.replacement},
                                             {QStringLiteral("places"), counts}});
            }
            f.insert(QStringLiteral("pairs"), pairList);
            if (!r.note.isEmpty())
                f.insert(QStringLiteral("note"), r.note);
        } else {
            f.insert(QStringLiteral("error"), r.error);
        }
        files.append(f);
    }
    // succeeded counts unchanged decks too: 5 files with 2 failed gives 3 succeeded.
    const int failed = report.failed();
    return QJsonObject {{QStringLiteral("dryRun"), report.dryRun},
                        {QStringLiteral("scope"), scopeNames},
                        {QStringLiteral("matchCase"), report.matchCase},
                        {QStringLiteral("wholeWords"), report.wholeWords},
                        {QStringLiteral("succeeded"), int(report.files.size()) - failed},
                        {QStringLiteral("failed"), failed},
                        {QStringLiteral("unchanged"), report.unchanged()},
                        {QStringLiteral("replacements"), report.replacements()},
                        {QStringLiteral("notStarted"), report.notStarted},
                        {QStringLiteral("interrupted"), report.interrupted},
                        {QStringLiteral("jobs"), report.jobs},
                        {QStringLiteral("seconds"), report.seconds},
                        {QStringLiteral("files"), files}};
}

} // namespace qm::run
