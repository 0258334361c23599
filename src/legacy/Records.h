#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

// The record layer of a PowerPoint 97-2003 document stream: every record is an 8-byte header
// (version and instance, type, length) and a body; a container (version 0xF) holds records only.
namespace qm::legacy {

inline quint16 le16(const char* p)
{
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}

inline quint32 le32(const char* p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16
        | quint32(quint8(p[3])) << 24;
}

inline void put32(char* p, quint32 v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8 & 0xFF);
    p[2] = char(v >> 16 & 0xFF);
    p[3] = char(v >> 24 & 0xFF);
}

inline void append32(QByteArray& out, quint32 v)
{
    char b[4];
    put32(b, v);
    out.append(b, 4);
}

inline void append16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

namespace rt {
// Record types this library reads or edits.
inline constexpr quint16 Document
    = 0x03E8,
    DocumentAtom = 0x03E9, Slide = 0x03EE, SlideAtom = 0x03EF, Notes = 0x03F0, SlidePersistAtom = 0x03F3,
    MainMaster = 0x03F8, PPDrawing = 0x040C, OutlineTextRefAtom = 0x0F9E, TextHeaderAtom = 0x0F9F,
    TextCharsAtom = 0x0FA0, StyleTextPropAtom = 0x0FA1, MasterTextPropAtom = 0x0FA2, TextRulerAtom = 0x0FA6,
    TextBookmarkAtom = 0x0FA7, TextBytesAtom = 0x0FA8, TextSpecialInfoAtom = 0x0FAA, SlideNumberMCAtom = 0x0FD8,
    TextInteractiveInfoAtom = 0x0FDF, SlideListWithText = 0x0FF0, InteractiveInfo = 0x0FF2, UserEditAtom = 0x0FF5,
    CurrentUserAtom = 0x0FF6, DateTimeMCAtom = 0x0FF7, GenericDateMCAtom = 0x0FF8, FooterMCAtom = 0x0FF9,
    HeaderMCAtom = 0x0FFA, RTFDateTimeMCAtom = 0x1015, PersistDirectoryAtom = 0x1772, Handout = 0x0FC9,
    DgContainer = 0xF002, SpgrContainer = 0xF003, SpContainer = 0xF004, ClientTextbox = 0xF00D, TertiaryFOPT = 0xF122;
} // namespace rt

// One record read from a stream. A container's children fill its body exactly; an atom keeps its body
// in the stream until it is replaced.
struct Record
{
    quint16 verInst = 0;
    quint16 type = 0;
    quint32 length = 0; // of the body as read
    qsizetype begin = 0; // of the header in the stream
    bool container = false;
    bool replaced = false; // body below stands instead of the stream's
    QByteArray body;
    std::vector<Record> children;

    quint16 version() const { return verInst & 0xF; }
    quint16 instance() const { return verInst >> 4; }
    // The atom's body: the replacement, or the bytes in stream.
    QByteArray data(const QByteArray& stream) const
    {
        return replaced ? body : QByteArray::fromRawData(stream.constData() + begin + 8, qsizetype(length));
    }
    const Record* child(quint16 childType, int inst = -1) const
    {
        for (const Record& c : children)
            if (c.type == childType && (inst < 0 || c.instance() == inst))
                return &c;
        return nullptr;
    }
};

// How many records one deck may hold in all, across every tree read from it.
inline constexpr qsizetype kRecordBudget = qsizetype(1) << 21;

// The record at offset `at` of stream with its whole subtree; nothing may reach past `limit`, nesting
// stops at a fixed depth, and every record read is taken from budget. Returns false with *problem set
// when the bytes are not a sound record or the budget runs out.
bool readRecord(const QByteArray& stream, qsizetype at, qsizetype limit, Record& out, QString* problem,
                qsizetype& budget);

// The record as it is now: header (length recomputed), then its body or children.
void writeRecord(const Record& record, const QByteArray& stream, QByteArray& out);

} // namespace qm::legacy
