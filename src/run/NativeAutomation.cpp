#include "NativeAutomation.h"

#include "legacy/LegacyAccount.h"
#include "legacy/LegacyDeck.h"
#include "office/OfficeSession.h"
#include "opendocument/OpenDocumentDeck.h"
#include "presentation/Deck.h"
#include "presentation/FileKind.h"

#include <type_traits>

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

// One open presentation, whichever engine edits it.
class Document
{
public:
    virtual ~Document() = default;
    virtual int slideCount() = 0;
    virtual int shapeCount(int slide) = 0;
    virtual bool hasTextFrame(int slide, int shape) = 0;
    virtual int replace(int slide, int shape, const QString& find, const QString& replacement,
                        presentation::MatchOptions options)
        = 0;
    virtual presentation::PlaceCounts replaceInPlaces(presentation::Places places, const QString& find,
                                                      const QString& replacement, presentation::MatchOptions options)
        = 0;
    virtual void saveAs(const QString& path) = 0;
    // Reports matches to observer where the engine can list them (the native library); else ignored.
    virtual void observeMatches(const presentation::MatchObserver& observer) { (void)observer; }
    // What the saved file's format means for the user, when it differs from the source's; else empty.
    virtual QString formatNote() const { return {}; }
    // The account of the deck opened from path, as it is now (see presentation/Account.h).
    virtual presentation::LeftCounts account(const presentation::AccountRequest& request, const QString& path) = 0;
};

// A document over either engine's deck, which offer the same operations.
template <typename DeckType> class DeckDocument : public Document
{
public:
    // declined: why the native legacy editor passed the deck on to the office, when it did.
    explicit DeckDocument(std::unique_ptr<DeckType> deck, QString declined = {})
        : m_deck(std::move(deck))
        , m_declined(std::move(declined))
    { }
    int slideCount() override { return m_deck->slideCount(); }
    int shapeCount(int slide) override { return m_deck->shapeCount(slide); }
    bool hasTextFrame(int slide, int shape) override { return m_deck->hasTextFrame(slide, shape); }
    int replace(int slide, int shape, const QString& find, const QString& replacement,
                presentation::MatchOptions options) override
    {
        const int count = m_deck->replace(slide, shape, find, replacement, options);
        m_replaced += count;
        return count;
    }
    presentation::PlaceCounts replaceInPlaces(presentation::Places places, const QString& find,
                                              const QString& replacement, presentation::MatchOptions options) override
    {
        const presentation::PlaceCounts counts = m_deck->replaceInPlaces(places, find, replacement, options);
        m_replaced += counts.total();
        return counts;
    }
    void saveAs(const QString& path) override { m_deck->saveAs(path); }
    void observeMatches(const presentation::MatchObserver& observer) override
    {
        if constexpr (!std::is_same_v<DeckType, office::OfficeDeck>)
            m_deck->observeMatches(observer);
    }
    presentation::LeftCounts account(const presentation::AccountRequest& request, const QString& path) override
    {
        if constexpr (std::is_same_v<DeckType, presentation::Deck>
                      || std::is_same_v<DeckType, opendocument::OpenDocumentDeck>)
            return m_deck->account(request);
        // Either engine of a legacy deck leaves the places outside the scope as they are in the file.
        return legacy::accountLegacy(path, request);
    }
    QString formatNote() const override
    {
        // A deck in which nothing was replaced is written as a copy of its source, by every engine.
        if (m_replaced == 0)
            return {};
        // Legacy decks older than PowerPoint 97 come out in the 97-2003 format.
        QStringList notes;
        if constexpr (std::is_same_v<DeckType, office::OfficeDeck>)
            if (m_deck->olderFormat())
                notes << QStringLiteral("written as a PowerPoint 97-2003 deck (the source is a %1)")
                             .arg(m_deck->formatName());
        if constexpr (std::is_same_v<DeckType, opendocument::OpenDocumentDeck>)
            if (!m_deck->formatNote().isEmpty())
                notes << m_deck->formatNote();
        if (!m_declined.isEmpty() && notes.isEmpty())
            notes << QStringLiteral("rewritten by LibreOffice: the native editor declined it (%1)").arg(m_declined);
        return notes.join(QStringLiteral("; "));
    }

private:
    std::unique_ptr<DeckType> m_deck;
    QString m_declined;
    qint64 m_replaced = 0; // replacements made, in every place
};

// QUILLMERE_LEGACY=office sends every legacy deck to the office bridge; otherwise the native editor
// takes those it can.
bool legacyThroughOffice()
{
    return qEnvironmentVariable("QUILLMERE_LEGACY").compare(QLatin1String("office"), Qt::CaseInsensitive) == 0;
}

// The engine for a file, chosen by its content, never by its name.
std::unique_ptr<Document> openDocument(const QString& path, const NativeAutomation::OfficeSource& officeSource)
{
    // Only a compound file needs judging here: anything else goes to the OOXML engine, which refuses
    // what is no presentation with its own description (judging a zip first read its directory twice).
    const presentation::FileKind kind
        = presentation::isCompoundFile(path) ? presentation::detectFileKind(path) : presentation::FileKind::Ooxml;
    if (kind == presentation::FileKind::Encrypted)
        throw RunError(passwordProtected(path));
    if (kind == presentation::FileKind::LegacyPowerPoint) {
        // PowerPoint 97 and later decks are edited natively; older ones, and any the native editor
        // declines (or cannot read), go to the office as before.
        QString declined;
        if (!legacyThroughOffice()) {
            try {
                return std::make_unique<DeckDocument<legacy::LegacyDeck>>(legacy::LegacyDeck::open(path));
            } catch (const legacy::Declined& e) {
                declined = e.reason();
            } catch (const legacy::LegacyError& e) {
                if (e.description() == passwordProtected(path))
                    throw RunError(e.description());
                const QString prefix = qm::describe(path, QString());
                declined = e.description().startsWith(prefix) ? e.description().mid(prefix.size()) : e.description();
            }
        }
        // The office module loads here, on the first legacy deck of a run.
        QString why;
        if (!office::OfficeSession::available(&why))
            throw RunError(qm::describe(
                path,
                declined.isEmpty() ? why : why + QStringLiteral(" (the native editor declined it: %1)").arg(declined)));
        // Closing the document (at Quit or on failure) leaves the office running for the next file.
        office::OfficeSession& office = officeSource ? officeSource() : office::OfficeSession::instance();
        return std::make_unique<DeckDocument<office::OfficeDeck>>(office.open(path), declined);
    }
    if (presentation::isOpenDocument(path))
        return std::make_unique<DeckDocument<opendocument::OpenDocumentDeck>>(
            opendocument::OpenDocumentDeck::open(path));
    return std::make_unique<DeckDocument<presentation::Deck>>(presentation::Deck::open(path));
}

} // namespace

class NativeApplication : public PresentationApplication, public std::enable_shared_from_this<NativeApplication>
{
public:
    explicit NativeApplication(NativeAutomation& owner)
        : m_owner(owner)
    { }

    bool hasQuit() const { return m_quit; }

    QString defaultValue() override { return QString::fromUtf16(NativeApplicationName); }
    void setVisible(bool value) override { m_visible = value; }

    void presentationsOpen(const NamedArguments& args) override
    {
        live();
        const QString path = fileNameArgument(args, QStringLiteral("Presentations.Open"));
        m_deck = openDocument(path, m_owner.m_office);
        m_deck->observeMatches(m_observer);
        m_path = path;
    }

    int slidesCount() override { return deck().slideCount(); }
    int shapesCount(int slide) override { return deck().shapeCount(slide); }
    QVariant hasTextFrame(int slide, int shape) override { return deck().hasTextFrame(slide, shape); }

    std::shared_ptr<TextRange> textRange(int slide, int shape) override
    {
        if (!deck().hasTextFrame(slide, shape))
            throw RunError::fail(m_path,
                                 QStringLiteral("shape %1 on slide %2 has no text frame").arg(shape).arg(slide));
        return std::make_shared<Range>(shared_from_this(), slide, shape);
    }

    presentation::PlaceCounts replaceInPlaces(presentation::Places places, const QString& find,
                                              const QString& replacement, presentation::MatchOptions options) override
    {
        // The frames of shapes placed directly on slides are reached through their text ranges.
        places &= ~presentation::Places(presentation::Place::Frames);
        if (!places)
            return {};
        return deck().replaceInPlaces(places, find, replacement, options);
    }

    void observeMatches(presentation::MatchObserver observer) override
    {
        m_observer = std::move(observer);
        if (m_deck)
            m_deck->observeMatches(m_observer);
    }

    std::optional<presentation::LeftCounts> account(const presentation::AccountRequest& request) override
    {
        return deck().account(request, m_path);
    }

    void activePresentationSaveAs(const NamedArguments& args) override
    {
        const QString path = fileNameArgument(args, QStringLiteral("ActivePresentation.SaveAs"));
        deck().saveAs(path);
        m_owner.m_lastFormatNote = deck().formatNote();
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
        int Replace(const QString& find, const QString& replacement, std::optional<int> after, bool matchCase,
                    bool wholeWords) override
        {
            if (after)
                throw RunError(QStringLiteral("TextRange.Replace does not support a start position here."));
            return ReplaceMatching(find, replacement, after, {matchCase, wholeWords});
        }
        int ReplaceMatching(const QString& find, const QString& replacement, std::optional<int> after,
                            presentation::MatchOptions options) override
        {
            if (after)
                throw RunError(QStringLiteral("TextRange.Replace does not support a start position here."));
            return m_app->deck().replace(m_slide, m_shape, find, replacement, options);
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

    Document& deck()
    {
        live();
        if (!m_deck)
            throw RunError(QStringLiteral("No presentation is open."));
        return *m_deck;
    }

    NativeAutomation& m_owner;
    std::unique_ptr<Document> m_deck;
    QString m_path; // of the open deck, for descriptions
    presentation::MatchObserver m_observer;
    bool m_visible = false;
    bool m_quit = false;
};

std::shared_ptr<PresentationApplication> NativeAutomation::createInstance()
{
    m_lastFormatNote.clear();
    auto app = std::make_shared<NativeApplication>(*this);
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
