// Measures the bridge per file: office start, then open, replace in every frame, save, close.
// Usage: office_bench OUTPUT_DIR FIND REPLACEMENT DECK...  (never run as a test)

#include "office/OfficeSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

using qm::office::OfficeSession;

int main(int argc, char** argv)
{
#ifdef QM_OFFICE_MODULE
    if (!qEnvironmentVariableIsSet("QUILLMERE_OFFICE_MODULE"))
        qputenv("QUILLMERE_OFFICE_MODULE", QM_OFFICE_MODULE);
#endif
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: office_bench OUTPUT_DIR FIND REPLACEMENT DECK...\n");
        return 2;
    }
    OfficeSession& session = OfficeSession::instance();
    // Round 0 includes the office start in the first deck's open; round 1 repeats every deck with
    // the office already running. The start count printed at the end shows how many starts
    // happened.
    for (int round = 0; round < 2; ++round) {
        for (qsizetype i = 4; i < args.size(); ++i) {
            // The total clock starts outside the try, so a failure still reports how long the deck
            // took before its error.
            QElapsedTimer total;
            total.start();
            try {
                QElapsedTimer step;
                step.start();
                auto deck = session.open(args[i]);
                // restart() returns the milliseconds since the previous start and begins a new
                // span, so open, replace and save are consecutive, non-overlapping slices.
                const qint64 openMs = step.restart();
                int slides = deck->slideCount(), frames = 0, count = 0;
                for (int s = 1; s <= slides; ++s) {
                    for (int j = 1; j <= deck->shapeCount(s); ++j) {
                        if (deck->hasTextFrame(s, j)) {
                            ++frames;
                            count += deck->replace(s, j, args[2], args[3], false);
                        }
                    }
                }
                const qint64 replaceMs = step.restart();
                // The output takes the deck's file name inside OUTPUT_DIR, so round 1 writes over
                // what round 0 saved.
                deck->saveAs(args[1] + QLatin1Char('/') + QFileInfo(args[i]).fileName());
                const qint64 saveMs = step.restart();
                deck->close();
                // total.elapsed() is read after close, so the total also includes closing the
                // deck.
                std::printf("round %d %-34s slides %3d frames %4d replaced %4d  open %5lld ms  replace %5lld ms  "
                            "save %5lld ms  total %5lld ms%s\n",
                            round, qPrintable(QFileInfo(args[i]).fileName()), slides, frames, count, openMs, replaceMs,
                            saveMs, total.elapsed(), deck->olderFormat() ? "  (older format)" : "");
            } catch (const qm::Error& e) {
                std::printf("round %d %-34s FAILED after %lld ms: %s\n", round,
                            qPrintable(QFileInfo(args[i]).fileName()), total.elapsed(), qPrintable(e.description()));
            }
        }
    }
    // Shutdown is timed on its own, after both rounds and outside every per-deck total.
    QElapsedTimer stop;
    stop.start();
    OfficeSession::shutdownAll();
    std::printf("office starts %d, shutdown %lld ms\n", session.startCount(), stop.elapsed());
    return 0;
}
