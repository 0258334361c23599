#include "Engine.h"

#include "common/Paths.h"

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

// Collapse the output path, hand it back, save by name and quit.
void finish(Conversation& c, QString& outputPath)
{
    outputPath = CollapseBackslashes(outputPath);
    c.working->activePresentationSaveAs({{QStringLiteral("fileName"), outputPath}});
    c.working->quit();
}

// Walks every shape with a text frame on every slide, calling apply(slide, shape, matchCase).
template <typename Apply>
int forEachTextFrame(PresentationApplication& app, const std::function<bool()>& matchCase, Apply apply)
{
    int total = 0;
    const int slides = app.slidesCount();
    for (int i = 1; i <= slides; ++i) {
        const int shapes = app.shapesCount(i);
        for (int j = 1; j <= shapes; ++j) {
            if (!isTrue(app.hasTextFrame(i, j)))
                continue;
            const bool caseFlag = matchCase ? matchCase() : false;
            total += apply(i, j, caseFlag);
        }
    }
    return total;
}

std::shared_ptr<TextRange> rangeOf(PresentationApplication& app, const QString& source, int slide, int shape)
{
    auto range = app.textRange(slide, shape);
    if (!range)
        throw RunError::fail(source, QStringLiteral("shape %1 on slide %2 gave no text range").arg(shape).arg(slide));
    return range;
}

} // namespace

int ReplaceInPresentation(Automation& automation, const QString& source, const QString& find,
                          const QString& replacement, QString& outputPath, const std::function<bool()>& matchCase)
{
    Conversation c = begin(automation, source);
    PresentationApplication& app = *c.working;
    const int total = forEachTextFrame(app, matchCase, [&](int i, int j, bool caseFlag) {
        return rangeOf(app, source, i, j)->Replace(find, replacement, std::nullopt, caseFlag);
    });
    finish(c, outputPath);
    return total;
}

int ReplaceSetsInPresentation(Automation& automation, const QString& source, const PairSource& sets,
                              QString& outputPath, const std::function<bool()>& matchCase)
{
    Conversation c = begin(automation, source);
    PresentationApplication& app = *c.working;
    const int total = forEachTextFrame(app, matchCase, [&](int i, int j, bool caseFlag) {
        int made = 0;
        const int n = sets.count();
        for (int k = 0; k < n; ++k)
            made += rangeOf(app, source, i, j)->Replace(sets.find(k), sets.replacement(k), std::nullopt, caseFlag);
        return made;
    });
    finish(c, outputPath);
    return total;
}

} // namespace qm::run
