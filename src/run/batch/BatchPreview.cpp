/*
 * Makes text and raw bytes printable on one line for the batch reports, and builds the records of
 * shown matches with their text lines and JSON objects. visibleText escapes control characters,
 * backslashes and bidirectional marks. visibleBytes decodes UTF-8 one sequence at a time, passes
 * each sequence to visibleText and writes \xNN for any byte that does not start a complete
 * sequence. shownMatch and shownLeft fill a ShownMatch from a match context, and matchLine and
 * matchJson then format it.
 */
#include "BatchPreview.h"

#include <algorithm>

namespace qm::run::batch {

namespace {

// Escaped characters are the C0 controls, the backslash (so that escapes stay unambiguous), DEL
// and the C1 controls, and the bidirectional embedding, override and isolate marks, which would
// reorder the text around them on a terminal.
bool shownAsEscape(char16_t u)
{
    return u < 0x20 || u == u'\\' || (u >= 0x7f && u <= 0x9f) || (u >= 0x202a && u <= 0x202e)
        || (u >= 0x2066 && u <= 0x2069);
}

} // namespace

QString visibleText(const QString& text)
{
    // Text with nothing to escape is returned as it is, without a copy.
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return shownAsEscape(c.unicode()); }))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!shownAsEscape(u))
            out += c;
        else if (u == u'\\')
            out += QStringLiteral("\\\\");
        else if (u == u'\t')
            out += QStringLiteral("\\t");
        else if (u == u'\n')
            out += QStringLiteral("\\n");
        else if (u == u'\r')
            out += QStringLiteral("\\r");
        else if (u <= 0xff)
            out += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
    }
    return out;
}

QString visibleBytes(const QByteArray& bytes)
{
    QString out;
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar lead = uchar(bytes[i]);
        // The lead byte sets the length: 0xxxxxxx gives one, 110xxxxx two, 1110xxxx three and
        // 11110xxx four. Continuation bytes and bytes from 0xf8 up give 0, so they are escaped.
        const qsizetype length = lead < 0x80 ? 1
            : (lead & 0xe0) == 0xc0          ? 2
            : (lead & 0xf0) == 0xe0          ? 3
            : (lead & 0xf8) == 0xf0          ? 4
                                             : 0;
        if (length > 0 && i + length <= bytes.size()) {
            const QByteArray piece = bytes.mid(i, length);
            const QString decoded = QString::fromUtf8(piece);
            // The round trip rejects a piece that fromUtf8 could not decode exactly. Then only the
            // lead byte is escaped and the next byte is tried again: the bytes c3 28 give \xc3
            // followed by "(".
            if (decoded.toUtf8() == piece) {
                out += visibleText(decoded);
                i += length;
                continue;
            }
        }
        out += QStringLiteral("\\x%1").arg(uint(lead), 2, 16, QLatin1Char('0'));
        ++i;
    }
    return out;
}

ShownMatch shownMatch(int pair, const presentation::MatchSeen& seen)
{
    ShownMatch m;
    // Only the MatchContext base is assigned, so left, leftPlace and part keep their defaults.
    static_cast<MatchContext&>(m) = matchContext(pair, seen);
    return m;
}

ShownMatch shownLeft(const presentation::LeftSeen& seen)
{
    ShownMatch m;
    static_cast<MatchContext&>(m) = cutContext(seen.pair, seen.slide, seen.stretch, seen.match);
    m.left = true;
    m.leftPlace = presentation::leftPlaceName(seen.place);
    // The run's own places are found by slide; the others by the part that holds them.
    if (size_t(seen.place) >= presentation::kAllPlaces.size())
        m.part = seen.part;
    return m;
}

QString matchLine(const ShownMatch& match, const QString& find, bool manyPairs)
{
    const QString place = match.left ? match.leftPlace : presentation::placeName(match.place);
    // A slide of 0 leaves the slide number out, and the place name stands alone.
    QString where = match.slide > 0 ? QStringLiteral("slide %1, %2").arg(match.slide).arg(place) : place;
    if (match.left && !match.part.isEmpty())
        where += QStringLiteral(", ") + visibleText(match.part);
    // With several pairs, each line names its find text, flattened to one line.
    if (manyPairs)
        where += QStringLiteral(", \"%1\"").arg(visibleText(oneLine(find)));
    if (match.left)
        where += QStringLiteral(", left");
    QString line = QStringLiteral("  %1: %2\u00AB%3\u00BB%4")
                       .arg(where, visibleText(match.before), visibleText(match.match), visibleText(match.after));
    // The arrow and the new text are added only when the match carries a replacement.
    if (match.becomes)
        line += QStringLiteral(" \u2192 \u00AB%1\u00BB").arg(visibleText(*match.becomes));
    return line;
}

QJsonObject matchJson(const ShownMatch& match, const QString& find)
{
    // The JSON values hold the raw text without visibleText escaping. The place is the left place
    // name for a left match, as in matchLine.
    QJsonObject json {{QStringLiteral("pair"), match.pair},
                      {QStringLiteral("find"), find},
                      {QStringLiteral("slide"), match.slide},
                      {QStringLiteral("place"), match.left ? match.leftPlace : presentation::placeName(match.place)},
                      {QStringLiteral("before"), match.before},
                      {QStringLiteral("match"), match.match},
                      {QStringLiteral("after"), match.after}};
    if (match.becomes)
        json.insert(QStringLiteral("becomes"), *match.becomes);
    if (match.left) {
        json.insert(QStringLiteral("left"), true);
        if (!match.part.isEmpty())
            json.insert(QStringLiteral("part"), match.part);
    }
    return json;
}

QString unlistedLine(int unlisted)
{
    return QStringLiteral(
               "  (%1 not listed: the matches of a 97-2003 deck edited through LibreOffice are counted, not shown)")
        .arg(unlisted);
}

// The tab separates the source from the count, so a reader can split them.
QString dryRunLine(const QString& source, int replacements)
{
    return QStringLiteral("%1\twould replace %2").arg(source).arg(replacements);
}

} // namespace qm::run::batch
