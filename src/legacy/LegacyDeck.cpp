#include "legacy/LegacyDeck.h"

#include "legacy/CompoundFile.h"
#include "legacy/Records.h"
#include "legacy/TextBody.h"

#include "common/AtomicFile.h"

#include <deque>
#include <map>
#include <set>

namespace qm::legacy {

using presentation::MatchObserver;
using presentation::MatchOptions;
using presentation::Place;
using presentation::PlaceCounts;
using presentation::Places;

namespace {

constexpr char kDocumentStream[] = "PowerPoint Document";
constexpr char kCurrentUserStream[] = "Current User";
constexpr quint32 kPlainHeaderToken = 0xE391C05F;
constexpr quint32 kEncryptedHeaderToken = 0xF3D1C4DF;
constexpr int kMaxEdits = 4096;
constexpr quint16 kTablePropertiesId = 0x39F;

// A text and the persist object whose records hold it.
struct Body
{
    TextBody text;
    quint32 owner = 0;
};

struct Shape
{
    Body* body = nullptr;
};

struct Slide
{
    quint32 persist = 0;
    std::vector<Shape> shapes;
    std::vector<Body*> groups;
    std::vector<Body*> tables;
    std::vector<Body*> notes;
};

QString lineBreaksAsVerticalTabs(QString text)
{
    text.replace(QLatin1String("\r\n"), QStringLiteral("\v"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\v'));
    text.replace(QLatin1Char('\n'), QLatin1Char('\v'));
    return text;
}

} // namespace

struct LegacyDeck::Impl
{
    QString path;
    std::unique_ptr<CompoundFile> file;
    QByteArray doc; // the "PowerPoint Document" stream as read
    QByteArray currentUser;
    qsizetype currentEdit = 0; // offset of the newest UserEditAtom
    quint32 docPersist = 0;
    std::map<quint32, quint32> persist; // id -> offset, newest edit first
    std::map<quint32, Record> objects; // the persist objects read, by id
    qsizetype recordBudget = kRecordBudget; // what is left for the objects still to read
    std::set<quint32> changed;
    std::deque<Body> bodies;
    std::map<quint32, std::vector<Body*>> outline; // slide-list texts by the persist id they follow
    std::vector<Slide> slides;
    std::vector<Body*> masters;
    MatchObserver observer;

    [[noreturn]] void decline(const QString& reason) const { throw Declined(path, reason); }

    void readCurrentUser()
    {
        if (!file->hasStream(kCurrentUserStream))
            decline(QStringLiteral("it has no \"Current User\" stream, so PowerPoint 95 or older wrote it"));
        currentUser = file->stream(kCurrentUserStream);
        const char* p = currentUser.constData();
        if (currentUser.size() < 26 || le16(p + 2) != rt::CurrentUserAtom)
            decline(QStringLiteral(
                "its \"Current User\" stream is not that of PowerPoint 97 or later (PowerPoint 95 or older wrote it)"));
        const quint32 token = le32(p + 12);
        if (token == kEncryptedHeaderToken)
            throw LegacyError(passwordProtected(path));
        if (token != kPlainHeaderToken || le32(p + 8) != 0x14)
            decline(QStringLiteral("its \"Current User\" record is not that of PowerPoint 97 or later"));
        if (le16(p + 22) != 0x03F4 || quint8(p[24]) != 3)
            decline(QStringLiteral("its file version says PowerPoint 95 or older wrote it"));
        currentEdit = qsizetype(le32(p + 16));
    }

    // Follows the user edits from the newest; the first to name a persist id wins.
    void readEdits()
    {
        std::set<qsizetype> seen;
        std::set<qsizetype> directories; // each read once, however many edits name it
        qsizetype at = currentEdit;
        bool newest = true;
        while (true) {
            if (seen.size() >= size_t(kMaxEdits) || !seen.insert(at).second)
                decline(QStringLiteral("its chain of user edits loops"));
            if (at < 0 || at + 8 + 0x1C > doc.size())
                decline(QStringLiteral("a user edit lies outside its document stream"));
            const char* p = doc.constData() + at;
            if (le16(p + 2) != rt::UserEditAtom || le32(p + 4) < 0x1C || qint64(le32(p + 4)) > doc.size() - at - 8)
                decline(QStringLiteral("its user edit at offset %1 is damaged").arg(at));
            const char* b = p + 8;
            if (newest) {
                docPersist = le32(b + 16);
                if (le32(p + 4) >= 0x20 && le32(b + 28) != 0)
                    throw LegacyError(passwordProtected(path));
                newest = false;
            }
            if (directories.insert(qsizetype(le32(b + 12))).second)
                readPersistDirectory(qsizetype(le32(b + 12)));
            const quint32 last = le32(b + 8);
            if (last == 0)
                break;
            at = qsizetype(last);
        }
    }

    void readPersistDirectory(qsizetype at)
    {
        if (at < 0 || at + 8 > doc.size() || le16(doc.constData() + at + 2) != rt::PersistDirectoryAtom)
            decline(QStringLiteral("a persist directory lies outside its document stream"));
        const quint32 length = le32(doc.constData() + at + 4);
        if (qint64(length) > doc.size() - at - 8)
            decline(QStringLiteral("a persist directory runs past its document stream"));
        const char* p = doc.constData() + at + 8;
        const char* end = p + length;
        while (end - p >= 4) {
            const quint32 head = le32(p);
            p += 4;
            const quint32 first = head & 0xFFFFF;
            const quint32 count = head >> 20;
            if (qint64(count) * 4 > end - p)
                decline(QStringLiteral("a persist directory entry runs past its record"));
            for (quint32 i = 0; i < count; ++i, p += 4) {
                const quint32 offset = le32(p);
                if (qint64(offset) + 8 > doc.size())
                    decline(QStringLiteral("persist object %1 lies outside its document stream").arg(first + i));
                persist.emplace(first + i, offset);
            }
        }
    }

    // The persist object's record tree, read once.
    Record& object(quint32 id, quint16 expected1, quint16 expected2 = 0)
    {
        auto found = objects.find(id);
        if (found != objects.end())
            return found->second;
        const auto where = persist.find(id);
        if (where == persist.end())
            decline(QStringLiteral("persist object %1 is not in its directory").arg(id));
        Record r;
        QString problem;
        if (!readRecord(doc, qsizetype(where->second), doc.size(), r, &problem, recordBudget))
            decline(problem);
        if (r.type != expected1 && (expected2 == 0 || r.type != expected2))
            decline(QStringLiteral("persist object %1 is a record of type 0x%2 where another was expected")
                        .arg(id)
                        .arg(r.type, 4, 16, QLatin1Char('0')));
        return objects.emplace(id, std::move(r)).first->second;
    }

    Body* makeBody(const std::vector<Record*>& records, quint32 owner)
    {
        Body body;
        body.owner = owner;
        QString problem;
        if (!TextBody::read(records, doc, body.text, &problem))
            decline(problem);
        bodies.push_back(std::move(body));
        return &bodies.back();
    }

    // The texts among children: each TextHeaderAtom and what follows it up to the next text or slide.
    std::vector<Body*> textsIn(Record& parent, quint32 owner)
    {
        std::vector<Body*> out;
        std::vector<Record*> group;
        auto flush = [&] {
            if (!group.empty())
                out.push_back(makeBody(group, owner));
            group.clear();
        };
        for (Record& c : parent.children) {
            if (c.type == rt::TextHeaderAtom || c.type == rt::SlidePersistAtom)
                flush();
            if (c.type == rt::TextHeaderAtom || !group.empty())
                group.push_back(&c);
        }
        flush();
        return out;
    }

    // A shape's text: in its client text box, or the outline text it refers to.
    Body* textOf(Record& sp, quint32 owner)
    {
        for (Record& c : sp.children) {
            if (c.type != rt::ClientTextbox)
                continue;
            if (const Record* ref = c.child(rt::OutlineTextRefAtom)) {
                const QByteArray d = ref->data(doc);
                const auto list = outline.find(owner);
                if (d.size() < 4 || list == outline.end() || le32(d.constData()) >= list->second.size())
                    decline(QStringLiteral("a placeholder refers to outline text its slide does not have"));
                return list->second[le32(d.constData())];
            }
            const std::vector<Body*> texts = textsIn(c, owner);
            return texts.empty() ? nullptr : texts.front();
        }
        return nullptr;
    }

    // Every text of every shape below r, at any depth.
    void allTexts(Record& r, quint32 owner, std::vector<Body*>& out)
    {
        for (Record& c : r.children) {
            if (c.type == rt::SpContainer) {
                if (Body* b = textOf(c, owner))
                    out.push_back(b);
            } else if (c.container) {
                allTexts(c, owner, out);
            }
        }
    }

    bool isTableGroup(const Record& spgr) const
    {
        const Record* own = spgr.children.empty() ? nullptr : &spgr.children.front();
        if (!own || own->type != rt::SpContainer)
            return false;
        for (const Record& c : own->children) {
            if (c.type != rt::TertiaryFOPT)
                continue;
            const QByteArray d = c.data(doc);
            const qsizetype n = std::min<qsizetype>(c.instance(), d.size() / 6);
            for (qsizetype i = 0; i < n; ++i)
                if ((le16(d.constData() + 6 * i) & 0x3FFF) == kTablePropertiesId)
                    return true;
        }
        return false;
    }

    // The shapes inside a group on a slide, sorted into groups and tables at any depth.
    void groupTexts(Record& spgr, quint32 owner, bool inTable, Slide& slide)
    {
        const bool table = inTable || isTableGroup(spgr);
        for (size_t i = 1; i < spgr.children.size(); ++i) {
            Record& c = spgr.children[i];
            if (c.type == rt::SpContainer) {
                if (Body* b = textOf(c, owner))
                    (table ? slide.tables : slide.groups).push_back(b);
            } else if (c.type == rt::SpgrContainer) {
                groupTexts(c, owner, table, slide);
            }
        }
    }

    static Record* drawingGroup(Record& root)
    {
        for (Record& c : root.children)
            if (c.type == rt::PPDrawing)
                for (Record& dg : c.children)
                    if (dg.type == rt::DgContainer)
                        for (Record& g : dg.children)
                            if (g.type == rt::SpgrContainer)
                                return &g;
        return nullptr;
    }

    void readDeck()
    {
        Record& document = object(docPersist, rt::Document);
        std::map<quint32, quint32> notesBySlideId; // slide id of a notes page -> its persist id
        std::vector<quint32> slideIds, masterIds;
        std::set<std::pair<bool, quint32>> listed; // (master, persist id) of every entry taken
        for (Record& list : document.children) {
            if (list.type != rt::SlideListWithText)
                continue;
            for (Record& c : list.children) {
                if (c.type != rt::SlidePersistAtom)
                    continue;
                const QByteArray d = c.data(doc);
                if (d.size() < 16)
                    decline(QStringLiteral("a slide-list entry is too short"));
                const quint32 current = le32(d.constData());
                // A list that names a slide again names the same slide: it is read and edited once.
                const auto addOnce = [current, &listed](std::vector<quint32>& ids, bool master) {
                    if (listed.insert({master, current}).second)
                        ids.push_back(current);
                };
                switch (list.instance()) {
                case 0:
                    addOnce(slideIds, false);
                    break;
                case 1:
                    addOnce(masterIds, true);
                    break;
                case 2:
                    notesBySlideId[le32(d.constData() + 12)] = current;
                    break;
                default:
                    break;
                }
            }
            // Texts after each entry belong to it.
            std::vector<Record*> group;
            quint32 owner = 0;
            auto flush = [&] {
                if (!group.empty())
                    outline[owner].push_back(makeBody(group, docPersist));
                group.clear();
            };
            for (Record& c : list.children) {
                if (c.type == rt::TextHeaderAtom || c.type == rt::SlidePersistAtom)
                    flush();
                if (c.type == rt::SlidePersistAtom)
                    owner = le32(c.data(doc).constData());
                else if (c.type == rt::TextHeaderAtom || !group.empty())
                    group.push_back(&c);
            }
            flush();
        }

        for (const quint32 id : slideIds) {
            Slide slide;
            slide.persist = id;
            Record& root = object(id, rt::Slide);
            if (Record* spgr = drawingGroup(root)) {
                for (size_t i = 1; i < spgr->children.size(); ++i) {
                    Record& c = spgr->children[i];
                    if (c.type == rt::SpContainer) {
                        slide.shapes.push_back({textOf(c, id)});
                    } else if (c.type == rt::SpgrContainer) {
                        slide.shapes.push_back({});
                        groupTexts(c, id, false, slide);
                    }
                }
            }
            if (const Record* atom = root.child(rt::SlideAtom)) {
                const QByteArray d = atom->data(doc);
                const auto notes
                    = d.size() >= 20 ? notesBySlideId.find(le32(d.constData() + 16)) : notesBySlideId.end();
                if (notes != notesBySlideId.end() && le32(d.constData() + 16) != 0)
                    allTexts(object(notes->second, rt::Notes), notes->second, slide.notes);
            }
            slides.push_back(std::move(slide));
        }
        for (const quint32 id : masterIds)
            allTexts(object(id, rt::MainMaster, rt::Slide), id, masters);
        if (const Record* atom = document.child(rt::DocumentAtom)) {
            const QByteArray d = atom->data(doc);
            for (const qsizetype at : {24, 28}) {
                const quint32 id = d.size() >= at + 4 ? le32(d.constData() + at) : 0;
                if (id != 0)
                    allTexts(object(id, rt::Notes, rt::Handout), id, masters); // notes master, handout
            }
        }
    }

    const Slide& slideAt(int slide) const
    {
        if (slide < 1 || slide > int(slides.size()))
            throw LegacyError::fail(path, QStringLiteral("there is no slide %1").arg(slide));
        return slides[size_t(slide - 1)];
    }

    const Shape& shapeAt(int slide, int shape) const
    {
        const Slide& s = slideAt(slide);
        if (shape < 1 || shape > int(s.shapes.size()))
            throw LegacyError::fail(path, QStringLiteral("slide %1 has no shape %2").arg(slide).arg(shape));
        return s.shapes[size_t(shape - 1)];
    }

    int replaceIn(Body* body, int slide, Place place, const QString& find, const QString& replacement,
                  MatchOptions options)
    {
        TextBody::MatchSink seen;
        if (observer)
            seen = [this, slide, place](QStringView stretch, const presentation::Match& match) {
                observer({slide, place, stretch.toString(), match});
            };
        const int n = body->text.replace(doc, find, replacement, options, seen);
        if (n > 0)
            changed.insert(body->owner);
        return n;
    }
};

std::unique_ptr<LegacyDeck> LegacyDeck::open(const QString& path)
{
    auto d = std::make_unique<Impl>();
    d->path = path;
    d->file = std::make_unique<CompoundFile>(path);
    if (!d->file->hasStream(kDocumentStream))
        d->decline(QStringLiteral("it has no \"PowerPoint Document\" stream, so PowerPoint 4 or older wrote it"));
    d->readCurrentUser();
    d->doc = d->file->stream(kDocumentStream);
    d->readEdits();
    d->readDeck();
    return std::unique_ptr<LegacyDeck>(new LegacyDeck(std::move(d)));
}

LegacyDeck::LegacyDeck(std::unique_ptr<Impl> impl)
    : d(std::move(impl))
{ }

LegacyDeck::~LegacyDeck() = default;

int LegacyDeck::slideCount() const
{
    return int(d->slides.size());
}

int LegacyDeck::shapeCount(int slide) const
{
    return int(d->slideAt(slide).shapes.size());
}

bool LegacyDeck::hasTextFrame(int slide, int shape) const
{
    return d->shapeAt(slide, shape).body != nullptr;
}

QString LegacyDeck::text(int slide, int shape) const
{
    const Shape& s = d->shapeAt(slide, shape);
    return s.body ? s.body->text.text(d->doc) : QString();
}

int LegacyDeck::replace(int slide, int shape, const QString& find, const QString& replacement, MatchOptions options)
{
    const Shape& s = d->shapeAt(slide, shape);
    if (!s.body)
        throw LegacyError::fail(d->path, QStringLiteral("shape %1 on slide %2 has no text").arg(shape).arg(slide));
    return d->replaceIn(s.body, slide, Place::Frames, lineBreaksAsVerticalTabs(find),
                        lineBreaksAsVerticalTabs(replacement), options);
}

PlaceCounts LegacyDeck::replaceInPlaces(Places places, const QString& find, const QString& replacement,
                                        MatchOptions options)
{
    const QString f = lineBreaksAsVerticalTabs(find);
    const QString r = lineBreaksAsVerticalTabs(replacement);
    PlaceCounts counts;
    for (size_t i = 0; i < d->slides.size(); ++i) {
        const Slide& s = d->slides[i];
        const int number = int(i + 1);
        const std::pair<Place, const std::vector<Body*>*> lists[]
            = {{Place::Groups, &s.groups}, {Place::Tables, &s.tables}, {Place::Notes, &s.notes}};
        for (const auto& [place, list] : lists)
            if (places.testFlag(place))
                for (Body* b : *list)
                    counts[place] += d->replaceIn(b, number, place, f, r, options);
    }
    if (places.testFlag(Place::Masters))
        for (Body* b : d->masters)
            counts[Place::Masters] += d->replaceIn(b, 0, Place::Masters, f, r, options);
    return counts;
}

void LegacyDeck::observeMatches(MatchObserver observer)
{
    d->observer = std::move(observer);
}

void LegacyDeck::saveAs(const QString& path)
{
    QByteArray bytes;
    if (d->changed.empty()) {
        bytes = d->file->bytes();
    } else {
        // The changed persist objects, a directory of them and a user edit after the old one.
        QByteArray doc = d->doc;
        std::vector<std::pair<quint32, quint32>> written;
        for (const quint32 id : d->changed) {
            written.emplace_back(id, quint32(doc.size()));
            writeRecord(d->objects.at(id), d->doc, doc);
        }
        QByteArray directory;
        for (size_t i = 0; i < written.size();) {
            size_t j = i + 1;
            while (j < written.size() && written[j].first == written[j - 1].first + 1 && j - i < 0xFFF)
                ++j;
            append32(directory, written[i].first | quint32(j - i) << 20);
            for (size_t k = i; k < j; ++k)
                append32(directory, written[k].second);
            i = j;
        }
        const quint32 directoryAt = quint32(doc.size());
        append16(doc, 0);
        append16(doc, rt::PersistDirectoryAtom);
        append32(doc, quint32(directory.size()));
        doc.append(directory);

        const quint32 editAt = quint32(doc.size());
        const quint32 editLength = le32(d->doc.constData() + d->currentEdit + 4);
        QByteArray edit = d->doc.mid(d->currentEdit, 8 + qsizetype(editLength));
        put32(edit.data() + 8 + 8, quint32(d->currentEdit));
        put32(edit.data() + 8 + 12, directoryAt);
        doc.append(edit);

        QByteArray user = d->currentUser;
        put32(user.data() + 16, editAt);
        bytes = d->file->rewritten({{kDocumentStream, doc}, {kCurrentUserStream, user}});
    }
    AtomicFile out(path);
    if (!out.open() || !out.write(bytes) || !out.commit())
        throw LegacyError::fail(path, out.errorString().toLower());
}

} // namespace qm::legacy
