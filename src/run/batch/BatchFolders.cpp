/*
 * Turns the FILE arguments of the batch tool into the inputs to process, and manages the output
 * folders they need. Folder arguments are scanned with the shared folder-tree listing. Its error
 * reports and callbacks become BatchNotice entries instead of dialogs. The listed paths are then
 * filtered by extension and given their folder relative to the argument. makeFolders records the
 * folders it creates, and removeEmptyFolders takes that same list away again, deepest first.
 */
#include "BatchFolders.h"

#include "common/Error.h"
#include "common/ErrorReport.h"
#include "common/Paths.h"
#include "filelist/FileList.h"
#include "filelist/FileListing.h"
#include "filelist/FolderScan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qm::run {

namespace {

// Takes the reports of the folder routines: no one answers, each is a failed notice.
class ReportCollector : public Prompts
{
public:
    explicit ReportCollector(QList<BatchNotice>& notices)
        : m_notices(notices)
    { }
    Answer message(const QString&, const QString& text, Buttons, Icon, Answer fallback) override
    {
        // A report reads "<folder>: <problem>\r\nin <procedure> at line <n>...": the description is
        // enough here.
        const QString description = text.section(QStringLiteral("\r\n"), 0, 0);
        QString folder = description.section(QStringLiteral(": "), 0, 0);
        if (folder.size() > 1 && folder.endsWith(u'/'))
            folder.chop(1);
        m_notices.append({folder, {}, true, description});
        return fallback;
    }
    QString input(const QString&, const QString&, const QString&) override { return {}; }
    QStringList openFiles(const QString&, const QString&) override { return {}; }
    QString openFile(const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&) override { return {}; }
    QString browseFolder(const QString&, const QString&) override { return {}; }
    void openFolder(const QString&) override { }

private:
    QList<BatchNotice>& m_notices;
};

// The folder argument without trailing separators (the root stays "/").
QString folderRoot(const QString& argument)
{
    QString root = CollapseBackslashes(argument);
    while (root.size() > 1 && root.endsWith(u'/'))
        root.chop(1);
    return root;
}

} // namespace

bool parseExtensions(const QString& list, QStringList& extensions, QString& problem)
{
    extensions.clear();
    // Example: " .PPTX, ppt,pptx" gives ["pptx", "ppt"]. One leading dot is removed, the case is
    // lowered and repeats are dropped in first-seen order. "pptx," fails on its empty last entry,
    // and "tar.gz" fails on its inner dot.
    if (list.trimmed().isEmpty()) {
        problem = QStringLiteral("--ext: the list is empty.");
        return false;
    }
    for (QString e : list.split(u',')) {
        e = e.trimmed();
        if (e.startsWith(u'.'))
            e.remove(0, 1);
        // Wildcards, dots and slashes are refused, so each entry is a plain suffix that can be
        // compared with QFileInfo::suffix().
        if (e.isEmpty() || e.contains(u'.') || e.contains(u'/') || e.contains(u'*') || e.contains(u'?')) {
            problem = QStringLiteral("--ext: \"%1\" is no extension (give names like pptx,ppt).").arg(e);
            return false;
        }
        e = e.toLower();
        if (!extensions.contains(e))
            extensions.append(e);
    }
    return true;
}

QList<BatchInput> expandArguments(const QStringList& arguments, const QStringList& extensions, const QString& outDir,
                                  bool beside, QList<BatchNotice>& notices)
{
    QList<BatchInput> inputs;
    for (const QString& argument : arguments) {
        // Anything that is not a folder is passed through untouched, whether or not it exists.
        if (!FolderExists(argument)) {
            inputs.append({argument, QString()});
            continue;
        }
        const QString root = folderRoot(argument);
        // The collector and the callbacks append to notices while the scan runs.
        ReportCollector reports(notices);
        Procedure caller(reports, QStringLiteral("quillmere-batch"));
        filelist::FileList found;
        filelist::ScanOptions options;
        options.outputFolder = outDir;
        options.outputsBeside = beside;
        options.refused = [&notices](const QString& folder, const filelist::FileListError& failure) {
            notices.append({folder.size() > 1 ? folder.chopped(1) : folder, {}, true, failure.description()});
        };
        options.notUtf8 = [&](const QString& folder, const QByteArray& name, bool subfolder) {
            // A file counts when it has one of the extensions; a subfolder always, since all it holds
            // is left out with it. A file beginning with "~" is left out whatever its name holds.
            if (!subfolder && name.startsWith('~'))
                return;
            if (subfolder || extensions.contains(QFileInfo(QString::fromUtf8(name)).suffix(), Qt::CaseInsensitive))
                notices.append({folder, name, false, QStringLiteral("the name is not valid UTF-8")});
        };
        filelist::ListFolderTree(found, root, QStringLiteral("*"), caller, 0, filelist::FolderSystem::native(),
                                 options);
        const QString prefix = root.endsWith(u'/') ? root : root + u'/';
        for (const QString& path : found.paths()) {
            const QFileInfo info(path);
            // A name with unusable characters is dropped here without a notice.
            if (filelist::HasUnusableCharacters(QFile::encodeName(info.fileName())))
                continue;
            // The extension must match exactly, case aside, so "deck.pptx.bak" is not taken. A
            // name that is only an extension, such as ".pptx", is left out because its base name
            // is empty.
            if (!extensions.contains(info.suffix(), Qt::CaseInsensitive) || info.completeBaseName().isEmpty())
                continue;
            const QString folder = info.path();
            // Example: the root "/in" and the file "/in/a/b/deck.pptx" give "a/b". For
            // "/in/deck.pptx" the folder is "/in", which lacks the trailing slash of prefix, so
            // its relative folder is empty.
            inputs.append({path, folder.startsWith(prefix) ? folder.mid(prefix.size()) : QString()});
        }
    }
    return inputs;
}

QString outputFolderFor(const BatchInput& input, const QString& outDir)
{
    if (input.relativeFolder.isEmpty())
        return outDir;
    return outDir + u'/' + input.relativeFolder;
}

bool makeFolders(const QString& folder, QStringList& created, QString& problem)
{
    QStringList missing;
    // Walks up from the cleaned folder to the first one that exists, prepending each missing one,
    // so the outer folders come first. Example: "/out/a/b" under an existing "/out" gives
    // "/out/a", then "/out/a/b".
    for (QString f = QDir::cleanPath(folder); !f.isEmpty() && !QFileInfo::exists(f);) {
        missing.prepend(f);
        const QString parent = QFileInfo(f).path();
        // A root that does not exist is its own parent, and the walk stops there.
        if (parent == f)
            break;
        f = parent;
    }
    for (const QString& f : std::as_const(missing)) {
        // A folder that appeared between the check and mkdir() is accepted.
        if (!QDir().mkdir(f) && !FolderExists(f)) {
            problem = describe(f, QStringLiteral("the output folder cannot be made"));
            return false;
        }
        created.append(f);
    }
    // This also catches a folder that already existed as a file, when nothing was missing and the
    // loop made nothing.
    if (!FolderExists(folder)) {
        problem = describe(folder, QStringLiteral("the output folder is no folder"));
        return false;
    }
    return true;
}

void removeEmptyFolders(const QStringList& created)
{
    // The reverse order removes a child before its parent, so a parent left empty by that removal
    // can go too.
    for (auto it = created.crbegin(); it != created.crend(); ++it)
        QDir().rmdir(*it); // fails, as it should, on a folder that holds anything
}

} // namespace qm::run
