/*
 * Walks folder trees level by level. Each level's subfolders are gathered, deeper levels are
 * gathered by recursion, and the whole result is then appended to the caller's collection. One
 * Scan value carries the procedure, the file-system seam, the options and the identities already
 * entered, so every recursive level shares the same duplicate and cycle state. Each step runs
 * through the procedure's test and run. Events are let run between folders, and every level
 * returns as soon as the program is ending.
 */
#include "FolderScan.h"

#include "common/ErrorReport.h"
#include "common/FileIdentity.h"
#include "common/Lifetime.h"
#include "common/Paths.h"

#include <QFile>
#include <QSet>

namespace qm::filelist {

namespace {

// PathLimit counts bytes, so the length is measured in the encoded bytes the file system sees, not
// in characters.
qsizetype encodedLength(const QString& path)
{
    return QFile::encodeName(path).size();
}

// The state of one scan, shared by every level.
struct Scan
{
    Procedure& procedure;
    FolderSystem& system;
    const ScanOptions& options;
    // Device-and-inode identities of every folder entered so far, seeded with the starting folders
    // and the output folder.
    QSet<FileIdentity> entered;
    FileIdentity root;
    // False when "/" could not be identified. No folder then counts as the root, and every folder
    // on a pseudo file system is skipped.
    bool haveRoot = false;

    bool isRoot(const QString& path) const
    {
        FileIdentity identity;
        return haveRoot && fileIdentity(path, identity) && identity == root;
    }
    // The root is entered even when its file system looks pseudo.
    bool mayEnter(const QString& path) { return isRoot(path) || !system.isPseudoFileSystem(path); }
};

void scanLevel(QStringList& folders, bool recurse, Scan& s)
{
    Procedure& p = s.procedure;
    QStringList found;
    // The loop iterates a copy because a refused folder is removed from folders during the loop.
    const QStringList elements = folders;
    for (const QString& v : elements) {
        if (!p.test(100, [&] { return FolderExists(v); }))
            continue;
        if (!p.test(102, [&] { return encodedLength(v) < PathLimit; }))
            continue;
        p.run(104, [] { letEventsRun(); });
        if (programEnding())
            return;
        if (!p.test(106, [&] { return s.mayEnter(v); }))
            continue;

        QList<SubfolderEntry> entries;
        p.run(108, [&] {
            try {
                entries = s.system.subfolders(v);
            } catch (const FileListError& e) {
                // Only permission and vanish errors remove the element. Other failures leave it in
                // the collection with no subfolders.
                if (e.dropsFolder()) {
                    folders.removeOne(v);
                    if (s.options.refused)
                        s.options.refused(v, e);
                }
            } catch (const std::exception&) {
                // Any other listing failure only ends the listing of this folder.
            }
        });
        for (const SubfolderEntry& e : entries) {
            p.run(110, [] { letEventsRun(); });
            if (programEnding())
                return;
            p.run(112, [&] {
                // Empty, over-long, "." and ".." names are skipped without a report.
                if (e.name.isEmpty() || e.name.size() > NameLimit || e.name == "." || e.name == "..")
                    return;
                if (HasUnusableCharacters(e.name)) {
                    // Only names that fail UTF-8 are reported. Valid names holding control
                    // characters are dropped silently.
                    if (s.options.notUtf8 && !IsValidUtf8(e.name))
                        s.options.notUtf8(v, e.name, true);
                    return;
                }
                const QString child = v + QFile::decodeName(e.name) + u'/';
                if (encodedLength(child) >= PathLimit)
                    return;
                // Checking the identity before inserting it ends link cycles and stops a folder
                // reached twice from being listed twice.
                if (s.entered.contains(e.identity))
                    return;
                s.entered.insert(e.identity);
                found.append(child);
            });
        }
    }

    // The recursive call appends the deeper levels to found, so found ends up as children, then
    // grandchildren, and so on.
    if (recurse && !found.isEmpty()) {
        scanLevel(found, true, s);
        if (programEnding())
            return;
    }

    // Each found folder is checked again before it joins the collection, because it may have
    // vanished during the deeper scan.
    for (const QString& w : std::as_const(found)) {
        if (!p.test(114, [&] { return FolderExists(w); }))
            continue;
        p.run(116, [] { letEventsRun(); });
        if (programEnding())
            return;
        if (p.test(118, [&] { return s.mayEnter(w); }))
            p.run(120, [&] { folders.append(w); });
    }
}

} // namespace

void GetSubDirectories2016(QStringList& folders, bool recurse, Prompts& prompts, FolderSystem& system,
                           const ScanOptions& options)
{
    Procedure procedure(prompts, procedureId(QStringLiteral("AddFolder"), QStringLiteral("GetSubDirectories2016")));
    Scan scan {procedure, system, options, {}, {}, false};
    // "/" is identified once so that mayEnter can let the root through.
    scan.haveRoot = fileIdentity(QStringLiteral("/"), scan.root);
    // The output folder counts as entered already: the scan never goes into it.
    FileIdentity output;
    if (!options.outputFolder.isEmpty() && fileIdentity(options.outputFolder, output))
        scan.entered.insert(output);
    // Seeding with the starting elements stops a link leading back up to them from being entered
    // again.
    for (const QString& v : std::as_const(folders)) {
        FileIdentity identity;
        if (fileIdentity(v, identity))
            scan.entered.insert(identity);
    }
    scanLevel(folders, recurse, scan);
}

bool IsValidUtf8(const QByteArray& name)
{
    // The bytes are round-tripped: invalid sequences decode to replacement characters, so the
    // re-encoded bytes differ from the originals.
    return QString::fromUtf8(name).toUtf8() == name;
}

bool HasUnusableCharacters(const QByteArray& name)
{
    if (!IsValidUtf8(name))
        return true;
    const QString text = QString::fromUtf8(name);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // C0 controls, DEL and the C1 range all count as unusable.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            return true;
    }
    return false;
}

} // namespace qm::filelist
