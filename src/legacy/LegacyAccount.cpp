// The account of a 97-2003 deck: the document stream's live persist objects walked record by record
// (text atoms, strings, the descriptions of shapes), and the two property streams.
#include "legacy/LegacyAccount.h"

#include "legacy/CompoundFile.h"
#include "legacy/LegacyError.h"
#include "legacy/Records.h"

#include <map>
#include <set>

namespace qm::legacy {

namespace {

using presentation::LeftPlace;
using presentation::Place;

constexpr quint16 kCString = 0x0FBA;
constexpr quint16 kComment10 = 0x2EE0;
constexpr quint16 kNotesAtom = 0x03F1;
constexpr quint16 kFopt = 0xF00B;
// Its complex value is the shape's text, counted as alt text in description.
constexpr quint16 kShapeDescription = 0x0381; // wzDescription
constexpr quint16 kTableProperties = 0x039F;
// Bounds the number of user edits followed by document(), as in DocumentStream.cpp.
constexpr int kMaxEdits = 4096;

QString utf16(const QByteArray& d)
{
    // Two bytes per character, little-endian; an odd trailing byte is dropped, so 5 bytes give 2
    // characters.
    QString s(d.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        s[i] = QChar(le16(d.constData() + 2 * i));
    return s;
}

// The string before the first zero.
QString untilNull(QString s)
{
    // When there is no zero, the whole string is kept.
    const qsizetype end = s.indexOf(QChar(0));
    if (end >= 0)
        s.truncate(end);
    return s;
}

// Counts, for one run, every match of each distinct find text in a legacy deck. It looks in the
// document stream's live objects and in the two property set streams. m_kind and m_slideOf are
// filled from the document's slide lists before the other objects are walked, because those lists
// decide each slide's place and number.
class Account
{
public:
    Account(const QString& path, const presentation::AccountRequest& request)
        : m_path(path)
        , m_request(request)
        , m_finds(presentation::distinctFinds(request.finds, request.options))
    {
        // A line break in a find text is one in the deck's text.
        for (QString& find : m_finds) {
            // "\r\n" is replaced first so that it becomes one \v rather than two; "a\r\nb" becomes
            // "a\vb".
            find.replace(QLatin1String("\r\n"), QStringLiteral("\v"));
            find.replace(QLatin1Char('\r'), QLatin1Char('\v'));
            find.replace(QLatin1Char('\n'), QLatin1Char('\v'));
        }
    }

    presentation::LeftCounts run()
    {
        // Any qm::Error ends the walk and is recorded as an unchecked description. Matches counted
        // before it are still returned.
        try {
            CompoundFile file(m_path);
            // A file that lacks either stream skips the slide text but still has its properties
            // read.
            if (file.hasStream("PowerPoint Document") && file.hasStream("Current User")) {
                m_doc = file.stream("PowerPoint Document");
                document(file.stream("Current User"));
            }
            // Both names begin with byte 5; name + 1 drops it from the label, and that label is
            // what propertySets compares to "SummaryInformation".
            for (const char* name : {"\005SummaryInformation", "\005DocumentSummaryInformation"}) {
                if (file.hasStream(name))
                    propertySets(file.stream(name), QString::fromLatin1(name + 1));
            }
        } catch (const qm::Error& e) {
            m_out.unchecked << e.description();
        }
        return std::move(m_out);
    }

private:
    [[noreturn]] void fail(const QString& problem) const { throw LegacyError::fail(m_path, problem); }

    // The live persist objects: the user edits followed from the newest, the first to name an id wins.
    void document(const QByteArray& currentUser)
    {
        // 20 bytes cover the edit offset read at 16. Unlike readPersistFrame, this walk does not
        // check versions or encryption.
        if (currentUser.size() < 20 || le16(currentUser.constData() + 2) != rt::CurrentUserAtom)
            fail(QStringLiteral("its \"Current User\" stream is not that of PowerPoint 97 or later"));
        std::map<quint32, quint32> persist;
        std::set<qsizetype> seen;
        quint32 documentId = 0;
        qsizetype at = qsizetype(le32(currentUser.constData() + 16));
        while (true) {
            // Loop, limit, bounds and type are tested in one condition, and any failure ends the
            // run through fail.
            if (seen.size() >= size_t(kMaxEdits) || !seen.insert(at).second || at < 0 || at + 8 + 0x1C > m_doc.size()
                || le16(m_doc.constData() + at + 2) != rt::UserEditAtom)
                fail(QStringLiteral("its chain of user edits is damaged"));
            const char* b = m_doc.constData() + at + 8;
            // An id of 0 counts as not yet found, so an older edit supplies the id when newer ones
            // hold 0.
            if (documentId == 0)
                documentId = le32(b + 16);
            const qsizetype dir = qsizetype(le32(b + 12));
            if (dir < 0 || dir + 8 > m_doc.size() || le16(m_doc.constData() + dir + 2) != rt::PersistDirectoryAtom
                || qint64(le32(m_doc.constData() + dir + 4)) > m_doc.size() - dir - 8)
                fail(QStringLiteral("a persist directory is damaged"));
            const char* p = m_doc.constData() + dir + 8;
            const char* end = p + le32(m_doc.constData() + dir + 4);
            while (end - p >= 4) {
                const quint32 head = le32(p);
                p += 4;
                const quint32 count = head >> 20;
                // An entry whose offsets run past the record is cut short rather than rejected.
                for (quint32 i = 0; i < count && end - p >= 4; ++i, p += 4)
                    persist.emplace((head & 0xFFFFF) + i, le32(p));
            }
            if (le32(b + 8) == 0)
                break;
            at = qsizetype(le32(b + 8));
        }

        // The document first: its slide lists say what every other object is.
        const auto docAt = persist.find(documentId);
        if (docAt == persist.end())
            fail(QStringLiteral("its document record is not in its persist directory"));
        Record doc;
        // read parses the whole record tree, passing m_budget to every call in the run.
        read(docAt->second, doc);
        std::map<quint32, quint32> slideNumberById; // slide id -> number
        for (const Record& list : doc.children) {
            if (list.type != rt::SlideListWithText)
                continue;
            const int instance = list.instance();
            // Instance 0 lists slides and 2 lists notes; any other instance counts as masters.
            const LeftPlace place
                = instance == 0 ? LeftPlace::Frames : (instance == 2 ? LeftPlace::Notes : LeftPlace::Masters);
            int slide = 0;
            for (const Record& c : list.children) {
                // A SlidePersistAtom holds the persist id at 0 and the slide id at 12, which is
                // why 16 bytes are required.
                if (c.type == rt::SlidePersistAtom && c.length >= 16) {
                    const QByteArray d = c.data(m_doc);
                    const quint32 id = le32(d.constData());
                    m_kind[id] = place;
                    if (instance == 0) {
                        // Slides are numbered from 1 in the order the instance-0 list names them.
                        ++slide;
                        m_slideOf[id] = slide;
                        // Keyed by slide id, not persist id, because a notes page names its slide
                        // by slide id.
                        slideNumberById[le32(d.constData() + 12)] = quint32(slide);
                    }
                } else {
                    // Text kept in the list takes the number of the last slide named before it; in
                    // notes and master lists it takes 0.
                    walk(c, place, instance == 0 ? slide : 0);
                }
            }
        }
        // Everything else in the Document container is counted as Other.
        for (const Record& c : doc.children) {
            if (c.type != rt::SlideListWithText)
                walk(c, LeftPlace::Other, 0);
        }

        // Second pass: the slides, notes and masters themselves, now that their places are known.
        for (const auto& [id, offset] : persist) {
            if (id == documentId)
                continue;
            if (offset + 8 > quint32(m_doc.size()))
                continue;
            const quint16 type = le16(m_doc.constData() + offset + 2);
            if (type != rt::Slide && type != rt::Notes && type != rt::MainMaster && type != rt::Handout)
                continue; // pictures, embedded objects, fonts and the like hold no text of the deck
            Record r;
            read(offset, r);
            LeftPlace place = LeftPlace::Masters;
            int slide = 0;
            // A Slide record named by a masters list is counted as Masters with slide 0.
            if (type == rt::Slide) {
                const auto kind = m_kind.find(id);
                if (kind == m_kind.end())
                    continue; // a slide no list names is no slide of the deck
                place = kind->second;
                slide = m_slideOf.count(id) ? m_slideOf[id] : 0;
            } else if (type == rt::Notes) {
                place = LeftPlace::Notes;
                // The NotesAtom's first 4 bytes are a slide id. operator[] yields 0 for an id no
                // slide list named, so such notes get slide 0.
                if (const Record* atom = r.child(kNotesAtom); atom && atom->length >= 4)
                    slide = int(slideNumberById[le32(atom->data(m_doc).constData())]);
            }
            objectTexts(r, place, slide);
        }
    }

    void read(quint32 offset, Record& out)
    {
        QString problem;
        // readRecord's message becomes the description of the failure.
        if (!readRecord(m_doc, qsizetype(offset), m_doc.size(), out, &problem, m_budget))
            fail(problem);
    }

    // A slide, notes page or master: its drawing's shapes, by where they sit on a slide, and the rest.
    void objectTexts(const Record& r, LeftPlace place, int slide)
    {
        // Only slides split their drawing into shapes by grouping. Notes and masters are walked
        // whole under their own place.
        for (const Record& c : r.children) {
            if (c.type == rt::PPDrawing && place == LeftPlace::Frames) {
                for (const Record& dg : c.children) {
                    for (const Record& spgr : dg.children) {
                        if (spgr.type == rt::SpgrContainer)
                            group(spgr, false, false, slide);
                        else
                            walk(spgr, LeftPlace::Frames, slide);
                    }
                }
            } else {
                walk(c, place, slide);
            }
        }
    }

    void group(const Record& spgr, bool nested, bool inTable, int slide)
    {
        // A top-level group is never a table; a nested one is a table when its own shape says so
        // or when it sits inside a table.
        const bool table = inTable || (nested && isTable(spgr));
        for (size_t i = 0; i < spgr.children.size(); ++i) {
            const Record& c = spgr.children[i];
            if (c.type == rt::SpgrContainer)
                group(c, true, table, slide);
            else
                walk(c, nested ? (table ? LeftPlace::Tables : LeftPlace::Groups) : LeftPlace::Frames, slide);
        }
    }

    bool isTable(const Record& spgr) const
    {
        // The first child of a group container is the group's own shape.
        const Record* own = spgr.children.empty() ? nullptr : &spgr.children.front();
        if (!own || own->type != rt::SpContainer)
            return false;
        for (const Record& c : own->children) {
            if (c.type != rt::TertiaryFOPT)
                continue;
            const QByteArray d = c.data(m_doc);
            // The instance holds the property count, bounded by how many 6-byte entries the data
            // holds.
            for (qsizetype i = 0; i < std::min<qsizetype>(c.instance(), d.size() / 6); ++i)
                if ((le16(d.constData() + 6 * i) & 0x3FFF) == kTableProperties)
                    return true;
        }
        return false;
    }

    void walk(const Record& r, LeftPlace place, int slide)
    {
        if (r.container) {
            // Everything below a comment container is counted as Comments, however deep.
            const LeftPlace inner = r.type == kComment10 ? LeftPlace::Comments : place;
            for (const Record& c : r.children)
                walk(c, inner, slide);
            return;
        }
        switch (r.type) {
        case rt::TextCharsAtom:
            text(utf16(r.data(m_doc)), place, slide);
            break;
        case rt::TextBytesAtom:
            text(QString::fromLatin1(r.data(m_doc)), place, slide);
            break;
        case kCString:
            // Outside comments, these strings count as Other, whatever place their container had.
            text(utf16(r.data(m_doc)), place == LeftPlace::Comments ? place : LeftPlace::Other, slide);
            break;
        case kFopt:
        case rt::TertiaryFOPT:
            // For these records the instance is the property count.
            description(r.data(m_doc), r.instance(), slide);
            break;
        default:
            break;
        }
    }

    // A shape's description among its drawing properties: 6 bytes a property, then the complex
    // values in the order of their properties.
    void description(const QByteArray& d, int count, int slide)
    {
        // When the fixed table does not fit, no description is counted.
        if (qint64(count) * 6 > d.size())
            return;
        // Complex values start right after the table; with 3 properties, that is at byte 18.
        qsizetype complex = qsizetype(count) * 6;
        for (int i = 0; i < count; ++i) {
            const quint16 id = le16(d.constData() + 6 * i);
            const quint32 size = le32(d.constData() + 6 * i + 2);
            // Bit 15 marks a complex property. Only these own bytes after the table, so only these
            // advance complex.
            if (!(id & 0x8000))
                continue;
            // The walk stops at the first value that does not fit, since the positions of later
            // values depend on it.
            if (qint64(size) > d.size() - complex)
                return;
            if ((id & 0x3FFF) == kShapeDescription)
                text(untilNull(utf16(d.mid(complex, qsizetype(size)))), LeftPlace::AltText, slide);
            complex += qsizetype(size);
        }
    }

    // An OLE property set stream: every string value of every section (titles of parts included).
    void propertySets(const QByteArray& s, const QString& stream)
    {
        // The stream must start with the byte order mark 0xFFFE. The section count is at 24, and
        // 20-byte section entries start at 28, each holding its section's offset in the last 4
        // bytes.
        if (s.size() < 28 || le16(s.constData()) != 0xFFFE)
            return;
        const quint32 sections = le32(s.constData() + 24);
        for (quint32 k = 0; k < sections && k < 16; ++k) {
            const qsizetype entry = 28 + qsizetype(k) * 20;
            if (entry + 20 > s.size())
                return;
            const qsizetype base = qsizetype(le32(s.constData() + entry + 16));
            if (base < 0 || base + 8 > s.size())
                return;
            const quint32 count = le32(s.constData() + base + 4);
            // Without a code page property, strings are decoded as Latin-1 (see value).
            int codePage = 1252;
            // A first pass finds the code page (id 1 with type 2), so strings listed before it
            // still decode with it.
            for (quint32 i = 0; i < count && base + 8 + qsizetype(i) * 8 + 8 <= s.size(); ++i) {
                const quint32 id = le32(s.constData() + base + 8 + i * 8);
                const qsizetype at = base + qsizetype(le32(s.constData() + base + 12 + i * 8));
                if (id == 1 && at + 6 <= s.size() && le16(s.constData() + at) == 2)
                    codePage = le16(s.constData() + at + 4);
            }
            for (quint32 i = 0; i < count && base + 8 + qsizetype(i) * 8 + 8 <= s.size(); ++i) {
                const quint32 id = le32(s.constData() + base + 8 + i * 8);
                const qsizetype at = base + qsizetype(le32(s.constData() + base + 12 + i * 8));
                if (id == 17 && stream == QLatin1String("SummaryInformation"))
                    m_out.thumbnail = m_request.changed; // a picture of the first slide as it was
                // Offsets before the section's own start are skipped as well.
                if (id <= 1 || at < base || at + 4 > s.size())
                    continue; // the dictionary and the code page
                qsizetype pos = at;
                value(s, pos, codePage, stream, 0);
            }
        }
    }

    // One typed value at pos (moved past it); strings are counted.
    bool value(const QByteArray& s, qsizetype& pos, int codePage, const QString& stream, int depth)
    {
        // Depth is capped at 2 so that variant vectors nested within each other cannot recurse
        // without end.
        if (pos + 4 > s.size() || depth > 2)
            return false;
        const quint16 type = le16(s.constData() + pos);
        // Skips the 2-byte type and the 2 bytes after it.
        pos += 4;
        const auto string = [&](bool wide) {
            if (pos + 4 > s.size())
                return false;
            const qint64 n = le32(s.constData() + pos);
            pos += 4;
            // A wide string's count is in characters, so n = 3 means 6 bytes.
            const qint64 bytes = wide ? n * 2 : n;
            if (bytes > s.size() - pos)
                return false;
            const QByteArray d = s.mid(pos, qsizetype(bytes));
            // Code page 1200 is UTF-16 and 65001 is UTF-8; any other code page is read as Latin-1.
            const QString text = wide || codePage == 1200 ? utf16(d)
                : codePage == 65001                       ? QString::fromUtf8(d)
                                                          : QString::fromLatin1(d);
            propertyText(untilNull(text), stream);
            // Values are padded to 4 bytes, so 5 bytes of text move pos by 8.
            pos += qsizetype((bytes + 3) & ~qint64(3));
            return true;
        };
        switch (type) {
        case 0x1E:
            return string(false);
        case 0x1F:
            return string(true);
        case 0x101E:
        case 0x101F:
        case 0x100C: {
            if (pos + 4 > s.size())
                return false;
            const quint32 n = le32(s.constData() + pos);
            pos += 4;
            // At most 65536 elements are read, and a variant vector stops at the first element
            // that cannot be read.
            for (quint32 i = 0; i < n && i < 65536; ++i) {
                if (type == 0x100C) {
                    if (!value(s, pos, codePage, stream, depth + 1))
                        return false;
                } else if (!string(type == 0x101F)) {
                    return false;
                }
            }
            return true;
        }
        // Fixed 4-byte values are stepped over and return true, so a vector of them is walked to
        // its end.
        case 0x02:
        case 0x0B:
            pos += 4;
            return true;
        case 0x03:
            pos += 4;
            return true;
        default:
            return false; // numbers, dates and blobs hold no text; a vector of them ends the walk
        }
    }

    // Properties belong to no slide, so their matches take slide 0.
    void propertyText(const QString& text, const QString& stream) { count(text, LeftPlace::Properties, 0, stream); }

    // A text atom: paragraph by paragraph, as the editor matches.
    void text(const QString& t, LeftPlace place, int slide)
    {
        if (counted(place))
            for (const QString& paragraph : t.split(QLatin1Char('\r')))
                count(paragraph, place, slide, QStringLiteral("PowerPoint Document"));
    }

    // The run's places count only where its scope leaves them out: the run replaced the others.
    bool counted(LeftPlace place) const
    {
        // A place outside kAllPlaces is always counted.
        return size_t(place) >= presentation::kAllPlaces.size()
            || !m_request.scope.testFlag(presentation::kAllPlaces[size_t(place)]);
    }

    void count(const QString& text, LeftPlace place, int slide, const QString& where)
    {
        // Empty paragraphs and values are skipped, since they hold no match.
        if (text.isEmpty())
            return;
        for (qsizetype k = 0; k < m_finds.size(); ++k) {
            for (const presentation::Match& m : presentation::findMatches(text, m_finds[k], m_request.options))
                m_out.add({int(k), place, slide, where, text, m});
        }
    }

    QString m_path;
    // A reference, so Account must not outlive the request; accountLegacy uses it only within one
    // call.
    const presentation::AccountRequest& m_request;
    QStringList m_finds; // distinct, line breaks as the records keep them
    presentation::LeftCounts m_out;
    QByteArray m_doc;
    // Shared by every read in the run, so a deck's records together cannot exceed kRecordBudget.
    qsizetype m_budget = kRecordBudget;
    std::map<quint32, LeftPlace> m_kind; // persist id -> the list that names it
    std::map<quint32, int> m_slideOf; // persist id of a slide -> its number
};

} // namespace

presentation::LeftCounts accountLegacy(const QString& path, const presentation::AccountRequest& request)
{
    // When every find text is empty, or there are none, empty counts are returned without opening
    // the file.
    bool any = false;
    for (const QString& find : request.finds)
        any = any || !find.isEmpty();
    if (!any)
        return {};
    return Account(path, request).run();
}

} // namespace qm::legacy
