#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include <map>
#include <set>

// A small reader of PowerPoint 97-2003 decks for the tests, written apart from the editor and sharing
// none of its code: the streams of the compound file (through libgsf), the newest persist directory,
// and every text atom of every live persist object.
namespace legacytest {

inline quint32 u32(const QByteArray& d, qsizetype at)
{
    if (at < 0 || at + 4 > d.size())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(d.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

inline quint16 u16(const QByteArray& d, qsizetype at)
{
    if (at < 0 || at + 2 > d.size())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(d.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

inline void collectStreams(GsfInfile* dir, const QString& prefix, QMap<QString, QByteArray>& out, int depth)
{
    for (int i = 0; depth < 16 && i < gsf_infile_num_children(dir); ++i) {
        GsfInput* child = gsf_infile_child_by_index(dir, i);
        const QString name = prefix + QString::fromUtf8(gsf_infile_name_by_index(dir, i));
        if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
            guint8 clsid[16] = {};
            gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(child), clsid);
            out.insert(name + QStringLiteral("/ (class id)"), QByteArray(reinterpret_cast<char*>(clsid), 16));
            collectStreams(GSF_INFILE(child), name + u'/', out, depth + 1);
        } else {
            QByteArray data(qsizetype(gsf_input_size(child)), Qt::Uninitialized);
            if (!data.isEmpty() && !gsf_input_read(child, size_t(data.size()), reinterpret_cast<guint8*>(data.data())))
                data = QByteArrayLiteral("(unreadable)");
            out.insert(name, data);
        }
        g_object_unref(child);
    }
}

// Every stream of the compound file by its path ("Storage/Stream"), and each storage's class id; empty
// when the file is no compound file.
inline QMap<QString, QByteArray> streamsOf(const QString& path)
{
    gsf_init();
    QMap<QString, QByteArray> out;
    GsfInput* input = gsf_input_stdio_new(QFile::encodeName(path).constData(), nullptr);
    if (!input)
        return out;
    GsfInfile* root = gsf_infile_msole_new(input, nullptr);
    if (root) {
        guint8 clsid[16] = {};
        gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(root), clsid);
        out.insert(QStringLiteral("(root class id)"), QByteArray(reinterpret_cast<char*>(clsid), 16));
        collectStreams(root, QString(), out, 0);
        g_object_unref(root);
    }
    g_object_unref(input);
    return out;
}

struct Reading
{
    QString problem; // empty when the deck read
    QByteArray currentUser; // the "Current User" stream
    QByteArray document; // the "PowerPoint Document" stream
    std::map<quint32, quint32> live; // persist id -> offset, newest first wins
    std::set<quint32> newest; // the ids the newest persist directory names
    int edits = 0; // user edits in the chain
    quint32 newestEdit = 0; // offset of the newest
    quint32 newestDirectory = 0; // offset of the persist directory it names
    QStringList texts; // every text atom of every live object (slide lists included)
};

// Every atom between at and end, containers entered (to a depth of 40), in record order: atom(type,
// body offset, body length). Stops at a record longer than what holds it.
template <typename Atom> void forEachAtom(const QByteArray& d, qsizetype at, qsizetype end, int depth, const Atom& atom)
{
    while (depth < 40 && at + 8 <= end) {
        const quint16 ver = u16(d, at) & 0xF;
        const quint16 type = u16(d, at + 2);
        const qsizetype len = qsizetype(u32(d, at + 4));
        if (len > end - at - 8)
            return;
        const qsizetype body = at + 8;
        if (ver == 0xF)
            forEachAtom(d, body, body + len, depth + 1, atom);
        else
            atom(type, body, len);
        at = body + len;
    }
}

inline QString utf16Text(const QByteArray& d, qsizetype body, qsizetype len)
{
    QString s;
    for (qsizetype i = 0; i + 1 < len; i += 2)
        s += QChar(u16(d, body + i));
    return s;
}

inline void textsIn(const QByteArray& d, qsizetype at, qsizetype end, int depth, QStringList& out)
{
    forEachAtom(d, at, end, depth, [&](quint16 type, qsizetype body, qsizetype len) {
        if (type == 0x0FA8)
            out << QString::fromLatin1(d.mid(body, len));
        else if (type == 0x0FA0)
            out << utf16Text(d, body, len);
    });
}

// The deck held by a "Current User" and a "PowerPoint Document" stream.
inline Reading readStreams(const QByteArray& currentUser, const QByteArray& document)
{
    Reading r;
    r.currentUser = currentUser;
    r.document = document;
    const QByteArray& d = r.document;
    quint32 edit = u32(currentUser, 16);
    r.newestEdit = edit;
    r.newestDirectory = u32(d, edit + 8 + 12);
    for (int hops = 0; hops < 1000; ++hops) {
        ++r.edits;
        if (u16(d, edit + 2) != 0x0FF5) {
            r.problem = QStringLiteral("no user edit at %1").arg(edit);
            return r;
        }
        const quint32 dir = u32(d, edit + 8 + 12);
        if (u16(d, dir + 2) != 0x1772) {
            r.problem = QStringLiteral("no persist directory at %1").arg(dir);
            return r;
        }
        const qsizetype end = qsizetype(dir) + 8 + qsizetype(u32(d, dir + 4));
        for (qsizetype at = dir + 8; at + 4 <= end;) {
            const quint32 head = u32(d, at);
            at += 4;
            for (quint32 k = 0; k < (head >> 20) && at + 4 <= end; ++k, at += 4) {
                r.live.emplace((head & 0xFFFFF) + k, u32(d, at));
                if (hops == 0)
                    r.newest.insert((head & 0xFFFFF) + k);
            }
        }
        edit = u32(d, edit + 8 + 8);
        if (edit == 0)
            break;
    }
    for (const auto& [id, offset] : r.live) {
        const qsizetype len = qsizetype(u32(d, offset + 4));
        if (qsizetype(offset) + 8 + len <= d.size())
            textsIn(d, offset, offset + 8 + len, 0, r.texts);
    }
    return r;
}

inline Reading readDeck(const QString& path)
{
    const QMap<QString, QByteArray> streams = streamsOf(path);
    if (!streams.contains(QStringLiteral("Current User")) || !streams.contains(QStringLiteral("PowerPoint Document"))) {
        Reading r;
        r.problem = QStringLiteral("no Current User or PowerPoint Document stream");
        return r;
    }
    return readStreams(streams.value(QStringLiteral("Current User")),
                       streams.value(QStringLiteral("PowerPoint Document")));
}

// The size of the record at offset of the stream, header included.
inline qsizetype recordSize(const QByteArray& d, quint32 offset)
{
    return 8 + qsizetype(u32(d, offset + 4));
}

// The record of the live persist object id, header included; empty when there is none.
inline QByteArray objectBytes(const Reading& r, quint32 id)
{
    const auto it = r.live.find(id);
    return it == r.live.end() ? QByteArray() : r.document.mid(it->second, recordSize(r.document, it->second));
}

// How often word occurs in bytes as 8-bit text (Latin-1) and as 16-bit text (UTF-16LE), in all.
inline int timesFound(const QByteArray& bytes, const QString& word)
{
    QByteArray wide;
    for (const QChar c : word)
        wide.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return int(bytes.count(word.toLatin1()) + bytes.count(wide));
}

// Empty when after is before saved whole: its document stream holds the live objects of before (the
// same persist ids, each a record of the type it had) laid end to end, then one persist directory
// naming them all, then one user edit that names no earlier one and keeps the newest edit's slide,
// view and document, which "Current User" (otherwise unchanged) points at. Else what is wrong.
inline QString fullSaveProblem(const Reading& before, const Reading& after)
{
    if (!after.problem.isEmpty())
        return after.problem;
    if (after.edits != 1)
        return QStringLiteral("%1 user edits").arg(after.edits);
    std::set<quint32> idsBefore, idsAfter;
    for (const auto& [id, offset] : before.live)
        idsBefore.insert(id);
    for (const auto& [id, offset] : after.live)
        idsAfter.insert(id);
    if (idsAfter != idsBefore || after.newest != idsAfter)
        return QStringLiteral("the persist directory names %1 ids, %2 were live")
            .arg(idsAfter.size())
            .arg(idsBefore.size());
    const QByteArray& d = after.document;
    std::map<quint32, qsizetype> ends; // offset -> end of the record there
    for (const auto& [id, offset] : after.live) {
        if (u16(d, offset + 2) != u16(before.document, before.live.at(id) + 2))
            return QStringLiteral("persist object %1 is a record of type 0x%2, was 0x%3")
                .arg(id)
                .arg(u16(d, offset + 2), 0, 16)
                .arg(u16(before.document, before.live.at(id) + 2), 0, 16);
        ends[offset] = qsizetype(offset) + recordSize(d, offset);
    }
    qsizetype at = 0;
    for (const auto& [offset, end] : ends) {
        if (qsizetype(offset) != at)
            return QStringLiteral("bytes %1 to %2 belong to no live object").arg(at).arg(offset);
        at = end;
    }
    if (after.newestDirectory != at || u16(d, at + 2) != 0x1772)
        return QStringLiteral("the persist directory is at %1, the objects end at %2")
            .arg(after.newestDirectory)
            .arg(at);
    at += recordSize(d, quint32(at));
    if (after.newestEdit != at || at + recordSize(d, quint32(at)) != d.size())
        return QStringLiteral("the user edit is at %1 of %2 bytes, not last after the directory")
            .arg(after.newestEdit)
            .arg(d.size());
    const qsizetype was = before.newestEdit + 8;
    const qsizetype now = after.newestEdit + 8;
    for (const auto& [field, name] : {std::pair {0, "last slide"}, std::pair {16, "document"}})
        if (u32(d, now + field) != u32(before.document, was + field))
            return QStringLiteral("the user edit's %1 changed").arg(QString::fromLatin1(name));
    if (u16(d, now + 24) != u16(before.document, was + 24))
        return QStringLiteral("the user edit's last view changed");
    if (u32(d, now + 20) <= *idsAfter.rbegin())
        return QStringLiteral("the persist id seed %1 is not above every id").arg(u32(d, now + 20));
    QByteArray user = after.currentUser;
    if (user.size() != before.currentUser.size())
        return QStringLiteral("\"Current User\" changed size");
    user.replace(16, 4, before.currentUser.mid(16, 4));
    if (user != before.currentUser)
        return QStringLiteral("\"Current User\" changed beyond its offset of the current edit");
    return {};
}

} // namespace legacytest

namespace legacytest {

// One text of a live object as the tests' builder lays its runs out (paragraph runs of 12 bytes,
// character runs of 12 bytes).
struct TextSeen
{
    QString text;
    bool bytes = false;
    QList<int> paragraphRuns;
    QList<int> characterRuns;
    QList<int> masterRuns; // 6 bytes each
    QList<int> specialRuns; // 10 bytes each (a language only)
    QList<int> link;
    int field = -1;
};

inline void textsSeenIn(const QByteArray& d, qsizetype at, qsizetype end, int depth, QList<TextSeen>& out)
{
    forEachAtom(d, at, end, depth, [&](quint16 type, qsizetype body, qsizetype len) {
        if (type == 0x0F9F) {
            out.append(TextSeen());
        } else if (!out.isEmpty()) {
            TextSeen& t = out.last();
            if (type == 0x0FA8) {
                t.text = QString::fromLatin1(d.mid(body, len));
                t.bytes = true;
            } else if (type == 0x0FA0) {
                t.text += utf16Text(d, body, len);
            } else if (type == 0x0FA1) {
                qsizetype p = body;
                for (int sum = 0; sum < t.text.size() + 1 && p + 12 <= body + len; p += 12) {
                    t.paragraphRuns << int(u32(d, p));
                    sum += t.paragraphRuns.last();
                }
                for (; p + 12 <= body + len; p += 12)
                    t.characterRuns << int(u32(d, p));
            } else if (type == 0x0FA2) {
                for (qsizetype p = body; p + 6 <= body + len; p += 6)
                    t.masterRuns << int(u32(d, p));
            } else if (type == 0x0FAA) {
                for (qsizetype p = body; p + 10 <= body + len; p += 10)
                    t.specialRuns << int(u32(d, p));
            } else if (type == 0x0FDF) {
                t.link = {int(u32(d, body)), int(u32(d, body + 4))};
            } else if (type == 0x0FD8) {
                t.field = int(u32(d, body));
            }
        }
    });
}

// The texts of the live persist object id, in record order.
inline QList<TextSeen> textsOf(const Reading& r, quint32 id)
{
    QList<TextSeen> out;
    const auto it = r.live.find(id);
    if (it != r.live.end())
        textsSeenIn(r.document, it->second, it->second + recordSize(r.document, it->second), 0, out);
    return out;
}

} // namespace legacytest
