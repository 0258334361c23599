#pragma once

#include "Engine.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <vector>

// The account of one run over many decks: what became of each deck, and the report a program writes
// of the whole run (the JSON form quillmere-batch prints with --json).
namespace qm::run {

enum class DeckStatus { Replaced, Unchanged, Failed };

// What became of one deck.
struct DeckResult
{
    QString source;
    QString output; // the file written; empty when none was (a failure, a dry run)
    DeckStatus status = DeckStatus::Unchanged;
    int replacements = 0;
    PairPlaceCounts counts; // per pair, in pair order
    QString error; // a failure's description
    QString note; // what the written format means, when it is not the source's own
    double seconds = 0;
};

// "replaced", "unchanged" or "failed".
QString statusName(DeckStatus status);

// What a person can do about a failure described so, in plain words ("Install the package
// libreoffice-impress, then run again."); a general hint when nothing more is known.
QString failureAdvice(const QString& description);

// One pair of a run as the report names it.
struct ReportPair
{
    QString find;
    QString replacement;
};

// A whole run.
struct RunReport
{
    bool dryRun = false;
    presentation::Places scope = presentation::defaultScope();
    bool matchCase = false;
    bool wholeWords = false;
    QList<ReportPair> pairs;
    std::vector<DeckResult> files; // in list order
    int notStarted = 0; // listed decks a stop left untouched
    bool interrupted = false;
    int jobs = 1;
    double seconds = 0;

    int failed() const;
    int unchanged() const;
    int replacements() const;
};

// The report: the totals ("dryRun", "scope", "matchCase", "wholeWords", "succeeded", "failed",
// "unchanged", "replacements", "notStarted", "interrupted", "jobs", "seconds") and "files", one object
// per deck with "source", "index", "ok", "status", "seconds" and either "output", "unchanged",
// "replacements", "pairs" (each "find", "replace" and "places", the count per place of the scope) and
// "note", or "error".
QJsonObject reportJson(const RunReport& report);

} // namespace qm::run
