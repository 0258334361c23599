/*
 * Implements LegacyDeck over the "PowerPoint Document" stream of a compound file. open reads the
 * "Current User" and document streams and builds the persist frame. readDeck then walks the live
 * Document object's slide lists, slides, notes pages and masters, and gathers every text it finds
 * into a Body that records the persist object owning it. A replacement edits a Body through
 * TextBody and adds its owner to changed. saveAs writes the record trees of those changed objects
 * back into a new document stream; when nothing changed, it copies the file's bytes unchanged.
 */
#include "legacy/LegacyDeck.h"

#include "legacy/CompoundFile.h"
#include "legacy/DocumentStream.h"
#include "legacy/Records.h"
#include "legacy/TextBody.h"

#include "common/AtomicFile.h"

#include <deque>
#include <map>
#include <set>

namespace qm::legacy {

using presentation::lineBreaksAsVerticalTabs;
using presentation::MatchObserver;
using presentation::MatchOptions;
using presentation::Place;
using presentation::PlaceCounts;
using presentation::Places;

namespace {

// Stream names inside the compound file; open declines a file that lacks either one.
constexpr char kDocumentStream[] = "PowerPoint Document";
constexpr char kCurrentUserStream[] = "Current User";
// A property id, compared against the low 14 bits of each 6-byte entry in a group shape's
// TertiaryFOPT to tell whether the group is a table.
constexpr quint16 kTablePropertiesId = 0x39F;

// A text and the persist object whose records hold it.
struct Body
{
    TextBody text;
    // The persist id whose record tree holds this text; a replacement marks this id as changed so
    // saveAs rewrites that object.
    quint32 owner = 0;
};

struct Shape
{
    // Null when the shape has no client text box.
    Body* body = nullptr;
};

struct Slide
{
    quint32 persist = 0;
    std::vector<Shape> shapes;
    // Texts of shapes inside groups. Tables are kept apart even when the table is nested inside a
    // group.
    std::vector<Body*> groups;
    std::vector<Body*> tables;
    std::vector<Body*> notes;
};

} // namespace

struct LegacyDeck::Impl
{
    QString path;
    std::unique_ptr<CompoundFile> file;
    QByteArray doc; // the "PowerPoint Document" stream as read
    QByteArray currentUser;
    PersistFrame frame; // the live persist objects and the newest user edit
    // std::map keeps references to its elements valid when more are inserted, so a Record& from
    // object() stays usable while later objects are read.
    std::map<quint32, Record> objects; // the persist objects read, by id
    // Shared across every tree read from this deck, so the limit applies to the whole deck and not
    // to each object.
    qsizetype recordBudget = kRecordBudget; // what is left for the objects still to read
    std::set<quint32> changed;
    // A deque, because push_back leaves references to earlier elements valid; the Body* pointers
    // handed out by makeBody stay good as more texts are read.
    std::deque<Body> bodies;
    // Filled from SlidePersistAtom entries, each followed by its texts; a placeholder's
    // OutlineTextRefAtom indexes into the vector stored under its slide's persist id.
    std::map<quint32, std::vector<Body*>> outline; // slide-list texts by the persist id they follow
    std::vector<Slide> slides;
    std::vector<Body*> masters;
    MatchObserver observer;

    [[noreturn]] void decline(const QString& reason) const { throw Declined(path, reason); }

    // The persist object's record tree, read once.
    Record& object(quint32 id, quint16 expected1, quint16 expected2 = 0)
    {
        // A cache hit returns the earlier tree, so two lookups of the same id share one Record and
        // edits to it are not lost.
        auto found = objects.find(id);
        if (found != objects.end())
            return found->second;
        const auto where = frame.persist.find(id);
        if (where == frame.persist.end())
            decline(QStringLiteral("persist object %1 is not in its directory").arg(id));
        Record r;
        QString problem;
        // The object is read from the offset the persist directory gives, bounded only by the end
        // of the stream.
        if (!readRecord(doc, qsizetype(where->second), doc.size(), r, &problem, recordBudget))
            decline(problem);
        // An object of either expected type passes when expected2 is nonzero; expected2 == 0 means
        // only expected1 is accepted.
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
        // A text that TextBody cannot read declines the whole deck rather than being skipped.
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
        // Example: children [TextHeaderAtom, TextCharsAtom, StyleTextPropAtom, TextHeaderAtom,
        // TextBytesAtom] make two bodies of three and two records. Records before the first
        // TextHeaderAtom are ignored, and a SlidePersistAtom closes the open group without joining
        // any group.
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
            // A placeholder keeps no text of its own; its 4-byte index selects one of the texts
            // the slide list placed under this slide's persist id.
            if (const Record* ref = c.child(rt::OutlineTextRefAtom)) {
                const QByteArray d = ref->data(doc);
                const auto list = outline.find(owner);
                // An index beyond the list, an index body under 4 bytes, or a slide with no
                // outline texts declines the deck.
                if (d.size() < 4 || list == outline.end() || le32(d.constData()) >= list->second.size())
                    decline(QStringLiteral("a placeholder refers to outline text its slide does not have"));
                return list->second[le32(d.constData())];
            }
            // Only the first ClientTextbox is examined, and only the first text in it is used.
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
        // The first child of a group container is taken as the group's own shape; the member loops
        // below start at index 1 to skip it.
        const Record* own = spgr.children.empty() ? nullptr : &spgr.children.front();
        if (!own || own->type != rt::SpContainer)
            return false;
        for (const Record& c : own->children) {
            if (c.type != rt::TertiaryFOPT)
                continue;
            const QByteArray d = c.data(doc);
            // The instance field gives the property count; it is capped at the number of whole
            // 6-byte entries the body holds, so a count of 10 with 30 bytes checks 5 entries.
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
        // The flag passes down the recursion, so every shape inside a table group, at any depth,
        // counts as a table text.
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
        Record& document = object(frame.documentId, rt::Document);
        std::map<quint32, quint32> notesBySlideId; // slide id of a notes page -> its persist id
        std::vector<quint32> slideIds, masterIds;
        // Keyed by (master, id) so that the same persist id can be taken once as a slide and once
        // as a master, but never twice in the same role.
        std::set<std::pair<bool, quint32>> listed; // (master, persist id) of every entry taken
        for (Record& list : document.children) {
            if (list.type != rt::SlideListWithText)
                continue;
            for (Record& c : list.children) {
                if (c.type != rt::SlidePersistAtom)
                    continue;
                const QByteArray d = c.data(doc);
                // Checked in the first pass over the list, so the second pass can read the first 4
                // bytes of every entry without another check.
                if (d.size() < 16)
                    decline(QStringLiteral("a slide-list entry is too short"));
                const quint32 current = le32(d.constData());
                // A list that names a slide again names the same slide: it is read and edited once.
                const auto addOnce = [current, &listed](std::vector<quint32>& ids, bool master) {
                    if (listed.insert({master, current}).second)
                        ids.push_back(current);
                };
                // The list's instance selects its role: 0 lists slides, 1 lists masters, 2 lists
                // notes pages. Entries under any other instance are ignored.
                switch (list.instance()) {
                case 0:
                    addOnce(slideIds, false);
                    break;
                case 1:
                    addOnce(masterIds, true);
                    break;
                case 2:
                    // Keyed by the id stored at offset 12 of the entry; a later entry with the
                    // same id replaces the earlier one.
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
                    outline[owner].push_back(makeBody(group, frame.documentId));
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
                        // A shape without text still takes a slot, with a null body, so shape
                        // numbers match the order of shapes on the slide.
                        slide.shapes.push_back({textOf(c, id)});
                    } else if (c.type == rt::SpgrContainer) {
                        // A group occupies one empty slot in shapes, so shapeCount counts it as
                        // one shape; its members' texts go to groups or tables instead.
                        slide.shapes.push_back({});
                        groupTexts(c, id, false, slide);
                    }
                }
            }
            if (const Record* atom = root.child(rt::SlideAtom)) {
                const QByteArray d = atom->data(doc);
                // A SlideAtom under 20 bytes, an id of 0, or an id that no notes entry carries
                // leaves the slide without notes.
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
            // An atom too short to hold the id at an offset, or an id of 0, adds nothing.
            for (const qsizetype at : {24, 28}) {
                const quint32 id = d.size() >= at + 4 ? le32(d.constData() + at) : 0;
                if (id != 0)
                    allTexts(object(id, rt::Notes, rt::Handout), id, masters); // notes master, handout
            }
        }
    }

    const Slide& slideAt(int slide) const
    {
        // Slide numbers count from 1: slide 3 of a 5-slide deck is slides[2], and 0 or 6 throw.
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
        // Only a replacement that actually matched marks the owner, so a run with no matches
        // leaves changed empty and saveAs copies the file unchanged.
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
    // Both streams are checked before either one is read, so an older deck is declined instead of
    // failing later.
    if (!d->file->hasStream(kDocumentStream))
        d->decline(QStringLiteral("it has no \"PowerPoint Document\" stream, so PowerPoint 4 or older wrote it"));
    if (!d->file->hasStream(kCurrentUserStream))
        d->decline(QStringLiteral("it has no \"Current User\" stream, so PowerPoint 95 or older wrote it"));
    d->currentUser = d->file->stream(kCurrentUserStream);
    d->doc = d->file->stream(kDocumentStream);
    d->frame = readPersistFrame(path, d->currentUser, d->doc);
    d->readDeck();
    // Runs after readDeck, once every object this deck uses has been parsed.
    checkLiveObjects(path, d->frame, d->doc);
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
    // Line breaks in both texts become vertical tabs, the form in which text() shows them, so a
    // find text containing a line break can match.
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
        // Frames is absent from this list; shapes placed directly on the slide are edited only
        // through replace().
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
        std::map<quint32, const Record*> rewritten;
        for (const quint32 id : d->changed)
            rewritten.emplace(id, &d->objects.at(id));
        const SavedStreams saved = writeLiveDocument(d->frame, d->currentUser, d->doc, rewritten);
        bytes = d->file->rewritten({{kDocumentStream, saved.document}, {kCurrentUserStream, saved.currentUser}});
    }
    AtomicFile out(path);
    if (!out.open() || !out.write(bytes) || !out.commit())
        throw LegacyError::fail(path, out.errorString().toLower());
}

} // namespace qm::legacy
