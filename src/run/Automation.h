#pragma once

#include "common/Error.h"
#include "presentation/Account.h"
#include "presentation/Deck.h"
#include "presentation/Matcher.h"
#include "presentation/Scope.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <utility>

// The presentation application as the replacement run sees it: a late-bound automation object
// reached by creating an instance or attaching to the running one. Each operation names the object
// model path it stands for; slide and shape indexes count from 1. Any operation may throw an
// exception derived from qm::Error; none returns a half-done result.
namespace qm::run {

// Every failure raised by this library: the description says which request failed and why.
class RunError : public qm::Error
{
public:
    using qm::Error::Error;

    // The failure about the file at path: "<path>: <problem>".
    static RunError fail(const QString& path, const QString& problem) { return RunError(describe(path, problem)); }
};

// Arguments passed by name, in the order given, as a late-bound call passes them.
struct NamedArgument
{
    QString name;
    QVariant value;
};
using NamedArguments = QList<NamedArgument>;

// TextFrame.TextRange of one shape.
class TextRange
{
public:
    virtual ~TextRange() = default;
    // Replace(find, replacement, after, matchCase, wholeWords); `after` left out is std::nullopt. Returns
    // how many occurrences were replaced when the application reports it, 0 otherwise.
    virtual int Replace(const QString& find, const QString& replacement, std::optional<int> after, bool matchCase,
                        bool wholeWords)
        = 0;
    // As Replace, under every matching option (patterns, case kept). An application that knows only
    // case and whole words refuses the others.
    virtual int ReplaceMatching(const QString& find, const QString& replacement, std::optional<int> after,
                                presentation::MatchOptions options)
    {
        if (options.regex || options.preserveCase)
            throw RunError(QStringLiteral("This presentation application cannot match patterns or keep case."));
        return Replace(find, replacement, after, options.matchCase, options.wholeWords);
    }
};

// One reference to the application object. Dropping the shared_ptr releases the reference.
class PresentationApplication
{
public:
    virtual ~PresentationApplication() = default;

    // The application's default value (its name), e.g. "Microsoft PowerPoint".
    virtual QString defaultValue() = 0;
    // Visible = value.
    virtual void setVisible(bool value) = 0;
    // Presentations.Open(...); the opened file becomes ActivePresentation.
    virtual void presentationsOpen(const NamedArguments& args) = 0;
    // ActivePresentation.Slides.count
    virtual int slidesCount() = 0;
    // ActivePresentation.Slides(slide).Shapes.count
    virtual int shapesCount(int slide) = 0;
    // ActivePresentation.Slides(slide).Shapes(shape).HasTextFrame; non-zero means it has one.
    virtual QVariant hasTextFrame(int slide, int shape) = 0;
    // ActivePresentation.Slides(slide).Shapes(shape).TextFrame.TextRange
    virtual std::shared_ptr<TextRange> textRange(int slide, int shape) = 0;
    // Applies one pair to every text of the open presentation in places other than the text frames of
    // shapes placed directly on slides (those are reached frame by frame through TextRange); Frames in
    // places is ignored. Returns the count per place.
    virtual presentation::PlaceCounts replaceInPlaces(presentation::Places places, const QString& find,
                                                      const QString& replacement, presentation::MatchOptions options)
        = 0;
    // From now on (for the open presentation and any opened later), every counted match the requests
    // above make is reported to observer before it is replaced. An application that cannot list its
    // matches ignores this (the counts stay right); the default does.
    virtual void observeMatches(presentation::MatchObserver observer) { (void)observer; }
    // After the requests above (and before SaveAs): every occurrence of the request's find texts still
    // in the open presentation, by place (presentation/Account.h); nothing when the application cannot
    // tell, as the default.
    virtual std::optional<presentation::LeftCounts> account(const presentation::AccountRequest& request)
    {
        (void)request;
        return std::nullopt;
    }
    // ActivePresentation.SaveAs(...)
    virtual void activePresentationSaveAs(const NamedArguments& args) = 0;
    // Quit
    virtual void quit() = 0;
};

// Where application references come from.
class Automation
{
public:
    virtual ~Automation() = default;
    // A new application instance (the creation reference); throws or returns null when absent.
    virtual std::shared_ptr<PresentationApplication> createInstance() = 0;
    // The running application instance; throws or returns null when none runs.
    virtual std::shared_ptr<PresentationApplication> attachRunning() = 0;
};

// The process-wide automation the program uses: the native presentation engine.
Automation& defaultAutomation();

} // namespace qm::run
