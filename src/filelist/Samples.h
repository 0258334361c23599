#pragma once

#include "FileList.h"

#include "common/Prompts.h"

#include <QString>
#include <functional>

// The sample decks shipped in the program folder's "Samples", and the scrambled record of their
// paths kept in the setting "Snapshot".
namespace qm::filelist {

inline constexpr char16_t SnapshotKey[] = u"tamarind";

// Scrambles the UTF-8 bytes of text with the key's bytes (each byte plus the key byte, wrapping
// from 255 to 1); every result byte 1-255 becomes the character U+0001-U+00FF. Lets events run
// once per byte.
QString ScrambleText(const QString& text, const QString& key);
// Reverses ScrambleText; exact for every text without U+0000. Throws FileListError for a
// character above U+00FF, which ScrambleText never makes.
QString UnscrambleText(const QString& text, const QString& key);

// Lists programFolder/Samples ("*.*") and stores its file paths, joined by "|" and scrambled, as
// "Snapshot" (empty when there are none). Throws qm::Error when the settings cannot be written.
void TakeSamplesSnapshot(const QString& programFolder);

// True when some entry equals path exactly.
bool IsPathInFileList(const FileList& list, const QString& path);

// Appends the recorded sample paths that exist and are not listed yet, then asks (caption
// shortTitle) whether to open the samples' folder, and opens it on Yes. When the user cannot write
// into programFolder/Samples (a program installed for all users), the recorded samples are first
// copied into UserSamplesFolder(), each only when its copy is not there yet, and the copies are
// listed and opened instead, so that results can be saved beside them. The folder opened on Yes is
// made first when it is missing. Throws FileListError naming the file when a copy cannot be made
// (the samples copied before it are listed), or naming the folder when it cannot be made.
void LoadSampleFiles(FileList& list, Prompts& prompts, const QString& shortTitle, const QString& programFolder);

// The user's copies of the samples: <user data folder>/Quillmere/Samples (~/.local/share/...).
QString UserSamplesFolder();

// Whether the user may create files in a folder. The real check asks the system (access(2)); root
// may write everywhere, so a test replaces it to play a read-only folder. An empty probe restores
// the real check.
using WritableProbe = std::function<bool(const QString& folder)>;
void setWritableProbe(WritableProbe probe);

} // namespace qm::filelist
