#pragma once

#include <QChar>
#include <QString>

// Path and file helpers. The text routines cut at the last separator or the last dot of the whole
// text and never touch the disk; the separator is a parameter so that backslash paths work too.
namespace qm {

inline constexpr QChar NativeSeparator = u'/';

// Text after the last separator; the whole text when there is none.
QString GetFileName(const QString& path, QChar sep = NativeSeparator);
// Text up to and including the last separator; empty when there is none.
QString GetFolderPath(const QString& path, QChar sep = NativeSeparator);
// Text before the last dot, unless that dot is the first character or there is none.
QString StripExtension(const QString& text);
// Text after the last dot; the whole text when there is none.
QString GetExtension(const QString& text);
// Doubled separators collapsed in one left-to-right pass. A leading run becomes two backslashes
// for a backslash path (a share) and one slash for a native path.
QString CollapseBackslashes(const QString& path, QChar sep = NativeSeparator);

// True when the path names an existing folder (links followed); false on any failure.
bool FolderExists(const QString& path);
// True when the path exists (file or folder) and its modification time can be read.
bool FileExists(const QString& path);
// Deletes the file at the path; every failure is ignored. Lets pending events run first.
void RemoveFile(const QString& path);
// The same deletion without letting events run first.
void RemoveFileNow(const QString& path);

// "~" alone or at the start of "~/..." names the home folder, as in the file dialogs; every other
// text (also "~name" and a "~" inside a path) is returned unchanged.
QString ExpandHome(const QString& path);

// The program folder (pointer images, samples, the office module) of the executable in
// executableFolder: <prefix>/lib/quillmere for an executable installed in <prefix>/bin, else the
// executable's own folder (the build tree).
QString ProgramFolderOf(const QString& executableFolder);

} // namespace qm
