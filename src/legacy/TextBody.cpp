#include "legacy/TextBody.h"

#include <algorithm>
#include <optional>

namespace qm::legacy {

using presentation::Match;

namespace {

// One run of a record counting characters: its bytes in the record and where its count sits.
struct Run
{
    qsizetype from = 0;
    qsizetype to = 0;
    int group = 0; // paragraph runs 0, character runs 1 in a style record; 0 elsewhere
    qint64 count = 0;
};

struct RunList
{
    std::vector<Run> runs;
    qsizetype end = 0; // bytes after the last run are kept as they are
};

class Cursor
{
public:
    Cursor(const QByteArray& d, qsizetype at)
        : m_d(d)
        , m_at(at)
    { }
    bool skip(qsizetype n)
    {
        if (n < 0 || m_at + n > m_d.size())
            return false;
        m_at += n;
        return true;
    }
    std::optional<quint32> u32()
    {
        if (m_at + 4 > m_d.size())
            return std::nullopt;
        const quint32 v = le32(m_d.constData() + m_at);
        m_at += 4;
        return v;
    }
    std::optional<quint16> u16()
    {
        if (m_at + 2 > m_d.size())
            return std::nullopt;
        const quint16 v = le16(m_d.constData() + m_at);
        m_at += 2;
        return v;
    }
    qsizetype at() const { return m_at; }

private:
    const QByteArray& m_d;
    qsizetype m_at;
};

// TextPFException after its count and indent level.
bool skipParagraphProps(Cursor& c)
{
    const auto m = c.u32();
    if (!m)
        return false;
    const quint32 masks = *m;
    qsizetype n = 0;
    if (masks & 0x0000000F)
        n += 2; // bullet flags
    if (masks & 0x00000080)
        n += 2; // bullet character
    if (masks & 0x00000010)
        n += 2; // bullet font
    if (masks & 0x00000040)
        n += 2; // bullet size
    if (masks & 0x00000020)
        n += 4; // bullet colour
    if (masks & 0x00000800)
        n += 2; // alignment
    if (masks & 0x00001000)
        n += 2; // line spacing
    if (masks & 0x00002000)
        n += 2; // space before
    if (masks & 0x00004000)
        n += 2; // space after
    if (masks & 0x00000100)
        n += 2; // left margin
    if (masks & 0x00000400)
        n += 2; // indent
    if (masks & 0x00008000)
        n += 2; // default tab size
    if (!c.skip(n))
        return false;
    if (masks & 0x00100000) { // tab stops
        const auto count = c.u16();
        if (!count || !c.skip(qsizetype(*count) * 4))
            return false;
    }
    n = 0;
    if (masks & 0x00010000)
        n += 2; // font alignment
    if (masks & 0x000E0000)
        n += 2; // wrap flags
    if (masks & 0x00200000)
        n += 2; // text direction
    return c.skip(n);
}

// TextCFException after its count.
bool skipCharacterProps(Cursor& c)
{
    const auto m = c.u32();
    if (!m)
        return false;
    const quint32 masks = *m;
    qsizetype n = 0;
    if (masks & 0x00003EB7)
        n += 2; // font style
    if (masks & 0x00010000)
        n += 2; // font
    if (masks & 0x00200000)
        n += 2; // old East Asian font
    if (masks & 0x00400000)
        n += 2; // ANSI font
    if (masks & 0x00800000)
        n += 2; // symbol font
    if (masks & 0x00020000)
        n += 2; // size
    if (masks & 0x00040000)
        n += 4; // colour
    if (masks & 0x00080000)
        n += 2; // position
    return c.skip(n);
}

// TextSIException after its count.
bool skipSpecialInfo(Cursor& c)
{
    const auto m = c.u32();
    if (!m)
        return false;
    const quint32 masks = *m;
    qsizetype n = 0;
    if (masks & 0x1)
        n += 2; // spelling
    if (masks & 0x2)
        n += 2; // language
    if (masks & 0x4)
        n += 2; // alternative language
    if (masks & 0x40)
        n += 2; // bidi
    if (masks & 0x20)
        n += 4; // pp10 run id, grammar error
    if (!c.skip(n))
        return false;
    if (masks & 0x200) { // smart tags
        const auto count = c.u32();
        if (!count || *count > quint32(1 << 20) || !c.skip(qsizetype(*count) * 4))
            return false;
    }
    return true;
}

// Runs of one kind until they cover total characters.
bool readRuns(Cursor& c, qint64 total, int group, bool paragraph, std::vector<Run>& runs)
{
    qint64 covered = 0;
    while (covered < total) {
        Run r;
        r.from = c.at();
        r.group = group;
        const auto count = c.u32();
        if (!count)
            return false;
        r.count = *count;
        if (paragraph && !c.u16()) // indent level
            return false;
        if (!(paragraph ? skipParagraphProps(c) : skipCharacterProps(c)))
            return false;
        r.to = c.at();
        covered += r.count;
        runs.push_back(r);
    }
    return true;
}

bool readStyle(const QByteArray& d, qint64 textLength, RunList& out)
{
    // Each kind of run covers the text and one more character; some writers count the text alone.
    for (const qint64 total : {textLength + 1, textLength}) {
        out = {};
        Cursor c(d, 0);
        if (readRuns(c, total, 0, true, out.runs) && readRuns(c, total, 1, false, out.runs)) {
            out.end = c.at();
            return true;
        }
    }
    return false;
}

bool readSpecialInfo(const QByteArray& d, RunList& out)
{
    Cursor c(d, 0);
    while (c.at() < d.size()) {
        Run r;
        r.from = c.at();
        const auto count = c.u32();
        if (!count || !skipSpecialInfo(c))
            return false;
        r.count = *count;
        r.to = c.at();
        out.runs.push_back(r);
    }
    out.end = c.at();
    return true;
}

bool readMasterRuns(const QByteArray& d, RunList& out)
{
    if (d.size() % 6 != 0)
        return false;
    for (qsizetype at = 0; at < d.size(); at += 6)
        out.runs.push_back({at, at + 6, 0, le32(d.constData() + at)});
    out.end = d.size();
    return true;
}

struct Edit
{
    qint64 start;
    qint64 length;
    qint64 newLength;
};

// Replacements (left to right, not overlapping) in a list of run lengths: each run loses what the
// matches covered of it; the run holding a match's first character gains its new text. One pass over
// runs and edits together.
void shiftRuns(std::vector<qint64>& lengths, const std::vector<Edit>& edits)
{
    std::vector<qint64> out(lengths);
    std::vector<bool> placed(edits.size(), false);
    size_t first = 0; // the first edit that may still touch the run in hand
    qint64 a = 0;
    for (size_t i = 0; i < lengths.size(); ++i) {
        const qint64 b = a + lengths[i];
        while (first < edits.size() && edits[first].start + edits[first].length <= a)
            ++first;
        for (size_t e = first; e < edits.size() && edits[e].start < b; ++e) {
            const Edit& edit = edits[e];
            out[i] -= std::max<qint64>(0, std::min(b, edit.start + edit.length) - std::max(a, edit.start));
            if (a <= edit.start && edit.start < b) {
                out[i] += edit.newLength;
                placed[e] = true;
            }
        }
        a = b;
    }
    // Runs that stop short of the text (a writer's shortfall): the new text joins the last run.
    for (size_t e = 0; e < edits.size() && !out.empty(); ++e)
        if (!placed[e])
            out.back() += edits[e].newLength;
    lengths = std::move(out);
}

// The same list written back: counts patched, runs left empty dropped (a group keeps one run).
QByteArray rewriteRuns(const QByteArray& d, const RunList& list, const std::vector<qint64>& lengths)
{
    bool kept[2] = {false, false};
    for (size_t i = 0; i < list.runs.size(); ++i)
        kept[list.runs[i].group] = kept[list.runs[i].group] || lengths[i] > 0;
    std::vector<bool> last(list.runs.size(), false);
    for (int g = 0; g < 2; ++g)
        for (size_t i = list.runs.size(); i-- > 0;)
            if (list.runs[i].group == g) {
                last[i] = true;
                break;
            }
    QByteArray out;
    qsizetype at = 0;
    for (size_t i = 0; i < list.runs.size(); ++i) {
        const Run& r = list.runs[i];
        out.append(d.constData() + at, r.from - at);
        at = r.to;
        if (lengths[i] <= 0 && !(last[i] && !kept[r.group]))
            continue;
        const qsizetype head = out.size();
        out.append(d.constData() + r.from, r.to - r.from);
        put32(out.data() + head, quint32(std::max<qint64>(0, lengths[i])));
    }
    out.append(d.constData() + at, d.size() - at);
    return out;
}

// Applies edits (left to right, not overlapping) to one record of runs.
void editRuns(Record* record, const QByteArray& stream, const RunList& list, const std::vector<Edit>& edits)
{
    const QByteArray d = record->data(stream);
    std::vector<qint64> lengths[2];
    std::vector<size_t> index;
    for (const Run& r : list.runs) {
        index.push_back(lengths[r.group].size());
        lengths[r.group].push_back(r.count);
    }
    for (auto& group : lengths)
        if (!group.empty())
            shiftRuns(group, edits);
    std::vector<qint64> flat;
    for (size_t i = 0; i < list.runs.size(); ++i)
        flat.push_back(lengths[list.runs[i].group][index[i]]);
    record->body = rewriteRuns(QByteArray(d.constData(), d.size()), list, flat);
    record->replaced = true;
}

qint64 mapBoundary(qint64 p, const Edit& e)
{
    if (p <= e.start)
        return p;
    if (p >= e.start + e.length)
        return p + e.newLength - e.length;
    return e.start + e.newLength;
}

// Patches the 32-bit positions at the given offsets of an atom's body.
void editPositions(Record* record, const QByteArray& stream, std::initializer_list<qsizetype> offsets,
                   const std::vector<Edit>& edits)
{
    QByteArray d = record->data(stream);
    d.detach();
    for (const qsizetype at : offsets) {
        if (at + 4 > d.size())
            continue;
        qint64 p = le32(d.constData() + at);
        for (auto it = edits.rbegin(); it != edits.rend(); ++it)
            p = mapBoundary(p, *it);
        put32(d.data() + at, quint32(p));
    }
    record->body = d;
    record->replaced = true;
}

qint64 textLength(const Record* text)
{
    if (!text)
        return 0;
    return text->type == rt::TextCharsAtom ? qint64(text->length / 2) : qint64(text->length);
}

bool isField(quint16 type)
{
    switch (type) {
    case rt::SlideNumberMCAtom:
    case rt::DateTimeMCAtom:
    case rt::GenericDateMCAtom:
    case rt::FooterMCAtom:
    case rt::HeaderMCAtom:
    case rt::RTFDateTimeMCAtom:
        return true;
    default:
        return false;
    }
}

} // namespace

bool TextBody::read(const std::vector<Record*>& records, const QByteArray& stream, TextBody& out, QString* problem)
{
    out = TextBody();
    for (size_t i = 1; i < records.size(); ++i) {
        Record* r = records[i];
        switch (r->type) {
        case rt::TextCharsAtom:
        case rt::TextBytesAtom:
            if (out.m_text) {
                *problem = QStringLiteral("a text holds two character records");
                return false;
            }
            out.m_text = r;
            break;
        case rt::StyleTextPropAtom:
            out.m_style = r;
            break;
        case rt::MasterTextPropAtom:
            out.m_master = r;
            break;
        case rt::TextSpecialInfoAtom:
            out.m_special = r;
            break;
        case rt::TextInteractiveInfoAtom:
        case rt::TextBookmarkAtom:
            out.m_ranges.push_back(r);
            break;
        case rt::TextRulerAtom:
        case rt::InteractiveInfo:
        case rt::OutlineTextRefAtom:
            break;
        default:
            if (isField(r->type)) {
                out.m_fields.push_back(r);
                break;
            }
            // Records of no known kind: the many formatting extensions only index runs, never count
            // characters, but a record that does would fall out of step.
            if (r->type < 0x0F9E || r->type > 0x0FFF) {
                *problem = QStringLiteral("a text is followed by a record of unknown type 0x%1")
                               .arg(r->type, 4, 16, QLatin1Char('0'));
                return false;
            }
        }
    }
    if (out.m_text && out.m_text->type == rt::TextCharsAtom && out.m_text->length % 2 != 0) {
        *problem = QStringLiteral("a text's 16-bit characters have an odd byte count");
        return false;
    }
    const qint64 n = textLength(out.m_text);
    RunList runs;
    if (out.m_style && !readStyle(out.m_style->data(stream), n, runs)) {
        *problem = QStringLiteral("a text's style runs do not read against its %1 characters").arg(n);
        return false;
    }
    if (out.m_special && !readSpecialInfo(out.m_special->data(stream), runs)) {
        *problem = QStringLiteral("a text's special-information runs do not read");
        return false;
    }
    if (out.m_master && !readMasterRuns(out.m_master->data(stream), runs)) {
        *problem = QStringLiteral("a text's master-text runs do not read");
        return false;
    }
    return true;
}

QString TextBody::text(const QByteArray& stream) const
{
    if (!m_text)
        return {};
    const QByteArray d = m_text->data(stream);
    if (m_text->type == rt::TextBytesAtom)
        return QString::fromLatin1(d);
    QString s(d.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        s[i] = QChar(le16(d.constData() + 2 * i));
    return s;
}

int TextBody::replace(const QByteArray& stream, QStringView find, QStringView replacement,
                      presentation::MatchOptions options, const MatchSink& seen)
{
    if (!m_text || find.isEmpty())
        return 0;
    const QString text = this->text(stream);
    std::vector<qsizetype> fieldAt;
    for (const Record* f : m_fields) {
        const QByteArray d = f->data(stream);
        if (d.size() >= 4)
            fieldAt.push_back(qsizetype(le32(d.constData())));
    }
    std::sort(fieldAt.begin(), fieldAt.end());

    // Stretches between paragraph ends and fields, matched one at a time.
    std::vector<Edit> edits;
    std::vector<std::optional<QString>> newTexts; // one per edit: the match's own text, if it has one
    const QString typed = replacement.toString();
    qsizetype from = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool cut = i == text.size() || text[i] == u'\r' || std::binary_search(fieldAt.begin(), fieldAt.end(), i);
        if (!cut)
            continue;
        const QStringView stretch = QStringView(text).mid(from, i - from);
        for (Match& m : presentation::findReplacements(stretch, find, typed, options)) {
            if (seen)
                seen(stretch, m);
            const qsizetype newLength = m.replacement ? m.replacement->size() : typed.size();
            edits.push_back({from + m.start, m.length, newLength});
            newTexts.push_back(std::move(m.replacement));
        }
        from = i + 1;
    }
    if (edits.empty())
        return 0;

    QString result;
    qsizetype at = 0;
    for (size_t k = 0; k < edits.size(); ++k) {
        const Edit& e = edits[k];
        result += QStringView(text).mid(at, e.start - at);
        result += newTexts[k] ? *newTexts[k] : typed;
        at = e.start + e.length;
    }
    result += QStringView(text).mid(at);

    // Character counts first, against the record bodies as read.
    RunList runs;
    if (m_style && readStyle(m_style->data(stream), text.size(), runs))
        editRuns(m_style, stream, runs, edits);
    runs = {};
    if (m_special && readSpecialInfo(m_special->data(stream), runs))
        editRuns(m_special, stream, runs, edits);
    runs = {};
    if (m_master && readMasterRuns(m_master->data(stream), runs))
        editRuns(m_master, stream, runs, edits);
    for (Record* r : m_ranges)
        editPositions(r, stream, {0, 4}, edits);
    for (Record* f : m_fields)
        editPositions(f, stream, {0}, edits);

    // Eight-bit characters stay so while every character fits; otherwise the text becomes 16-bit.
    bool wide = m_text->type == rt::TextCharsAtom;
    for (const QChar c : result)
        wide = wide || c.unicode() > 0xFF;
    QByteArray d;
    if (wide) {
        d.reserve(result.size() * 2);
        for (const QChar c : result)
            append16(d, c.unicode());
        m_text->type = rt::TextCharsAtom;
    } else {
        d = result.toLatin1();
        m_text->type = rt::TextBytesAtom;
    }
    m_text->body = d;
    m_text->replaced = true;
    return int(edits.size());
}

} // namespace qm::legacy
