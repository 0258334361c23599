// A legacy deck edited natively against the same deck through the LibreOffice bridge (the office
// warmed up first): open, replace in every frame, save. Prints the median of each and their ratio.
// Usage: legacy_bench OUTPUT_DIR FIND REPLACEMENT DECK...  (never run as a test)

#include "legacy/LegacyDeck.h"
#include "office/OfficeSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRounds = 5;

// Each of the kRounds rounds times one whole pass: open through the given callable, replace in
// every text frame of every slide (numbered from 1), then save to out. *count keeps the
// replacements of the last round only.
template <typename Open>
double medianMs(Open open, const QString& find, const QString& replacement, const QString& out, int* count)
{
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        // The open is inside the timed span, so the median covers opening, replacing and saving.
        auto deck = open();
        int n = 0;
        for (int s = 1; s <= deck->slideCount(); ++s)
            for (int j = 1; j <= deck->shapeCount(s); ++j)
                if (deck->hasTextFrame(s, j))
                    n += deck->replace(s, j, find, replacement, false);
        deck->saveAs(out);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
        *count = n;
    }
    // Sorting and taking the middle index gives the median: with kRounds 5, times[2] is the third
    // fastest, so one slow round on a busy machine does not move it.
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
#ifdef QM_OFFICE_MODULE
    // The build's module path is used only when the environment does not already name one.
    if (!qEnvironmentVariableIsSet("QUILLMERE_OFFICE_MODULE"))
        qputenv("QUILLMERE_OFFICE_MODULE", QM_OFFICE_MODULE);
#endif
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // args[0] is the program itself: args[1] is the output folder, args[2] the word found, args[3]
    // its replacement, and every argument from index 4 on is a deck.
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: legacy_bench OUTPUT_DIR FIND REPLACEMENT DECK...\n");
        return 2;
    }
    QString why;
    // Without the bridge, only native times are printed for each deck, after the reason is printed
    // once.
    const bool office = qm::office::OfficeSession::available(&why);
    if (!office)
        std::printf("the bridge is not measured: %s\n", qPrintable(why));
    for (qsizetype i = 4; i < args.size(); ++i) {
        const QString deck = args[i];
        const QString name = QFileInfo(deck).fileName();
        try {
            int nativeCount = 0, bridgeCount = 0;
            const double native = medianMs([&] { return qm::legacy::LegacyDeck::open(deck); }, args[2], args[3],
                                           args[1] + QStringLiteral("/native-") + name, &nativeCount);
            if (!office) {
                std::printf("%-34s native %8.2f ms (%d replaced)\n", qPrintable(name), native, nativeCount);
                continue;
            }
            auto& session = qm::office::OfficeSession::instance();
            // This untimed open and close keeps the office start and the first read of the deck
            // out of the first timed round.
            session.open(deck)->close(); // the office starts and reads the deck once before timing
            const double bridge = medianMs([&] { return session.open(deck); }, args[2], args[3],
                                           args[1] + QStringLiteral("/bridge-") + name, &bridgeCount);
            // The ratio is printed as 1/N with N = bridge / native: native 4 ms against bridge 200
            // ms prints 1/50.
            std::printf("%-34s native %8.2f ms (%d replaced)  bridge %8.2f ms (%d replaced)  native/bridge 1/%.0f\n",
                        qPrintable(name), native, nativeCount, bridge, bridgeCount, bridge / native);
        } catch (const qm::Error& e) {
            // A failing deck is reported here, and the loop goes on with the next deck.
            std::printf("%-34s failed: %s\n", qPrintable(name), qPrintable(e.description()));
        }
    }
    qm::office::OfficeSession::shutdownAll();
    return 0;
}
