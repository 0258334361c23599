#pragma once

#include "Prompts.h"

#include <QString>
#include <functional>

// Every setting the program keeps: its stored name, its default and its type, in one place. Values
// are stored as text in the per-user store (Settings.h); the readers convert, the writers store at
// once.
//
// A failed write. Every writer throws qm::Error when the store cannot be written. The windows all
// treat that the same way: the failure is reported with the uniform error report, under the
// procedure and statement that made the write, and the window goes on; the value stays in effect
// for the rest of the session, it is only not remembered. Writes of options that are stored at
// every change (storeOption below) report the first failure only: later failures stay silent until
// a write succeeds again, so a broken store does not answer every keystroke with a box.
namespace qm::settings {

// The stored names.
inline constexpr char16_t MatchCaseKey[] = u"Check2";
inline constexpr char16_t WholeWordsKey[] = u"Check3";
inline constexpr char16_t EveryPlaceKey[] = u"Check4";
inline constexpr char16_t KeepGoingKey[] = u"Check5";
inline constexpr char16_t SelectedPageKey[] = u"TabSel";
inline constexpr char16_t OutputFolderKey[] = u"Text3";
inline constexpr char16_t SaveToFolderKey[] = u"Option1";
inline constexpr char16_t SaveBesideOriginalKey[] = u"Option2";
inline constexpr char16_t OutputPickerFolderKey[] = u"LastFolderDot";
inline constexpr char16_t ScanExtensionKey[] = u"Extension";
inline constexpr char16_t ScanFolderKey[] = u"LastFolder";
inline constexpr char16_t SamplesSnapshotKey[] = u"Snapshot";
inline constexpr char16_t SetsSeparatorKey[] = u"Form2.Text2";

// The main window's options. Readers throw qm::Error for stored text of the wrong type.
// "Match Case": 0 unchecked, 1 checked, 2 grey; default 0.
int matchCase();
void setMatchCase(int state);
// "Whole Words" and "Also Tables, Groups, Notes, Masters": stored as "Match Case" is; default 0.
int wholeWords();
void setWholeWords(int state);
int everyPlace();
void setEveryPlace(int state);
// "Don't stop at failures (list them in the results)": stored as "Match Case" is; default 0.
int keepGoing();
void setKeepGoing(int state);
// The selected input page; default 0.
int selectedPage();
void setSelectedPage(int index);
// The output folder box; the fallback (the desktop folder) when nothing is stored.
QString outputFolder(const QString& fallback);
void setOutputFolder(const QString& folder);
// "Save results to this folder"; default true.
bool saveToFolder();
void setSaveToFolder(bool on);
// "Save results in folder of original file"; default false.
bool saveBesideOriginal();
void setSaveBesideOriginal(bool on);

// The last answers of the main window's pickers; default empty, the scan's extension "ppt".
QString outputPickerFolder();
void setOutputPickerFolder(const QString& folder);
QString scanExtension();
void setScanExtension(const QString& extension);
QString scanFolder();
void setScanFolder(const QString& folder);

// The scrambled record of the sample decks; empty when none is stored.
QString samplesSnapshot();
void setSamplesSnapshot(const QString& record);

// The Load Sets dialog's separator; default "::", the separator sets files are written with.
QString setsSeparator();
void setSetsSeparator(const QString& separator);

// Runs write, an option's store at a change, under the policy above: a failure is reported as
// statement `line` of procedure `identifier` unless one was reported since the last successful
// write. True when the write succeeded.
bool storeOption(Prompts& prompts, const QString& identifier, int line, const std::function<void()>& write);

} // namespace qm::settings
