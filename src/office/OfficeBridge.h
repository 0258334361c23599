#pragma once

#include "common/Error.h"
#include "presentation/Matcher.h"
#include "presentation/Scope.h"

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <memory>

// What crosses between the program and the office module (libquillmere-office.so, loaded at run
// time): abstract classes over Qt and standard types only, never a UNO type, so the program links
// no LibreOffice library. Both sides share Qt and libstdc++; the module's failures arrive as
// OfficeError, which the program catches as qm::Error. Slide and shape indexes count from 1.
// Any change to these classes changes kInterfaceVersion: a module of another version is refused.
namespace qm::office {

// Bumped whenever a class below changes shape; the program refuses a module of another version.
inline constexpr int kInterfaceVersion = 3;
// The one exported symbol of the module: an OfficeEntry.
inline constexpr char kEntryPointName[] = "quillmere_office_entry";

// The leading words of every "the module or the office is missing" problem; a reason follows.
inline QString officeNeeded()
{
    return QStringLiteral("legacy PowerPoint decks need LibreOffice Impress (install the Debian package "
                          "\"libreoffice-impress\")");
}

// Every failure of the bridge: the description reads "<path>: <problem>" (qm::describe).
class OfficeError : public qm::Error
{
public:
    using qm::Error::Error;
};

// One legacy deck loaded (hidden, read-only, macros never run) in the session's office. The deck keeps
// every office reference it used until close(), and replays its own edits after an office restart.
class OfficeDeck
{
public:
    virtual ~OfficeDeck() = default; // closes the document; never throws

    virtual QString sourcePath() const = 0;
    // True when the source is older than PowerPoint 97 (PowerPoint 95 or 4.0): saving converts it.
    virtual bool olderFormat() const = 0;
    // The source's format in words, e.g. "PowerPoint 97-2003 binary presentation".
    virtual QString formatName() const = 0;

    // Counts and text of the slides' own shapes (notes, masters and layouts are not visited).
    // Each throws OfficeError when the office fails twice in a row on this file.
    virtual int slideCount() = 0;
    virtual int shapeCount(int slide) = 0;
    // True for a shape on the slide that holds text of its own (not a group, table or picture).
    virtual bool hasTextFrame(int slide, int shape) = 0;
    // The frame's text: paragraphs joined by "\r", line breaks as "\v", fields as they read.
    virtual QString text(int slide, int shape) = 0;
    // Replaces every non-overlapping occurrence of find in the shape's text frame, left to right,
    // never rescanning inserted text; text fields are left alone and end a run of matchable text,
    // except a hyperlink, whose visible text is searched on its own and replaced (its target kept).
    // A "\n" or "\v" in find or replacement means a line break. Returns the number of replacements.
    // Throws OfficeError for a shape without a text frame or when the office fails.
    virtual int replace(int slide, int shape, const QString& find, const QString& replacement,
                        presentation::MatchOptions options)
        = 0;
    // Replaces in every place of places other than Frames (groups, tables, notes, masters: each slide
    // master, its notes master and the handout master; the office has no layout pages), as replace()
    // does in a frame; charts and SmartArt are embedded objects in legacy decks and stay untouched.
    // Returns the count per place. Throws OfficeError when the office fails.
    virtual presentation::PlaceCounts replaceInPlaces(presentation::Places places, const QString& find,
                                                      const QString& replacement, presentation::MatchOptions options)
        = 0;
    // Writes the deck as a PowerPoint 97-2003 binary file of the source's kind (presentation, show
    // or template) to a temporary file beside path, checks it, and renames it over path. A deck in
    // which nothing was replaced is written as a byte copy of its source (an older format stays so).
    // Throws OfficeError and leaves nothing at path's temporary name on failure, and refuses a path
    // that names the source file (also through a link). The result has the mode of any new file.
    virtual void saveAs(const QString& path) = 0;
    // Closes the document in the office (the office keeps running). Idempotent; never throws.
    virtual void close() = 0;
};

// One office process, owned by the module's side of a session: started on first use, reused,
// restarted by a watchdog when it hangs or dies. Not thread-safe.
class OfficeBackend
{
public:
    virtual ~OfficeBackend() = default; // shuts the office down

    // The office program this backend runs, or empty (and why, naming the package to install) when
    // there is none.
    virtual QString program(QString* why) const = 0;
    virtual std::unique_ptr<OfficeDeck> open(const QString& path) = 0;
    virtual void setTimeLimit(std::chrono::milliseconds limit) = 0;
    virtual std::chrono::milliseconds timeLimit() const = 0;
    virtual qint64 officePid() const = 0;
    virtual int startCount() const = 0;
    virtual void shutdown() = 0;
    // Ends the office by its process id only: for exit time, when the UNO runtime may be gone.
    virtual void endAtExit() = 0;
};

// What the entry point hands out; lives as long as the process.
class OfficeEntry
{
public:
    // program: the office program to run; empty for the one the module was built for (or soffice
    // on PATH when that is missing).
    virtual std::unique_ptr<OfficeBackend> createBackend(const QString& program) = 0;

protected:
    ~OfficeEntry() = default;
};

// The entry point's type: writes the module's kInterfaceVersion to *version and returns its entry,
// which the caller uses only when the versions agree.
using OfficeEntryPoint = OfficeEntry* (*)(int* version);

} // namespace qm::office
