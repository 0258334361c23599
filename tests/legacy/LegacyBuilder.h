#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <utility>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

// Builds small PowerPoint 97-2003 decks record by record for the tests: one document, slides with
// shapes (text boxes, placeholders whose text is in the slide list, groups, tables), notes pages.
// Written apart from the editor: it shares none of its code.
namespace legacytest {

inline void put16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

inline void put32(QByteArray& out, quint32 v)
{
    put16(out, quint16(v & 0xFFFF));
    put16(out, quint16(v >> 16));
}

inline QByteArray record(quint16 verInst, quint16 type, const QByteArray& body)
{
    QByteArray out;
    put16(out, verInst);
    put16(out, type);
    put32(out, quint32(body.size()));
    return out + body;
}

inline QByteArray container(quint16 type, const QByteArray& children, quint16 instance = 0)
{
    return record(quint16(0xF | instance << 4), type, children);
}

// One text as PowerPoint keeps it.
struct Text
{
    Text(QString text = {}, QList<int> paragraphRuns = {}, QList<int> characterRuns = {}, QList<int> link = {},
         int field = -1, bool bytes = false)
        : text(std::move(text))
        , paragraphRuns(std::move(paragraphRuns))
        , characterRuns(std::move(characterRuns))
        , link(std::move(link))
        , field(field)
        , bytes(bytes)
    { }
    QString text;
    QList<int> paragraphRuns; // lengths; empty: one run over the text and one more character
    QList<int> characterRuns; // lengths; empty: the same
    QList<int> link; // begin, end of a hyperlink range; empty for none
    int field; // position of a slide-number field; -1 for none
    bool bytes; // an 8-bit text atom
};

inline QByteArray textRecords(const Text& t, quint32 textType = 4)
{
    QByteArray body;
    put32(body, textType);
    QByteArray out = record(0, 0x0F9F, body);
    QByteArray chars;
    if (t.bytes) {
        chars = t.text.toLatin1();
    } else {
        for (const QChar c : t.text)
            put16(chars, c.unicode());
    }
    out += record(0, t.bytes ? 0x0FA8 : 0x0FA0, chars);
    QByteArray style;
    const QList<int> paragraphs = t.paragraphRuns.isEmpty() ? QList<int> {int(t.text.size()) + 1} : t.paragraphRuns;
    for (const int n : paragraphs) {
        put32(style, quint32(n));
        put16(style, 0); // indent level
        put32(style, 0x00000800); // alignment only
        put16(style, 0);
    }
    const QList<int> characters = t.characterRuns.isEmpty() ? QList<int> {int(t.text.size()) + 1} : t.characterRuns;
    for (int i = 0; i < characters.size(); ++i) {
        put32(style, quint32(characters[i]));
        put32(style, 0x00020001); // bold and size
        put16(style, quint16(i % 2)); // bold on every other run
        put16(style, quint16(18 + i));
    }
    out += record(0, 0x0FA1, style);
    // Master-text runs follow the paragraph runs, special-information runs (a language) the character runs.
    QByteArray masterRuns;
    for (const int n : paragraphs) {
        put32(masterRuns, quint32(n));
        put16(masterRuns, 0);
    }
    out += record(0, 0x0FA2, masterRuns);
    QByteArray special;
    for (const int n : characters) {
        put32(special, quint32(n));
        put32(special, 0x2); // language
        put16(special, 0x0409);
    }
    out += record(0, 0x0FAA, special);
    if (!t.link.isEmpty()) {
        QByteArray info;
        put32(info, 0); // sound
        put32(info, 1); // external hyperlink id
        put32(info, 0);
        put32(info, 0);
        out += container(0x0FF2, record(0, 0x0FF3, info));
        QByteArray range;
        put32(range, quint32(t.link[0]));
        put32(range, quint32(t.link[1]));
        out += record(0, 0x0FDF, range);
    }
    if (t.field >= 0) {
        QByteArray pos;
        put32(pos, quint32(t.field));
        out += record(0, 0x0FD8, pos);
    }
    return out;
}

// A shape: a text box with its text, a placeholder referring to outline text of its slide, or none.
struct Shape
{
    enum Kind { TextBox, Outline, Empty, Group, Table };
    Shape(Kind kind = TextBox, Text text = {}, QList<Text> inside = {})
        : kind(kind)
        , text(std::move(text))
        , inside(std::move(inside))
    { }
    Kind kind;
    Text text; // TextBox: its text; Outline: the text in the slide list
    QList<Text> inside; // Group, Table: text boxes within
};

struct SlideSpec
{
    SlideSpec(QList<Shape> shapes = {}, QList<Text> notes = {})
        : shapes(std::move(shapes))
        , notes(std::move(notes))
    { }
    QList<Shape> shapes;
    QList<Text> notes; // text boxes of its notes page; none: no notes page
};

inline QByteArray shapeRecord(const QByteArray& clientTextbox)
{
    QByteArray fsp;
    put32(fsp, 0x400);
    put32(fsp, 0xA00);
    QByteArray children = record(0x0CA2, 0xF00A, fsp);
    if (!clientTextbox.isEmpty())
        children += container(0xF00D, clientTextbox);
    return container(0xF004, children);
}

inline QByteArray groupRecord(const QList<Text>& texts, bool table)
{
    QByteArray fsp;
    put32(fsp, 0x401);
    put32(fsp, 0x201);
    QByteArray own = record(0x0002, 0xF00A, fsp);
    if (table) {
        QByteArray opt;
        put16(opt, 0x39F);
        put32(opt, 1);
        own += record(quint16(0x3 | 1 << 4), 0xF122, opt);
    }
    QByteArray children = container(0xF004, own);
    for (const Text& t : texts)
        children += shapeRecord(textRecords(t));
    return container(0xF003, children);
}

inline QByteArray drawing(const QByteArray& shapes)
{
    QByteArray patriarch;
    put32(patriarch, 0x400);
    put32(patriarch, 0x5);
    const QByteArray spgr = container(0xF003, container(0xF004, record(0x0002, 0xF00A, patriarch)) + shapes);
    return container(0x040C, container(0xF002, spgr));
}

struct Streams
{
    QByteArray currentUser;
    QByteArray document;
    // Streams besides the two of the deck, by name; "Storage/Stream" puts one in a storage, which is
    // given a class id as is the root.
    QList<std::pair<QByteArray, QByteArray>> others;
};

// A compound file at path holding the streams of a deck. Returns false when it could not be written.
inline bool writeStreams(const QString& path, const Streams& streams)
{
    gsf_init();
    GsfOutput* sink = gsf_output_stdio_new(QFile::encodeName(path).constData(), nullptr);
    if (!sink)
        return false;
    GsfOutfile* root = gsf_outfile_msole_new(sink);
    bool ok = true;
    const guint8 rootClass[16]
        = {0x10, 0x8D, 0x81, 0x64, 0x9B, 0x4F, 0xCF, 0x11, 0x86, 0xEA, 0x00, 0xAA, 0x00, 0xB9, 0x29, 0xE8};
    const guint8 storageClass[16]
        = {0x51, 0x2E, 0x7A, 0x3D, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC};
    if (!streams.others.isEmpty())
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(root), rootClass);
    QList<std::pair<QByteArray, QByteArray>> all {{"Current User", streams.currentUser},
                                                  {"PowerPoint Document", streams.document}};
    all += streams.others;
    for (const auto& [name, data] : all) {
        GsfOutfile* parent = root;
        QByteArray leaf = name;
        if (name.contains('/')) {
            parent = GSF_OUTFILE(gsf_outfile_new_child(root, name.left(name.indexOf('/')).constData(), TRUE));
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(parent), storageClass);
            leaf = name.mid(name.indexOf('/') + 1);
        }
        GsfOutput* child = gsf_outfile_new_child(parent, leaf.constData(), FALSE);
        ok = ok && gsf_output_write(child, size_t(data.size()), reinterpret_cast<const guint8*>(data.constData()));
        ok = gsf_output_close(child) && ok;
        g_object_unref(child);
        if (parent != root) {
            ok = gsf_output_close(GSF_OUTPUT(parent)) && ok;
            g_object_unref(parent);
        }
    }
    ok = gsf_output_close(GSF_OUTPUT(root)) && ok;
    g_object_unref(root);
    g_object_unref(sink);
    return ok;
}

// The streams of a deck with the slides given: the document (persist id 1), each slide, each notes page,
// a slide master holding the master texts as text boxes, one persist directory and one user edit.
// listings: how often the slide list names each slide (a damaged list names one more than once).
inline Streams deckStreams(const QList<SlideSpec>& slides, const QList<Text>& master = {}, int listings = 1)
{
    // Persist ids: 1 the document, then each slide, then each notes page.
    QList<QByteArray> objects;
    QByteArray slideList;
    QByteArray notesList;
    QList<QByteArray> slideRecords;
    QList<QByteArray> notesRecords;
    quint32 nextId = 2 + quint32(slides.size());
    for (int i = 0; i < slides.size(); ++i) {
        const SlideSpec& s = slides[i];
        const quint32 id = 2 + quint32(i);
        QByteArray persistAtom;
        put32(persistAtom, id);
        put32(persistAtom, 0);
        int outlineCount = 0;
        QByteArray outline;
        QByteArray shapes;
        for (const Shape& sh : s.shapes) {
            switch (sh.kind) {
            case Shape::TextBox:
                shapes += shapeRecord(textRecords(sh.text));
                break;
            case Shape::Outline: {
                outline += textRecords(sh.text, 0);
                QByteArray ref;
                put32(ref, quint32(outlineCount++));
                shapes += shapeRecord(record(0, 0x0F9E, ref));
                break;
            }
            case Shape::Empty:
                shapes += shapeRecord({});
                break;
            case Shape::Group:
            case Shape::Table:
                shapes += groupRecord(sh.inside, sh.kind == Shape::Table);
                break;
            }
        }
        put32(persistAtom, quint32(outlineCount));
        put32(persistAtom, 256 + quint32(i)); // slide id
        put32(persistAtom, 0);
        for (int n = 0; n < listings; ++n)
            slideList += record(0, 0x03F3, persistAtom) + outline;

        quint32 notesSlideId = 0;
        if (!s.notes.isEmpty()) {
            notesSlideId = 512 + quint32(i);
            QByteArray notesAtom;
            put32(notesAtom, nextId);
            put32(notesAtom, 0);
            put32(notesAtom, 0);
            put32(notesAtom, notesSlideId);
            put32(notesAtom, 0);
            notesList += record(0, 0x03F3, notesAtom);
            QByteArray noteShapes;
            for (const Text& t : s.notes)
                noteShapes += shapeRecord(textRecords(t));
            QByteArray na;
            put32(na, quint32(256 + i));
            put32(na, 0);
            notesRecords << container(0x03F0, record(0x0001, 0x03F1, na) + drawing(noteShapes));
            ++nextId;
        }
        QByteArray slideAtom(12, '\0');
        put32(slideAtom, 0); // master id
        put32(slideAtom, notesSlideId);
        put32(slideAtom, 0);
        slideRecords << container(0x03EE, record(0x0002, 0x03EF, slideAtom) + drawing(shapes));
    }
    QByteArray documentAtom(40, '\0');
    // The environment: a font collection of one font and the default style of "other" text, one level
    // setting nothing (Apache POI reads no deck, or no master, without them).
    QByteArray font(68, '\0');
    for (int i = 0; i < 5; ++i)
        font[2 * i] = "Arial"[i];
    QByteArray otherStyle;
    put16(otherStyle, 1);
    put32(otherStyle, 0);
    put32(otherStyle, 0);
    const QByteArray environment
        = container(0x03F2, container(0x07D5, record(0, 0x0FB7, font)) + record(4 << 4, 0x0FA3, otherStyle));
    QByteArray docChildren = record(0x0001, 0x03E9, documentAtom) + environment + container(0x0FF0, slideList, 0);
    QByteArray masterRecord;
    if (!master.isEmpty()) {
        QByteArray masterAtom;
        put32(masterAtom, nextId);
        put32(masterAtom, 0);
        put32(masterAtom, 0);
        put32(masterAtom, 0x80000000); // master id
        put32(masterAtom, 0);
        docChildren += container(0x0FF0, record(0, 0x03F3, masterAtom), 1);
        QByteArray shapes;
        for (const Text& t : master)
            shapes += shapeRecord(textRecords(t));
        masterRecord = container(0x03F8, drawing(shapes));
    }
    if (!notesList.isEmpty())
        docChildren += container(0x0FF0, notesList, 2);
    objects << container(0x03E8, docChildren) << slideRecords << notesRecords;
    if (!masterRecord.isEmpty())
        objects << masterRecord;

    QByteArray stream;
    QList<quint32> offsets;
    for (const QByteArray& o : objects) {
        offsets << quint32(stream.size());
        stream += o;
    }
    QByteArray directory;
    put32(directory, 1u | quint32(offsets.size()) << 20);
    for (const quint32 o : offsets)
        put32(directory, o);
    const quint32 directoryAt = quint32(stream.size());
    stream += record(0, 0x1772, directory);
    QByteArray edit;
    put32(edit, 256); // last slide viewed
    put16(edit, 0);
    edit.append(char(0));
    edit.append(char(3));
    put32(edit, 0); // no earlier edit
    put32(edit, directoryAt);
    put32(edit, 1); // the document
    put32(edit, quint32(offsets.size()) + 1);
    put16(edit, 1);
    put16(edit, 0);
    const quint32 editAt = quint32(stream.size());
    stream += record(0, 0x0FF5, edit);

    QByteArray user;
    put32(user, 0x14);
    put32(user, 0xE391C05F);
    put32(user, editAt);
    put16(user, 0); // no user name
    put16(user, 0x03F4);
    user.append(char(3));
    user.append(char(0));
    put16(user, 0);
    put32(user, 8);
    return {record(0, 0x0FF6, user), stream, {}};
}

// A later save of the deck as PowerPoint's fast save writes it: the objects given (persist id, record)
// appended after the edit before, with a persist directory of them and a user edit naming the one
// before, the last slide viewed and the view given; "Current User" points at the new edit.
inline void appendEdit(Streams& s, const QList<std::pair<quint32, QByteArray>>& objects, quint32 lastSlide = 257,
                       quint16 lastView = 3)
{
    auto get32 = [](const QByteArray& d, qsizetype at) {
        return quint32(quint8(d[at])) | quint32(quint8(d[at + 1])) << 8 | quint32(quint8(d[at + 2])) << 16
            | quint32(quint8(d[at + 3])) << 24;
    };
    const quint32 before = get32(s.currentUser, 16);
    quint32 seed = get32(s.document, before + 8 + 20);
    QByteArray directory;
    for (const auto& [id, bytes] : objects) {
        put32(directory, id | 1u << 20);
        put32(directory, quint32(s.document.size()));
        s.document += bytes;
        seed = qMax(seed, id + 1);
    }
    const quint32 directoryAt = quint32(s.document.size());
    s.document += record(0, 0x1772, directory);
    QByteArray edit;
    put32(edit, lastSlide);
    put16(edit, 0);
    edit.append(char(0));
    edit.append(char(3));
    put32(edit, before);
    put32(edit, directoryAt);
    put32(edit, get32(s.document, before + 8 + 16)); // the document
    put32(edit, seed);
    put16(edit, lastView);
    put16(edit, 0);
    const quint32 editAt = quint32(s.document.size());
    s.document += record(0, 0x0FF5, edit);
    QByteArray user = s.currentUser;
    s.currentUser = user.left(16);
    put32(s.currentUser, editAt);
    s.currentUser += user.mid(20);
}

// A deck file at path with the slides given (and a master). Returns false when it could not be written.
inline bool writeDeck(const QString& path, const QList<SlideSpec>& slides, const QList<Text>& master = {},
                      int listings = 1)
{
    return writeStreams(path, deckStreams(slides, master, listings));
}

} // namespace legacytest
