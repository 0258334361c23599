#pragma once

#include "common/Error.h"

#include <QString>
#include <chrono>
#include <memory>

// The LibreOffice Impress bridge for legacy binary decks (.ppt .pps .pot, PowerPoint 97-2003 and the
// older PowerPoint 95 / 4.0 files LibreOffice reads). One office process per program run, owned by
// this library: started on first use, reused, restarted by a watchdog when it hangs or dies, and shut
// down at the end. No UNO type appears here, so callers compile without the office SDK; when the SDK
// was not found at build time, available() is false and open() throws. Slide and shape indexes
// count from 1. Not thread-safe: use a session from one thread.
namespace qm::office {

// Every failure of this library: the description names the file and what went wrong.
class OfficeError : public qm::Error
{
public:
    using qm::Error::Error;
};

class OfficeSession;

// One legacy deck loaded (hidden, read-only, macros never run) in the session's office. The deck keeps
// every office reference it used until close(), and replays its own edits after an office restart.
class OfficeDeck
{
public:
    ~OfficeDeck(); // closes the document; never throws

    QString sourcePath() const;
    // True when the source is older than PowerPoint 97 (PowerPoint 95 or 4.0): saving converts it.
    bool olderFormat() const;
    // The source's format in words, e.g. "PowerPoint 97-2003 binary presentation".
    QString formatName() const;

    // Counts and text of the slides' own shapes (notes, masters and layouts are not visited).
    // Each throws OfficeError when the office fails twice in a row on this file.
    int slideCount();
    int shapeCount(int slide);
    // True for a shape on the slide that holds text of its own (not a group, table or picture).
    bool hasTextFrame(int slide, int shape);
    // The frame's text: paragraphs joined by "\r", line breaks as "\v", fields as they read.
    QString text(int slide, int shape);
    // Replaces every non-overlapping occurrence of find in the shape's text frame, left to right,
    // never rescanning inserted text; text fields are left alone and end a run of matchable text.
    // A "\n" or "\v" in find or replacement means a line break. Returns the number of replacements.
    // Throws OfficeError for a shape without a text frame or when the office fails.
    int replace(int slide, int shape, const QString& find, const QString& replacement, bool matchCase);
    // Writes the deck as a PowerPoint 97-2003 binary file of the source's kind (presentation, show
    // or template) to a temporary file beside path, checks it, and renames it over path.
    // Throws OfficeError and leaves nothing at path's temporary name on failure, and refuses a path
    // that names the source file (also through a link). The result has the mode of any new file.
    void saveAs(const QString& path);
    // Closes the document in the office (the office keeps running). Idempotent; never throws.
    void close();

private:
    friend class OfficeSession;
    struct Impl;
    explicit OfficeDeck(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

class OfficeSession
{
public:
    // program: the soffice.bin to run; the default is LibreOffice's on Debian.
    explicit OfficeSession(const QString& program = defaultProgram());
    ~OfficeSession(); // shutdown()

    OfficeSession(const OfficeSession&) = delete;
    OfficeSession& operator=(const OfficeSession&) = delete;

    // The program-wide session (never destroyed; shutdownAll() ends its office).
    static OfficeSession& instance();
    // Shuts down the program-wide session's office, if one runs. Safe to call more than once, from
    // main after the event loop, from QCoreApplication::aboutToQuit and from atexit (it is registered
    // there when the first office starts).
    static void shutdownAll();

    static QString defaultProgram();
    // True when the bridge was built and the office program exists. why, when given and the answer
    // is false, receives a description that names the Debian package to install.
    static bool available(QString* why = nullptr, const QString& program = defaultProgram());

    // Opens a legacy binary deck, starting the office if needed. Refuses, with OfficeError, an empty
    // file, anything that is not a PowerPoint binary deck by content (OOXML included), encrypted decks
    // ("password-protected presentations are not supported") and files the office cannot read.
    std::unique_ptr<OfficeDeck> open(const QString& path);

    // Working time the office gets per file before the watchdog kills and restarts it (the file is
    // then tried once more). Default 120 s.
    void setTimeLimit(std::chrono::milliseconds limit);
    std::chrono::milliseconds timeLimit() const;

    // Process id of the running office, or 0 when none runs.
    qint64 officePid() const;
    // How many times an office was started (a restart counts too).
    int startCount() const;
    // Terminates the office (killed when it does not answer within a few seconds). Never throws.
    void shutdown();

private:
    friend class OfficeDeck;
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace qm::office
