#include "OutputPath.h"

#include "common/Paths.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

namespace qm::run {

namespace {

struct FileId
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// Device and inode of the file a path names, links followed.
FileId fileIdOf(const QString& path)
{
    FileId id;
    struct stat st
    {
    };
    if (!path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0) {
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
    }
    return id;
}

// One file the output must not name, in the forms it is compared by.
struct Protected
{
    QString collapsed;
    QString cleaned;
    FileId id;
};

Protected protectedFrom(const QString& path)
{
    const QString collapsed = CollapseBackslashes(path);
    return {collapsed, QDir::cleanPath(collapsed), fileIdOf(path)};
}

bool names(const QString& output, const Protected& p)
{
    if (output.compare(p.collapsed, Qt::CaseInsensitive) == 0)
        return true;
    if (QDir::cleanPath(output).compare(p.cleaned, Qt::CaseInsensitive) == 0)
        return true;
    if (!p.id.exists)
        return false;
    const FileId o = fileIdOf(output);
    return o.exists && o.device == p.id.device && o.inode == p.id.inode;
}

} // namespace

QString OutputPathFor(const QString& source, bool option1, bool option2, const QString& folderText,
                      const QString& previousOutput, const QStringList& listedFiles)
{
    QString output;
    if (option1)
        output = folderText + u'/' + GetFileName(source);
    else if (option2)
        output = GetFolderPath(source) + u'/' + GetFileName(source);
    else
        output = previousOutput;
    output = CollapseBackslashes(output);

    QList<Protected> guarded {protectedFrom(source)};
    for (const QString& f : listedFiles)
        guarded.append(protectedFrom(f));
    const auto namesGuarded = [&](const QString& path) {
        for (const Protected& p : guarded)
            if (names(path, p))
                return true;
        return false;
    };
    // Every round makes the name longer, so it ends after at most one round per guarded file.
    for (qsizetype round = 0; round <= guarded.size() && namesGuarded(output); ++round)
        output = StripExtension(output) + QStringLiteral("_replaced.") + GetExtension(source);
    return output;
}

} // namespace qm::run
