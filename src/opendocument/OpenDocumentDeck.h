#pragma once

#include "presentation/Deck.h"

#include <QString>
#include <memory>

// The native engine of OpenDocument presentations: a package (.odp, .otp) read through the shared zip
// package reader, or a flat XML file (.fodp). Slides are the draw:page elements of the content; their
// shapes are the drawing elements placed directly on a page. The places beyond the slides' own frames
// are groups (draw:g at any depth), tables (table:table in frames, merged cells once), notes
// (presentation:notes), masters (style:master-page with their shapes and notes) and the titles of
// embedded charts. Only the parts that changed are written again; every other entry is copied raw, so
// "mimetype" stays the first entry, stored.
namespace qm::opendocument {

class OpenDocumentDeck : public presentation::Deck
{
public:
    // Opens the presentation read-only. Throws PresentationError for anything that is not a readable
    // OpenDocument presentation; an encrypted package is refused with the password wording.
    static std::unique_ptr<OpenDocumentDeck> open(const QString& path);

    // What the saved file means for the user beyond its text: a signed package whose content changed
    // no longer carries a valid signature. Empty otherwise; meaningful after saveAs().
    virtual QString formatNote() const = 0;
};

} // namespace qm::opendocument
