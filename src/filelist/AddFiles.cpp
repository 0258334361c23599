/*
 * Turns the open-files dialog's selection and dropped URLs into paths for the file list.
 * JoinDialogSelection and ExplorerResultLength both rest on explorerFolder, which cuts the folder
 * from a path; DropFiles runs each step through the caller's Procedure so that one failing path is
 * reported and the others still go in.
 */
#include "AddFiles.h"

#include "common/Lifetime.h"
#include "common/Paths.h"

#include <QUrl>

namespace qm::filelist {

namespace {
// The folder part of a dialog result: no trailing "/" except for the root itself.
QString explorerFolder(const QString& path)
{
    QString folder = GetFolderPath(path);
    // Size 1 is the root "/" itself, which keeps its slash; "/a/" becomes "/a", and a path without
    // a slash gives empty text.
    if (folder.size() > 1)
        folder.chop(1);
    return folder;
}
} // namespace

QStringList JoinDialogSelection(const QStringList& chosen)
{
    if (chosen.size() <= 1)
        return chosen;
    QStringList out;
    out.reserve(chosen.size());
    for (const QString& path : chosen)
        out.append(CollapseBackslashes(explorerFolder(path) + u'/' + GetFileName(path)));
    return out;
}

qsizetype ExplorerResultLength(const QStringList& chosen)
{
    if (chosen.isEmpty())
        return 0;
    // One file counts its length plus two terminators, so "/a/b" counts 6.
    if (chosen.size() == 1)
        return chosen.first().size() + 2;
    // The folder is taken from the first path only: for "/x/p" and "/x/q" this gives 2 + 1, then 2
    // for each name with its NUL, then the final NUL, 8 in all.
    qsizetype length = explorerFolder(chosen.first()).size() + 1;
    for (const QString& path : chosen)
        length += GetFileName(path).size() + 1;
    return length + 1;
}

bool TooManyFilesChosen(const QStringList& chosen)
{
    return ExplorerResultLength(chosen) > DialogResultLimit;
}

QString tooManyFilesText()
{
    return QStringLiteral("You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.");
}

QStringList DroppedPaths(const QMimeData& data)
{
    QStringList out;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile())
            out.append(url.toLocalFile());
    return out;
}

void DropFiles(FileList& list, const QStringList& paths, Procedure& p, FolderSystem& system)
{
    for (const QString& path : paths) {
        if (programEnding())
            return;
        // test counts a check that throws as passed, so such a path is handed to the folder scan.
        if (p.test(100, [&] { return FolderExists(path); }))
            p.run(102, [&] { ListFolderTree(list, path, QStringLiteral("*.*"), p, 102, system); });
        else
            p.run(104, [&] { list.append(path); });
    }
}

} // namespace qm::filelist
