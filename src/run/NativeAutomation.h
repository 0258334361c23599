#pragma once

#include "Automation.h"

#include <functional>
#include <memory>

namespace qm::office {
class OfficeSession;
}

namespace qm::run {

class NativeApplication;

// The automation interface over the presentation engines: the native library for the OOXML family
// and, for legacy binary decks, LibreOffice Impress (chosen per file by content). It is always installed: creating an
// instance always succeeds. An instance runs from its creation until it quits or its last reference
// is released, so attaching succeeds only inside one replacement call, on the instance that call
// created. Its default value is NativeApplicationName, never "Microsoft PowerPoint".
class NativeAutomation : public Automation
{
public:
    std::shared_ptr<PresentationApplication> createInstance() override;
    // Throws RunError when no instance made here is running.
    std::shared_ptr<PresentationApplication> attachRunning() override;
    // After a save in the last call: what the written format means for the user when it is not the
    // source's own (a deck older than PowerPoint 97 comes out as a 97-2003 deck); else empty, as for a
    // deck in which nothing was replaced (written as a copy of its source).
    const QString& lastFormatNote() const { return m_lastFormatNote; }
    // Where a legacy deck the native editor leaves to the office gets its office session: called only
    // for such a deck, on the thread that opens it. Unset (the default): the program-wide session. The
    // session given must outlive the instances created here, and serve no other thread meanwhile.
    using OfficeSource = std::function<office::OfficeSession&()>;
    void setOfficeSource(OfficeSource source) { m_office = std::move(source); }

private:
    friend class NativeApplication;
    std::weak_ptr<NativeApplication> m_running;
    QString m_lastFormatNote;
    OfficeSource m_office;
};

inline constexpr auto NativeApplicationName = u"Quillmere native presentation engine";

} // namespace qm::run
