#pragma once

#include "OfficeBackendImpl.h"

#include <vector>

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextRange.hpp>

// One legacy deck in the office: loading it (and loading it again, replaying the edits, after the
// office was replaced), the slide and shape look-up, saving and closing (DeckImpl.cpp); reading and
// replacing text portion by portion, hyperlink text included (PortionReplace.cpp); walking the places
// beyond the slides' own frames: groups, tables, notes pages and masters (PlaceReplace.cpp).
namespace qm::office {

class DeckImpl : public OfficeDeck
{
public:
    DeckImpl(OfficeBackendImpl& session, const QString& path);
    ~DeckImpl() override;

    QString sourcePath() const override { return path; }
    bool olderFormat() const override { return older; }
    QString formatName() const override { return format; }
    int slideCount() override;
    int shapeCount(int slide) override;
    bool hasTextFrame(int slide, int shape) override;
    QString text(int slide, int shape) override;
    int replace(int slide, int shape, const QString& find, const QString& replacement,
                presentation::MatchOptions options) override;
    presentation::PlaceCounts replaceInPlaces(presentation::Places places, const QString& find,
                                              const QString& replacement, presentation::MatchOptions options) override;
    void saveAs(const QString& target) override;
    void close() override;

    // Runs f against the loaded document under the watchdog; after an office loss the office is
    // restarted, the file loaded again, earlier edits replayed and f tried once more.
    template <class F> auto run(F&& f) -> decltype(f())
    {
        for (;;) {
            try {
                if (!document.is() || generation != s.generation)
                    load();
                return guarded(f);
            } catch (const OfficeLost& loss) {
                forget();
                if (retried)
                    throw OfficeError(qm::describe(path,
                                                   lossDescription(loss)
                                                       + QStringLiteral(", also on the second try; the file "
                                                                        "was not processed")));
                retried = true;
                used = milliseconds(0);
                s.restartAfterLoss();
            }
        }
    }

private:
    // One replace as it was asked for, kept to be made again after an office restart: in one frame
    // (places empty) or in every place of places.
    struct Edit
    {
        int slide;
        int shape;
        QString find;
        QString replacement;
        presentation::MatchOptions options;
        presentation::Places places {};
    };

    struct Portion
    {
        enum class Kind {
            Plain, // text
            Link, // a hyperlink (a URL field): its visible text is searched and replaced, its target kept
            Field, // any other field (slide number, date, ...): never touched, ends a run of text
        };
        Reference<css::text::XTextRange> range;
        QString text;
        Kind kind;
        Reference<css::beans::XPropertySet> field; // the hyperlink, for Kind::Link
    };
    using Paragraph = std::vector<Portion>;

    // Runs f under the watchdog with what is left of this file's time budget.
    template <class F> auto guarded(F&& f) -> decltype(f())
    {
        struct Account
        {
            DeckImpl* self;
            Clock::time_point begin;
            ~Account() { self->used += std::chrono::duration_cast<milliseconds>(Clock::now() - begin); }
        } account {this, Clock::now()};
        return s.call(s.limit - used, f);
    }

    QString lossDescription(const OfficeLost& loss) const;
    void load();
    void forget();
    void closeDocument();
    // The slide's draw page (cached), or OfficeError naming the slide count.
    Reference<css::container::XIndexAccess> pageAt(int slide);
    Reference<css::drawing::XShape> shapeAt(int slide, int shape);
    // The shape's own text, or null when it has no text frame.
    Reference<css::text::XText> textOf(int slide, int shape);
    Reference<css::text::XText> requireText(int slide, int shape);
    std::vector<Paragraph> paragraphs(const Reference<css::text::XText>& text);
    // Makes edit (once more, on a replay); returns the count per place.
    presentation::PlaceCounts applyEdit(const Edit& edit);
    int applyReplace(const Edit& edit);
    presentation::PlaceCounts applyPlaces(const Edit& edit);
    // Replaces in one text (a frame or a table cell); find and replacement hold line breaks as "\v".
    int replaceInText(const Reference<css::text::XText>& text, const QString& find, const QString& replacement,
                      presentation::MatchOptions options);
    // Puts a hyperlink with link's target and representation (its visible text) in place of link.
    void replaceLink(const Reference<css::text::XText>& text, const Portion& link, const QString& representation);
    // Replaces in every shape of shapes (a page or a group): text frames count for direct, the frames
    // of groups (at any depth) for grouped, table cells for tables; a place not in edit.places is skipped.
    void replaceInShapes(const Reference<css::container::XIndexAccess>& shapes, const Edit& edit,
                         presentation::Place direct, presentation::Place grouped, presentation::Place tables,
                         presentation::PlaceCounts& counts);
    int replaceInTable(const Reference<css::drawing::XShape>& table, const Edit& edit);
    // A cursor at position (in UTF-16 units) from anchor's start.
    Reference<css::text::XTextCursor> cursorAt(const Reference<css::text::XText>& text,
                                               const Reference<css::text::XTextRange>& anchor, qsizetype position);
    void insertAt(const Reference<css::text::XText>& text, const Reference<css::text::XTextRange>& anchor,
                  qsizetype position, const QString& replacement);
    void removeAt(const Reference<css::text::XText>& text, const Reference<css::text::XTextRange>& anchor,
                  qsizetype position, qsizetype length);

    OfficeBackendImpl& s;
    QString path;
    QString filter;
    QString format;
    bool older = false;
    int generation = -1;
    bool retried = false;
    milliseconds used {0};

    Reference<css::lang::XComponent> document;
    Reference<css::container::XIndexAccess> pages;
    std::vector<Reference<css::container::XIndexAccess>> slides; // cached draw pages, index slide - 1
    std::vector<Reference<css::uno::XInterface>> keep; // everything handed out, held until close
    std::vector<Edit> journal; // the edits that replaced something, in order; empty: the deck is unchanged
};

// True for a kind of shape that has a text frame of its own (not a group, table, picture, embedded
// object, media or slide preview).
bool isTextFrameShapeType(const OUString& type);

// Moves cursor right by count characters, selecting when expand is true; false when the text ends
// first.
bool moveRight(const Reference<css::text::XTextCursor>& cursor, qsizetype count, bool expand);

} // namespace qm::office
