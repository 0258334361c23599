/*
 * Reads a record and its whole subtree from a document stream and writes a tree back out. readAt
 * walks recursively and checks, in order, the nesting depth, the shared record budget, and the
 * header's bounds before trusting the length. A container is read child by child until its body is
 * filled. writeRecord emits each header with a zero length and patches it once the body is
 * written, so edited atoms can change size.
 */
#include "legacy/Records.h"

namespace qm::legacy {

namespace {

constexpr int kMaxDepth = 48;

// Containers on the way from a persist object to a text.
bool holdsText(quint16 type)
{
    switch (type) {
    case rt::Document:
    case rt::Slide:
    case rt::Notes:
    case rt::MainMaster:
    case rt::Handout:
    case rt::PPDrawing:
    case rt::SlideListWithText:
    case rt::DgContainer:
    case rt::SpgrContainer:
    case rt::SpContainer:
    case rt::ClientTextbox:
        return true;
    default:
        return false;
    }
}

bool readAt(const QByteArray& s, qsizetype at, qsizetype limit, int depth, qsizetype& budget, Record& out,
            QString* problem)
{
    if (depth > kMaxDepth) {
        *problem = QStringLiteral("records nest deeper than %1 levels").arg(kMaxDepth);
        return false;
    }
    // Every record, parent or child, spends one unit of the budget before its bytes are examined.
    if (--budget < 0) {
        *problem = QStringLiteral("more records than a deck can hold");
        return false;
    }
    // Example: with limit 120, a header at 100 fits (108 ≤ 120), but a length of 13 then fails the
    // next check because only 12 body bytes remain.
    if (at < 0 || limit > s.size() || at + 8 > limit) {
        *problem = QStringLiteral("a record header at offset %1 runs past its container").arg(at);
        return false;
    }
    const char* p = s.constData() + at;
    out.verInst = le16(p);
    out.type = le16(p + 2);
    out.length = le32(p + 4);
    out.begin = at;
    if (qint64(out.length) > limit - at - 8) {
        *problem = QStringLiteral("the record of type 0x%1 at offset %2 claims %3 bytes, more than its container holds")
                       .arg(out.type, 4, 16, QLatin1Char('0'))
                       .arg(at)
                       .arg(out.length);
        return false;
    }
    out.container = out.version() == 0xF;
    // An atom's body is not copied; data() reads it from the stream at begin + 8.
    if (!out.container)
        return true;
    const qsizetype end = at + 8 + qsizetype(out.length);
    for (qsizetype pos = at + 8; pos < end;) {
        Record child;
        if (!readAt(s, pos, end, depth + 1, budget, child, problem)) {
            // A container of no text whose body is not records (some writers mark atoms so) stays as it
            // is, bytes and all; one that may hold text must read.
            if (holdsText(out.type))
                return false;
            out.container = false;
            out.children.clear();
            return true;
        }
        // Children are laid end to end; a child that stops short of end makes the loop read the
        // next header, so a container whose children fill its body exactly reads cleanly.
        pos += 8 + qsizetype(child.length);
        out.children.push_back(std::move(child));
    }
    return true;
}

} // namespace

bool readRecord(const QByteArray& stream, qsizetype at, qsizetype limit, Record& out, QString* problem,
                qsizetype& budget)
{
    return readAt(stream, at, limit, 0, budget, out, problem);
}

void writeRecord(const Record& record, const QByteArray& stream, QByteArray& out)
{
    const qsizetype head = out.size();
    append16(out, record.verInst);
    append16(out, record.type);
    append32(out, 0);
    if (record.container) {
        for (const Record& c : record.children)
            writeRecord(c, stream, out);
    } else {
        out.append(record.data(stream));
    }
    // The length is written after the children or body are appended, so a container around edited
    // atoms gets the new total, for example 8 + 4 + 8 + 6 = 26 for two atoms with 4 and 6 body
    // bytes.
    put32(out.data() + head + 4, quint32(out.size() - head - 8));
}

} // namespace qm::legacy
