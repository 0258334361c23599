/*
 * Records the files of the program's Samples folder in a setting, scrambled, and later loads the
 * recorded files back into the file list. When the shipped folder cannot be written, each sample
 * is copied once into a folder under the user's data location, and those copies are loaded
 * instead. Scrambling shifts each UTF-8 byte of the text by a cycling key byte into a character up
 * to U+00FF, and UnscrambleText reverses the shift. The write check is a replaceable probe that
 * setWritableProbe swaps.
 */
#include "Samples.h"

#include "AddFolder.h"

#include "common/Error.h"
#include "common/Lifetime.h"
#include "common/Paths.h"
#include "common/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <unistd.h>

namespace qm::filelist {

namespace {
QString samplesFolder(const QString& programFolder)
{
    return programFolder + QStringLiteral("/Samples");
}

bool canWrite(const QString& folder)
{
    // access checks for the real user, and W_OK on a folder asks whether entries may be made in
    // it.
    return ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

WritableProbe& writableProbe()
{
    // The probe is a function-local static, so setWritableProbe replaces it for every later call.
    static WritableProbe probe = canWrite;
    return probe;
}

// The user's copy of a shipped sample, made when there is none yet; a copy already there is kept
// as it is (the user may have changed it).
QString userCopyOf(const QString& sample, const QString& userFolder)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(userFolder))
        throw FileListError(describe(userFolder,
                                     QStringLiteral("the folder for your copies of the sample files "
                                                    "cannot be made")));
    const QString copy = userFolder + u'/' + GetFileName(sample);
    if (FileExists(copy))
        return copy;
    QFile source(sample);
    if (!source.copy(copy))
        throw FileListError(describe(
            copy,
            QStringLiteral("the sample file cannot be copied here from %1: %2").arg(sample, source.errorString())));
    // A copy of a read-only original is the user's to change.
    QFile::setPermissions(copy, QFile::permissions(copy) | QFile::ReadOwner | QFile::WriteOwner);
    return copy;
}

QByteArray keyBytes(const QString& key)
{
    const QByteArray bytes = key.toUtf8();
    // An empty key would make the modulo by k.size() divide by zero, so it is refused first.
    if (bytes.isEmpty())
        throw FileListError(QStringLiteral("The scrambling key is empty"));
    return bytes;
}
} // namespace

QString ScrambleText(const QString& text, const QString& key)
{
    const QByteArray k = keyBytes(key);
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size());
    qsizetype position = 0;
    for (const char b : bytes) {
        // Events are let run once per byte.
        letEventsRun();
        // For example, byte 200 with key byte 100 gives 300, which wraps to 45.
        int v = static_cast<unsigned char>(b) + static_cast<unsigned char>(k.at(position));
        // The key position cycles, so byte i uses key byte i modulo the key length.
        position = (position + 1) % k.size();
        if (v > 255)
            v -= 255;
        out.append(QChar(static_cast<char16_t>(v)));
    }
    return out;
}

QString UnscrambleText(const QString& text, const QString& key)
{
    const QByteArray k = keyBytes(key);
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype position = 0;
    for (const QChar c : text) {
        letEventsRun();
        // Scrambled characters never exceed U+00FF, so a higher character cannot have come from
        // ScrambleText.
        if (c.unicode() > 0xFF)
            throw FileListError(
                QStringLiteral("The scrambled text holds the character U+%1, which scrambling never makes")
                    .arg(c.unicode(), 4, 16, QLatin1Char('0')));
        // This reverses the wrap: 45 with key byte 100 gives -55, which is raised to 200.
        int v = c.unicode() - static_cast<unsigned char>(k.at(position));
        if (v < 1)
            v += 255;
        bytes.append(static_cast<char>(v));
        position = (position + 1) % k.size();
    }
    return QString::fromUtf8(bytes);
}

void TakeSamplesSnapshot(const QString& programFolder)
{
    const QString folder = samplesFolder(programFolder);
    QStringList paths;
    // Only files directly in the Samples folder are recorded, not those in its subfolders, and
    // each is recorded as a full path.
    for (const QString& name : ListFiles(folder, QStringLiteral("*.*")))
        paths.append(folder + u'/' + name);
    // The paths are joined with "|" and scrambled with SnapshotKey before they are stored.
    settings::setSamplesSnapshot(ScrambleText(paths.join(u'|'), QString::fromUtf16(SnapshotKey)));
}

bool IsPathInFileList(const FileList& list, const QString& path)
{
    return list.paths().contains(path, Qt::CaseSensitive);
}

void LoadSampleFiles(FileList& list, Prompts& prompts, const QString& shortTitle, const QString& programFolder)
{
    const QString joined = UnscrambleText(settings::samplesSnapshot(), QString::fromUtf16(SnapshotKey));
    // Splitting empty text would give one empty path, so empty text gives no paths at all.
    const QStringList paths = joined.isEmpty() ? QStringList() : joined.split(u'|');
    const QString shipped = samplesFolder(programFolder);
    // Copies are used only when the shipped folder exists but cannot be written.
    const bool useCopies = FolderExists(shipped) && !writableProbe()(shipped);
    const QString shown = useCopies ? UserSamplesFolder() : shipped;
    for (const QString& recorded : paths) {
        // Recorded files that are gone are skipped without a report.
        if (!FileExists(recorded))
            continue;
        // Only files directly in the shipped folder are replaced by user copies. Other recorded
        // paths load as they are.
        const bool isShipped = GetFolderPath(recorded) == shipped + u'/';
        const QString path = useCopies && isShipped ? userCopyOf(recorded, shown) : recorded;
        // A path already in the list is not added again, and the comparison is exact, with case.
        if (!IsPathInFileList(list, path))
            list.append(path);
    }

    const Answer answer = prompts.message(
        shortTitle,
        QStringLiteral("Would you like this software to open the folder where these sample files are stored (so that "
                       "you can view them before working with them)?"),
        Buttons::YesNo, Icon::None, Answer::Yes);
    if (answer != Answer::Yes)
        return;
    // The folder of the copies is made with the first copy; with nothing copied (an empty record,
    // every sample gone) it is made here, so that the file manager is never sent to a missing folder.
    if (!FolderExists(shown) && !QDir().mkpath(shown))
        throw FileListError(describe(shown, QStringLiteral("the folder of the sample files cannot be made")));
    prompts.openFolder(shown);
}

QString UserSamplesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quillmere/Samples");
}

void setWritableProbe(WritableProbe probe)
{
    // An empty probe restores the default access check.
    writableProbe() = probe ? std::move(probe) : WritableProbe(canWrite);
}

} // namespace qm::filelist
