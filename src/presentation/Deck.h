#pragma once

#include "presentation/Account.h"
#include "presentation/Matcher.h"
#include "presentation/PresentationError.h"
#include "presentation/Scope.h"

#include <QString>
#include <functional>
#include <memory>

class QFile;

// The native presentation library: opens a deck of the OOXML family (.pptx .pptm .potx .potm .ppsx
// .ppsm, recognised by content), edits the text frames of the shapes placed directly on its slides
// and, when asked, the text of every other place (groups, tables, notes, masters and layouts, charts,
// SmartArt), and saves the whole package under a new path. Slide and shape indexes count from 1.
namespace qm::presentation {

// One match a replacement is about to make: where it is and the stretch of text it was found in (the
// text of one paragraph between fields, line breaks as "\v"), as the matching saw it.
struct MatchSeen
{
    int slide = 0; // from 1; 0 for a place of no slide (masters, layouts, notes and handout masters)
    Place place = Place::Frames;
    QString stretch;
    Match match;
};
using MatchObserver = std::function<void(const MatchSeen&)>;

// Opens path for reading into file, unbuffered. Throws PresentationError when it does not exist, is a
// folder or anything else than a regular file (a pipe would block the read), or cannot be read.
void openDeckFile(QFile& file, const QString& path);

class Deck
{
public:
    // Opens the deck read-only. Throws PresentationError for anything that is not a readable
    // OOXML presentation (not a zip, truncated, encrypted, legacy binary, broken parts, ...).
    static std::unique_ptr<Deck> open(const QString& path);
    virtual ~Deck() = default;

    virtual int slideCount() const = 0;
    virtual int shapeCount(int slide) const = 0;
    virtual bool hasTextFrame(int slide, int shape) const = 0;
    // The frame's plain text, paragraphs joined by "\r", line breaks as "\v", fields included.
    virtual QString text(int slide, int shape) const = 0;
    // Replaces every non-overlapping occurrence in the shape's text frame; returns how many.
    // Throws PresentationError for a shape without a text frame or a text XML cannot carry.
    virtual int replace(int slide, int shape, const QString& find, const QString& replacement, MatchOptions options)
        = 0;
    // Replaces every non-overlapping occurrence in every place of places other than Frames (the
    // frames are reached shape by shape through replace()), with the same rules; returns the count per
    // place. Throws PresentationError as replace() does.
    virtual PlaceCounts replaceInPlaces(Places places, const QString& find, const QString& replacement,
                                        MatchOptions options)
        = 0;
    // From now on every counted match of replace() and replaceInPlaces() is reported to observer
    // before it is replaced (an empty observer stops the reports). The matches are those of the
    // replacement itself, so they chain from pair to pair exactly as the replacements do.
    void observeMatches(MatchObserver observer) { m_observer = std::move(observer); }
    // Writes the whole package to path (temporary file beside it, then renamed). Throws on failure.
    virtual void saveAs(const QString& path) = 0;
    // After the replacements: every occurrence of the request's find texts still in the deck as it is
    // now, by place (see Account.h). A part that cannot be read is named in unchecked, never thrown.
    virtual LeftCounts account(const AccountRequest& request) = 0;

protected:
    MatchObserver m_observer;
};

} // namespace qm::presentation
