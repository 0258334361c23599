/*
 * Reads the quillmere-batch command line into an Options record in one pass that stops at the
 * first usage error. parse() checks option combinations, values and the sets file in a fixed
 * order. It expands folder arguments last, since that is the slow step. readOptions() turns the
 * result into one of three outcomes: a go-ahead with the sets file's warnings printed, the help or
 * version text, or a usage error with its exit status. checkArgumentEncoding works on the raw
 * argv, where an argument that is not UTF-8 can still be shown as bytes.
 */
#include "BatchOptions.h"

#include "BatchRun.h"

#include "common/Error.h"
#include "common/Paths.h"
#include "pairs/SetsFile.h"
#include "presentation/Matcher.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThread>

namespace qm::run::batch {

namespace {

// A sets file's find text that begins so is a pattern (the rest of it).
const QString kPatternPrefix = QStringLiteral("re:");

// The full --help text, printed unchanged by readOptions(). It describes the options, limits and
// exit statuses by hand, so a change to parse() or to the exit codes does not reach it by itself.
const QString Help = QStringLiteral(
    "Usage: quillmere-batch (--find TEXT --replace TEXT | --sets FILE [--separator SEP] [--strict-sets])\n"
    "                       [--match-case] [--whole-words] [--regex] [--preserve-case] [--scope LIST]\n"
    "                       (--out DIR | --beside) [--ext LIST] [--only-changed] [--jobs N]\n"
    "                       [--office-jobs M] [--quiet] [--json | --json-lines] FILE...\n"
    "       quillmere-batch --dry-run [--show] (the same options; --out and --beside optional) FILE...\n"
    "       quillmere-batch --help | --version\n"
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
    "  --find TEXT, --replace TEXT  the one pair to replace (the find text must not be empty, the\n"
    "                 replacement may be).\n"
    "  --sets FILE    a sets text file of pairs, one \"find::replace\" a line, applied in order;\n"
    "                 --separator SEP changes \"::\". A line that gives no pair (no separator, an\n"
    "                 empty find text) or loses text (a second separator) is named with its number\n"
    "                 on standard error, and the run goes on with the other pairs.\n"
    "  --strict-sets  such a line of the sets file is a usage error instead.\n"
    "  -s, --match-case   a match must have the letter case of the find text.\n"
    "  -w, --whole-words  a match counts only where the characters beside it are no letters, digits,\n"
    "                 marks or \"_\" (the ends of a paragraph, a field or a line break count as none).\n"
    "  -E, --regex    every find text is a regular expression (PCRE2 syntax, as in Perl and\n"
    "                 JavaScript; Unicode properties on), matched within one paragraph at a time,\n"
    "                 across runs of formatting, never across a field; a line break reads \"\\n\". The\n"
    "                 replacement may name what was matched: $1 to $99, ${name}, $& (the whole match),\n"
    "                 $$ (a dollar sign); anything else is taken as typed. Letter case is ignored\n"
    "                 unless --match-case; --whole-words applies to each match. A match of no width\n"
    "                 replaces nothing. A pattern that does not compile or names a paragraph end\n"
    "                 (\\r) is a usage error; a search that runs away on a paragraph (more than a\n"
    "                 million steps) fails that deck, and the others go on. In a sets file, a find\n"
    "                 text beginning \"re:\" is a pattern (the rest of it) without --regex.\n"
    "  -P, --preserve-case  each replacement takes the case of the text it replaces: all lower,\n"
    "                 all upper, or capitalised (first letter upper, the rest lower); any other mix\n"
    "                 leaves the replacement as typed.\n"
    "  --scope LIST   where to replace: \"frames\" (the default: text frames of shapes placed directly\n"
    "                 on slides), \"all\", or a comma list of frames, groups (shapes inside groups),\n"
    "                 tables (table cells), notes (speaker notes), masters (slide masters, layouts,\n"
    "                 notes and handout masters), charts (chart and axis titles, data labels) and\n"
    "                 smartart. Charts and SmartArt of 97-2003 decks stay untouched.\n"
    "  -o, --out DIR  save each result in DIR under the file's own name; DIR and its parents are made\n"
    "                 when missing.\n"
    "  --beside       save each result beside its file, \"_replaced\" before the extension.\n"
    "  --ext LIST     the extensions a folder's files are picked by, comma separated (default\n"
    "                 ppt,pptx,pptm,pot,potx,potm,pps,ppsx,ppsm,odp,otp,fodp; letter case ignored).\n"
    "  --only-changed a deck without any replacement gets no output; it is reported as unchanged.\n"
    "  -n, --dry-run  open every deck and count what would be replaced, writing nothing (no output, no\n"
    "                 folder); --out and --beside may be left out. Each line reads \"FILE<tab>would\n"
    "                 replace N\"; the counts are those of the real run.\n"
    "  --show         with --dry-run: list every match under its file, with its slide, place and about\n"
    "                 30 characters of context on each side, the match marked \u00ABlike this\u00BB;\n"
    "                 with --regex or --preserve-case, \"\u2192\" and what the match becomes follow.\n"
    "  -j, --jobs N   decks processed at the same time (default: the number of processor cores).\n"
    "                 Outputs and the report are the same whatever N is.\n"
    "  --office-jobs M  office processes at the same time (default 1) for the 97-2003 decks the\n"
    "                 native editor leaves to LibreOffice (PowerPoint 95 and older, damaged ones),\n"
    "                 each with its own private profile and watchdog; at most N of them are busy.\n"
    "  -q, --quiet    no progress line. Without it, when standard error is a terminal, one line there\n"
    "                 shows the files done, the failures, the file in work, the time spent and an\n"
    "                 estimate of the time left.\n"
    "  --json         print one JSON report at the end instead of the lines: per file its status\n"
    "                 (replaced, unchanged, failed), output path, replacements per pair and place,\n"
    "                 seconds and error; then the totals (\"warnings\": the sets file's lines named).\n"
    "  --json-lines   print one JSON object per file as each finishes, then one with the totals.\n"
    "  -h, --help     show this text.\n"
    "  -V, --version  show the program's version.\n"
    "Short options may be put together (-nw) and take their value attached or apart (-j4, -j 4).\n"
    "\n"
    "OUTPUT\n"
    "One line per file in the order given: the output path and the replacements, or the file and why\n"
    "it failed. Each line (or, with --json, each file's \"pairs\") gives the count per place when\n"
    "--scope is given. Every deck is read again for the find texts afterwards, and what no replacement\n"
    "reached is added (\"; 2 left outside the scope: notes 1, properties 1\"; with --json, \"left\").\n"
    "A folder that cannot be read is a failure of its own line; a name that is not valid UTF-8 is\n"
    "skipped with a line. Control characters and bidirectional marks in names and texts are shown\n"
    "as escapes (\\t, \\x1b, \\u202e; a backslash as \\\\); JSON carries them exactly.\n"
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

// QCommandLineOption takes its names as a QStringList. The literals passed are plain ASCII, read
// as Latin-1.
QStringList names(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* n : list)
        out.append(QString::fromLatin1(n));
    return out;
}

// Why DIR cannot become the output folder: the nearest of it and its parents that exists is no
// folder. Empty when DIR exists as a folder or can be made.
QString outputFolderProblem(const QString& dir)
{
    // Walks from DIR up through its parents to the first one that exists. Example: "/out/new",
    // where "/out" is a file, gives "cannot be made: /out is a file". "/out" itself being a file
    // gives "is a file, not a folder".
    for (QString f = QDir::cleanPath(dir); !f.isEmpty();) {
        const QFileInfo info(f);
        // isSymLink() also stops the walk at a link whose target is missing, which exists() alone
        // would pass over.
        if (info.exists() || info.isSymLink()) {
            if (FolderExists(f))
                return QString();
            return f == QDir::cleanPath(dir)
                ? describe(dir, QStringLiteral("the output folder is a file, not a folder"))
                : describe(dir, QStringLiteral("the output folder cannot be made: %1 is a file, not a folder").arg(f));
        }
        const QString parent = info.path();
        if (parent == f)
            break;
        f = parent;
    }
    // Nothing on the way exists, so nothing here rules the folder out.
    return QString();
}

// Parses the arguments; on a usage error returns false with the reason in problem. help and version
// say which of the two was asked for.
bool parse(const QStringList& arguments, Options& o, QString& problem, bool& help, bool& version)
{
    QCommandLineParser p;
    // -nw is -n -w, -j4 is -j 4, as in the common search tools.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    // Options declared with a value name take a value. The three given a default as well
    // (separator "::", office-jobs "1", ext) return it from value() when absent.
    const QCommandLineOption find(names({"find"}), QStringLiteral("Text to find."), QStringLiteral("TEXT"));
    const QCommandLineOption replace(names({"replace"}), QStringLiteral("Replacement text."), QStringLiteral("TEXT"));
    const QCommandLineOption sets(names({"sets"}), QStringLiteral("Sets text file of pairs."), QStringLiteral("FILE"));
    const QCommandLineOption separator(names({"separator"}), QStringLiteral("Separator in the sets file."),
                                       QStringLiteral("SEP"), QStringLiteral("::"));
    const QCommandLineOption strict(names({"strict-sets"}), QStringLiteral("Unusable sets lines are usage errors."));
    const QCommandLineOption matchCase(names({"s", "match-case"}), QStringLiteral("Match letter case."));
    const QCommandLineOption wholeWords(names({"w", "whole-words"}), QStringLiteral("Match whole words only."));
    const QCommandLineOption regex(names({"E", "regex"}), QStringLiteral("Find texts are regular expressions."));
    const QCommandLineOption preserveCase(names({"P", "preserve-case"}),
                                          QStringLiteral("Replacements keep the case of what they replace."));
    const QCommandLineOption scope(names({"scope"}), QStringLiteral("Places to replace in."), QStringLiteral("LIST"));
    const QCommandLineOption out(names({"o", "out"}), QStringLiteral("Output folder."), QStringLiteral("DIR"));
    const QCommandLineOption beside(names({"beside"}), QStringLiteral("Save beside each source."));
    const QCommandLineOption json(names({"json"}), QStringLiteral("Print a JSON summary."));
    const QCommandLineOption jsonLines(names({"json-lines"}), QStringLiteral("Print JSON Lines."));
    const QCommandLineOption jobs(names({"j", "jobs"}), QStringLiteral("Decks at the same time."), QStringLiteral("N"));
    const QCommandLineOption officeJobs(names({"office-jobs"}), QStringLiteral("Office processes."),
                                        QStringLiteral("M"), QStringLiteral("1"));
    const QCommandLineOption quiet(names({"q", "quiet"}), QStringLiteral("No progress line."));
    const QCommandLineOption ext(names({"ext"}), QStringLiteral("Extensions picked in folders."),
                                 QStringLiteral("LIST"), DefaultBatchExtensions);
    const QCommandLineOption onlyChanged(names({"only-changed"}),
                                         QStringLiteral("No output for decks without replacements."));
    const QCommandLineOption dryRun(names({"n", "dry-run"}), QStringLiteral("Count, write nothing."));
    const QCommandLineOption show(names({"show"}), QStringLiteral("With --dry-run: list every match."));
    const QCommandLineOption helpOption(names({"h", "help"}), QStringLiteral("Show usage."));
    const QCommandLineOption versionOption(names({"V", "version"}), QStringLiteral("Show the version."));
    p.addOptions({find,        replace, sets, separator,  strict,        matchCase,  wholeWords,  scope,
                  out,         beside,  json, jsonLines,  jobs,          officeJobs, quiet,       ext,
                  onlyChanged, dryRun,  show, helpOption, versionOption, regex,      preserveCase});

    // Unknown options and options missing their value fail here, with QCommandLineParser's own
    // text as the problem.
    if (!p.parse(arguments)) {
        problem = p.errorText();
        return false;
    }
    // Asked for help or the version, the rest of the line does not matter.
    help = p.isSet(helpOption);
    version = !help && p.isSet(versionOption);
    // Returns false with problem left empty, and readOptions() looks at the flags first. --help
    // wins when --version is given as well.
    if (help || version)
        return false;
    // QCommandLineParser keeps every repetition, and value() would quietly return the last one, so
    // a repeated value option is refused instead. The message uses the last name, which is the
    // long one for -o/--out and -j/--jobs.
    for (const QCommandLineOption* single :
         {&find, &replace, &sets, &separator, &scope, &out, &jobs, &officeJobs, &ext}) {
        if (p.values(*single).size() > 1) {
            problem = QStringLiteral("--%1 is given more than once.").arg(single->names().last());
            return false;
        }
    }
    o.useSets = p.isSet(sets);
    // There must be exactly one source of pairs. Giving both --sets and --find fails here, and so
    // does giving neither.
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
    // Only the find text must be non-empty; an empty --replace is allowed.
    if (!o.useSets && p.value(find).isEmpty()) {
        problem = QStringLiteral("--find: the text to find is empty.");
        return false;
    }
    const bool strictSets = p.isSet(strict);
    if (strictSets && !o.useSets) {
        problem = QStringLiteral("--strict-sets goes with --sets.");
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
    // Under --dry-run nothing is written, so neither output option is needed. Otherwise exactly
    // one is required, the pair having been refused just above.
    if (!p.isSet(out) && !p.isSet(beside) && !o.dryRun) {
        problem = QStringLiteral("Give exactly one of --out DIR and --beside.");
        return false;
    }
    o.find = p.value(find);
    o.replacement = p.value(replace);
    o.matchCase = p.isSet(matchCase);
    o.wholeWords = p.isSet(wholeWords);
    o.regex = p.isSet(regex);
    o.preserveCase = p.isSet(preserveCase);
    // A single --find pattern is checked here by patternProblem, with "--find:" in front of the
    // reason. Sets patterns are checked once the sets file has been read.
    if (o.regex && !o.useSets) {
        problem = presentation::patternProblem(p.value(find));
        if (!problem.isEmpty()) {
            problem = QStringLiteral("--find: %1.").arg(problem);
            return false;
        }
    }
    o.scopeGiven = p.isSet(scope);
    if (o.scopeGiven) {
        QString why;
        // parseScope fills o.scope and, on failure, puts its reason in why.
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
    // The default follows the processor count and is never below 1.
    o.jobs = std::max(1, QThread::idealThreadCount());
    if (p.isSet(jobs)) {
        bool number = false;
        // A value such as "4x", "0" or "2000" fails, and the message quotes it as given. 1024 is
        // the largest value accepted.
        o.jobs = p.value(jobs).toInt(&number);
        if (!number || o.jobs < 1 || o.jobs > 1024) {
            problem = QStringLiteral("--jobs: give a whole number from 1 to 1024, not \"%1\".").arg(p.value(jobs));
            return false;
        }
    }
    o.onlyChanged = p.isSet(onlyChanged);
    o.files = p.positionalArguments();
    QStringList extensions;
    // The --ext list is parsed even when --ext is absent, using the default list. Its problem is
    // reported ahead of a missing FILE list.
    if (!parseExtensions(p.value(ext), extensions, problem))
        return false;
    if (o.files.isEmpty()) {
        problem = QStringLiteral("No presentation files given.");
        return false;
    }
    // A missing output folder is made when the first result is saved into it.
    if (p.isSet(out)) {
        // An --out that was given but is empty is refused before any folder is looked at.
        if (o.outDir.isEmpty()) {
            problem = QStringLiteral("--out: the output folder's name is empty.");
            return false;
        }
        // Only whether the folder could exist is checked. Nothing is made here.
        problem = outputFolderProblem(o.outDir);
        if (!problem.isEmpty())
            return false;
    }
    if (o.useSets) {
        const QString sep = p.value(separator);
        if (sep.isEmpty()) {
            problem = QStringLiteral("The separator must not be empty.");
            return false;
        }
        const QString setsPath = p.value(sets);
        // A folder named as the sets file gets the same message as a missing file.
        if (!FileExists(setsPath) || FolderExists(setsPath)) {
            problem = describe(setsPath, QStringLiteral("the sets file does not exist"));
            return false;
        }
        QString text;
        try {
            text = pairs::ReadWholeTextFile(setsPath); // its failures name the file
        } catch (const qm::Error& e) {
            problem = e.description();
            return false;
        }
        QList<pairs::SetsLineProblem> lines;
        try {
            // ParseSetsPairsChecked returns the usable pairs and lists each problem line in lines.
            // A thrown error gets the file's path in front of it through describe().
            o.sets = pairs::ParseSetsPairsChecked(text, sep, lines);
        } catch (const qm::Error& e) {
            problem = describe(setsPath, e.description());
            return false;
        }
        // Under --strict-sets only the first problem line is named, as "path:line: reason
        // (--strict-sets).".
        if (strictSets && !lines.isEmpty()) {
            problem = QStringLiteral("%1:%2: %3 (--strict-sets).")
                          .arg(setsPath, QString::number(lines.first().line), lines.first().reason);
            return false;
        }
        // Each problem line becomes a warning that readOptions() prints before the run. pairTaken
        // tells whether the line's pair was still kept, and that picks the ending: "." or "; the
        // line is left out.".
        for (const pairs::SetsLineProblem& line : std::as_const(lines))
            o.warnings.append(
                QStringLiteral("%1:%2: %3%4")
                    .arg(setsPath, QString::number(line.line), line.reason,
                         line.pairTaken ? QStringLiteral(".") : QStringLiteral("; the line is left out.")));
        // A file whose lines all gave no pair ends here as one usage error.
        if (o.sets.isEmpty()) {
            problem = describe(setsPath, QStringLiteral("the sets file holds no find and replace pair"));
            return false;
        }
        // A pattern pair, marked or under --regex, is checked here, before any deck is opened.
        for (qsizetype k = 0; k < o.sets.size(); ++k) {
            // The "re:" prefix is stripped in place, so o.sets holds the bare pattern.
            // setsPatterns gets one flag per pair, in the same order, and under --regex every pair
            // is flagged. Example: "re:\d+" becomes "\d+" with its flag set.
            QString& findText = o.sets[k].first;
            const bool marked = findText.startsWith(kPatternPrefix);
            if (marked)
                findText.remove(0, kPatternPrefix.size());
            o.setsPatterns.append(marked || o.regex);
            if (!o.setsPatterns.back())
                continue;
            problem = presentation::patternProblem(findText);
            if (!problem.isEmpty()) {
                // Pairs are numbered from 1 in the message, in the order of the sets file.
                problem = QStringLiteral("%1: pair %2: %3.").arg(setsPath, QString::number(k + 1), problem);
                return false;
            }
        }
    }
    bool number = false;
    // office-jobs always has a value (its default is "1"), so this check runs whether or not the
    // option was given. Because it comes after the sets file, a sets problem is reported first.
    o.officeJobs = p.value(officeJobs).toInt(&number);
    if (!number || o.officeJobs < 1 || o.officeJobs > 64) {
        problem
            = QStringLiteral("--office-jobs: give a whole number from 1 to 64, not \"%1\".").arg(p.value(officeJobs));
        return false;
    }
    // Last, once everything else is known to be right: a folder tree can take a while to scan.
    o.inputs = expandArguments(o.files, extensions, o.outDir, o.beside, o.notices);
    // A scan that met only notices still goes on, so its unreadable folders and skipped names get
    // reported.
    if (o.inputs.isEmpty() && o.notices.isEmpty()) {
        problem = QStringLiteral("No presentation files found in the folders given.");
        return false;
    }
    return true;
}

} // namespace

QString usageError(const QString& problem)
{
    // Example: the problem "--jobs: ..." prints "quillmere-batch: --jobs: ..." and then the line
    // pointing to --help.
    return QStringLiteral("quillmere-batch: %1\nTry 'quillmere-batch --help'.\n").arg(problem);
}

std::optional<int> readOptions(const QStringList& arguments, Options& o, QTextStream& out, QTextStream& err)
{
    QString problem;
    bool help = false;
    bool version = false;
    // nullopt tells the caller to start the run. The warnings go to err and are flushed first, so
    // they come before any later output.
    if (parse(arguments, o, problem, help, version)) {
        for (const QString& warning : std::as_const(o.warnings))
            err << "quillmere-batch: " << warning << "\n";
        err.flush();
        return std::nullopt;
    }
    // help and version are set only on the false path, where problem stays empty.
    if (help) {
        out << Help;
        return BatchAllSucceeded;
    }
    if (version) {
        out << "quillmere-batch " << QUILLMERE_VERSION << "\n";
        return BatchAllSucceeded;
    }
    // Any other false return carries a problem and ends with the usage-error status.
    err << usageError(problem);
    return BatchUsageError;
}

} // namespace qm::run::batch

namespace qm::run {

int checkArgumentEncoding(int argc, const char* const* argv, QTextStream& err)
{
    // Starts at 1 to skip the program name. Only the first argument that fails is reported.
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView bytes(argv[i]);
        // A new stateless decoder is made for each argument, so an error in one argument does not
        // carry into the next.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8(bytes);
        if (!utf8.hasError())
            continue;
        // Decoded lossily, the argument would name another file or text: shown with its bytes.
        QString shown;
        // Printable ASCII is shown as it is, and every other byte as \x with two lowercase hex
        // digits. Example: the bytes 'a' and 0xE9 give "a\xe9".
        for (const char c : bytes)
            shown += quint8(c) >= 0x20 && quint8(c) < 0x7f
                ? QString(QLatin1Char(c))
                : QStringLiteral("\\x%1").arg(quint8(c), 2, 16, QLatin1Char('0'));
        err << batch::usageError(QStringLiteral("argument %1 (\"%2\") is not valid UTF-8 text.").arg(i).arg(shown));
        return BatchUsageError;
    }
    // Here BatchAllSucceeded means only that every argument decodes as UTF-8.
    return BatchAllSucceeded;
}

} // namespace qm::run
