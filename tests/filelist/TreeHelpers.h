#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

// Builds small folder trees inside a test's temporary folder. Entries ending in "/" are folders,
// the others files (their parents are made as needed). Each helper returns false as soon as a step
// fails; wrap every call in QVERIFY so that a tree that could not be built fails the test.
namespace treehelpers {

inline bool makeFile(const QString& path, const QByteArray& content = "x")
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

inline bool makeTree(const QString& root, const QStringList& entries)
{
    for (const QString& e : entries) {
        const QString path = root + u'/' + e;
        if (e.endsWith(u'/') ? !QDir().mkpath(path) : !makeFile(path))
            return false;
    }
    return true;
}

inline bool makeLink(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

inline bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace treehelpers
