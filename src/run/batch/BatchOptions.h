#pragma once

#include "BatchFolders.h"

#include "presentation/Scope.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

// The command line of quillmere-batch: its options, help and version, and its usage errors.
namespace qm::run::batch {

struct Options
{
    QString find;
    QString replacement;
    bool useSets = false;
    QList<QPair<QString, QString>> sets;
    bool matchCase = false;
    bool wholeWords = false;
    bool regex = false; // every find text is a pattern
    bool preserveCase = false;
    QList<bool> setsPatterns; // per pair of sets: its find text is a pattern ("re:" taken off, or --regex)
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
    QStringList warnings; // lines of the sets file left out or cut short, already written to standard error
    QStringList files; // as given
    QList<BatchInput> inputs; // folders expanded
    QList<BatchNotice> notices; // folders that could not be read, names left out
};

// Reads the arguments (program name first) into o. Returns nothing when the run is to go on; the
// sets file's warnings are then written to err, one line each. Otherwise returns the exit code once
// the help or the version is written to out (0), or a usage error to err (2): one line naming the
// problem and one pointing to --help.
std::optional<int> readOptions(const QStringList& arguments, Options& o, QTextStream& out, QTextStream& err);

// The two lines of a usage error: "quillmere-batch: <problem>" and the pointer to --help.
QString usageError(const QString& problem);

} // namespace qm::run::batch
