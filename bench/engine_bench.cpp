// Speed and memory of the replacement engine against the floor of the same work: copying the decks
// and deflating only the parts that change. Usage: engine_bench [--find WORD] [copies] [deck...]
// (the word replaced defaults to the first word of four letters or more of each deck's frames).
// Besides the run engine (default scope), the presentation library is timed directly with the default
// scope and with every place (groups, tables, notes, masters, charts, SmartArt), each against its own
// floor.
// bench/callgrind-ratio.sh gives the same comparisons in instructions (callgrind).
// Without decks it uses a generated deck and the 48-slide corpus deck. Runs on one core.
// engine_bench --generate PATH only writes the generated deck to PATH, so that other tools can be
// timed on the same input: bench/soffice-compare.sh takes it as a deck argument (without one it
// times the corpus deck).

#include "presentation/Deck.h"
#include "run/Engine.h"
#include "run/NativeAutomation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <zip.h>

namespace {

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "engine_bench: %s\n", qPrintable(what));
    std::exit(1);
}

// Resets the peak resident set size of this process, so each phase measures its own peak.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// A field of /proc/self/status in KiB: VmHWM (peak resident size) or VmRSS (resident now).
long statusKiB(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

void addEntry(zip_t* z, const char* name, const QByteArray& data)
{
    void* copy = std::malloc(size_t(data.size()));
    std::memcpy(copy, data.constData(), size_t(data.size()));
    zip_source_t* s = zip_source_buffer(z, copy, zip_uint64_t(data.size()), 1);
    if (!s || zip_file_add(z, name, s, ZIP_FL_OVERWRITE) < 0)
        fail(QStringLiteral("cannot add %1: %2").arg(QString::fromUtf8(name), QString::fromUtf8(zip_strerror(z))));
}

// A small deck: a master, a layout and `slides` slides with a title and a body of plain text.
void generateDeck(const QString& path, int slides)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        fail(QStringLiteral("cannot create %1").arg(path));
    const QByteArray ns = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                          "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const QByteArray ct = "application/vnd.openxmlformats-officedocument.presentationml.";
    QByteArray types
        = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/ppt/presentation.xml\" ContentType=\""
        + ct
        + "presentation.main+xml\"/>"
          "<Override PartName=\"/ppt/slideMasters/slideMaster1.xml\" ContentType=\""
        + ct
        + "slideMaster+xml\"/>"
          "<Override PartName=\"/ppt/slideLayouts/slideLayout1.xml\" ContentType=\""
        + ct + "slideLayout+xml\"/>";
    QByteArray presRels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                          "<Relationship Id=\"rIdM\" Type=\""
        + rel + "slideMaster\" Target=\"slideMasters/slideMaster1.xml\"/>";
    QByteArray ids;
    const QByteArray emptyTree
        = "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
          "<p:grpSpPr/></p:spTree></p:cSld>";
    const auto shape = [](int id, const QByteArray& text, int y) {
        return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + QByteArray::number(id) + "\" name=\"Text " + QByteArray::number(id)
            + "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"457200\" y=\""
            + QByteArray::number(y)
            + "\"/><a:ext cx=\"8229600\" cy=\"1143000\"/></a:xfrm>"
              "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r>"
              "<a:rPr lang=\"en-US\" sz=\"2400\"/><a:t>"
            + text + "</a:t></a:r></a:p></p:txBody></p:sp>";
    };
    for (int i = 1; i <= slides; ++i) {
        const QByteArray n = QByteArray::number(i);
        types += "<Override PartName=\"/ppt/slides/slide" + n + ".xml\" ContentType=\"" + ct + "slide+xml\"/>";
        presRels
            += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel + "slide\" Target=\"slides/slide" + n + ".xml\"/>";
        ids += "<p:sldId id=\"" + QByteArray::number(255 + i) + "\" r:id=\"rId" + n + "\"/>";
        const QByteArray slide = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:sld " + ns
            + "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
              "<p:grpSpPr/>"
            + shape(2, "Quarterly report, slide " + n, 457200)
            + shape(3, "The old product name appears here, and the old product name again.", 1828800)
            + "</p:spTree></p:cSld></p:sld>";
        addEntry(z, ("ppt/slides/slide" + n + ".xml").constData(), slide);
        addEntry(z, ("ppt/slides/_rels/slide" + n + ".xml.rels").constData(),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
                 "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                 "Type=\""
                     + rel + "slideLayout\" Target=\"../slideLayouts/slideLayout1.xml\"/></Relationships>");
    }
    types += "</Types>";
    presRels += "</Relationships>";
    addEntry(z, "[Content_Types].xml", types);
    addEntry(z, "_rels/.rels",
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\""
                 + rel + "officeDocument\" Target=\"ppt/presentation.xml\"/></Relationships>");
    addEntry(z, "ppt/presentation.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:presentation " + ns
                 + "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rIdM\"/></p:sldMasterIdLst><p:sldIdLst>"
                 + ids
                 + "</p:sldIdLst><p:sldSz cx=\"9144000\" cy=\"6858000\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/>"
                   "</p:presentation>");
    addEntry(z, "ppt/_rels/presentation.xml.rels", presRels);
    addEntry(z, "ppt/slideMasters/slideMaster1.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:sldMaster " + ns + ">" + emptyTree
                 + "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" accent2=\"accent2\" "
                   "accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" "
                   "folHlink=\"folHlink\"/><p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/>"
                   "</p:sldLayoutIdLst></p:sldMaster>");
    addEntry(z, "ppt/slideMasters/_rels/slideMaster1.xml.rels",
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\""
                 + rel + "slideLayout\" Target=\"../slideLayouts/slideLayout1.xml\"/></Relationships>");
    addEntry(z, "ppt/slideLayouts/slideLayout1.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:sldLayout " + ns + ">" + emptyTree
                 + "</p:sldLayout>");
    addEntry(z, "ppt/slideLayouts/_rels/slideLayout1.xml.rels",
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\""
                 + rel + "slideMaster\" Target=\"../slideMasters/slideMaster1.xml\"/></Relationships>");
    if (zip_close(z) < 0)
        fail(QStringLiteral("cannot write %1: %2").arg(path, QString::fromUtf8(zip_strerror(z))));
}

// The names of the entries whose content differs between two packages.
QSet<QByteArray> changedEntries(const QString& before, const QString& after)
{
    int err = 0;
    zip_t* a = zip_open(QFile::encodeName(before).constData(), ZIP_RDONLY, &err);
    zip_t* b = zip_open(QFile::encodeName(after).constData(), ZIP_RDONLY, &err);
    if (!a || !b)
        fail(QStringLiteral("cannot compare %1 and %2").arg(before, after));
    QSet<QByteArray> changed;
    for (zip_int64_t i = 0; i < zip_get_num_entries(b, 0); ++i) {
        zip_stat_t sb, sa;
        zip_stat_index(b, zip_uint64_t(i), 0, &sb);
        if (zip_stat(a, sb.name, 0, &sa) < 0 || sa.crc != sb.crc || sa.size != sb.size)
            changed.insert(QByteArray(sb.name));
    }
    zip_discard(a);
    zip_discard(b);
    return changed;
}

// The floor: a new package of the source's entries, unchanged ones copied raw, changed ones inflated
// and deflated again.
void floorCopy(const QString& source, const QString& target, const QSet<QByteArray>& changed)
{
    int err = 0;
    zip_t* in = zip_open(QFile::encodeName(source).constData(), ZIP_RDONLY, &err);
    zip_t* out = zip_open(QFile::encodeName(target).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!in || !out)
        fail(QStringLiteral("floor: cannot open %1 or %2").arg(source, target));
    for (zip_int64_t i = 0; i < zip_get_num_entries(in, 0); ++i) {
        const char* name = zip_get_name(in, zip_uint64_t(i), 0);
        const bool edit = changed.contains(QByteArray(name));
        zip_stat_t st;
        zip_stat_index(in, zip_uint64_t(i), 0, &st);
        if (edit) {
            // Inflate now, deflate on close.
            zip_file_t* f = zip_fopen_index(in, zip_uint64_t(i), 0);
            QByteArray data(qsizetype(st.size), Qt::Uninitialized);
            if (!f || zip_fread(f, data.data(), st.size) != zip_int64_t(st.size))
                fail(QStringLiteral("floor: cannot inflate %1").arg(QString::fromUtf8(name)));
            zip_fclose(f);
            addEntry(out, name, data);
            continue;
        }
        // The whole entry with its own method: libzip copies the compressed bytes as they are.
        zip_source_t* s = zip_source_zip(out, in, zip_uint64_t(i), 0, 0, -1);
        const zip_int64_t added = s ? zip_file_add(out, name, s, ZIP_FL_OVERWRITE) : -1;
        if (added < 0)
            fail(QStringLiteral("floor: cannot copy %1").arg(QString::fromUtf8(name)));
        zip_set_file_compression(out, zip_uint64_t(added), st.comp_method, 0);
    }
    if (zip_close(out) < 0)
        fail(QStringLiteral("floor: cannot write %1").arg(target));
    zip_discard(in);
}

// The passes below are functions of their own (never inlined) so that bench/callgrind-ratio.sh can read
// the instructions of each from a callgrind profile (noipa: neither inlined nor folded into a twin): instruction counts
// do not depend on the load of the machine, which wall-clock times on a shared machine do.

// The floor over every deck: its package copied, the given parts deflated anew.
void floorPass(const QStringList& sources, const QString& folder, const QSet<QByteArray>& changed)
{
    for (int i = 0; i < sources.size(); ++i)
        floorCopy(sources[i], QStringLiteral("%1/%2.pptx").arg(folder).arg(i), changed);
}

// The run engine over every deck, one after the other (what --jobs 1 does per deck); its replacements.
__attribute__((noipa)) int enginePass(qm::run::NativeAutomation& native, const QStringList& sources,
                                      const QString& folder, const QString& find)
{
    int made = 0;
    for (int i = 0; i < sources.size(); ++i) {
        QString out = QStringLiteral("%1/%2.pptx").arg(folder).arg(i);
        made += qm::run::ReplaceInPresentation(native, sources[i], find, QStringLiteral("Replaced"), out,
                                               [] { return true; });
    }
    return made;
}

// The presentation library over every deck: the frames shape by shape and, with all, every other
// place; each deck saved. Its replacements; *placesSeconds the time spent beyond the frames.
int libraryPass(const QStringList& sources, const QString& folder, const QString& find, bool all, double* placesSeconds)
{
    int replaced = 0;
    for (int i = 0; i < sources.size(); ++i) {
        const auto d = qm::presentation::Deck::open(sources[i]);
        for (int slide = 1; slide <= d->slideCount(); ++slide)
            for (int shape = 1; shape <= d->shapeCount(slide); ++shape)
                if (d->hasTextFrame(slide, shape))
                    replaced += d->replace(slide, shape, find, QStringLiteral("Replaced"), true);
        if (all) {
            QElapsedTimer placesClock;
            placesClock.start();
            replaced
                += d->replaceInPlaces(qm::presentation::everyPlace(), find, QStringLiteral("Replaced"), true).total();
            *placesSeconds += placesClock.nsecsElapsed() / 1e9;
        }
        d->saveAs(QStringLiteral("%1/%2.pptx").arg(folder).arg(i));
    }
    return replaced;
}

// One named function per measured phase and its floor, each profile entry counting one of them.
__attribute__((noipa)) void floorOfEngine(const QStringList& s, const QString& f, const QSet<QByteArray>& c)
{
    floorPass(s, f, c);
}
__attribute__((noipa)) void floorOfFrames(const QStringList& s, const QString& f, const QSet<QByteArray>& c)
{
    floorPass(s, f, c);
}
__attribute__((noipa)) void floorOfAll(const QStringList& s, const QString& f, const QSet<QByteArray>& c)
{
    floorPass(s, f, c);
}
__attribute__((noipa)) int libraryFrames(const QStringList& s, const QString& f, const QString& find, double* t)
{
    return libraryPass(s, f, find, false, t);
}
__attribute__((noipa)) int libraryAll(const QStringList& s, const QString& f, const QString& find, double* t)
{
    return libraryPass(s, f, find, true, t);
}

QString firstWord(const QString& deckPath)
{
    static const QRegularExpression word(QStringLiteral("\\b[A-Za-z]{4,}\\b"));
    const auto deck = qm::presentation::Deck::open(deckPath);
    for (int i = 1; i <= deck->slideCount(); ++i)
        for (int j = 1; j <= deck->shapeCount(i); ++j)
            if (deck->hasTextFrame(i, j)) {
                const auto m = word.match(deck->text(i, j));
                if (m.hasMatch())
                    return m.captured();
            }
    fail(QStringLiteral("no word to replace in %1").arg(deckPath));
}

struct Phase
{
    double seconds = 0;
    long start = 0; // resident size when the phase began
    long peak = 0;
};

void benchDeck(const QString& deck, int copies, const QString& work, const QString& word)
{
    const QString find = word.isEmpty() ? firstWord(deck) : word;
    const qint64 size = QFileInfo(deck).size();
    QDir(work).mkpath(QStringLiteral("in"));
    QDir(work).mkpath(QStringLiteral("engine"));
    QDir(work).mkpath(QStringLiteral("floor"));
    QStringList sources;
    for (int i = 0; i < copies; ++i) {
        const QString s = QStringLiteral("%1/in/%2.pptx").arg(work).arg(i);
        QFile::remove(s);
        if (!QFile::copy(deck, s))
            fail(QStringLiteral("cannot copy %1").arg(deck));
        sources.append(s);
    }

    qm::run::NativeAutomation native;
    Phase engine;
    resetPeak();
    engine.start = statusKiB("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    const int made = enginePass(native, sources, work + QStringLiteral("/engine"), find);
    engine.seconds = clock.nsecsElapsed() / 1e9;
    engine.peak = statusKiB("VmHWM:");

    const QSet<QByteArray> changed = changedEntries(sources[0], work + QStringLiteral("/engine/0.pptx"));
    Phase floor;
    resetPeak();
    floor.start = statusKiB("VmRSS:");
    clock.restart();
    floorOfEngine(sources, work + QStringLiteral("/floor"), changed);
    floor.seconds = clock.nsecsElapsed() / 1e9;
    floor.peak = statusKiB("VmHWM:");

    const double mb = double(size) * copies / (1024.0 * 1024.0);
    std::printf("deck %s: %.1f KiB, %d copies, find \"%s\", %d replacements per deck, %lld changed parts\n",
                qPrintable(QFileInfo(deck).fileName()), size / 1024.0, copies, qPrintable(find), made / copies,
                static_cast<long long>(changed.size()));
    const auto row = [&](const char* name, const Phase& p) {
        std::printf("  %-6s %8.3f s  %9.1f decks/s  %8.1f MB/s  peak %6.1f MiB (%+.1f MiB over its start)\n", name,
                    p.seconds, copies / p.seconds, mb / p.seconds, p.peak / 1024.0, (p.peak - p.start) / 1024.0);
    };
    row("engine", engine);
    row("floor", floor);
    std::printf("  ratio engine/floor: %.2fx time, %.2fx peak memory\n", engine.seconds / floor.seconds,
                double(engine.peak) / double(floor.peak));

    // The library on its own: the frames shape by shape, then (scope all) every other place. Each of
    // these phases and its floor runs kRounds times, alternating, and the fastest round counts, so that
    // a busy machine disturbs the ratio less.
    constexpr int kRounds = 3;
    for (const bool all : {false, true}) {
        const QString name = all ? QStringLiteral("all") : QStringLiteral("frames");
        QDir(work).mkpath(name);
        QDir(work).mkpath(name + QStringLiteral("-floor"));
        int replaced = 0;
        double placesSeconds = 0; // of which in replaceInPlaces, in the fastest round
        Phase library;
        Phase base;
        QSet<QByteArray> parts;
        for (int round = 0; round < kRounds; ++round) {
            replaced = 0;
            double places = 0;
            resetPeak();
            const long start = statusKiB("VmRSS:");
            clock.restart();
            const QString folder = QStringLiteral("%1/%2").arg(work, name);
            replaced = all ? libraryAll(sources, folder, find, &places) : libraryFrames(sources, folder, find, &places);
            const double seconds = clock.nsecsElapsed() / 1e9;
            if (round == 0 || seconds < library.seconds) {
                library = {seconds, start, statusKiB("VmHWM:")};
                placesSeconds = places;
            }
            if (round == 0)
                parts = changedEntries(sources[0], QStringLiteral("%1/%2/0.pptx").arg(work, name));
            resetPeak();
            const long floorStart = statusKiB("VmRSS:");
            clock.restart();
            const QString floorFolder = QStringLiteral("%1/%2-floor").arg(work, name);
            if (all)
                floorOfAll(sources, floorFolder, parts);
            else
                floorOfFrames(sources, floorFolder, parts);
            const double floorSeconds = clock.nsecsElapsed() / 1e9;
            if (round == 0 || floorSeconds < base.seconds)
                base = {floorSeconds, floorStart, statusKiB("VmHWM:")};
        }
        std::printf("  library, scope %s: %d replacements per deck, %lld changed parts (fastest of %d rounds)\n",
                    qPrintable(name), replaced / copies, static_cast<long long>(parts.size()), kRounds);
        row("deck", library);
        if (all)
            std::printf("           of which %.3f s finding and replacing beyond the frames\n", placesSeconds);
        row("floor", base);
        std::printf("  ratio library/floor (scope %s): %.2fx time, %.2fx peak memory\n", qPrintable(name),
                    library.seconds / base.seconds, double(library.peak) / double(base.peak));
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(0, sizeof one, &one);

    QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("--generate")) {
        generateDeck(args[1], 5);
        return 0;
    }
    QString find;
    if (args.size() >= 2 && args[0] == QLatin1String("--find")) {
        find = args[1];
        args = args.mid(2);
    }
    int copies = 100;
    if (!args.isEmpty() && args.first().toInt() > 0)
        copies = args.takeFirst().toInt();
    QTemporaryDir work;
    if (!work.isValid())
        fail(QStringLiteral("no temporary folder"));
    if (args.isEmpty()) {
        const QString generated = work.filePath(QStringLiteral("generated.pptx"));
        generateDeck(generated, 5);
        args.append(generated);
        const QString corpus
            = qEnvironmentVariable("QUILLMERE_CORPUS", QStringLiteral(QUILLMERE_SOURCE_DIR "/../shared/corpus"));
        args.append(corpus + QStringLiteral("/poi/2411-Performance_Up.pptx"));
    }
    try {
        for (int d = 0; d < args.size(); ++d)
            benchDeck(args[d], copies, work.filePath(QString::number(d)), find);
    } catch (const qm::Error& e) {
        fail(e.description());
    }
    return 0;
}
