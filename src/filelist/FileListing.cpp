#include "FileListing.h"

#include "FolderScan.h"
#include "Wildcard.h"

#include "common/FileIdentity.h"
#include "common/Lifetime.h"
#include "common/Paths.h"

#include <QFile>
#include <QList>
#include <algorithm>
#include <cerrno>

namespace qm::filelist {

QStringList ListFiles(const QString& folder, const QString& pattern)
{
    const QString dirPath = folder.endsWith(u'/') ? folder : folder + u'/';
    const auto failure = [&dirPath](int errorNumber) {
        return FileListError::failSystem(dirPath, QStringLiteral("cannot list its files"), errorNumber);
    };
    FolderStream dir = OpenFolder(dirPath);
    if (!dir) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return {};
        throw failure(error);
    }
    const WildcardPattern matcher(pattern);
    QList<QByteArray> raw;
    QStringList names;
    int error = 0;
    while (const dirent* e = NextFolderEntry(dir.get(), error)) {
        if (e->d_type == DT_DIR)
            continue;
        const QByteArray entry(e->d_name);
        const QString name = QFile::decodeName(entry);
        // The entry's type is in the listing on most file systems: only a link or an entry of unknown
        // type is looked up.
        if (matcher.matches(name) && (e->d_type == DT_REG || IsExistingFile(dirPath + name))) {
            raw.append(entry);
            names.append(name);
        }
    }
    if (error != 0)
        throw failure(error);
    QStringList out;
    out.reserve(names.size());
    for (const qsizetype i : ListingOrder(raw, names))
        out.append(names.at(i));
    return out;
}

bool IsExistingFile(const QString& path)
{
    return isRegularFile(path);
}

void ListFolderTree(FileList& list, const QString& folder, const QString& pattern, Procedure& caller, int line,
                    FolderSystem& system)
{
    QStringList folders {folder + u'/'};
    GetSubDirectories2016(folders, true, caller.prompts(), system);
    if (programEnding())
        return;
    for (const QString& element : std::as_const(folders)) {
        const QString dir = element.chopped(1);
        QStringList names;
        if (!caller.run(line, [&] { names = ListFiles(dir, pattern); }))
            continue;
        for (const QString& name : std::as_const(names)) {
            if (name.startsWith(u'~'))
                continue;
            const QString joined = dir + u'/' + name;
            if (name.startsWith(u'.') && HasWriteBit(joined))
                continue; // ListFiles gave existing files only
            list.append(CollapseBackslashes(joined));
        }
    }
}

} // namespace qm::filelist
