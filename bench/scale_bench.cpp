// How the work grows with the size of the input, against the targets of linear scaling:
//   decks       quillmere-batch over 1,000 and 5,000 one-slide decks (--jobs 1): at most 5x the time (the
//               best of three runs of each)
//   slides      one deck of 10,000 and one of 100,000 slides through the run engine: at most 10x (the
//               best of three runs of each)
//   attributes  one slide whose root element carries 1,000,000 attributes, with 2,000 and 10,000
//               shapes: the time should follow the shapes, not shapes x attributes
//   budget      the peak memory of a deck refused by its budget (many tiny elements), and of the
//               100,000-slide deck, which passes
// Usage: scale_bench [decks|slides|attributes|budget]... (all of them when none is named). On one core;
// the ratios compare processor time, which a busy machine disturbs less than wall-clock time.

#include "presentation/Deck.h"
#include "run/Engine.h"
#include "run/NativeAutomation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

namespace {

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "scale_bench: %s\n", qPrintable(what));
    std::exit(1);
}

const QByteArray kNamespaces = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                               "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

QByteArray textBox(int id, const QByteArray& text)
{
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + QByteArray::number(id) + "\" name=\"Box\"/><p:cNvSpPr txBox=\"1\"/>"
        + "<p:nvPr/></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\"/><a:t>" + text
        + "</a:t></a:r></a:p></p:txBody></p:sp>";
}

// A slide holding shapes; rootAttributes plain attributes on its p:sld element.
QByteArray slideXml(const QByteArray& shapes, int rootAttributes = 0)
{
    QByteArray attributes;
    attributes.reserve(qsizetype(rootAttributes) * 12);
    for (int i = 0; i < rootAttributes; ++i)
        attributes += " x" + QByteArray::number(i) + "=\"1\"";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:sld " + kNamespaces + attributes
        + "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
        + "<p:grpSpPr/>" + shapes + "</p:spTree></p:cSld></p:sld>";
}

void addEntry(zip_t* z, const QByteArray& name, const QByteArray& data)
{
    void* copy = std::malloc(size_t(qMax<qsizetype>(1, data.size())));
    std::memcpy(copy, data.constData(), size_t(data.size()));
    zip_source_t* s = zip_source_buffer(z, copy, zip_uint64_t(data.size()), 1);
    if (!s || zip_file_add(z, name.constData(), s, ZIP_FL_OVERWRITE) < 0)
        fail(QStringLiteral("cannot add %1: %2").arg(QString::fromUtf8(name), QString::fromUtf8(zip_strerror(z))));
}

// A deck of the given slides (their XML), with content types, relationships and the presentation part.
void writeDeck(const QString& path, int slides, const std::function<QByteArray(int)>& slide)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        fail(QStringLiteral("cannot create %1").arg(path));
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    addEntry(z, "[Content_Types].xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
    addEntry(z, "_rels/.rels",
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\""
                 + rel + "officeDocument\" Target=\"ppt/presentation.xml\"/></Relationships>");
    QByteArray ids;
    QByteArray rels;
    for (int i = 1; i <= slides; ++i) {
        ids += "<p:sldId id=\"" + QByteArray::number(255 + i) + "\" r:id=\"rId" + QByteArray::number(i) + "\"/>";
        rels += "<Relationship Id=\"rId" + QByteArray::number(i) + "\" Type=\"" + rel + "slide\" Target=\"slides/slide"
            + QByteArray::number(i) + ".xml\"/>";
        addEntry(z, "ppt/slides/slide" + QByteArray::number(i) + ".xml", slide(i));
    }
    addEntry(z, "ppt/presentation.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:presentation " + kNamespaces
                 + "><p:sldIdLst>" + ids + "</p:sldIdLst><p:sldSz cx=\"9144000\" cy=\"6858000\"/></p:presentation>");
    addEntry(z, "ppt/_rels/presentation.xml.rels",
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                 + rels + "</Relationships>");
    if (zip_close(z) != 0)
        fail(QStringLiteral("cannot write %1: %2").arg(path, QString::fromUtf8(zip_strerror(z))));
}

// Processor time (user and system) used so far by this process (RUSAGE_SELF) or its waited-for
// children (RUSAGE_CHILDREN), in seconds: unlike wall-clock time it does not grow while other work on a
// shared machine has the processor.
double processorSeconds(int who)
{
    struct rusage usage
    {
    };
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One run of the engine on one deck (open, replace in every frame, save): processor seconds, and the
// wall-clock seconds in *wall.
double engineRun(const QString& deck, const QString& output, double* wall)
{
    qm::run::NativeAutomation automation;
    QString out = output;
    QElapsedTimer clock;
    clock.start();
    const double before = processorSeconds(RUSAGE_SELF);
    const int made = qm::run::ReplaceInPresentation(automation, deck, QStringLiteral("Hello"), QStringLiteral("Bye"),
                                                    out, qm::run::ReplaceOptions {});
    const double seconds = processorSeconds(RUSAGE_SELF) - before;
    *wall = clock.nsecsElapsed() / 1e9;
    if (made <= 0)
        fail(QStringLiteral("%1: nothing replaced").arg(deck));
    return seconds;
}

void ratioLine(const char* what, double small, double large, double target)
{
    std::printf("  %-12s %.2fx (target at most %.0fx): %s\n", what, large / small, target,
                large / small <= target ? "met" : "NOT MET");
    std::fflush(stdout);
}

void benchDecks(const QString& work)
{
    std::printf("decks: quillmere-batch --jobs 1 over one-slide decks\n");
    const QString deck = work + QStringLiteral("/one.pptx");
    writeDeck(deck, 1, [](int) { return slideXml(textBox(2, "Hello world")); });
    double seconds[2] = {0, 0};
    const int counts[2] = {1000, 5000};
    for (int k = 0; k < 2; ++k) {
        const QString folder = work + QStringLiteral("/decks%1").arg(counts[k]);
        QDir().mkpath(folder + QStringLiteral("/in"));
        QDir().mkpath(folder + QStringLiteral("/out"));
        QStringList args {
            "--find", "Hello", "--replace", "Bye", "--jobs", "1", "--quiet", "--out", folder + QStringLiteral("/out")};
        for (int i = 0; i < counts[k]; ++i) {
            const QString copy = folder + QStringLiteral("/in/deck%1.pptx").arg(i);
            if (!QFile::copy(deck, copy))
                fail(QStringLiteral("cannot copy to %1").arg(copy));
            args << copy;
        }
        // The best of three runs, as for the slides.
        QStringList runs;
        for (int run = 0; run < 3; ++run) {
            QProcess batch;
            batch.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            const double before = processorSeconds(RUSAGE_CHILDREN);
            batch.start(QStringLiteral(QM_BATCH_PROGRAM), args);
            if (!batch.waitForFinished(-1) || batch.exitCode() != 0)
                fail(QStringLiteral("quillmere-batch failed on %1 decks").arg(counts[k]));
            const double s = processorSeconds(RUSAGE_CHILDREN) - before;
            seconds[k] = run == 0 ? s : std::min(seconds[k], s);
            runs << QString::number(s, 'f', 3);
        }
        std::printf("  %5d decks  %8.3f s processor (%.3f ms per deck), best of %s\n", counts[k], seconds[k],
                    seconds[k] * 1000 / counts[k], qPrintable(runs.join(QStringLiteral(", "))));
        std::fflush(stdout);
        QDir(folder).removeRecursively();
    }
    ratioLine("5,000/1,000", seconds[0], seconds[1], 5);
}

void benchSlides(const QString& work)
{
    std::printf("slides: one deck through the run engine (open, replace in every frame, save)\n");
    double seconds[2] = {0, 0};
    const int counts[2] = {10000, 100000};
    for (int k = 0; k < 2; ++k) {
        const QString deck = work + QStringLiteral("/slides%1.pptx").arg(counts[k]);
        writeDeck(deck, counts[k], [](int i) {
            return slideXml(textBox(2, "Hello slide " + QByteArray::number(i)) + textBox(3, "Hello"));
        });
        // The best of three runs: what the work costs, less what other work on the machine added to it.
        QStringList runs;
        for (int run = 0; run < 3; ++run) {
            double wall = 0;
            const double s = engineRun(deck, work + QStringLiteral("/slides-out.pptx"), &wall);
            seconds[k] = run == 0 ? s : std::min(seconds[k], s);
            runs << QString::number(s, 'f', 3);
        }
        std::printf("  %6d slides  %8.3f s processor (%.1f us per slide), best of %s\n", counts[k], seconds[k],
                    seconds[k] * 1e6 / counts[k], qPrintable(runs.join(QStringLiteral(", "))));
        std::fflush(stdout);
        QFile::remove(deck);
    }
    ratioLine("100,000/10,000", seconds[0], seconds[1], 10);
}

void benchAttributes(const QString& work)
{
    std::printf("attributes: one slide whose root carries 1,000,000 attributes\n");
    double seconds[2] = {0, 0};
    const int counts[2] = {2000, 10000};
    for (int k = 0; k < 2; ++k) {
        const QString deck = work + QStringLiteral("/attributes%1.pptx").arg(counts[k]);
        const int shapes = counts[k];
        writeDeck(deck, 1, [shapes](int) {
            QByteArray boxes;
            for (int i = 0; i < shapes; ++i)
                boxes += textBox(i + 2, "Hello");
            return slideXml(boxes, 1000000);
        });
        double wall = 0;
        seconds[k] = engineRun(deck, work + QStringLiteral("/attributes-out.pptx"), &wall);
        std::printf("  %6d shapes  %8.3f s processor, %.3f s wall clock\n", shapes, seconds[k], wall);
        std::fflush(stdout);
        QFile::remove(deck);
    }
    ratioLine("10,000/2,000", seconds[0], seconds[1], 5 * 1.5);
}

// Peak resident memory (MiB) of opening deck and reading every slide, in a child process of its own.
long peakOfOpening(const QString& deck, QString* outcome)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        fail(QStringLiteral("no pipe"));
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        QByteArray text;
        try {
            auto opened = qm::presentation::Deck::open(deck);
            for (int i = 1; i <= opened->slideCount(); ++i)
                opened->shapeCount(i);
            text = "opened, " + QByteArray::number(opened->slideCount()) + " slides";
        } catch (const qm::Error& e) {
            text = e.description().toUtf8();
        }
        (void)!write(pipeEnds[1], text.constData(), size_t(text.size()));
        _exit(0);
    }
    close(pipeEnds[1]);
    QByteArray text;
    char buffer[4096];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, got);
    close(pipeEnds[0]);
    int status = 0;
    struct rusage usage
    {
    };
    wait4(child, &status, 0, &usage);
    *outcome = QString::fromUtf8(text);
    return usage.ru_maxrss / 1024;
}

void benchBudget(const QString& work)
{
    std::printf("budget: peak resident memory of opening a deck and reading every slide\n");
    const QString tiny = work + QStringLiteral("/tiny-elements.pptx");
    const int elements = 40 << 20; // 240 MiB of XML, under the limit of one part
    writeDeck(tiny, 1, [elements](int) { return slideXml(QByteArray("<a:x/>").repeated(elements)); });
    QString outcome;
    long peak = peakOfOpening(tiny, &outcome);
    std::printf("  a 240 MiB slide of tiny elements  %5ld MiB peak: %s\n", peak,
                qPrintable(outcome.section(QStringLiteral(": "), 1)));
    QFile::remove(tiny);
    const QString large = work + QStringLiteral("/slides100000.pptx");
    writeDeck(large, 100000, [](int i) { return slideXml(textBox(2, "Hello slide " + QByteArray::number(i))); });
    peak = peakOfOpening(large, &outcome);
    std::printf("  100,000 slides                    %5ld MiB peak: %s\n", peak, qPrintable(outcome));
    std::fflush(stdout);
    QFile::remove(large);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(0, sizeof one, &one);

    QStringList which = app.arguments().mid(1);
    if (which.isEmpty())
        which = {"decks", "slides", "attributes", "budget"};
    QTemporaryDir work;
    if (!work.isValid())
        fail(QStringLiteral("no temporary folder"));
    try {
        for (const QString& name : std::as_const(which)) {
            if (name == QLatin1String("decks"))
                benchDecks(work.path());
            else if (name == QLatin1String("slides"))
                benchSlides(work.path());
            else if (name == QLatin1String("attributes"))
                benchAttributes(work.path());
            else if (name == QLatin1String("budget"))
                benchBudget(work.path());
            else
                fail(QStringLiteral("unknown bench %1 (decks, slides, attributes, budget)").arg(name));
        }
    } catch (const qm::Error& e) {
        fail(e.description());
    }
    return 0;
}
