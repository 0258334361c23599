/*
 * Implements a scripted presentation application for tests behind the Automation and
 * PresentationApplication interfaces. createInstance and attachRunning hand out FakeReference
 * objects that, like the FakeRange objects they create, share one State through a shared_ptr, so
 * every reference logs into the same call list and edits the same working copy of the deck. Each
 * request goes through State::request, which numbers it per step and throws FakeFailure on the
 * chosen occurrence before any edit happens. Presentations.Open must come before any shape, range,
 * replacement or SaveAs request, since it copies the configured deck and place texts into the
 * working copies those requests read and edit.
 */
#include "FakeAutomation.h"

#include <QMap>

namespace qm::run {

namespace {
// Names each step for the message State::request throws, e.g. Step::Open gives "fake
// Presentations.Open failed".
const char* stepName(FakeAutomation::Step s)
{
    switch (s) {
    case FakeAutomation::Step::Create:
        return "create";
    case FakeAutomation::Step::Attach:
        return "attach";
    case FakeAutomation::Step::Visible:
        return "Visible";
    case FakeAutomation::Step::Open:
        return "Presentations.Open";
    case FakeAutomation::Step::SlidesCount:
        return "Slides.count";
    case FakeAutomation::Step::ShapesCount:
        return "Shapes.count";
    case FakeAutomation::Step::HasTextFrame:
        return "HasTextFrame";
    case FakeAutomation::Step::TextRange:
        return "TextFrame.TextRange";
    case FakeAutomation::Step::Replace:
        return "Replace";
    case FakeAutomation::Step::ReplaceInPlaces:
        return "replaceInPlaces";
    case FakeAutomation::Step::SaveAs:
        return "SaveAs";
    case FakeAutomation::Step::Quit:
        return "Quit";
    }
    // Reached only by a value outside the enumerators, since every enumerator returns above.
    return "?";
}

// Renders arguments for the call log as "name=value" pairs joined by ", " in the order given, e.g.
// a=1 and b=x give "a=1, b=x"; no arguments give an empty string.
QString argumentsText(const NamedArguments& args)
{
    QStringList parts;
    for (const NamedArgument& a : args)
        parts.append(a.name + u'=' + a.value.toString());
    return parts.join(u", ");
}

// The places by name in report order, e.g. "groups|tables".
QString placesText(qm::presentation::Places places)
{
    QStringList names;
    // Walks kAllPlaces rather than the flags, so the order in the log is fixed whatever order the
    // set was built in.
    for (const qm::presentation::Place p : qm::presentation::kAllPlaces)
        if (places.testFlag(p))
            names.append(qm::presentation::placeName(p));
    return names.join(u'|');
}

// The fake's matching: plain occurrences, or whole words delimited by non-letters and non-digits.
int replaceAll(QString& text, const QString& find, const QString& replacement, bool matchCase, bool wholeWords)
{
    // An empty find text replaces nothing and reports 0 in both modes, which also keeps the
    // whole-word scan below from matching an empty text at every position.
    if (find.isEmpty())
        return 0;
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (!wholeWords) {
        // Counts before replacing, since QString::replace gives no count; both calls use the same
        // case rule.
        const int n = int(text.count(find, cs));
        text.replace(find, replacement, cs);
        return n;
    }
    // Besides letters and digits, an underscore also counts as part of a word.
    const auto word = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    int n = 0;
    qsizetype from = 0;
    // Example: text "cat cats", find "cat", replacement "dog": the hit at 0 is replaced and from
    // moves to 3; the hit at 4 is followed by 's', so from only steps one past it; the result is
    // "dog cats" and 1.
    while ((from = text.indexOf(find, from, cs)) >= 0) {
        const qsizetype end = from + find.size();
        if ((from > 0 && word(text[from - 1])) || (end < text.size() && word(text[end]))) {
            ++from;
            continue;
        }
        // Replaces by position, so the text at that spot is swapped whatever its case.
        text.replace(from, find.size(), replacement);
        // Continues after the inserted text, so a replacement that itself holds the find text is
        // not matched again.
        from += replacement.size();
        ++n;
    }
    return n;
}
} // namespace

// Everything a FakeAutomation and the references it hands out share; it lives as long as any
// holder of its shared_ptr, so a reference kept after the FakeAutomation is gone still works.
struct FakeAutomation::State
{
    // The configured slides, each a list of shapes; only Open reads it, so edits never reach it.
    QList<QList<Shape>> deck;
    QList<QList<Shape>> open; // the deck as edited since the last Open
    // Configured texts per place, copied by each Open into openPlaces and never edited themselves.
    QMap<presentation::Place, QStringList> placeTexts;
    QMap<presentation::Place, QStringList> openPlaces; // as edited since the last Open
    // Set by Open and cleared by Quit; shape lookups, replaceInPlaces and SaveAs throw while it is
    // false.
    bool isOpen = false;
    bool instance = false; // an instance created here is running
    // When set, createInstance refuses; absentGivesNull picks returning null over throwing.
    bool absent = false;
    bool absentGivesNull = false;
    // Lets attachRunning succeed without an instance created here.
    bool running = false;
    QString name = QStringLiteral("Microsoft PowerPoint");
    // Per step, the occurrence (counted from 1) that throws; a step missing here never fails.
    QMap<Step, int> failAt;
    // Per step, how many requests have been made so far, the failing one included.
    QMap<Step, int> seen;
    QStringList calls;
    // References alive now: each FakeReference adds one when made and takes one off when
    // destroyed.
    int live = 0;
    QString savedAs;
    presentation::MatchObserver observer; // set by observeMatches

    // Tells the observer of n matches in text (the text before the edit; the fake gives no positions).
    void report(int slide, presentation::Place place, const QString& text, int n) const
    {
        // One call per replaced occurrence, all with the same pre-edit text and a zero position,
        // e.g. 3 replacements in a frame give 3 identical calls; with no observer set nothing is
        // called.
        for (int k = 0; observer && k < n; ++k)
            observer({slide, place, text, {0, 0}});
    }

    // Logs the request and throws when it is the one chosen to fail.
    void request(Step step, const QString& entry)
    {
        // Counts before checking, so failAt(step, 2) lets the first request through, fails the
        // second, and lets the third and later ones through again.
        const int n = ++seen[step];
        if (failAt.value(step, 0) == n) {
            // The failing request is still logged, marked, so a test can see where the run
            // stopped.
            calls.append(entry + QStringLiteral(" -> fails"));
            throw FakeFailure(QStringLiteral("fake %1 failed").arg(QString::fromLatin1(stepName(step))));
        }
        calls.append(entry);
    }

    Shape& shape(int slide, int shape)
    {
        // Shapes come from the working copy, so a lookup fails before any Open and after Quit.
        if (!isOpen)
            throw FakeFailure(QStringLiteral("fake: no presentation is open"));
        // Slides and shapes count from 1: slide 2, shape 3 needs at least 2 slides and 3 shapes on
        // the second one, and reads open[1][2].
        if (slide < 1 || slide > open.size() || shape < 1 || shape > open[slide - 1].size())
            throw FakeFailure(QStringLiteral("fake: no shape %1 on slide %2").arg(shape).arg(slide));
        // Returns a reference into the working copy, so callers edit the shape in place.
        return open[slide - 1][shape - 1];
    }
};

namespace {

// The range one textRange call hands out; it keeps only the slide and shape numbers and looks the
// shape up again on each Replace, so it sees edits made through other ranges.
class FakeRange : public TextRange
{
public:
    FakeRange(std::shared_ptr<FakeAutomation::State> state, int slide, int shape)
        : m_state(std::move(state))
        , m_slide(slide)
        , m_shape(shape)
    { }
    // Logged as "range(s,i).Replace(find,replacement,after,matchCase)", with ",wholeWords" appended
    // when whole words are asked for.
    int Replace(const QString& find, const QString& replacement, std::optional<int> after, bool matchCase,
                bool wholeWords) override
    {
        // Logged and counted before the shape lookup, so a Replace after Quit appears in the log
        // and then throws; a missing after prints as "-".
        m_state->request(FakeAutomation::Step::Replace,
                         QStringLiteral("range(%1,%2).Replace(%3,%4,%5,%6%7)")
                             .arg(m_slide)
                             .arg(m_shape)
                             .arg(find, replacement, after ? QString::number(*after) : QStringLiteral("-"),
                                  matchCase ? QStringLiteral("true") : QStringLiteral("false"),
                                  wholeWords ? QStringLiteral(",wholeWords") : QString()));
        QString& text = m_state->shape(m_slide, m_shape).text;
        const QString before = text;
        // Example: text "Red red", find "red", no match case: both are replaced, and 2 is returned
        // and reported under Frames on this range's slide.
        const int n = replaceAll(text, find, replacement, matchCase, wholeWords);
        m_state->report(m_slide, presentation::Place::Frames, before, n);
        return n;
    }

private:
    std::shared_ptr<FakeAutomation::State> m_state;
    int m_slide;
    int m_shape;
};

// A handle to the fake application; its label ("created" or "attached") prefixes every call it
// logs, and its lifetime drives the live count.
class FakeReference : public PresentationApplication
{
public:
    FakeReference(std::shared_ptr<FakeAutomation::State> state, QString label)
        : m_state(std::move(state))
        , m_label(std::move(label))
    {
        ++m_state->live;
    }
    // Logs the release, so a test can check that each handed-out reference was let go, and in
    // which order.
    ~FakeReference() override
    {
        --m_state->live;
        m_state->calls.append(QStringLiteral("release ") + m_label);
    }

    // Logged directly rather than through request, so it is neither counted nor able to be made to
    // fail.
    QString defaultValue() override
    {
        m_state->calls.append(m_label + QStringLiteral(".defaultValue"));
        return m_state->name;
    }
    void setVisible(bool value) override
    {
        m_state->request(FakeAutomation::Step::Visible,
                         m_label + QStringLiteral(".Visible=")
                             + (value ? QStringLiteral("true") : QStringLiteral("false")));
    }
    void presentationsOpen(const NamedArguments& args) override
    {
        m_state->request(FakeAutomation::Step::Open,
                         m_label + QStringLiteral(".Presentations.Open(%1)").arg(argumentsText(args)));
        // Each Open starts again from the configured deck and place texts, dropping edits made
        // since the previous Open.
        m_state->open = m_state->deck;
        m_state->openPlaces = m_state->placeTexts;
        m_state->isOpen = true;
    }
    int slidesCount() override
    {
        m_state->request(FakeAutomation::Step::SlidesCount, m_label + QStringLiteral(".Slides.count"));
        // Reads the working copy without checking isOpen: before the first Open it is empty and
        // gives 0.
        return int(m_state->open.size());
    }
    int shapesCount(int slide) override
    {
        m_state->request(FakeAutomation::Step::ShapesCount,
                         m_label + QStringLiteral(".Slides(%1).Shapes.count").arg(slide));
        // A slide out of range gives an empty list and so 0, rather than throwing.
        return int(m_state->open.value(slide - 1).size());
    }
    QVariant hasTextFrame(int slide, int shape) override
    {
        m_state->request(FakeAutomation::Step::HasTextFrame,
                         m_label + QStringLiteral(".Slides(%1).Shapes(%2).HasTextFrame").arg(slide).arg(shape));
        // Returns the configured QVariant unconverted, e.g. -1 for textShape and 0 for picture.
        return m_state->shape(slide, shape).hasTextFrame;
    }
    std::shared_ptr<TextRange> textRange(int slide, int shape) override
    {
        m_state->request(FakeAutomation::Step::TextRange,
                         m_label + QStringLiteral(".Slides(%1).Shapes(%2).TextFrame.TextRange").arg(slide).arg(shape));
        // Called only for its checks: a missing shape or a closed presentation throws here, not at
        // the later Replace.
        m_state->shape(slide, shape);
        return std::make_shared<FakeRange>(m_state, slide, shape);
    }
    // Logged as "attached.replaceInPlaces(groups|tables,find,replacement,matchCase[,wholeWords])".
    presentation::PlaceCounts replaceInPlaces(presentation::Places places, const QString& find,
                                              const QString& replacement, presentation::MatchOptions options) override
    {
        m_state->request(FakeAutomation::Step::ReplaceInPlaces,
                         m_label
                             + QStringLiteral(".replaceInPlaces(%1,%2,%3,%4%5)")
                                   .arg(placesText(places), find, replacement,
                                        options.matchCase ? QStringLiteral("true") : QStringLiteral("false"),
                                        options.wholeWords ? QStringLiteral(",wholeWords") : QString()));
        // Checked after logging, so a refused call still shows in the log.
        if (!m_state->isOpen)
            throw FakeFailure(QStringLiteral("fake: no presentation is open"));
        presentation::PlaceCounts counts;
        for (const presentation::Place p : presentation::kAllPlaces) {
            if (!places.testFlag(p))
                continue;
            // Each text of a requested place is edited in place; a place with no texts adds
            // nothing to counts.
            for (QString& text : m_state->openPlaces[p]) {
                const QString before = text;
                const int n = replaceAll(text, find, replacement, options.matchCase, options.wholeWords);
                // Texts of places are reported with slide 0.
                m_state->report(0, p, before, n);
                counts[p] += n;
            }
        }
        return counts;
    }
    // Logged as "attached.observeMatches"; every later Replace and replaceInPlaces reports one match per
    // occurrence replaced (slide 0 for the places), with the text before the edit.
    void observeMatches(presentation::MatchObserver observer) override
    {
        // Not a request: it is neither counted nor able to fail, and a second call replaces the
        // first observer.
        m_state->calls.append(m_label + QStringLiteral(".observeMatches"));
        m_state->observer = std::move(observer);
    }
    void activePresentationSaveAs(const NamedArguments& args) override
    {
        m_state->request(FakeAutomation::Step::SaveAs,
                         m_label + QStringLiteral(".ActivePresentation.SaveAs(%1)").arg(argumentsText(args)));
        if (!m_state->isOpen)
            throw FakeFailure(QStringLiteral("fake: no presentation is open"));
        // Keeps the value of the first argument, whatever its name, as the saved file name; no
        // file is written.
        m_state->savedAs = args.value(0).value.toString();
    }
    void quit() override
    {
        m_state->request(FakeAutomation::Step::Quit, m_label + QStringLiteral(".Quit"));
        // After Quit, attachRunning fails unless setRunning was given, and shape requests throw
        // until the next Open.
        m_state->instance = false;
        m_state->isOpen = false;
    }

private:
    std::shared_ptr<FakeAutomation::State> m_state;
    QString m_label;
};

} // namespace

// The State is made once here and shared with every reference handed out later.
FakeAutomation::FakeAutomation()
    : m_state(std::make_shared<State>())
{ }

FakeAutomation::~FakeAutomation() = default;

void FakeAutomation::setDeck(const QList<QList<Shape>>& slides)
{
    m_state->deck = slides;
}

void FakeAutomation::setPlaceTexts(const QMap<presentation::Place, QStringList>& texts)
{
    m_state->placeTexts = texts;
}

QStringList FakeAutomation::placeTexts(presentation::Place place) const
{
    // Reads the working copy, so it shows the edits; before any Open it is empty.
    return m_state->openPlaces.value(place);
}

QString FakeAutomation::text(int slide, int shape) const
{
    // Numbers out of range give an empty string instead of throwing, as value() falls back to a
    // default Shape.
    return m_state->open.value(slide - 1).value(shape - 1).text;
}

void FakeAutomation::failAt(Step step, int nth)
{
    // A later call for the same step overwrites the earlier choice; the count of requests already
    // seen is not reset.
    m_state->failAt[step] = nth;
}

void FakeAutomation::setAbsent(bool absent, bool givesNull)
{
    m_state->absent = absent;
    m_state->absentGivesNull = givesNull;
}

// name is what defaultValue answers on every reference.
void FakeAutomation::setRunning(bool running, const QString& name)
{
    m_state->running = running;
    m_state->name = name;
}

QStringList FakeAutomation::calls() const
{
    return m_state->calls;
}

int FakeAutomation::liveReferences() const
{
    return m_state->live;
}

QString FakeAutomation::savedAs() const
{
    return m_state->savedAs;
}

std::shared_ptr<PresentationApplication> FakeAutomation::createInstance()
{
    // An absent application is logged without request, so failAt(Create) does not see these
    // attempts and instance stays as it was.
    if (m_state->absent) {
        m_state->calls.append(QStringLiteral("create -> absent"));
        if (m_state->absentGivesNull)
            return nullptr;
        throw FakeFailure(QStringLiteral("fake: the presentation application is not installed"));
    }
    // Counted, and possibly failed, before instance is set, so a failed create does not set it.
    m_state->request(Step::Create, QStringLiteral("create"));
    m_state->instance = true;
    return std::make_shared<FakeReference>(m_state, QStringLiteral("created"));
}

std::shared_ptr<PresentationApplication> FakeAutomation::attachRunning()
{
    // Logged and counted before the check, so a refused attach still shows in calls and counts
    // toward failAt(Attach).
    m_state->request(Step::Attach, QStringLiteral("attach"));
    // Succeeds after a createInstance not followed by Quit, or when setRunning(true) was given.
    if (!m_state->instance && !m_state->running)
        throw FakeFailure(QStringLiteral("fake: no instance is running"));
    return std::make_shared<FakeReference>(m_state, QStringLiteral("attached"));
}

} // namespace qm::run
