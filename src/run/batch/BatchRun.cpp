#include "BatchRun.h"

#include "BatchFolders.h"
#include "BatchParallel.h"
#include "BatchPreview.h"

#include "common/Paths.h"
#include "office/OfficePool.h"
#include "pairs/SetsFile.h"
#include "presentation/FileKind.h"
#include "run/Engine.h"
#include "run/NativeAutomation.h"
#include "run/OutputPath.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QStringDecoder>
#include <QThread>

#include <csignal>
#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qm::run {

namespace {

const QString Usage = QStringLiteral(
    "Usage: quillmere-batch (--find TEXT --replace TEXT | --sets FILE [--separator SEP]) [--match-case]\n"
    "                       [--whole-words] [--scope LIST] (--out DIR | --beside) [--ext LIST]\n"
    "                       [--only-changed] [--jobs N] [--office-jobs M] [--quiet]\n"
    "                       [--json | --json-lines] FILE...\n"
    "       quillmere-batch --dry-run [--show] (the same options; --out and --beside optional) FILE...\n"
    "\n"
    "DESCRIPTION\n"
    "Replaces text in the text frames of the shapes on every slide of each FILE and saves the result\n"
    "in DIR under the file's own name, or beside it with \"_replaced\" before the extension. An output\n"
    "never overwrites a listed file or an output written earlier in the same run: it gets the\n"
    "\"_replaced\" suffix instead.\n"
    "A FILE that is a folder stands for the presentation files in it and all its subfolders (links\n"
    "followed once; names beginning with \"~\" and writable hidden files left out); with --out, each\n"
    "keeps its folder relative to that FILE below DIR.\n"
    "\n"
    "OPTIONS\n"
    "  --find TEXT, --replace TEXT  the one pair to replace (the replacement may be empty).\n"
    "  --sets FILE    a sets text file of pairs, one \"find::replace\" a line, applied in order;\n"
    "                 --separator SEP changes \"::\".\n"
    "  --match-case   a match must have the letter case of the find text.\n"
    "  --whole-words  a match counts only where the characters beside it are no letters, digits,\n"
    "                 marks or \"_\" (the ends of a paragraph, a field or a line break count as none).\n"
    "  --scope LIST   where to replace: \"frames\" (the default: text frames of shapes placed directly\n"
    "                 on slides), \"all\", or a comma list of frames, groups (shapes inside groups),\n"
    "                 tables (table cells), notes (speaker notes), masters (slide masters, layouts,\n"
    "                 notes and handout masters), charts (chart and axis titles, data labels) and\n"
    "                 smartart. Charts and SmartArt of 97-2003 decks stay untouched.\n"
    "  --out DIR      save each result in DIR under the file's own name.\n"
    "  --beside       save each result beside its file, \"_replaced\" before the extension.\n"
    "  --ext LIST     the extensions a folder's files are picked by, comma separated (default\n"
    "                 ppt,pptx,pptm,pot,potx,potm,pps,ppsx,ppsm; letter case ignored).\n"
    "  --only-changed a deck without any replacement gets no output; it is reported as unchanged.\n"
    "  --dry-run      open every deck and count what would be replaced, writing nothing (no output, no\n"
    "                 folder); --out and --beside may be left out. Each line reads \"FILE<tab>would\n"
    "                 replace N\"; the counts are those of the real run.\n"
    "  --show         with --dry-run: list every match under its file, with its slide, place and about\n"
    "                 30 characters of context on each side, the match marked \u00ABlike this\u00BB.\n"
    "  --jobs N       decks processed at the same time (default: the number of processor cores).\n"
    "                 Outputs and the report are the same whatever N is.\n"
    "  --office-jobs M  office processes at the same time (default 1) for the 97-2003 decks the\n"
    "                 native editor leaves to LibreOffice (PowerPoint 95 and older, damaged ones),\n"
    "                 each with its own private profile and watchdog; at most N of them are busy.\n"
    "  --quiet        no progress line. Without it, when standard error is a terminal, one line there\n"
    "                 shows the files done, the failures, the file in work, the time spent and an\n"
    "                 estimate of the time left.\n"
    "  --json         print one JSON report at the end instead of the lines: per file its status\n"
    "                 (replaced, unchanged, failed), output path, replacements per pair and place,\n"
    "                 seconds and error; then the totals.\n"
    "  --json-lines   print one JSON object per file as each finishes, then one with the totals.\n"
    "  -h, --help     show this text.\n"
    "\n"
    "OUTPUT\n"
    "One line per file in the order given: the output path and the replacements, or the file and why\n"
    "it failed. Each line (or, with --json, each file's \"pairs\") gives the count per place when\n"
    "--scope is given.\n"
    "\n"
    "SIGNALS\n"
    "On SIGINT (Ctrl-C) or SIGTERM no further deck starts; the decks in work are saved whole or not at\n"
    "all, the report lists the files done, and the exit status is 130 or 143.\n"
    "\n"
    "EXIT STATUS\n"
    "0 every file succeeded, 1 some file failed, 2 usage error, 130 stopped by SIGINT, 143 stopped by\n"
    "SIGTERM.\n"
    "\n"
    "SEE ALSO\n"
    "The manual page quillmere-batch(1).\n");

// The sets as the engine reads them.
class PairList : public PairSource
{
public:
    explicit PairList(QList<QPair<QString, QString>> pairs)
        : m_pairs(std::move(pairs))
    { }
    int count() const override { return int(m_pairs.size()); }
    QString find(int k) const override { return m_pairs.value(k).first; }
    QString replacement(int k) const override { return m_pairs.value(k).second; }

private:
    QList<QPair<QString, QString>> m_pairs;
};

struct Options
{
    QString find;
    QString replacement;
    bool useSets = false;
    QList<QPair<QString, QString>> sets;
    bool matchCase = false;
    bool wholeWords = false;
    presentation::Places scope = presentation::defaultScope();
    bool scopeGiven = false;
    bool beside = false;
    QString outDir;
    bool json = false;
    bool jsonLines = false;
    bool quiet = false;
    int jobs = 1;
    int officeJobs = 1;
    bool onlyChanged = false;
    bool dryRun = false;
    bool show = false;
    QStringList files; // as given
    QList<BatchInput> inputs; // folders expanded
    QStringList expansionProblems; // folders that could not be read in full
};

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

// Parses the arguments; on a usage error returns false with the reason in `problem`.
bool parse(const QStringList& arguments, Options& o, QString& problem)
{
    QCommandLineParser p;
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption find(QStringLiteral("find"), QStringLiteral("Text to find."), QStringLiteral("TEXT"));
    const QCommandLineOption replace(QStringLiteral("replace"), QStringLiteral("Replacement text."),
                                     QStringLiteral("TEXT"));
    const QCommandLineOption sets(QStringLiteral("sets"), QStringLiteral("Sets text file of pairs."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption separator(QStringLiteral("separator"), QStringLiteral("Separator in the sets file."),
                                       QStringLiteral("SEP"), QStringLiteral("::"));
    const QCommandLineOption matchCase(QStringLiteral("match-case"), QStringLiteral("Match letter case."));
    const QCommandLineOption wholeWords(QStringLiteral("whole-words"), QStringLiteral("Match whole words only."));
    const QCommandLineOption scope(QStringLiteral("scope"), QStringLiteral("Places to replace in."),
                                   QStringLiteral("LIST"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Output folder."), QStringLiteral("DIR"));
    const QCommandLineOption beside(QStringLiteral("beside"), QStringLiteral("Save beside each source."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print a JSON summary."));
    const QCommandLineOption jsonLines(QStringLiteral("json-lines"), QStringLiteral("Print JSON Lines."));
    const QCommandLineOption jobs(QStringLiteral("jobs"), QStringLiteral("Decks at the same time."),
                                  QStringLiteral("N"));
    const QCommandLineOption officeJobs(QStringLiteral("office-jobs"), QStringLiteral("Office processes."),
                                        QStringLiteral("M"), QStringLiteral("1"));
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("No progress line."));
    const QCommandLineOption ext(QStringLiteral("ext"), QStringLiteral("Extensions picked in folders."),
                                 QStringLiteral("LIST"), DefaultBatchExtensions);
    const QCommandLineOption onlyChanged(QStringLiteral("only-changed"),
                                         QStringLiteral("No output for decks without replacements."));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QStringLiteral("Count, write nothing."));
    const QCommandLineOption show(QStringLiteral("show"), QStringLiteral("With --dry-run: list every match."));
    const QCommandLineOption help(QStringList {QStringLiteral("help"), QStringLiteral("h")},
                                  QStringLiteral("Show usage."));
    p.addOptions({find, replace, sets, separator, matchCase, wholeWords, scope, out, beside, json, jsonLines, jobs,
                  officeJobs, quiet, help});
    p.addOptions({ext, onlyChanged, dryRun, show});

    if (!p.parse(arguments)) {
        problem = p.errorText();
        return false;
    }
    if (p.isSet(help)) {
        problem = QString();
        return false;
    }
    for (const QCommandLineOption* single :
         {&find, &replace, &sets, &separator, &scope, &out, &jobs, &officeJobs, &ext}) {
        if (p.values(*single).size() > 1) {
            problem = QStringLiteral("--%1 is given more than once.").arg(single->names().first());
            return false;
        }
    }
    o.useSets = p.isSet(sets);
    if (o.useSets == p.isSet(find)) {
        problem = QStringLiteral("Give either --find with --replace, or --sets.");
        return false;
    }
    if (!o.useSets && !p.isSet(replace)) {
        problem = QStringLiteral("--find needs --replace (an empty replacement is allowed).");
        return false;
    }
    if (o.useSets && p.isSet(replace)) {
        problem = QStringLiteral("--replace goes with --find, not with --sets.");
        return false;
    }
    o.dryRun = p.isSet(dryRun);
    o.show = p.isSet(show);
    if (o.show && !o.dryRun) {
        problem = QStringLiteral("--show goes with --dry-run.");
        return false;
    }
    if (p.isSet(out) && p.isSet(beside)) {
        problem = QStringLiteral("Give exactly one of --out DIR and --beside.");
        return false;
    }
    if (!p.isSet(out) && !p.isSet(beside) && !o.dryRun) {
        problem = QStringLiteral("Give exactly one of --out DIR and --beside.");
        return false;
    }
    o.find = p.value(find);
    o.replacement = p.value(replace);
    o.matchCase = p.isSet(matchCase);
    o.wholeWords = p.isSet(wholeWords);
    o.scopeGiven = p.isSet(scope);
    if (o.scopeGiven) {
        QString why;
        if (!presentation::parseScope(p.value(scope), o.scope, &why)) {
            problem = QStringLiteral("--scope: %1.").arg(why);
            return false;
        }
    }
    o.beside = p.isSet(beside);
    o.outDir = p.value(out);
    o.json = p.isSet(json);
    o.jsonLines = p.isSet(jsonLines);
    if (o.json && o.jsonLines) {
        problem = QStringLiteral("Give at most one of --json and --json-lines.");
        return false;
    }
    o.quiet = p.isSet(quiet);
    o.jobs = std::max(1, QThread::idealThreadCount());
    if (p.isSet(jobs)) {
        bool number = false;
        o.jobs = p.value(jobs).toInt(&number);
        if (!number || o.jobs < 1 || o.jobs > 1024) {
            problem = QStringLiteral("--jobs: give a whole number from 1 to 1024, not \"%1\".").arg(p.value(jobs));
            return false;
        }
    }
    o.onlyChanged = p.isSet(onlyChanged);
    o.files = p.positionalArguments();
    QStringList extensions;
    if (!parseExtensions(p.value(ext), extensions, problem))
        return false;
    if (o.files.isEmpty()) {
        problem = QStringLiteral("No presentation files given.");
        return false;
    }
    if (p.isSet(out) && !FolderExists(o.outDir)) {
        problem = describe(o.outDir, QStringLiteral("the output folder does not exist"));
        return false;
    }
    if (o.useSets) {
        const QString sep = p.value(separator);
        if (sep.isEmpty()) {
            problem = QStringLiteral("The separator must not be empty.");
            return false;
        }
        const QString path = p.value(sets);
        if (!FileExists(path) || FolderExists(path)) {
            problem = describe(path, QStringLiteral("the sets file does not exist"));
            return false;
        }
        QString text;
        try {
            text = pairs::ReadWholeTextFile(path); // its failures name the file
        } catch (const qm::Error& e) {
            problem = e.description();
            return false;
        }
        try {
            o.sets = pairs::ParseSetsPairs(text, sep);
        } catch (const qm::Error& e) {
            problem = describe(path, e.description());
            return false;
        }
    }
    bool number = false;
    o.officeJobs = p.value(officeJobs).toInt(&number);
    if (!number || o.officeJobs < 1 || o.officeJobs > 64) {
        problem
            = QStringLiteral("--office-jobs: give a whole number from 1 to 64, not \"%1\".").arg(p.value(officeJobs));
        return false;
    }
    // Last, once everything else is known to be right: a folder tree can take a while to scan.
    o.inputs = expandArguments(o.files, extensions, o.expansionProblems);
    if (o.inputs.isEmpty() && o.expansionProblems.isEmpty()) {
        problem = QStringLiteral("No presentation files found in the folders given.");
        return false;
    }
    return true;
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
// when nothing is left.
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
        text += QStringLiteral("; not checked for what is left: ") + r.left->unchecked.join(QStringLiteral("; "));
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

// The report line of one file.
QString reportLine(const Options& o, const PairSource& pairs, const FileResult& r,
                   const QList<presentation::Place>& places)
{
    if (!r.ok)
        return r.source + QStringLiteral("\tfailed: ") + r.error + u'\n';
    if (o.dryRun) {
        QString text = batch::dryRunLine(r.source, r.replacements)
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
        return r.source + QStringLiteral("\tunchanged: 0 replacements, no output") + leftText(r) + u'\n';
    return r.output + u'\t' + QString::number(r.replacements)
        + (r.replacements == 1 ? QStringLiteral(" replacement") : QStringLiteral(" replacements"))
        + (o.scopeGiven ? placesText(r.counts, places) : QString())
        + (r.note.isEmpty() ? QString() : QStringLiteral("; ") + r.note) + leftText(r) + u'\n';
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

} // namespace

int checkArgumentEncoding(int argc, const char* const* argv, QTextStream& err)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView bytes(argv[i]);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8(bytes);
        if (!utf8.hasError())
            continue;
        // Decoded lossily, the argument would name another file or text: shown with its bytes.
        QString shown;
        for (const char c : bytes)
            shown += quint8(c) >= 0x20 && quint8(c) < 0x7f
                ? QString(QLatin1Char(c))
                : QStringLiteral("\\x%1").arg(quint8(c), 2, 16, QLatin1Char('0'));
        err << "quillmere-batch: " << QStringLiteral("argument %1 (\"%2\") is not valid UTF-8 text.").arg(i).arg(shown)
            << "\n"
            << Usage;
        return BatchUsageError;
    }
    return BatchAllSucceeded;
}

int runBatch(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    Options o;
    QString problem;
    if (!parse(arguments, o, problem)) {
        if (!problem.isEmpty())
            err << "quillmere-batch: " << problem << "\n";
        (problem.isEmpty() ? out : err) << Usage;
        return problem.isEmpty() ? BatchAllSucceeded : BatchUsageError;
    }

    const PairList pairs(o.sets);
    ReplaceOptions options;
    options.matchCase = [&o] { return o.matchCase; };
    options.wholeWords = [&o] { return o.wholeWords; };
    options.scope = o.scope;
    options.dryRun = o.dryRun;
    const QList<presentation::Place> places = placesOf(o.scope);

    // Folders that could not be read in full are failures of their own, reported first.
    for (const QString& problem : std::as_const(o.expansionProblems)) {
        if (o.json || o.jsonLines)
            continue;
        out << problem.section(QStringLiteral(": "), 0, 0) << "\tfailed: " << problem << "\n";
        out.flush();
    }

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

    int failed = int(o.expansionProblems.size());
    int unchanged = 0;
    int replacements = 0;
    int left = 0;
    for (const FileResult& r : results) {
        failed += r.ok ? 0 : 1;
        unchanged += r.unchanged ? 1 : 0;
        replacements += r.replacements;
        left += r.left ? r.left->total() : 0;
    }
    const int notStarted = int(o.inputs.size()) - outcome.done;
    if (o.json || o.jsonLines) {
        QJsonArray scopeNames;
        for (const presentation::Place p : places)
            scopeNames.append(presentation::placeName(p));
        QJsonObject summary {
            {QStringLiteral("dryRun"), o.dryRun},
            {QStringLiteral("scope"), scopeNames},
            {QStringLiteral("matchCase"), o.matchCase},
            {QStringLiteral("wholeWords"), o.wholeWords},
            {QStringLiteral("succeeded"), int(results.size()) + int(o.expansionProblems.size()) - failed},
            {QStringLiteral("failed"), failed},
            {QStringLiteral("unchanged"), unchanged},
            {QStringLiteral("replacements"), replacements},
            {QStringLiteral("left"), left},
            {QStringLiteral("notStarted"), notStarted},
            {QStringLiteral("interrupted"), outcome.signal != 0},
            {QStringLiteral("jobs"), o.jobs},
            {QStringLiteral("seconds"), total.nsecsElapsed() / 1e9}};
        if (o.json) {
            QJsonArray files;
            for (const QString& problem : std::as_const(o.expansionProblems))
                files.append(QJsonObject {{QStringLiteral("source"), problem.section(QStringLiteral(": "), 0, 0)},
                                          {QStringLiteral("ok"), false},
                                          {QStringLiteral("status"), QStringLiteral("failed")},
                                          {QStringLiteral("error"), problem}});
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
