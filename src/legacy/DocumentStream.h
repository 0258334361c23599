#pragma once

#include "legacy/Records.h"

#include <QByteArray>
#include <QString>

#include <map>

// The frame of a PowerPoint 97-2003 document stream: the "Current User" stream names the newest user
// edit, each user edit names its persist directory and the edit before it, and the directories merged
// (the newest naming an id wins) give the offset of every live persist object's record. Read here, and
// written again as a full save that holds only the live objects.
namespace qm::legacy {

// A record header: version and instance, then the type at kRecordType, the body's length at
// kRecordLength; the body follows at kRecordHeader.
inline constexpr qsizetype kRecordType = 2, kRecordLength = 4, kRecordHeader = 8;

// Fields of the CurrentUserAtom, from the start of the "Current User" stream (header included).
namespace currentUser {
inline constexpr qsizetype kMinSize = 26, kSize = kRecordHeader + 0, kHeaderToken = kRecordHeader + 4,
                           kOffsetToCurrentEdit = kRecordHeader + 8, kDocFileVersion = kRecordHeader + 14,
                           kMajorVersion = kRecordHeader + 16;
inline constexpr quint32 kAtomSize = 0x14, kPlainToken = 0xE391C05F, kEncryptedToken = 0xF3D1C4DF;
inline constexpr quint16 kFileVersion = 0x03F4;
inline constexpr quint8 kMajor = 3;
} // namespace currentUser

// Fields of the UserEditAtom's body.
namespace userEdit {
inline constexpr qsizetype kLastSlideIdRef = 0, kOffsetLastEdit = 8, kOffsetPersistDirectory = 12,
                           kDocPersistIdRef = 16, kPersistIdSeed = 20, kLastView = 24, kEncryptSession = 28;
inline constexpr quint32 kMinLength = 0x1C, kEncryptedLength = 0x20;
} // namespace userEdit

// A persist directory entry: the first id (20 bits) and how many offsets follow (12 bits).
namespace persistEntry {
inline constexpr quint32 kIdMask = 0xFFFFF, kMaxCount = 0xFFF;
inline constexpr int kCountShift = 20;
} // namespace persistEntry

struct PersistFrame
{
    qsizetype newestEdit = 0; // offset of the newest UserEditAtom in the stream
    quint32 documentId = 0; // the persist id of the Document container
    std::map<quint32, quint32> persist; // every live persist id -> offset of its record
};

// Reads the chain of user edits from the newest and merges their persist directories. Throws Declined
// (naming path) for a "Current User" record PowerPoint 95 or older wrote, a chain that loops or leaves
// the stream or a damaged directory; LegacyError for a password-protected deck.
PersistFrame readPersistFrame(const QString& path, const QByteArray& currentUserStream, const QByteArray& document);

// A full save copies every live object whole. Throws Declined (naming path) when one runs past the
// stream or two overlap (ids may share one record).
void checkLiveObjects(const QString& path, const PersistFrame& frame, const QByteArray& document);

struct SavedStreams
{
    QByteArray document;
    QByteArray currentUser;
};

// The full save: every live persist object in its latest version (the document container first, then
// ascending ids; a rewritten object from its record tree, any other as its bytes in document), then one
// persist directory of them all and one user edit that names no earlier edit, keeping the newest edit's
// other fields; "Current User" then names that edit. No superseded record is carried over.
SavedStreams writeLiveDocument(const PersistFrame& frame, const QByteArray& currentUserStream,
                               const QByteArray& document, const std::map<quint32, const Record*>& rewritten);

} // namespace qm::legacy
