#include "Engine.h"

#include "common/Paths.h"

#include <QDir>

#include <algorithm>
#include <new>

namespace qm::run {

namespace {

// A property read as a late-bound truth value: null, empty and zero are false.
bool isTrue(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && d != 0.0;
}

// Both references live exactly as long as one conversation with the application.
struct Conversation
{
    std::shared_ptr<PresentationApplication> creation;
    std::shared_ptr<PresentationApplication> working;
};

// Create, attach, make visible and open; the two references are released by the caller's scope.
Conversation begin(Automation& automation, const QString& source)
{
    Conversation c;
    c.creation = automation.createInstance();
    if (!c.creation)
        throw RunError(QStringLiteral("The presentation application could not be created."));
    c.working = automation.attachRunning();
    if (!c.working)
        throw RunError(QStringLiteral("The running presentation application could not be reached."));
    c.creation->setVisible(true);
    c.working->presentationsOpen({{QStringLiteral("fileName"), source}});
    return c;
}

presentation::MatchOptions currentMatch(const ReplaceOptions& options);

// The account of the open presentation for the find texts given, when asked for. It looks for literal
// texts only: a pattern (an empty find text here) is left out of it, and a run of patterns has none.
void account(PresentationApplication& app, const ReplaceOptions& options, const QStringList& finds, int total)
{
    if (!options.left)
        return;
    presentation::AccountRequest request;
    request.options = currentMatch(options);
    if (!request.options.regex)
        request.finds = finds;
    request.options.regex = false;
    request.scope = options.scope;
    request.changed = total > 0;
    *options.left = app.account(request);
}

// Collapse the output path, hand it back, save by name (unless a dry run) and quit.
void finish(Conversation& c, QString& outputPath, bool dryRun)
{
    outputPath = CollapseBackslashes(outputPath);
    if (!dryRun)
        c.working->activePresentationSaveAs({{QStringLiteral("fileName"), outputPath}});
    c.working->quit();
}

// Hands the application's matches to options.onMatch, tagged with the pair *pair names at the time.
void observe(PresentationApplication& app, const ReplaceOptions& options, const int* pair)
{
    if (!options.onMatch)
        return;
    app.observeMatches([&options, pair](const presentation::MatchSeen& m) { options.onMatch(*pair, m); });
}

bool ask(const std::function<bool()>& question)
{
    return question ? question() : false;
}

// The options as they stand now.
presentation::MatchOptions currentMatch(const ReplaceOptions& options)
{
    const bool matchCase = ask(options.matchCase);
    return presentation::MatchOptions(matchCase, ask(options.wholeWords), options.regex, options.preserveCase);
}

// One pair in one text frame: the plain request where only case and whole words are asked.
int replaceInFrame(TextRange& range, const QString& find, const QString& replacement, presentation::MatchOptions match)
{
    if (!match.regex && !match.preserveCase)
        return range.Replace(find, replacement, std::nullopt, match.matchCase, match.wholeWords);
    return range.ReplaceMatching(find, replacement, std::nullopt, match);
}

// Walks every shape with a text frame on every slide, calling apply(slide, shape, matchOptions), when
// the scope holds the frames.
template <typename Apply> int forEachTextFrame(PresentationApplication& app, const ReplaceOptions& options, Apply apply)
{
    if (!options.scope.testFlag(presentation::Place::Frames))
        return 0;
    int total = 0;
    const int slides = app.slidesCount();
    for (int i = 1; i <= slides; ++i) {
        const int shapes = app.shapesCount(i);
        for (int j = 1; j <= shapes; ++j) {
            if (!isTrue(app.hasTextFrame(i, j)))
                continue;
            total += apply(i, j, currentMatch(options));
        }
    }
    return total;
}

// The places beyond the frames, for one pair; adds to counts and returns the total made.
int replaceBeyondFrames(PresentationApplication& app, const ReplaceOptions& options, const QString& find,
                        const QString& replacement, presentation::PlaceCounts& counts, bool pattern = false)
{
    const presentation::Places places = options.scope & ~presentation::Places(presentation::Place::Frames);
    if (!places)
        return 0;
    presentation::MatchOptions match = currentMatch(options);
    match.regex = match.regex || pattern;
    presentation::PlaceCounts made = app.replaceInPlaces(places, find, replacement, match);
    made[presentation::Place::Frames] = 0; // the frames are counted by the walk alone
    counts += made;
    return made.total();
}

std::shared_ptr<TextRange> rangeOf(PresentationApplication& app, const QString& source, int slide, int shape)
{
    auto range = app.textRange(slide, shape);
    if (!range)
        throw RunError::fail(source, QStringLiteral("shape %1 on slide %2 gave no text range").arg(shape).arg(slide));
    return range;
}

// A failed allocation anywhere in the work on one deck (our code, the zip and XML libraries, Qt) is
// that deck's failure, described as such; the memory is back by the time the description is made.
template <typename Work> int describingMemory(const QString& source, Work work)
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        throw RunError::fail(QDir::toNativeSeparators(source),
                             QStringLiteral("not enough memory to edit this presentation"));
    }
}

int replaceOnePair(Automation& automation, const QString& source, const QString& find, const QString& replacement,
                   QString& outputPath, const ReplaceOptions& options, PairPlaceCounts* perPair);
int replaceSets(Automation& automation, const QString& source, const PairSource& sets, QString& outputPath,
                const ReplaceOptions& options, PairPlaceCounts* perPair);

} // namespace

int ReplaceInPresentation(Automation& automation, const QString& source, const QString& find,
                          const QString& replacement, QString& outputPath, const ReplaceOptions& options,
                          PairPlaceCounts* perPair)
{
    return describingMemory(
        source, [&] { return replaceOnePair(automation, source, find, replacement, outputPath, options, perPair); });
}

int ReplaceSetsInPresentation(Automation& automation, const QString& source, const PairSource& sets,
                              QString& outputPath, const ReplaceOptions& options, PairPlaceCounts* perPair)
{
    return describingMemory(source,
                            [&] { return replaceSets(automation, source, sets, outputPath, options, perPair); });
}

int ReplaceInPresentation(Automation& automation, const QString& source, const QString& find,
                          const QString& replacement, QString& outputPath, const std::function<bool()>& matchCase)
{
    ReplaceOptions options;
    options.matchCase = matchCase;
    return ReplaceInPresentation(automation, source, find, replacement, outputPath, options);
}

int ReplaceSetsInPresentation(Automation& automation, const QString& source, const PairSource& sets,
                              QString& outputPath, const std::function<bool()>& matchCase)
{
    ReplaceOptions options;
    options.matchCase = matchCase;
    return ReplaceSetsInPresentation(automation, source, sets, outputPath, options);
}

namespace {

int replaceOnePair(Automation& automation, const QString& source, const QString& find, const QString& replacement,
                   QString& outputPath, const ReplaceOptions& options, PairPlaceCounts* perPair)
{
    Conversation c = begin(automation, source);
    PresentationApplication& app = *c.working;
    const int pair = 0;
    observe(app, options, &pair);
    PairPlaceCounts counts(1);
    int total = forEachTextFrame(app, options, [&](int i, int j, presentation::MatchOptions match) {
        const int made = replaceInFrame(*rangeOf(app, source, i, j), find, replacement, match);
        counts[0][presentation::Place::Frames] += made;
        return made;
    });
    total += replaceBeyondFrames(app, options, find, replacement, counts[0]);
    account(app, options, {find}, total);
    finish(c, outputPath, options.dryRun || (options.skipUnchanged && total == 0));
    if (perPair)
        *perPair = std::move(counts);
    return total;
}

int replaceSets(Automation& automation, const QString& source, const PairSource& sets, QString& outputPath,
                const ReplaceOptions& options, PairPlaceCounts* perPair)
{
    Conversation c = begin(automation, source);
    PresentationApplication& app = *c.working;
    int pair = 0;
    observe(app, options, &pair);
    PairPlaceCounts counts;
    int total = forEachTextFrame(app, options, [&](int i, int j, presentation::MatchOptions match) {
        int made = 0;
        const int n = sets.count();
        if (size_t(n) > counts.size())
            counts.resize(size_t(n));
        for (int k = 0; k < n; ++k) {
            pair = k;
            presentation::MatchOptions pairMatch = match;
            pairMatch.regex = match.regex || sets.isPattern(k);
            const int one = replaceInFrame(*rangeOf(app, source, i, j), sets.find(k), sets.replacement(k), pairMatch);
            counts[size_t(k)][presentation::Place::Frames] += one;
            made += one;
        }
        return made;
    });
    if (options.scope & ~presentation::Places(presentation::Place::Frames)) {
        const int n = sets.count();
        if (size_t(n) > counts.size())
            counts.resize(size_t(n));
        for (int k = 0; k < n; ++k) {
            pair = k;
            total += replaceBeyondFrames(app, options, sets.find(k), sets.replacement(k), counts[size_t(k)],
                                         sets.isPattern(k));
        }
    }
    if (options.left) {
        QStringList finds;
        for (int k = 0; k < sets.count(); ++k)
            finds << (sets.isPattern(k) ? QString() : sets.find(k)); // see account()
        account(app, options, finds, total);
    }
    finish(c, outputPath, options.dryRun || (options.skipUnchanged && total == 0));
    if (perPair) {
        // Every pair has an entry, also when no frame asked for the list.
        if (size_t(std::max(0, sets.count())) > counts.size())
            counts.resize(size_t(sets.count()));
        *perPair = std::move(counts);
    }
    return total;
}

} // namespace

} // namespace qm::run
