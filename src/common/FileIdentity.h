#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

// What a path names on disk: one answer to "is it a regular file" and "are these the same file" for
// every library.
namespace qm {

// The identity of a file: its device and inode, links followed.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Lets a set of identities remember the files already seen.
inline size_t qHash(const FileIdentity& identity, size_t seed = 0)
{
    return qHashMulti(seed, identity.device, identity.inode);
}

// The identity of the file path names (links followed); false when it cannot be read (missing path,
// empty text, no permission on a parent folder).
bool fileIdentity(const QString& path, FileIdentity& identity);

// True for a regular file (links followed); false for folders, pipes, devices and missing paths.
bool isRegularFile(const QString& path);

// True when both paths exist and name the same file (device and inode), also through links and
// hard links.
bool isSameFile(const QString& a, const QString& b);

// The first eight bytes of every OLE2 compound file (legacy binary decks, encrypted OOXML packages).
inline const QByteArray& ole2Signature()
{
    static const QByteArray signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    return signature;
}

} // namespace qm
