#pragma once

#include "run/Automation.h"

#include <QList>
#include <QMap>
#include <QStringList>
#include <QVariant>
#include <memory>

// A recording stand-in for the presentation application, for tests: it logs every request in order
// (prefixed by the reference it came through, "created" or "attached"), holds a small deck of text
// frames that Replace really edits, and can be absent, already running, or fail at a chosen request.
namespace qm::run {

class FakeFailure : public qm::Error
{
public:
    using qm::Error::Error;
};

class FakeAutomation : public Automation
{
public:
    enum class Step {
        Create,
        Attach,
        Visible,
        Open,
        SlidesCount,
        ShapesCount,
        HasTextFrame,
        TextRange,
        Replace,
        ReplaceInPlaces,
        SaveAs,
        Quit
    };

    struct Shape
    {
        QVariant hasTextFrame; // what HasTextFrame answers: -1 (true), 0, a null QVariant, ...
        QString text;
    };
    static Shape textShape(const QString& text) { return {QVariant(-1), text}; }
    static Shape picture() { return {QVariant(0), QString()}; }

    FakeAutomation();
    ~FakeAutomation() override;

    // The deck every Open loads: slides of shapes.
    void setDeck(const QList<QList<Shape>>& slides);
    // The texts every Open loads in the places beyond the slides' own frames (groups, tables, notes,
    // ...): replaceInPlaces edits those of the places it is given and counts per place.
    void setPlaceTexts(const QMap<presentation::Place, QStringList>& texts);
    // A place's texts after the requests so far.
    QStringList placeTexts(presentation::Place place) const;
    // The text of a shape after the requests so far (slide and shape count from 1).
    QString text(int slide, int shape) const;
    // The nth request (from 1) of the step throws FakeFailure("fake <step> failed").
    void failAt(Step step, int nth = 1);
    // Creating an instance throws (or, with givesNull, returns no object).
    void setAbsent(bool absent, bool givesNull = false);
    // Attaching succeeds even when no instance was created here; defaultValue answers name.
    void setRunning(bool running, const QString& name = QStringLiteral("Microsoft PowerPoint"));

    // Every request in order, e.g. "created.Visible=true", "attached.Slides(1).Shapes.count".
    QStringList calls() const;
    // References handed out and not yet released.
    int liveReferences() const;
    // The last SaveAs file name, empty when none was saved.
    QString savedAs() const;

    std::shared_ptr<PresentationApplication> createInstance() override;
    std::shared_ptr<PresentationApplication> attachRunning() override;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace qm::run
