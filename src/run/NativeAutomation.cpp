#include "NativeAutomation.h"

#include "presentation/Deck.h"

namespace qm::run {

namespace {

// The value of the one argument named "fileName" (names compare without case, as late binding does).
QString fileNameArgument(const NamedArguments& args, const QString& operation)
{
    if (args.size() != 1 || args.first().name.compare(u"fileName", Qt::CaseInsensitive) != 0) {
        QStringList names;
        for (const NamedArgument& a : args)
            names.append(a.name);
        throw RunError(QStringLiteral("%1 takes exactly one argument named fileName, not (%2).")
                           .arg(operation, names.join(QStringLiteral(", "))));
    }
    const QString path = args.first().value.toString();
    if (path.isEmpty())
        throw RunError(QStringLiteral("%1 was given an empty file name.").arg(operation));
    return path;
}

} // namespace

class NativeApplication : public PresentationApplication, public std::enable_shared_from_this<NativeApplication>
{
public:
    bool hasQuit() const { return m_quit; }

    QString defaultValue() override { return QString::fromUtf16(NativeApplicationName); }
    void setVisible(bool value) override { m_visible = value; }

    void presentationsOpen(const NamedArguments& args) override
    {
        live();
        const QString path = fileNameArgument(args, QStringLiteral("Presentations.Open"));
        m_deck = presentation::Deck::open(path);
    }

    int slidesCount() override { return deck().slideCount(); }
    int shapesCount(int slide) override { return deck().shapeCount(slide); }
    QVariant hasTextFrame(int slide, int shape) override { return deck().hasTextFrame(slide, shape); }

    std::shared_ptr<TextRange> textRange(int slide, int shape) override
    {
        if (!deck().hasTextFrame(slide, shape))
            throw RunError(QStringLiteral("Shape %1 of slide %2 has no text frame.").arg(shape).arg(slide));
        return std::make_shared<Range>(shared_from_this(), slide, shape);
    }

    void activePresentationSaveAs(const NamedArguments& args) override
    {
        const QString path = fileNameArgument(args, QStringLiteral("ActivePresentation.SaveAs"));
        deck().saveAs(path);
    }

    void quit() override
    {
        m_deck.reset();
        m_quit = true;
    }

private:
    // A text range stays bound to its slide and shape; it keeps the application alive like any reference.
    class Range : public TextRange
    {
    public:
        Range(std::shared_ptr<NativeApplication> app, int slide, int shape)
            : m_app(std::move(app))
            , m_slide(slide)
            , m_shape(shape)
        { }
        int Replace(const QString& find, const QString& replacement, std::optional<int> after, bool matchCase) override
        {
            if (after)
                throw RunError(QStringLiteral("TextRange.Replace does not support a start position here."));
            return m_app->deck().replace(m_slide, m_shape, find, replacement, matchCase);
        }

    private:
        std::shared_ptr<NativeApplication> m_app;
        int m_slide;
        int m_shape;
    };

    void live() const
    {
        if (m_quit)
            throw RunError(QStringLiteral("The presentation engine has quit."));
    }

    presentation::Deck& deck()
    {
        live();
        if (!m_deck)
            throw RunError(QStringLiteral("No presentation is open."));
        return *m_deck;
    }

    std::unique_ptr<presentation::Deck> m_deck;
    bool m_visible = false;
    bool m_quit = false;
};

std::shared_ptr<PresentationApplication> NativeAutomation::createInstance()
{
    auto app = std::make_shared<NativeApplication>();
    m_running = app;
    return app;
}

std::shared_ptr<PresentationApplication> NativeAutomation::attachRunning()
{
    std::shared_ptr<NativeApplication> app = m_running.lock();
    if (!app || app->hasQuit())
        throw RunError(QStringLiteral("The native presentation engine is not running."));
    return app;
}

Automation& defaultAutomation()
{
    static NativeAutomation automation;
    return automation;
}

} // namespace qm::run
