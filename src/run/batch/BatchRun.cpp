#include "BatchRun.h"

#include "BatchFolders.h"
#include "BatchOptions.h"
#include "BatchParallel.h"
#include "BatchPreview.h"

#include "common/Paths.h"
#include "office/OfficePool.h"
#include "pairs/SetsFile.h"
#include "presentation/FileKind.h"
#include "run/Engine.h"
#include "run/NativeAutomation.h"
#include "run/OutputPath.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QThread>

#include <csignal>
#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qm::run {

namespace {

// The sets as the engine reads them.
class PairList : public PairSource
{
public:
    PairList(QList<QPair<QString, QString>> pairs, QList<bool> patterns)
        : m_pairs(std::move(pairs))
        , m_patterns(std::move(patterns))
    { }
    int count() const override { return int(m_pairs.size()); }
    QString find(int k) const override { return m_pairs.value(k).first; }
    QString replacement(int k) const override { return m_pairs.value(k).second; }
    bool isPattern(int k) const override { return m_patterns.value(k); }

private:
    QList<QPair<QString, QString>> m_pairs;
    QList<bool> m_patterns;
};

using batch::Options;

struct FileResult
{
    QString source;
    QString output;
    bool ok = false;
    bool unchanged = false; // succeeded without a replacement
    bool noOutput = false; // unchanged under --only-changed, or a dry run: nothing written
    int replacements = 0;
    QString error;
    QString note; // e.g. the format a legacy deck was written in
    double seconds = 0;
    PairPlaceCounts counts; // per pair, per place
    QList<batch::ShownMatch> matches; // --dry-run --show
    std::optional<presentation::LeftCounts> left; // what the run left of the find texts, when known
};

// The places of scope in report order.
QList<presentation::Place> placesOf(presentation::Places scope)
{
    QList<presentation::Place> out;
    for (const presentation::Place p : presentation::kAllPlaces)
        if (scope.testFlag(p))
            out.append(p);
    return out;
}

// " (frames 3, tables 1)": the replacements of every pair added up per place of the scope.
QString placesText(const PairPlaceCounts& counts, const QList<presentation::Place>& places)
{
    presentation::PlaceCounts sum;
    for (const presentation::PlaceCounts& c : counts)
        sum += c;
    QStringList parts;
    for (const presentation::Place p : places)
        parts.append(QStringLiteral("%1 %2").arg(presentation::placeName(p)).arg(sum[p]));
    return QStringLiteral(" (%1)").arg(parts.join(QStringLiteral(", ")));
}

// "; 3 left outside the scope: notes 2, chart data 1", the thumbnail that shows the deck before (also
// in a dry run, which tells what the real run does) and the parts that could not be read for it; ""
// when nothing is left. Descriptions are shown escaped, as on the rest of the line.
QString leftText(const FileResult& r)
{
    if (!r.left)
        return {};
    QString text;
    if (const int n = r.left->total())
        text += QStringLiteral("; %1 left outside the scope: %2").arg(n).arg(presentation::describeLeft(*r.left));
    if (r.left->thumbnail)
        text += QStringLiteral("; the saved thumbnail shows the slide before the change");
    if (!r.left->unchecked.isEmpty())
        text += QStringLiteral("; not checked for what is left: ")
            + batch::visibleText(r.left->unchecked.join(QStringLiteral("; ")));
    return text;
}

// The work of one file, on a worker thread: the deck replaced and saved through an automation
// instance of its own. A file already at the output is replaced only by the finished result: a deck
// that fails leaves it as it was, and with --only-changed an unchanged deck neither writes nor removes.
FileResult processFile(const Options& o, const PairSource& pairs, ReplaceOptions options, office::OfficePool& offices,
                       const BatchInput& input, const QString& output)
{
    const QString& source = input.source;
    FileResult r;
    r.source = source;
    r.output = output;
    if (o.show)
        options.onMatch
            = [&r](int pair, const presentation::MatchSeen& seen) { r.matches.append(batch::shownMatch(pair, seen)); };
    options.left = &r.left;
    QElapsedTimer clock;
    clock.start();
    NativeAutomation automation;
    // A legacy deck the native editor leaves to the office waits for an office of the pool and keeps
    // it to itself until it is saved; every other deck goes on without one.
    std::optional<office::OfficePool::Lease> office;
    automation.setOfficeSource([&office, &offices]() -> office::OfficeSession& {
        if (!office)
            office.emplace(offices.acquire());
        return office->session();
    });
    QStringList createdFolders;
    try {
        if (!o.dryRun) { // a dry run creates, removes and writes nothing
            QString why;
            if (!o.beside && !makeFolders(outputFolderFor(input, o.outDir), createdFolders, why))
                throw qm::Error(why);
        }
        options.skipUnchanged = o.onlyChanged;
        r.replacements = o.useSets
            ? ReplaceSetsInPresentation(automation, source, pairs, r.output, options, &r.counts)
            : ReplaceInPresentation(automation, source, o.find, o.replacement, r.output, options, &r.counts);
        r.ok = true;
        r.unchanged = r.replacements == 0;
        r.note = automation.lastFormatNote();
    } catch (const qm::Error& e) {
        r.error = e.description();
    } catch (const std::exception& e) {
        r.error = QString::fromLocal8Bit(e.what());
    }
    if (!r.ok) {
        r.matches.clear(); // what a failed deck matched before failing was never going to be written
        r.left.reset();
    }
    r.noOutput = o.dryRun || (r.ok && o.onlyChanged && r.unchanged);
    if (o.dryRun || !FileExists(output) || FolderExists(output))
        removeEmptyFolders(createdFolders);
    if (r.noOutput)
        r.output.clear();
    r.seconds = clock.nsecsElapsed() / 1e9;
    return r;
}

// The report line of one file. The names and the descriptions are shown escaped (visibleText): one
// line is one file, and nothing of a deck or a name acts on the terminal.
QString reportLine(const Options& o, const PairSource& pairs, const FileResult& r,
                   const QList<presentation::Place>& places)
{
    using batch::visibleText;
    if (!r.ok)
        return visibleText(r.source) + QStringLiteral("\tfailed: ") + visibleText(r.error) + u'\n';
    if (o.dryRun) {
        QString text = batch::dryRunLine(visibleText(r.source), r.replacements)
            + (o.scopeGiven ? placesText(r.counts, places) : QString()) + leftText(r) + u'\n';
        for (const batch::ShownMatch& m : r.matches)
            text
                += batch::matchLine(m, o.useSets ? pairs.find(m.pair) : o.find, o.useSets && pairs.count() > 1) + u'\n';
        if (o.show && r.matches.size() < r.replacements)
            text += batch::unlistedLine(r.replacements - int(r.matches.size())) + u'\n';
        if (o.show && r.left)
            for (const presentation::LeftSeen& seen : r.left->seen)
                text += batch::matchLine(batch::shownLeft(seen), o.useSets ? pairs.find(seen.pair) : o.find,
                                         o.useSets && pairs.count() > 1)
                    + u'\n';
        return text;
    }
    if (r.noOutput)
        return visibleText(r.source) + QStringLiteral("\tunchanged: 0 replacements, no output") + leftText(r) + u'\n';
    return visibleText(r.output) + u'\t' + QString::number(r.replacements)
        + (r.replacements == 1 ? QStringLiteral(" replacement") : QStringLiteral(" replacements"))
        + (o.scopeGiven ? placesText(r.counts, places) : QString())
        + (r.note.isEmpty() ? QString() : QStringLiteral("; ") + visibleText(r.note)) + leftText(r) + u'\n';
}

// The JSON object of one file.
QJsonObject fileJson(const Options& o, const PairSource& pairs, const FileResult& r, int index,
                     const QList<presentation::Place>& places)
{
    QJsonObject f {{QStringLiteral("source"), r.source},
                   {QStringLiteral("index"), index},
                   {QStringLiteral("ok"), r.ok},
                   {QStringLiteral("status"),
                    !r.ok             ? QStringLiteral("failed")
                        : r.unchanged ? QStringLiteral("unchanged")
                                      : QStringLiteral("replaced")},
                   {QStringLiteral("seconds"), r.seconds}};
    if (r.ok) {
        if (!r.noOutput)
            f.insert(QStringLiteral("output"), r.output);
        if (!o.dryRun)
            f.insert(QStringLiteral("unchanged"), r.unchanged);
        f.insert(QStringLiteral("replacements"), r.replacements);
        QJsonArray pairList;
        for (size_t k = 0; k < r.counts.size(); ++k) {
            QJsonObject counts;
            for (const presentation::Place p : places)
                counts.insert(presentation::placeName(p), r.counts[k][p]);
            pairList.append(
                QJsonObject {{QStringLiteral("find"), o.useSets ? pairs.find(int(k)) : o.find},
                             {QStringLiteral("replace"), o.useSets ? pairs.replacement(int(k)) : o.replacement},
                             {QStringLiteral("places"), counts}});
        }
        f.insert(QStringLiteral("pairs"), pairList);
        if (!r.note.isEmpty())
            f.insert(QStringLiteral("note"), r.note);
        if (r.left) {
            // Per place, by the names of the text report; places with nothing left are left out.
            QJsonObject left;
            for (size_t i = 0; i < presentation::kLeftPlaceCount; ++i)
                if (r.left->counts[i] > 0)
                    left.insert(presentation::leftPlaceName(presentation::LeftPlace(i)), r.left->counts[i]);
            f.insert(QStringLiteral("left"), left);
            if (r.left->thumbnail)
                f.insert(QStringLiteral("thumbnail"),
                         QStringLiteral("the saved thumbnail shows the slide before the change"));
            if (!r.left->unchecked.isEmpty())
                f.insert(QStringLiteral("unchecked"), QJsonArray::fromStringList(r.left->unchecked));
        }
        if (o.show) {
            QJsonArray shown;
            for (const batch::ShownMatch& m : r.matches)
                shown.append(batch::matchJson(m, o.useSets ? pairs.find(m.pair) : o.find));
            if (r.left)
                for (const presentation::LeftSeen& seen : r.left->seen)
                    shown.append(batch::matchJson(batch::shownLeft(seen), o.useSets ? pairs.find(seen.pair) : o.find));
            f.insert(QStringLiteral("matches"), shown);
        }
    } else {
        f.insert(QStringLiteral("error"), r.error);
    }
    return f;
}

// A notice's file or folder in a JSON report: a name that is not valid UTF-8 as the lines show it.
QString noticeSource(const BatchNotice& n)
{
    return n.name.isEmpty() ? n.source : n.source + batch::visibleBytes(n.name);
}

// The report line of a notice.
QString noticeLine(const BatchNotice& n)
{
    return batch::visibleText(n.source) + batch::visibleBytes(n.name)
        + (n.failed ? QStringLiteral("\tfailed: ") : QStringLiteral("\tskipped: ")) + batch::visibleText(n.description)
        + u'\n';
}

// The JSON object of a notice: a file object without index, pairs and timing.
QJsonObject noticeJson(const BatchNotice& n)
{
    return QJsonObject {{QStringLiteral("source"), noticeSource(n)},
                        {QStringLiteral("ok"), false},
                        {QStringLiteral("status"), n.failed ? QStringLiteral("failed") : QStringLiteral("skipped")},
                        {QStringLiteral("error"), n.description}};
}

} // namespace

int runBatch(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    Options o;
    if (const std::optional<int> code = batch::readOptions(arguments, o, out, err))
        return *code;

    // From here on a stop signal starts no further deck and cuts nothing of the report.
    const batch::StopSignals stopOnSignal;
    const PairList pairs(o.sets, o.setsPatterns);
    ReplaceOptions options;
    options.matchCase = [&o] { return o.matchCase; };
    options.wholeWords = [&o] { return o.wholeWords; };
    options.scope = o.scope;
    options.dryRun = o.dryRun;
    options.regex = o.regex;
    options.preserveCase = o.preserveCase;
    const QList<presentation::Place> places = placesOf(o.scope);

    // Folders that could not be read are failures of their own, and names left out are skipped:
    // each has its line or record, before the files.
    for (const BatchNotice& n : std::as_const(o.notices)) {
        if (o.jsonLines) {
            QJsonObject f = noticeJson(n);
            f.insert(QStringLiteral("kind"), QStringLiteral("file"));
            out << QJsonDocument(f).toJson(QJsonDocument::Compact) << "\n";
        } else if (!o.json) {
            out << noticeLine(n);
        }
    }
    out.flush();

    // Every output is named in argument order before any deck starts, so the names never depend on
    // which deck finishes first; a name given to an earlier file of the run is never given again.
    QStringList sources;
    for (const BatchInput& input : std::as_const(o.inputs))
        sources.append(input.source);
    const bool destination = o.beside || !o.outDir.isEmpty(); // a dry run may go without one
    QStringList outputs;
    QString output;
    GuardedFiles guarded(destination ? sources : QStringList()); // each file read once for the whole run
    for (const BatchInput& input : std::as_const(o.inputs)) {
        output = destination
            ? OutputPathFor(input.source, !o.beside, o.beside, outputFolderFor(input, o.outDir), output, guarded)
            : QString();
        if (destination)
            guarded.add(output);
        outputs.append(output);
    }

    // Worker threads read the options and lists and write only their own file's result: nothing
    // here is copied on write behind their back.
    const Options& settings = o;
    std::vector<FileResult> results(size_t(o.inputs.size()));
    QElapsedTimer total;
    total.start();
    office::OfficePool offices(o.officeJobs);
    batch::ParallelRun run;
    run.jobs = o.jobs;
    run.progress = !o.quiet && isatty(STDERR_FILENO);
    run.names = sources;
    run.step = [&](int i) {
        results[size_t(i)]
            = processFile(settings, pairs, options, offices, settings.inputs.at(i), std::as_const(outputs).at(i));
        return results[size_t(i)].ok;
    };
    run.finished = [&](int i) {
        if (o.jsonLines) {
            QJsonObject f = fileJson(o, pairs, results[size_t(i)], i, places);
            f.insert(QStringLiteral("kind"), QStringLiteral("file"));
            out << QJsonDocument(f).toJson(QJsonDocument::Compact) << "\n";
        }
    };
    run.inOrder = [&](int i) {
        if (!o.json && !o.jsonLines)
            out << reportLine(o, pairs, results[size_t(i)], places);
    };
    run.reported = [&out] { out.flush(); };
    run.drained = [&offices] { offices.shutdown(); };
    const batch::ParallelOutcome outcome = batch::runParallel(run);
    results.resize(size_t(outcome.done));

    int failed = 0;
    int skipped = 0;
    for (const BatchNotice& n : std::as_const(o.notices))
        (n.failed ? failed : skipped) += 1;
    int succeeded = 0;
    int unchanged = 0;
    int replacements = 0;
    int left = 0;
    for (const FileResult& r : results) {
        failed += r.ok ? 0 : 1;
        succeeded += r.ok ? 1 : 0;
        unchanged += r.unchanged ? 1 : 0;
        replacements += r.replacements;
        left += r.left ? r.left->total() : 0;
    }
    const int notStarted = int(o.inputs.size()) - outcome.done;
    if (o.json || o.jsonLines) {
        QJsonArray scopeNames;
        for (const presentation::Place p : places)
            scopeNames.append(presentation::placeName(p));
        QJsonObject summary {{QStringLiteral("dryRun"), o.dryRun},
                             {QStringLiteral("scope"), scopeNames},
                             {QStringLiteral("matchCase"), o.matchCase},
                             {QStringLiteral("wholeWords"), o.wholeWords},
                             {QStringLiteral("regex"), o.regex},
                             {QStringLiteral("preserveCase"), o.preserveCase},
                             {QStringLiteral("succeeded"), succeeded},
                             {QStringLiteral("failed"), failed},
                             {QStringLiteral("skipped"), skipped},
                             {QStringLiteral("unchanged"), unchanged},
                             {QStringLiteral("replacements"), replacements},
                             {QStringLiteral("left"), left},
                             {QStringLiteral("notStarted"), notStarted},
                             {QStringLiteral("warnings"), int(o.warnings.size())},
                             {QStringLiteral("interrupted"), outcome.signal != 0},
                             {QStringLiteral("jobs"), o.jobs},
                             {QStringLiteral("seconds"), total.nsecsElapsed() / 1e9}};
        if (o.json) {
            QJsonArray files;
            for (const BatchNotice& n : std::as_const(o.notices))
                files.append(noticeJson(n));
            for (int i = 0; i < int(results.size()); ++i)
                files.append(fileJson(o, pairs, results[size_t(i)], i, places));
            summary.insert(QStringLiteral("files"), files);
            out << QJsonDocument(summary).toJson(QJsonDocument::Indented);
        } else {
            summary.insert(QStringLiteral("kind"), QStringLiteral("totals"));
            out << QJsonDocument(summary).toJson(QJsonDocument::Compact) << "\n";
        }
        out.flush();
    }
    if (outcome.signal != 0) {
        err << "quillmere-batch: stopped by " << (outcome.signal == SIGINT ? "SIGINT" : "SIGTERM") << ": "
            << outcome.done << " of " << o.inputs.size() << " files done, " << notStarted << " not started.\n";
        err.flush();
        return batch::interruptedExit(outcome.signal);
    }
    return failed == 0 ? BatchAllSucceeded : BatchSomeFailed;
}

} // namespace qm::run
