#pragma once

#include <QStringList>
#include <QTextStream>

namespace qm::run {

// Exit codes of quillmere-batch.
enum BatchExit { BatchAllSucceeded = 0, BatchSomeFailed = 1, BatchUsageError = 2 };

// Runs quillmere-batch with its arguments (program name first): parses them, sends every file through
// the replacement engine of defaultAutomation() with the window's output path rules, and writes one
// line per file (or the --json summary) to out and usage errors to err. Returns a BatchExit value.
int runBatch(const QStringList& arguments, QTextStream& out, QTextStream& err);

// Checks the command line as the system gives it, before anything decodes it: an argument that is not
// valid UTF-8 (a file name or a text) is a usage error naming it, written to err with the pointer to
// --help, and BatchUsageError is returned; BatchAllSucceeded when every argument is valid.
int checkArgumentEncoding(int argc, const char* const* argv, QTextStream& err);

} // namespace qm::run
