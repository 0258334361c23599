#pragma once

#include "FileList.h"

#include "common/Prompts.h"

#include <QString>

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
// shortTitle) whether to open programFolder/Samples, and opens it on Yes.
void LoadSampleFiles(FileList& list, Prompts& prompts, const QString& shortTitle, const QString& programFolder);

} // namespace qm::filelist
