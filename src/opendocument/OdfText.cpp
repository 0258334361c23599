#include "opendocument/OdfText.h"

#include "presentation/Xml.h"

#include <QByteArray>
#include <QRegularExpression>

#include <climits>
#include <cstring>

namespace qm::opendocument::odf {

namespace {

using presentation::Match;

constexpr QChar kLineBreak(u'\v');
constexpr QChar kTab(u'\t');
// A text:s standing for more spaces than this is a unit never matched, so that a count in a hostile
// file cannot make text of gigabytes.
constexpr int kMaxSpaces = 1024;

// The URI bound to prefix (empty for the default namespace) in the scope of node; "" when unbound.
const char* uriOfPrefix(pugi::xml_node node, const char* prefix, size_t length)
{
    QByteArray wanted = length ? QByteArray("xmlns:") + QByteArray(prefix, qsizetype(length)) : QByteArray("xmlns");
    for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
        if (pugi::xml_attribute a = n.attribute(wanted.constData())) {
            return a.value();
        }
    }
    return "";
}

// Splits a qualified name into its prefix length and local part.
const char* splitName(const char* name, size_t* prefixLength)
{
    const char* colon = std::strchr(name, ':');
    *prefixLength = colon ? size_t(colon - name) : 0;
    return colon ? colon + 1 : name;
}

QByteArray prefixOf(pugi::xml_node node)
{
    size_t length = 0;
    splitName(node.name(), &length);
    return length ? QByteArray(node.name(), qsizetype(length)) + ':' : QByteArray();
}

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The spaces a text:s stands for (its text:c, 1 when absent or not a positive number).
int spaceCount(pugi::xml_node s)
{
    bool ok = false;
    const qint64 count = attribute(s, ns::Text, "c").toLongLong(&ok);
    return ok && count > 1 ? int(qMin<qint64>(count, INT_MAX)) : 1;
}

// A piece of matchable text: character data, a text:s (its spaces), a text:tab or a text:line-break.
struct Item
{
    enum Kind { Data, Spaces, Tab, Break } kind;
    pugi::xml_node node;
    QString text;
};

// Elements whose content is text of the paragraph, in the formatting they give it.
bool isTransparent(pugi::xml_node node)
{
    return is(node, ns::Text, "span") || is(node, ns::Text, "a");
}

struct Reader
{
    std::vector<std::vector<Item>> stretches {1};
    bool lastSpace = true; // leading spaces of a paragraph are no text

    void data(pugi::xml_node node)
    {
        QString text;
        for (const QChar c : QString::fromUtf8(node.value())) {
            if (isSpace(c)) {
                if (!lastSpace) {
                    text += QLatin1Char(' ');
                }
                lastSpace = true;
            } else {
                text += c;
                lastSpace = false;
            }
        }
        stretches.back().push_back({Item::Data, node, text});
    }

    void walk(pugi::xml_node parent)
    {
        for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
                data(c);
            } else if (c.type() != pugi::node_element) {
                continue;
            } else if (isTransparent(c)) {
                walk(c);
            } else if (is(c, ns::Text, "s") && spaceCount(c) <= kMaxSpaces) {
                stretches.back().push_back({Item::Spaces, c, QString(spaceCount(c), QLatin1Char(' '))});
                lastSpace = false;
            } else if (is(c, ns::Text, "tab")) {
                stretches.back().push_back({Item::Tab, c, QString(kTab)});
                lastSpace = false;
            } else if (is(c, ns::Text, "line-break")) {
                stretches.back().push_back({Item::Break, c, QString(kLineBreak)});
                lastSpace = false;
            } else {
                // A field, a note, a bookmark or anything unknown: a unit of its own, never matched.
                if (!stretches.back().empty()) {
                    stretches.emplace_back();
                }
                lastSpace = false;
            }
        }
    }
};

// Writes text as nodes before `before` in parent: character data, text:s for spaces that would otherwise
// collapse, text:tab and text:line-break. A space is written as itself only between two characters that
// are neither spaces, tabs nor line breaks; textBefore and textAfter tell whether such characters stand
// just before and after text.
void writeText(pugi::xml_node parent, pugi::xml_node before, const QByteArray& textPrefix, const QString& text,
               bool textBefore, bool textAfter)
{
    QString data;
    const auto flush = [&] {
        if (!data.isEmpty()) {
            parent.insert_child_before(pugi::node_pcdata, before).set_value(data.toUtf8().constData());
            data.clear();
        }
    };
    const auto element = [&](const char* local) {
        flush();
        return parent.insert_child_before((textPrefix + local).constData(), before);
    };
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c == kTab) {
            element("tab");
            ++i;
        } else if (c == kLineBreak) {
            element("line-break");
            ++i;
        } else if (c == u' ') {
            qsizetype end = i;
            while (end < text.size() && text[end] == u' ') {
                ++end;
            }
            qsizetype run = end - i;
            const bool afterText = i > 0 ? text[i - 1] != kTab && text[i - 1] != kLineBreak : textBefore;
            if (afterText && (end < text.size() || textAfter)) {
                data += QLatin1Char(' ');
                --run;
            }
            if (run > 0) {
                pugi::xml_node s = element("s");
                if (run > 1) {
                    s.append_attribute((textPrefix + "c").constData()).set_value(int(run));
                }
            }
            i = end;
        } else {
            data += c;
            ++i;
        }
    }
    flush();
}

// Removes node, and the spans and links that hold nothing once it is gone.
void removeEmptied(pugi::xml_node node)
{
    pugi::xml_node parent = node.parent();
    parent.remove_child(node);
    while (isTransparent(parent) && !parent.first_child()) {
        pugi::xml_node up = parent.parent();
        up.remove_child(parent);
        parent = up;
    }
}

void rewrite(const std::vector<Item>& items, const std::vector<Match>& matches, const QString& replacement,
             const QByteArray& textPrefix)
{
    // Each item's new text: its characters outside the matches, and the replacement where a match begins.
    std::vector<QString> result(items.size());
    std::vector<bool> touched(items.size());
    size_t m = 0;
    qsizetype start = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const QString& text = items[i].text;
        for (qsizetype k = 0; k < text.size(); ++k) {
            const qsizetype at = start + k;
            while (m < matches.size() && matches[m].start + matches[m].length <= at) {
                ++m;
            }
            if (m < matches.size() && matches[m].start <= at) {
                touched[i] = true;
                if (matches[m].start == at) {
                    result[i] += matches[m].replacement.value_or(replacement);
                }
            } else {
                result[i] += text[k];
            }
        }
        start += text.size();
    }
    // Whether a character that keeps a following or preceding space from collapsing stands there.
    const auto isText = [](QChar c) { return c != u' ' && c != kTab && c != kLineBreak; };
    std::vector<bool> textBefore(items.size()), textAfter(items.size());
    for (size_t i = 1; i < items.size(); ++i) {
        const QString& previous = result[i - 1];
        textBefore[i] = previous.isEmpty() ? textBefore[i - 1] : isText(previous.back());
    }
    for (size_t i = items.size() - 1; i-- > 0;) {
        const QString& next = result[i + 1];
        textAfter[i] = next.isEmpty() ? textAfter[i + 1] : isText(next.front());
    }
    for (size_t i = 0; i < items.size(); ++i) {
        if (!touched[i]) {
            continue;
        }
        Item item = items[i];
        const QString& text = result[i];
        if (text.isEmpty()) {
            removeEmptied(item.node);
            continue;
        }
        const bool onlySpaces = !text.contains(QRegularExpression(QStringLiteral("[^ ]")));
        if (item.kind == Item::Spaces && onlySpaces) {
            pugi::xml_attribute c = item.node.attribute((textPrefix + "c").constData());
            if (text.size() == 1) {
                item.node.remove_attribute(c);
            } else if (c) {
                c.set_value(int(text.size()));
            } else {
                item.node.append_attribute((textPrefix + "c").constData()).set_value(int(text.size()));
            }
            continue;
        }
        writeText(item.node.parent(), item.node, textPrefix, text, textBefore[i], textAfter[i]);
        item.node.parent().remove_child(item.node);
    }
}

void textOf(pugi::xml_node parent, QString& out, bool& lastSpace)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            for (const QChar ch : QString::fromUtf8(c.value())) {
                if (isSpace(ch)) {
                    if (!lastSpace) {
                        out += QLatin1Char(' ');
                    }
                    lastSpace = true;
                } else {
                    out += ch;
                    lastSpace = false;
                }
            }
        } else if (c.type() != pugi::node_element) {
            continue;
        } else if (is(c, ns::Text, "s")) {
            out += QString(qMin(spaceCount(c), kMaxSpaces), QLatin1Char(' '));
            lastSpace = false;
        } else if (is(c, ns::Text, "tab")) {
            out += kTab;
            lastSpace = false;
        } else if (is(c, ns::Text, "line-break")) {
            out += kLineBreak;
            lastSpace = false;
        } else if (is(c, ns::Text, "note") || is(c, ns::Office, "annotation")) {
            lastSpace = false; // not part of the visible line
        } else {
            textOf(c, out, lastSpace); // spans, links and the shown text of fields
        }
    }
}

} // namespace

bool is(pugi::xml_node node, const char* uri, const char* local)
{
    if (node.type() != pugi::node_element) {
        return false;
    }
    return std::strcmp(presentation::xml::localName(node.name()), local) == 0
        && std::strcmp(presentation::xml::namespaceUri(node), uri) == 0;
}

bool inNamespace(pugi::xml_node node, const char* uri)
{
    if (node.type() != pugi::node_element) {
        return false;
    }
    return std::strcmp(presentation::xml::namespaceUri(node), uri) == 0;
}

pugi::xml_node child(pugi::xml_node parent, const char* uri, const char* local)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (is(c, uri, local)) {
            return c;
        }
    }
    return {};
}

QString attribute(pugi::xml_node node, const char* uri, const char* local)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        size_t length = 0;
        const char* name = splitName(a.name(), &length);
        if (length && std::strcmp(name, local) == 0 && std::strcmp(uriOfPrefix(node, a.name(), length), uri) == 0) {
            return QString::fromUtf8(a.value());
        }
    }
    return {};
}

void collectParagraphs(pugi::xml_node body, std::vector<pugi::xml_node>& out)
{
    for (pugi::xml_node c = body.first_child(); c; c = c.next_sibling()) {
        if (is(c, ns::Text, "p") || is(c, ns::Text, "h")) {
            out.push_back(c);
        } else if (is(c, ns::Text, "list") || is(c, ns::Text, "list-item") || is(c, ns::Text, "list-header")
                   || is(c, ns::Text, "section")) {
            collectParagraphs(c, out);
        }
    }
}

QString paragraphText(pugi::xml_node paragraph)
{
    QString out;
    bool lastSpace = true;
    textOf(paragraph, out, lastSpace);
    return out;
}

int replaceInParagraph(pugi::xml_node paragraph, const QString& find, const QString& replacement,
                       presentation::MatchOptions options, const MatchSink& seen)
{
    if (find.isEmpty()) {
        return 0;
    }
    Reader reader;
    reader.walk(paragraph);
    const QByteArray textPrefix = prefixOf(paragraph);
    int count = 0;
    for (const std::vector<Item>& items : reader.stretches) {
        QString stretch;
        for (const Item& item : items) {
            stretch += item.text;
        }
        const std::vector<Match> matches = presentation::findReplacements(stretch, find, replacement, options);
        if (matches.empty()) {
            continue;
        }
        count += int(matches.size());
        if (seen) {
            for (const Match& match : matches) {
                seen(stretch, match);
            }
        }
        rewrite(items, matches, replacement, textPrefix);
    }
    return count;
}

} // namespace qm::opendocument::odf
