/*
 * Lists the matching files of one folder and feeds the files of a whole scanned tree into a
 * FileList. ListFiles reads entries through the folder-stream helpers, filters them by
 * WildcardPattern and file type, and orders them with ListingOrder. ListFolderTree first extends
 * the folder collection with GetSubDirectories2016, then calls ListFiles for each folder and
 * appends the paths that survive its filters. Result files written beside their sources are left
 * out, so a later run does not pick them up.
 */
#include "FileListing.h"

#include "FolderScan.h"
#include "Wildcard.h"

#include "common/FileIdentity.h"
#include "common/Lifetime.h"
#include "common/Paths.h"

#include <QFile>
#include <QList>
#include <QSet>
#include <algorithm>
#include <cerrno>

namespace qm::filelist {

QStringList ListFiles(const QString& folder, const QString& pattern, QList<QByteArray>* notUtf8)
{
    // The trailing "/" lets names be joined straight onto dirPath, both for the type lookup and in
    // the failure text.
    const QString dirPath = folder.endsWith(u'/') ? folder : folder + u'/';
    const auto failure = [&dirPath](int errorNumber) {
        return FileListError::failSystem(dirPath, QStringLiteral("cannot list its files"), errorNumber);
    };
    FolderStream dir = OpenFolder(dirPath);
    if (!dir) {
        // errno is saved before anything can change it. A folder that is missing or is not a
        // folder gives an empty list rather than an error.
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
            // Names that are not valid UTF-8 are diverted only when the caller passed notUtf8.
            // Otherwise they stay in the result as decoded by QFile::decodeName.
            if (notUtf8 && !IsValidUtf8(entry)) {
                notUtf8->append(entry);
                continue;
            }
            raw.append(entry);
            names.append(name);
        }
    }
    // A read failure from NextFolderEntry throws after the loop, so a partial listing is never
    // returned.
    if (error != 0)
        throw failure(error);
    QStringList out;
    out.reserve(names.size());
    // raw and names share positions, so the order computed from both picks the decoded names in
    // sorted order.
    for (const qsizetype i : ListingOrder(raw, names))
        out.append(names.at(i));
    return out;
}

bool IsExistingFile(const QString& path)
{
    return isRegularFile(path);
}

QString ResultNameBeside(const QString& name)
{
    return StripExtension(name) + QStringLiteral("_replaced.") + GetExtension(name);
}

void ListFolderTree(FileList& list, const QString& folder, const QString& pattern, Procedure& caller, int line,
                    FolderSystem& system, const ScanOptions& options)
{
    // The collection holds paths ending in "/", as the scan expects. Each element has that slash
    // chopped off again before it is listed.
    QStringList folders {folder + u'/'};
    GetSubDirectories2016(folders, true, caller.prompts(), system, options);
    if (programEnding())
        return;
    // With the output folder being the scanned folder, every result lands beside its file.
    FileIdentity scanned;
    FileIdentity output;
    // Identities compare device and inode, so an output folder reached through a link still counts
    // as the scanned folder.
    const bool resultsBeside = options.outputsBeside
        || (!options.outputFolder.isEmpty() && fileIdentity(folder, scanned)
            && fileIdentity(options.outputFolder, output) && scanned == output);
    for (const QString& element : std::as_const(folders)) {
        const QString dir = element.chopped(1);
        QStringList names;
        QList<QByteArray> notUtf8;
        // When caller.run returns false, the failure has already been reported through caller and
        // this folder adds nothing to the list.
        if (!caller.run(line, [&] { names = ListFiles(dir, pattern, options.notUtf8 ? &notUtf8 : nullptr); }))
            continue;
        for (const QByteArray& name : std::as_const(notUtf8))
            options.notUtf8(element, name, false);
        QSet<QString> results;
        if (resultsBeside)
            for (const QString& name : std::as_const(names))
                results.insert(ResultNameBeside(name).toCaseFolded());
        for (const QString& name : std::as_const(names)) {
            if (name.startsWith(u'~') || results.contains(name.toCaseFolded()))
                continue;
            const QString joined = dir + u'/' + name;
            // Only dot files are checked for write bits, so few names cost an extra stat.
            if (name.startsWith(u'.') && HasWriteBit(joined))
                continue; // ListFiles gave existing files only
            list.append(CollapseBackslashes(joined));
        }
    }
}

} // namespace qm::filelist
