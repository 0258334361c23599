#include "Samples.h"

#include "AddFolder.h"

#include "common/Lifetime.h"
#include "common/Paths.h"
#include "common/SettingsKeys.h"

namespace qm::filelist {

namespace {
QString samplesFolder(const QString& programFolder)
{
    return programFolder + QStringLiteral("/Samples");
}

QByteArray keyBytes(const QString& key)
{
    const QByteArray bytes = key.toUtf8();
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
        letEventsRun();
        int v = static_cast<unsigned char>(b) + static_cast<unsigned char>(k.at(position));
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
        if (c.unicode() > 0xFF)
            throw FileListError(
                QStringLiteral("The scrambled text holds the character U+%1, which scrambling never makes")
                    .arg(c.unicode(), 4, 16, QLatin1Char('0')));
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
    for (const QString& name : ListFiles(folder, QStringLiteral("*.*")))
        paths.append(folder + u'/' + name);
    settings::setSamplesSnapshot(ScrambleText(paths.join(u'|'), QString::fromUtf16(SnapshotKey)));
}

bool IsPathInFileList(const FileList& list, const QString& path)
{
    return list.paths().contains(path, Qt::CaseSensitive);
}

void LoadSampleFiles(FileList& list, Prompts& prompts, const QString& shortTitle, const QString& programFolder)
{
    const QString joined = UnscrambleText(settings::samplesSnapshot(), QString::fromUtf16(SnapshotKey));
    const QStringList paths = joined.isEmpty() ? QStringList() : joined.split(u'|');
    for (const QString& path : paths)
        if (FileExists(path) && !IsPathInFileList(list, path))
            list.append(path);

    const Answer answer = prompts.message(
        shortTitle,
        QStringLiteral("Would you like this software to open the folder where these sample files are stored (so that "
                       "you can view them before working with them)?"),
        Buttons::YesNo, Icon::None, Answer::Yes);
    if (answer == Answer::Yes)
        prompts.openFolder(samplesFolder(programFolder));
}

} // namespace qm::filelist
