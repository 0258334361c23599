#include "BatchRun.h"
#include "BatchFolders.h"

#include "BatchPreview.h"

#include "common/Paths.h"
#include "pairs/SetsFile.h"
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

namespace qm::run {

namespace {

const QString Usage = QStringLiteral(
    "Usage: quillmere-batch (--find TEXT --replace TEXT | --sets FILE [--separator SEP]) [--match-case]\n"
    "                       [--whole-words] [--scope LIST] (--out DIR | --beside) [--ext LIST]\n"
    "                       [--only-changed] [--json] FILE...\n"
    "       quillmere-batch --dry-run [--show] (the same options; --out and --beside optional) FILE...\n"
    "Replaces text in the text frames of the shapes on every slide of each FILE and saves the result\n"
    "in DIR under the file's own name, or beside it with \"_replaced\" before the extension. An output\n"
    "never overwrites a listed file or an output written earlier in the same run: it gets the\n"
    "\"_replaced\" suffix instead.\n"
    "A FILE that is a folder stands for the presentation files in it and all its subfolders (links\n"
    "followed once; names beginning with \"~\" and writable hidden files left out); with --out, each\n"
    "keeps its folder relative to that FILE below DIR.\n"
    "  --ext LIST     the extensions a folder's files are picked by, comma separated (default\n"
    "                 ppt,pptx,pptm,pot,potx,potm,pps,ppsx,ppsm; letter case ignored).\n"
    "  --only-changed a deck without any replacement gets no output; it is reported as unchanged.\n"
    "  --whole-words  a match counts only where the characters beside it are no letters, digits,\n"
    "                 marks or \"_\" (the ends of a paragraph, a field or a line break count as none).\n"
    "  --scope LIST   where to replace: \"frames\" (the default: text frames of shapes placed directly\n"
    "                 on slides), \"all\", or a comma list of frames, groups (shapes inside groups),\n"
    "                 tables (table cells), notes (speaker notes), masters (slide masters, layouts,\n"
    "                 notes and handout masters), charts (chart and axis titles, data labels) and\n"
    "                 smartart. Charts and SmartArt of 97-2003 decks stay untouched.\n"
    "Each line (or, with --json, each file's \"pairs\") gives the count per place when --scope is given.\n"
    "  --dry-run      open every deck and count what would be replaced, writing nothing (no output, no\n"
    "                 folder); --out and --beside may be left out. Each line reads \"FILE<tab>would\n"
    "                 replace N\"; the counts are those of the real run.\n"
    "  --show         with --dry-run: list every match under its file, with its slide, place and about\n"
    "                 30 characters of context on each side, the match marked \u00ABlike this\u00BB.\n"
    "Exit status: 0 every file succeeded, 1 some file failed, 2 usage error.\n");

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
    bool unchanged = false; // --only-changed and no replacement: no output
    int replacements = 0;
    QString error;
    QString note; // e.g. the format a legacy deck was written in
    double seconds = 0;
    PairPlaceCounts counts; // per pair, per place
    QList<batch::ShownMatch> matches; // --dry-run --show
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
    const QCommandLineOption ext(QStringLiteral("ext"), QStringLiteral("Extensions picked in folders."),
                                 QStringLiteral("LIST"), DefaultBatchExtensions);
    const QCommandLineOption onlyChanged(QStringLiteral("only-changed"),
                                         QStringLiteral("No output for decks without replacements."));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QStringLiteral("Count, write nothing."));
    const QCommandLineOption show(QStringLiteral("show"), QStringLiteral("With --dry-run: list every match."));
    const QCommandLineOption help(QStringList {QStringLiteral("help"), QStringLiteral("h")},
                                  QStringLiteral("Show usage."));
    p.addOptions(
        {find, replace, sets, separator, matchCase, wholeWords, scope, out, beside, json, ext, onlyChanged, help});
    p.addOptions({dryRun, show});

    if (!p.parse(arguments)) {
        problem = p.errorText();
        return false;
    }
    if (p.isSet(help)) {
        problem = QString();
        return false;
    }
    for (const QCommandLineOption* single : {&find, &replace, &sets, &separator, &scope, &out, &ext}) {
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

} // namespace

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
    FileResult* current = nullptr;
    if (o.show)
        options.onMatch = [&current](int pair, const presentation::MatchSeen& seen) {
            current->matches.append(batch::shownMatch(pair, seen));
        };
    const QList<presentation::Place> places = placesOf(o.scope);
    QList<FileResult> results;
    for (const QString& problem : std::as_const(o.expansionProblems)) {
        FileResult r;
        r.source = problem.section(QStringLiteral(": "), 0, 0);
        r.error = problem;
        results.append(r);
        if (!o.json) {
            out << r.source << "\tfailed: " << r.error << "\n";
            out.flush();
        }
    }
    QStringList sources;
    for (const BatchInput& input : std::as_const(o.inputs))
        sources.append(input.source);
    QStringList written; // outputs of this run: no later file may replace one
    QString output;
    QElapsedTimer total;
    total.start();
    for (const BatchInput& input : std::as_const(o.inputs)) {
        const QString& source = input.source;
        FileResult r;
        r.source = source;
        QElapsedTimer clock;
        clock.start();
        current = &r;
        const bool destination = o.beside || !o.outDir.isEmpty(); // a dry run may go without one
        output = destination
            ? OutputPathFor(source, !o.beside, o.beside, outputFolderFor(input, o.outDir), output, sources, written)
            : QString();
        QStringList createdFolders;
        try {
            if (!o.dryRun) { // a dry run creates, removes and writes nothing
                QString why;
                if (!o.beside && !makeFolders(outputFolderFor(input, o.outDir), createdFolders, why))
                    throw qm::Error(why);
                RemoveFile(output);
            }
            r.replacements = o.useSets
                ? ReplaceSetsInPresentation(defaultAutomation(), source, pairs, output, options, &r.counts)
                : ReplaceInPresentation(defaultAutomation(), source, o.find, o.replacement, output, options, &r.counts);
            r.ok = true;
            if (auto* native = dynamic_cast<NativeAutomation*>(&defaultAutomation()))
                r.note = native->lastFormatNote();
        } catch (const qm::Error& e) {
            r.error = e.description();
        } catch (const std::exception& e) {
            r.error = QString::fromLocal8Bit(e.what());
        }
        if (!r.ok)
            r.matches.clear(); // what a failed deck matched before failing was never going to be written
        if (r.ok && !o.dryRun && o.onlyChanged && r.replacements == 0) {
            RemoveFile(output);
            r.unchanged = true;
        }
        if (!o.dryRun && FileExists(output) && !FolderExists(output))
            written.append(output);
        else
            removeEmptyFolders(createdFolders);
        r.output = r.unchanged ? QString() : output;
        r.seconds = clock.nsecsElapsed() / 1e9;
        results.append(r);
        current = nullptr;
        if (!o.json && o.dryRun) {
            if (r.ok)
                out << batch::dryRunLine(r.source, r.replacements)
                    << (o.scopeGiven ? placesText(r.counts, places) : QString()) << "\n";
            else
                out << r.source << "\tfailed: " << r.error << "\n";
            for (const batch::ShownMatch& m : r.matches)
                out << batch::matchLine(m, o.useSets ? pairs.find(m.pair) : o.find, o.useSets && pairs.count() > 1)
                    << "\n";
            if (o.show && r.ok && r.matches.size() < r.replacements)
                out << batch::unlistedLine(r.replacements - int(r.matches.size())) << "\n";
            out.flush();
        } else if (!o.json) {
            if (r.unchanged)
                out << r.source << "\tunchanged: 0 replacements, no output"
                    << "\n";
            else if (r.ok)
                out << r.output << "\t" << r.replacements << (r.replacements == 1 ? " replacement" : " replacements")
                    << (o.scopeGiven ? placesText(r.counts, places) : QString())
                    << (r.note.isEmpty() ? QString() : QStringLiteral("; ") + r.note) << "\n";
            else
                out << r.source << "\tfailed: " << r.error << "\n";
            out.flush();
        }
    }

    int failed = 0;
    for (const FileResult& r : results)
        failed += r.ok ? 0 : 1;
    if (o.json) {
        QJsonArray files;
        for (const FileResult& r : results) {
            QJsonObject f {{QStringLiteral("source"), r.source},
                           {QStringLiteral("ok"), r.ok},
                           {QStringLiteral("seconds"), r.seconds}};
            if (r.ok) {
                if (!o.dryRun)
                    f.insert(QStringLiteral("unchanged"), r.unchanged);
                if (!o.dryRun && !r.unchanged)
                    f.insert(QStringLiteral("output"), r.output);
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
                if (o.show) {
                    QJsonArray shown;
                    for (const batch::ShownMatch& m : r.matches)
                        shown.append(batch::matchJson(m, o.useSets ? pairs.find(m.pair) : o.find));
                    f.insert(QStringLiteral("matches"), shown);
                }
            } else {
                f.insert(QStringLiteral("error"), r.error);
            }
            files.append(f);
        }
        QJsonArray scopeNames;
        for (const presentation::Place p : places)
            scopeNames.append(presentation::placeName(p));
        const QJsonObject summary {{QStringLiteral("files"), files},
                                   {QStringLiteral("dryRun"), o.dryRun},
                                   {QStringLiteral("scope"), scopeNames},
                                   {QStringLiteral("matchCase"), o.matchCase},
                                   {QStringLiteral("wholeWords"), o.wholeWords},
                                   {QStringLiteral("succeeded"), int(results.size()) - failed},
                                   {QStringLiteral("failed"), failed},
                                   {QStringLiteral("seconds"), total.nsecsElapsed() / 1e9}};
        out << QJsonDocument(summary).toJson(QJsonDocument::Indented);
    }
    return failed == 0 ? BatchAllSucceeded : BatchSomeFailed;
}

} // namespace qm::run
