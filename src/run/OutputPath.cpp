#include "OutputPath.h"

#include "common/FileIdentity.h"
#include "common/Paths.h"

#include <QDir>

namespace qm::run {

namespace {

// One file the output must not name, in the forms it is compared by.
struct Protected
{
    QString collapsed;
    QString cleaned;
    bool exists = false;
    FileIdentity id;
};

Protected protectedFrom(const QString& path)
{
    const QString collapsed = CollapseBackslashes(path);
    Protected p;
    p.collapsed = collapsed;
    p.cleaned = QDir::cleanPath(collapsed);
    p.exists = fileIdentity(path, p.id);
    return p;
}

bool names(const QString& output, const Protected& p)
{
    if (output.compare(p.collapsed, Qt::CaseInsensitive) == 0)
        return true;
    if (QDir::cleanPath(output).compare(p.cleaned, Qt::CaseInsensitive) == 0)
        return true;
    FileIdentity o;
    return p.exists && fileIdentity(output, o) && o == p.id;
}

} // namespace

QString OutputPathFor(const QString& source, bool option1, bool option2, const QString& folderText,
                      const QString& previousOutput, const QStringList& listedFiles, const QStringList& writtenThisRun)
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
    for (const QString& f : writtenThisRun)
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
