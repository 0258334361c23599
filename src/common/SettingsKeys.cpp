/*
 * Each option has a reader that fetches its stored text, falling back to a default, and converts
 * it, and a writer that formats the value and stores it at once. Numeric options go through
 * toWholeNumber and QString::number, Booleans through toBoolean and fromBoolean, and texts pass
 * through unchanged. storeOption wraps a writer so that a run of failures shows a single error
 * report, using one flag shared by all options.
 */
#include "SettingsKeys.h"

#include "Error.h"
#include "ErrorReport.h"
#include "Settings.h"

namespace qm::settings {

namespace {
QString key(const char16_t* name)
{
    return QString::fromUtf16(name);
}

QString text(const char16_t* name, const QString& fallback)
{
    return ReadSetting(key(name), fallback);
}

void store(const char16_t* name, const QString& value)
{
    WriteSetting(key(name), value);
}

// Set after a failed option write was reported; cleared by the next write that succeeds.
bool failureReported = false;
} // namespace

int matchCase()
{
    // Only a stored text that cannot be read as a number makes this throw; the default "0" never
    // does.
    return toWholeNumber(text(MatchCaseKey, QStringLiteral("0")));
}

void setMatchCase(int state)
{
    store(MatchCaseKey, QString::number(state));
}

int wholeWords()
{
    return toWholeNumber(text(WholeWordsKey, QStringLiteral("0")));
}

void setWholeWords(int state)
{
    store(WholeWordsKey, QString::number(state));
}

int everyPlace()
{
    return toWholeNumber(text(EveryPlaceKey, QStringLiteral("0")));
}

void setEveryPlace(int state)
{
    store(EveryPlaceKey, QString::number(state));
}

int keepGoing()
{
    return toWholeNumber(text(KeepGoingKey, QStringLiteral("0")));
}

void setKeepGoing(int state)
{
    store(KeepGoingKey, QString::number(state));
}

int selectedPage()
{
    return toWholeNumber(text(SelectedPageKey, QStringLiteral("0")));
}

void setSelectedPage(int index)
{
    store(SelectedPageKey, QString::number(index));
}

QString outputFolder(const QString& fallback)
{
    return text(OutputFolderKey, fallback);
}

void setOutputFolder(const QString& folder)
{
    store(OutputFolderKey, folder);
}

bool saveToFolder()
{
    // The default "1" goes through toBoolean's numeric branch and gives true, while the writer
    // stores "True" or "False".
    return toBoolean(text(SaveToFolderKey, QStringLiteral("1")));
}

void setSaveToFolder(bool on)
{
    store(SaveToFolderKey, fromBoolean(on));
}

bool saveBesideOriginal()
{
    return toBoolean(text(SaveBesideOriginalKey, QStringLiteral("0")));
}

void setSaveBesideOriginal(bool on)
{
    store(SaveBesideOriginalKey, fromBoolean(on));
}

QString outputPickerFolder()
{
    return text(OutputPickerFolderKey, QString());
}

void setOutputPickerFolder(const QString& folder)
{
    store(OutputPickerFolderKey, folder);
}

QString scanExtension()
{
    return text(ScanExtensionKey, QStringLiteral("ppt"));
}

void setScanExtension(const QString& extension)
{
    store(ScanExtensionKey, extension);
}

QString scanFolder()
{
    return text(ScanFolderKey, QString());
}

void setScanFolder(const QString& folder)
{
    store(ScanFolderKey, folder);
}

QString samplesSnapshot()
{
    return text(SamplesSnapshotKey, QString());
}

void setSamplesSnapshot(const QString& record)
{
    store(SamplesSnapshotKey, record);
}

QString setsSeparator()
{
    return text(SetsSeparatorKey, QStringLiteral("::"));
}

void setSetsSeparator(const QString& separator)
{
    store(SetsSeparatorKey, separator);
}

bool storeOption(Prompts& prompts, const QString& identifier, int line, const std::function<void()>& write)
{
    try {
        write();
        // Cleared only on success, so with failure, success, failure the second failure is
        // reported again.
        failureReported = false;
        return true;
    } catch (...) {
        // write may throw anything; currentFailureDescription can sort it because it runs inside
        // this catch block.
        if (!failureReported) {
            failureReported = true;
            showErrorReport(prompts, currentFailureDescription(), identifier, line);
        }
        return false;
    }
}

} // namespace qm::settings
