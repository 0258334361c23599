/*
 * Reads and rewrites the frame of a PowerPoint 97-2003 document stream. FrameReader checks the
 * "Current User" record and takes from it the offset of the newest user edit. readEdits then
 * follows each edit to the one before it and merges every persist directory into one id-to-offset
 * map; because std::map::emplace never overwrites, the entry met first (the newest) stays.
 * writeLiveDocument copies record lengths without bounds checks, so it relies on checkLiveObjects
 * having passed on the same frame and stream. It writes each live object once, then one directory
 * built by persistDirectoryBody and one user edit that "Current User" is made to name.
 */
#include "legacy/DocumentStream.h"

#include "legacy/LegacyError.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

namespace qm::legacy {

namespace {

// Caps how many distinct user edits are followed, so a very long chain that never repeats still
// ends.
constexpr int kMaxEdits = 4096;

// Holds references to the path and stream it was built from, so it must not outlive them; frame
// collects the result as the chain is read.
struct FrameReader
{
    const QString& path;
    const QByteArray& doc;
    PersistFrame frame;

    // Being noreturn lets each check call decline in place of returning a value.
    [[noreturn]] void decline(const QString& reason) const { throw Declined(path, reason); }

    // Checks, in order, the size and record type, the header token, the atom size, and then the
    // file and major versions. It returns the newest edit's offset, a 32-bit unsigned value
    // widened to qsizetype and so never negative.
    qsizetype readCurrentUser(const QByteArray& user) const
    {
        const char* p = user.constData();
        // kMinSize is 26 and the last field read sits at kRecordHeader + 16 = 24, so every read
        // below stays inside the checked size.
        if (user.size() < currentUser::kMinSize || le16(p + kRecordType) != rt::CurrentUserAtom)
            decline(QStringLiteral(
                "its \"Current User\" stream is not that of PowerPoint 97 or later (PowerPoint 95 or older wrote it)"));
        const quint32 token = le32(p + currentUser::kHeaderToken);
        // The encrypted token is tested first so that a protected deck is reported as protected
        // (LegacyError) rather than declined.
        if (token == currentUser::kEncryptedToken)
            throw LegacyError(passwordProtected(path));
        if (token != currentUser::kPlainToken || le32(p + currentUser::kSize) != currentUser::kAtomSize)
            decline(QStringLiteral("its \"Current User\" record is not that of PowerPoint 97 or later"));
        if (le16(p + currentUser::kDocFileVersion) != currentUser::kFileVersion
            || quint8(p[currentUser::kMajorVersion]) != currentUser::kMajor)
            decline(QStringLiteral("its file version says PowerPoint 95 or older wrote it"));
        return qsizetype(le32(p + currentUser::kOffsetToCurrentEdit));
    }

    // Follows the user edits from the newest; the first to name a persist id wins.
    void readEdits(qsizetype at)
    {
        // Remembered so that writeLiveDocument can copy the newest edit's other fields.
        frame.newestEdit = at;
        std::set<qsizetype> seen;
        std::set<qsizetype> directories; // each read once, however many edits name it
        bool newest = true;
        while (true) {
            // Runs before the bounds check. The 4097th distinct edit, or any edit offset seen a
            // second time, is reported as a loop.
            if (seen.size() >= size_t(kMaxEdits) || !seen.insert(at).second)
                decline(QStringLiteral("its chain of user edits loops"));
            // kMinLength is 0x1C, which covers the body fields up to kLastView. The encryption
            // field at 28 needs the longer kEncryptedLength tested below.
            if (at < 0 || at + kRecordHeader + userEdit::kMinLength > doc.size())
                decline(QStringLiteral("a user edit lies outside its document stream"));
            const char* p = doc.constData() + at;
            const quint32 length = le32(p + kRecordLength);
            // Bounding length by what is left of the stream lets writeLiveDocument later copy this
            // edit whole.
            if (le16(p + kRecordType) != rt::UserEditAtom || length < userEdit::kMinLength
                || qint64(length) > doc.size() - at - kRecordHeader)
                decline(QStringLiteral("its user edit at offset %1 is damaged").arg(at));
            const char* b = p + kRecordHeader;
            // Only the newest edit supplies the document id and the encryption check.
            if (newest) {
                frame.documentId = le32(b + userEdit::kDocPersistIdRef);
                if (length >= userEdit::kEncryptedLength && le32(b + userEdit::kEncryptSession) != 0)
                    throw LegacyError(passwordProtected(path));
                newest = false;
            }
            const qsizetype directory = qsizetype(le32(b + userEdit::kOffsetPersistDirectory));
            // Several edits may name the same directory. Reading it again would add nothing, since
            // emplace keeps the entries already merged.
            if (directories.insert(directory).second)
                readPersistDirectory(directory);
            const quint32 last = le32(b + userEdit::kOffsetLastEdit);
            // A previous-edit offset of 0 ends the chain, so an edit at offset 0 can never be
            // followed as an earlier one.
            if (last == 0)
                break;
            at = qsizetype(last);
        }
    }

    // Validates the record header and that the body lies in the stream, then decodes the entries
    // one after another.
    void readPersistDirectory(qsizetype at)
    {
        if (at < 0 || at + kRecordHeader > doc.size()
            || le16(doc.constData() + at + kRecordType) != rt::PersistDirectoryAtom)
            decline(QStringLiteral("a persist directory lies outside its document stream"));
        const quint32 length = le32(doc.constData() + at + kRecordLength);
        if (qint64(length) > doc.size() - at - kRecordHeader)
            decline(QStringLiteral("a persist directory runs past its document stream"));
        const char* p = doc.constData() + at + kRecordHeader;
        const char* end = p + length;
        // Any 1 to 3 trailing bytes too short for an entry are ignored.
        while (end - p >= 4) {
            const quint32 head = le32(p);
            p += 4;
            // For example, a head of 0x00200005 gives first id 5 and count 2, so the next two
            // offsets belong to ids 5 and 6.
            const quint32 first = head & persistEntry::kIdMask;
            const quint32 count = head >> persistEntry::kCountShift;
            // The product is taken in 64 bits so that a count near 0xFFF cannot overflow.
            if (qint64(count) * 4 > end - p)
                decline(QStringLiteral("a persist directory entry runs past its record"));
            // first is at most 0xFFFFF and count at most 0xFFF, so the sum cannot wrap. The count
            // > 0 test stops an empty entry at id 0, where first + count - 1 wraps to 0xFFFFFFFF,
            // from being rejected.
            if (first + count - 1 > persistEntry::kIdMask && count > 0)
                decline(QStringLiteral("a persist directory entry names ids beyond the largest there can be"));
            for (quint32 i = 0; i < count; ++i, p += 4) {
                const quint32 offset = le32(p);
                // Only the record header must lie inside here; checkLiveObjects checks the body's
                // length later.
                if (qint64(offset) + kRecordHeader > doc.size())
                    decline(QStringLiteral("persist object %1 lies outside its document stream").arg(first + i));
                // emplace keeps an id already named by a newer directory.
                frame.persist.emplace(first + i, offset);
            }
        }
    }
};

// Runs of consecutive ids, each an entry of its first id and count followed by the offsets.
QByteArray persistDirectoryBody(const std::map<quint32, quint32>& offsets)
{
    // Walks ids in ascending order and starts a new entry at each gap or after kMaxCount ids. For
    // example, ids 1, 2, 3 and 7 give an entry (1, count 3) with three offsets, then an entry (7,
    // count 1) with one.
    QByteArray body;
    for (auto run = offsets.begin(); run != offsets.end();) {
        auto next = std::next(run);
        quint32 count = 1;
        while (next != offsets.end() && next->first == std::prev(next)->first + 1 && count < persistEntry::kMaxCount) {
            ++next;
            ++count;
        }
        // count is at most 0xFFF and ids are at most 0xFFFFF, so the two fields never overlap in
        // the 32-bit head.
        append32(body, run->first | count << persistEntry::kCountShift);
        for (; run != next; ++run)
            append32(body, run->second);
    }
    return body;
}

} // namespace

PersistFrame readPersistFrame(const QString& path, const QByteArray& currentUserStream, const QByteArray& document)
{
    // The "Current User" record must be checked first because it supplies where the edit chain
    // starts.
    FrameReader reader {path, document, {}};
    reader.readEdits(reader.readCurrentUser(currentUserStream));
    return std::move(reader.frame);
}

// Maps each distinct offset to the end of its record and scans those offsets in ascending order.
// An object that starts before the previous one ends overlaps it. Ids that share an offset
// collapse into one entry, so sharing a record is not counted as overlap.
void checkLiveObjects(const QString& path, const PersistFrame& frame, const QByteArray& document)
{
    std::map<quint32, quint32> ends; // offset -> end of the record there
    std::map<quint32, quint32> idAt; // offset -> an id whose object is there
    for (const auto& [id, offset] : frame.persist) {
        // The header at offset was already checked to lie inside the stream, so this length read
        // is in range. The end is computed in 64 bits.
        const qint64 end = qint64(offset) + kRecordHeader + le32(document.constData() + offset + kRecordLength);
        if (end > document.size())
            throw Declined(path, QStringLiteral("persist object %1 runs past its document stream").arg(id));
        ends.emplace(offset, quint32(end));
        idAt.emplace(offset, id);
    }
    quint32 reached = 0;
    quint32 last = 0;
    for (const auto& [offset, end] : ends) {
        // For example, an object at 100 whose body is 12 bytes ends at 120, so a next object at
        // 116 is declined.
        if (offset < reached)
            throw Declined(path, QStringLiteral("persist objects %1 and %2 overlap").arg(last).arg(idAt.at(offset)));
        reached = end;
        last = idAt.at(offset);
    }
}

// Other than the persist directory, the user edits and "Current User", nothing in a deck names an offset
// of the document stream: objects refer to each other by persist id, and pictures live in a stream of
// their own. So the objects may move freely.
SavedStreams writeLiveDocument(const PersistFrame& frame, const QByteArray& currentUserStream,
                               const QByteArray& document, const std::map<quint32, const Record*>& rewritten)
{
    // The Document container goes first if the frame has it; every other id follows in ascending
    // order.
    std::vector<quint32> order;
    if (frame.persist.count(frame.documentId))
        order.push_back(frame.documentId);
    for (const auto& [id, offset] : frame.persist)
        if (id != frame.documentId)
            order.push_back(id);

    SavedStreams out;
    QByteArray& doc = out.document;
    doc.reserve(document.size());
    std::map<quint32, quint32> written; // id -> its offset in the new stream
    std::map<quint32, quint32> copied; // offset in the old stream -> in the new, of objects kept as read
    for (const quint32 id : order) {
        // A rewritten object is always written from its record tree, even when other ids shared
        // its old record.
        if (const auto r = rewritten.find(id); r != rewritten.end()) {
            written[id] = quint32(doc.size());
            writeRecord(*r->second, document, doc);
            continue;
        }
        const quint32 from = frame.persist.at(id);
        // Keyed by the old offset, so ids that shared one record still share one copy and one new
        // offset.
        const auto [at, fresh] = copied.emplace(from, quint32(doc.size()));
        if (fresh)
            doc.append(document.constData() + from,
                       kRecordHeader + qsizetype(le32(document.constData() + from + kRecordLength)));
        written[id] = at->second;
    }

    const quint32 directoryAt = quint32(doc.size());
    const QByteArray directory = persistDirectoryBody(written);
    // A record header with version and instance 0, the type and the body length, followed by the
    // body.
    append16(doc, 0);
    append16(doc, rt::PersistDirectoryAtom);
    append32(doc, quint32(directory.size()));
    doc.append(directory);

    const quint32 editAt = quint32(doc.size());
    // Copies the newest edit whole, header included. Only the three fields set below change.
    QByteArray edit = document.mid(
        frame.newestEdit, kRecordHeader + qsizetype(le32(document.constData() + frame.newestEdit + kRecordLength)));
    char* body = edit.data() + kRecordHeader;
    // With no earlier edit named, a reader stops at this edit.
    put32(body + userEdit::kOffsetLastEdit, 0);
    put32(body + userEdit::kOffsetPersistDirectory, directoryAt);
    // The seed is one past the largest id written and is never lowered. For example, if the
    // largest id is 40 the seed becomes 41 when the old seed was 35, but stays 50 when the old
    // seed was 50.
    const quint32 seed = written.empty() ? 1 : written.rbegin()->first + 1;
    put32(body + userEdit::kPersistIdSeed, std::max(seed, le32(body + userEdit::kPersistIdSeed)));
    doc.append(edit);

    out.currentUser = currentUserStream;
    // Only the offset of the current edit changes; every other byte of "Current User" is kept.
    put32(out.currentUser.data() + currentUser::kOffsetToCurrentEdit, editAt);
    return out;
}

} // namespace qm::legacy
