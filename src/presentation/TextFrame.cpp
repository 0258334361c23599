/*
 * Reads and rewrites the text of DrawingML paragraphs while keeping run formatting. replace cuts
 * each paragraph into stretches of runs and line breaks and matches over their joined text.
 * tokensOf then maps the match offsets back onto the items as keep, text or new-break tokens, and
 * rewrite edits the XML from those tokens. text reads a body as plain text, field text included.
 */
#include "presentation/TextFrame.h"

#include "presentation/Matcher.h"
#include "presentation/Xml.h"

#include <QStringList>

#include <vector>

namespace qm::presentation::textframe {

namespace {

using xml::Ns;

constexpr QChar kLineBreak(u'\v');

// A piece of matchable text: a run (a:r) with its text, or a line break (a:br) reading as "\v".
struct Item
{
    bool isBreak = false;
    pugi::xml_node node;
    QString text;
};

// What a stretch becomes: an item kept as it is, text in the formatting of an item, or a new line break.
struct Token
{
    enum Kind { Keep, Text, NewBreak } kind;
    size_t item;
    QString text;
};

// A paragraph's matchable stretches: runs and line breaks, cut apart by fields and anything unknown.
std::vector<std::vector<Item>> stretchesOf(pugi::xml_node paragraph)
{
    // Starting with one empty stretch means a paragraph without runs yields a single empty
    // stretch, which replace skips.
    std::vector<std::vector<Item>> stretches(1);
    for (pugi::xml_node c = paragraph.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) {
            continue;
        }
        if (xml::is(c, Ns::DrawingMl, "r")) {
            stretches.back().push_back({false, c, xml::text(xml::child(c, Ns::DrawingMl, "t"))});
        } else if (xml::is(c, Ns::DrawingMl, "br")) {
            stretches.back().push_back({true, c, QString(kLineBreak)});
        } else if (xml::is(c, Ns::DrawingMl, "pPr") || xml::is(c, Ns::DrawingMl, "endParaRPr")) {
            continue;
        } else if (!stretches.back().empty()) {
            // A new stretch opens only when the current one holds items, so several fields in a
            // row leave no empty stretches; no match can cross a field.
            stretches.emplace_back(); // a field (a:fld) or an unknown element ends the stretch
        }
    }
    return stretches;
}

// Relies on matches being in ascending, non-overlapping order. Worked example: items "ab" and
// "cd", a match at 1 of length 2, replacement "X": item 0 gives Text "a" merged with "X" as "aX";
// item 1 skips "c" and gives Text "d". The replacement thus takes the formatting of the item where
// the match starts.
std::vector<Token> tokensOf(const std::vector<Item>& items, const std::vector<Match>& matches,
                            const QString& replacement)
{
    std::vector<Token> tokens;
    const auto emitText = [&tokens](size_t item, QStringView text) {
        if (text.isEmpty()) {
            return;
        }
        // Adjacent text for the same item is merged, so the item's run is reused for it only once.
        if (!tokens.empty() && tokens.back().kind == Token::Text && tokens.back().item == item) {
            tokens.back().text += text;
        } else {
            tokens.push_back({Token::Text, item, text.toString()});
        }
    };
    const auto emitReplacement = [&](size_t item, const Match& match) {
        // A per-match replacement takes precedence over the shared one. Each "\v" becomes a
        // NewBreak token: "a\vb" gives Text "a", NewBreak, Text "b", all formatted from item i.
        const QStringList pieces = match.replacement.value_or(replacement).split(kLineBreak);
        for (qsizetype k = 0; k < pieces.size(); ++k) {
            if (k > 0) {
                tokens.push_back({Token::NewBreak, item, {}});
            }
            emitText(item, pieces[k]);
        }
    };

    size_t m = 0; // the first match that does not end before the current position
    qsizetype start = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const qsizetype end = start + items[i].text.size();
        // Skips matches that end at or before this item's start; m never moves back.
        while (m < matches.size() && matches[m].start + matches[m].length <= start) {
            ++m;
        }
        const bool overlaps = m < matches.size() && matches[m].start < end;
        const bool insideMatch = m < matches.size() && matches[m].start < start; // began in an earlier item
        if (start == end) {
            // An empty run lying inside a match that began earlier gets no token, so rewrite
            // removes it.
            if (!insideMatch) { // an empty run between matches stays
                tokens.push_back({Token::Keep, i, {}});
            }
        } else if (!overlaps) {
            tokens.push_back({Token::Keep, i, {}});
        } else {
            for (qsizetype p = start; p < end;) {
                while (m < matches.size() && matches[m].start + matches[m].length <= p) {
                    ++m;
                }
                if (m < matches.size() && matches[m].start <= p) {
                    if (matches[m].start == p) {
                        emitReplacement(i, matches[m]);
                    }
                    p = qMin(end, matches[m].start + matches[m].length);
                } else {
                    const qsizetype next = m < matches.size() ? qMin(end, matches[m].start) : end;
                    // A break's "\v" is never written as text; a break covered by a match gets no
                    // Keep token and is removed.
                    if (!items[i].isBreak) {
                        emitText(i, QStringView(items[i].text).mid(p - start, next - p));
                    }
                    p = next;
                }
            }
        }
        start = end;
    }
    return tokens;
}

// The element's own prefix, e.g. "a:" for "a:r" and "" for "r", so new nodes are written with the
// same prefix as the items they are made from.
QByteArray prefixOf(pugi::xml_node node)
{
    const char* name = node.name();
    const char* local = xml::localName(name);
    return QByteArray(name, qsizetype(local - name));
}

// Rewrites one stretch from its tokens: items reused in place where possible, new runs and line breaks
// inserted in document order, items that end up unused (emptied runs, matched line breaks) removed.
void rewrite(const std::vector<Item>& items, const std::vector<Token>& tokens)
{
    // items must be non-empty; replace skips empty stretches. previous is the last node kept or
    // placed; new nodes go after it, or before the first item while nothing was placed yet.
    pugi::xml_node parent = items.front().node.parent();
    std::vector<bool> used(items.size());
    pugi::xml_node previous;
    const auto place = [&](const QByteArray& name) {
        pugi::xml_node n = previous ? parent.insert_child_after(name.constData(), previous)
                                    : parent.insert_child_before(name.constData(), items.front().node);
        previous = n;
        return n;
    };
    const auto copyFormatting = [](pugi::xml_node from, pugi::xml_node to) {
        if (pugi::xml_node rPr = xml::child(from, Ns::DrawingMl, "rPr")) {
            to.append_copy(rPr);
        }
    };
    for (const Token& token : tokens) {
        Item item = items[token.item];
        const QByteArray prefix = prefixOf(item.node);
        switch (token.kind) {
        case Token::Keep:
            used[token.item] = true;
            previous = item.node;
            break;
        case Token::Text:
            // The first Text token for a run reuses that run, touching its a:t only when the text
            // changed. Later text for the same item, or text attributed to a break, becomes a new
            // run copying the item's a:rPr.
            if (!item.isBreak && !used[token.item]) {
                used[token.item] = true;
                pugi::xml_node t = xml::child(item.node, Ns::DrawingMl, "t");
                if (!t) {
                    t = item.node.append_child((prefix + "t").constData());
                }
                if (token.text != item.text) {
                    xml::setText(t, token.text);
                }
                previous = item.node;
            } else {
                pugi::xml_node run = place(prefix + "r");
                copyFormatting(item.node, run);
                xml::setText(run.append_child((prefix + "t").constData()), token.text);
            }
            break;
        case Token::NewBreak:
            copyFormatting(item.node, place(prefix + "br"));
            break;
        }
    }
    // Removal waits until every token is placed, so items.front().node stays available as the
    // insertion anchor.
    for (size_t i = 0; i < items.size(); ++i) {
        if (!used[i]) {
            parent.remove_child(items[i].node);
        }
    }
}

} // namespace

// Unlike matching, a:fld text is included here; a:pPr, a:endParaRPr and other children add
// nothing.
QString text(pugi::xml_node txBody)
{
    QString all;
    bool first = true;
    for (pugi::xml_node p = txBody.first_child(); p; p = p.next_sibling()) {
        if (!xml::is(p, Ns::DrawingMl, "p")) {
            continue;
        }
        if (!first) {
            all += QLatin1Char('\r');
        }
        first = false;
        for (pugi::xml_node c = p.first_child(); c; c = c.next_sibling()) {
            if (xml::is(c, Ns::DrawingMl, "r") || xml::is(c, Ns::DrawingMl, "fld")) {
                all += xml::text(xml::child(c, Ns::DrawingMl, "t"));
            } else if (xml::is(c, Ns::DrawingMl, "br")) {
                all += kLineBreak;
            }
        }
    }
    return all;
}

int replace(pugi::xml_node txBody, const QString& find, const QString& replacement, MatchOptions options,
            const MatchSink& seen)
{
    // An empty find changes nothing and counts zero.
    if (find.isEmpty()) {
        return 0;
    }
    int count = 0;
    for (pugi::xml_node p = txBody.first_child(); p; p = p.next_sibling()) {
        if (!xml::is(p, Ns::DrawingMl, "p")) {
            continue;
        }
        for (const std::vector<Item>& items : stretchesOf(p)) {
            if (items.empty()) {
                continue;
            }
            QString stretch;
            for (const Item& item : items) {
                stretch += item.text;
            }
            // Match offsets index the joined stretch string, which tokensOf maps back onto the
            // items.
            const std::vector<Match> matches = findReplacements(stretch, find, replacement, options);
            if (matches.empty()) {
                continue;
            }
            count += int(matches.size());
            // seen receives matches before the rewrite, so the stretch it gets is the original
            // text.
            if (seen) {
                for (const Match& match : matches) {
                    seen(stretch, match);
                }
            }
            rewrite(items, tokensOf(items, matches, replacement));
        }
    }
    return count;
}

} // namespace qm::presentation::textframe
