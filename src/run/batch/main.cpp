/*
 * Entry point of quillmere-batch: it runs the batch only when every raw argument is valid UTF-8,
 * then flushes both streams and shuts down every office session before returning the exit code.
 */
#include "BatchRun.h"

#include "common/Lifetime.h"
#include "office/OfficeSession.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    qm::pinTimeZone();
    qm::keepFreedMemoryForReuse();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillmere-batch"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Any other result is BatchUsageError, which main returns without running the batch.
    int code = qm::run::checkArgumentEncoding(argc, argv, err);
    if (code == qm::run::BatchAllSucceeded)
        code = qm::run::runBatch(QCoreApplication::arguments(), out, err);
    out.flush();
    err.flush();
    qm::office::OfficeSession::shutdownAll();
    return code;
}
