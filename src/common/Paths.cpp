/*
 * Path text helpers that cut at the last separator or dot, together with thin stat and QFile
 * wrappers for existence and deletion, home expansion and finding the installed program folder.
 * Only RemoveFile touches the event loop.
 */
#include "Paths.h"

#include "Lifetime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace qm {

QString GetFileName(const QString& path, QChar sep)
{
    // lastIndexOf gives -1 when there is no separator, so mid(0) returns the whole text.
    return path.mid(path.lastIndexOf(sep) + 1);
}

QString GetFolderPath(const QString& path, QChar sep)
{
    const qsizetype p = path.lastIndexOf(sep);
    return p < 0 ? QString() : path.left(p + 1);
}

QString StripExtension(const QString& text)
{
    const qsizetype p = text.lastIndexOf(u'.');
    // p > 0 keeps a leading dot: ".profile" comes back unchanged, while "a.b.c" gives "a.b".
    return p > 0 ? text.left(p) : text;
}

QString GetExtension(const QString& text)
{
    // With no dot mid(0) returns the whole text; "a." gives empty text.
    return text.mid(text.lastIndexOf(u'.') + 1);
}

namespace {
QString collapsePairs(QStringView text, QChar sep)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        out.append(text[i]);
        // One following separator is skipped per pair, so three in a row become two: "a///b" gives
        // "a//b".
        if (text[i] == sep && i + 1 < text.size() && text[i + 1] == sep)
            ++i;
    }
    return out;
}
} // namespace

QString CollapseBackslashes(const QString& path, QChar sep)
{
    // Most paths hold no doubled separator: they come back as they are, shared rather than copied.
    const QChar doubled[] = {sep, sep};
    // Early return needs a nonempty path with no doubled pair and, for backslash paths, no leading
    // separator, since a single leading backslash must still become two.
    if (!path.isEmpty() && !path.contains(QStringView(doubled, 2)) && (sep != u'\\' || path[0] != sep))
        return path;
    if (path.isEmpty() || path[0] != sep)
        return collapsePairs(path, sep);
    qsizetype q = 0;
    // The whole leading run is swallowed however long it is: with '/' the path "///a//b" gives
    // "/a/b".
    while (q < path.size() && path[q] == sep)
        ++q;
    const QString lead = sep == u'\\' ? QStringLiteral("\\\\") : QString(sep);
    return lead + collapsePairs(QStringView(path).mid(q), sep);
}

bool FolderExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

void RemoveFile(const QString& path)
{
    letEventsRun();
    RemoveFileNow(path);
}

void RemoveFileNow(const QString& path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

QString ExpandHome(const QString& path)
{
    if (path == u"~")
        return QDir::homePath();
    if (path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

QString ProgramFolderOf(const QString& executableFolder)
{
    const QString folder = QDir::cleanPath(executableFolder);
    const QString installed = QDir::cleanPath(folder + QStringLiteral("/../lib/quillmere"));
    // Only a folder literally named bin with an existing ../lib/quillmere counts as installed;
    // otherwise the executableFolder comes back uncleaned.
    if (QFileInfo(folder).fileName() == u"bin" && FolderExists(installed))
        return installed;
    return executableFolder;
}

} // namespace qm
