// Reading and replacing a text frame's text through the office, portion by portion: matches come
// from the shared matcher over runs of plain text portions (fields end a run), and each match is
// edited in place with text cursors so the new text keeps the format of the text it replaces. A
// hyperlink is a URL field to the office, but its visible text is text: it is searched on its own
// (its ends bound a match, as a field's do) and the link is put back with the new text and the same
// target. Every other field (slide number, date, ...) is left alone.

#include "DeckImpl.h"

#include "presentation/Matcher.h"

#include <QStringList>

#include <algorithm>
#include <limits>
#include <optional>

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>
#include <com/sun/star/text/XTextContent.hpp>

namespace qm::office {

namespace {

// Line breaks inside a paragraph read as "\v", like the native library reports them.
QString normaliseBreaks(QString s)
{
    s.replace(QChar(u'\n'), QChar(u'\v'));
    s.replace(QChar(0x2028), QChar(u'\v'));
    return s;
}

// The office's name for a hyperlink field (the older and the newer spelling).
bool isLink(const Reference<css::beans::XPropertySet>& field)
{
    Reference<css::lang::XServiceInfo> info(field, UNO_QUERY);
    return info.is()
        && (info->supportsService("com.sun.star.text.TextField.URL")
            || info->supportsService("com.sun.star.text.textfield.URL"));
}

// text with every match replaced, left to right.
QString replaced(const QString& text, const std::vector<presentation::Match>& matches, const QString& replacement)
{
    QString out;
    qsizetype at = 0;
    for (const auto& m : matches) {
        out += QStringView(text).mid(at, m.start - at);
        out += m.replacement.value_or(replacement);
        at = m.start + m.length;
    }
    out += QStringView(text).mid(at);
    return out;
}

} // namespace

bool moveRight(const Reference<css::text::XTextCursor>& cursor, qsizetype count, bool expand)
{
    // goRight takes a 16-bit count: a longer move is made in steps (a count cast down would wrap to a
    // negative number and put the cursor somewhere else, or bring the office down).
    constexpr qsizetype kStep = std::numeric_limits<sal_Int16>::max();
    for (qsizetype left = count; left > 0; left -= kStep) {
        if (!cursor->goRight(static_cast<sal_Int16>(std::min(left, kStep)), expand))
            return false;
    }
    return true;
}

std::vector<DeckImpl::Paragraph> DeckImpl::paragraphs(const Reference<css::text::XText>& text)
{
    std::vector<Paragraph> result;
    Reference<css::container::XEnumerationAccess> access(text, UNO_QUERY_THROW);
    Reference<css::container::XEnumeration> paras = access->createEnumeration();
    keep.push_back(paras);
    while (paras->hasMoreElements()) {
        Reference<css::container::XEnumerationAccess> para(paras->nextElement(), UNO_QUERY_THROW);
        keep.push_back(para);
        Paragraph out;
        Reference<css::container::XEnumeration> portions = para->createEnumeration();
        keep.push_back(portions);
        while (portions->hasMoreElements()) {
            Reference<css::text::XTextRange> range(portions->nextElement(), UNO_QUERY_THROW);
            keep.push_back(range);
            Reference<css::beans::XPropertySet> props(range, UNO_QUERY_THROW);
            OUString type;
            props->getPropertyValue("TextPortionType") >>= type;
            Portion portion {range, toQ(range->getString()), Portion::Kind::Field, {}};
            if (type == "Text") {
                portion.kind = Portion::Kind::Plain;
            } else if (type == "TextField") {
                Reference<css::beans::XPropertySet> field(props->getPropertyValue("TextField"), UNO_QUERY);
                if (isLink(field)) {
                    keep.push_back(field);
                    portion.kind = Portion::Kind::Link;
                    portion.field = field;
                }
            }
            out.push_back(std::move(portion));
        }
        result.push_back(std::move(out));
    }
    return result;
}

Reference<css::text::XTextCursor> DeckImpl::cursorAt(const Reference<css::text::XText>& text,
                                                     const Reference<css::text::XTextRange>& anchor, qsizetype position)
{
    Reference<css::text::XTextCursor> cursor = text->createTextCursorByRange(anchor->getStart());
    keep.push_back(cursor);
    if (!moveRight(cursor, position, false))
        throw OfficeError(qm::describe(path, QStringLiteral("the text ended before the place to edit")));
    return cursor;
}

// Puts replacement at position (in the office's character units from anchor's start); line
// breaks become real line breaks. The pieces go in last first, all at position, so the cursor never
// moves over text just inserted (the office may have split a long paragraph there).
void DeckImpl::insertAt(const Reference<css::text::XText>& text, const Reference<css::text::XTextRange>& anchor,
                        qsizetype position, const QString& replacement)
{
    const QStringList pieces = QString(replacement).replace(QChar(u'\n'), QChar(u'\v')).split(QChar(u'\v'));
    for (qsizetype i = pieces.size() - 1; i >= 0; --i) {
        if (!pieces[i].isEmpty())
            cursorAt(text, anchor, position)->setString(toOU(pieces[i]));
        if (i > 0)
            text->insertControlCharacter(Reference<css::text::XTextRange>(cursorAt(text, anchor, position).get()),
                                         css::text::ControlCharacter::LINE_BREAK, false);
    }
}

void DeckImpl::removeAt(const Reference<css::text::XText>& text, const Reference<css::text::XTextRange>& anchor,
                        qsizetype position, qsizetype length)
{
    if (length <= 0)
        return;
    Reference<css::text::XTextCursor> cursor = cursorAt(text, anchor, position);
    if (!moveRight(cursor, length, true))
        throw OfficeError(qm::describe(path, QStringLiteral("the text ended before the place to edit")));
    cursor->setString(OUString());
}

void DeckImpl::replaceLink(const Reference<css::text::XText>& text, const Portion& link, const QString& representation)
{
    if (representation.isEmpty()) {
        // An empty link would show its address: the link goes with its text.
        removeAt(text, link.range, 0, 1);
        return;
    }
    Reference<css::lang::XMultiServiceFactory> factory(document, UNO_QUERY_THROW);
    Reference<css::beans::XPropertySet> fresh(factory->createInstance("com.sun.star.text.TextField.URL"),
                                              UNO_QUERY_THROW);
    keep.push_back(fresh);
    const Reference<css::beans::XPropertySetInfo> known = fresh->getPropertySetInfo();
    for (const char* name : {"URL", "TargetFrame", "Format"}) {
        if (known->hasPropertyByName(OUString::createFromAscii(name))
            && link.field->getPropertySetInfo()->hasPropertyByName(OUString::createFromAscii(name)))
            fresh->setPropertyValue(OUString::createFromAscii(name),
                                    link.field->getPropertyValue(OUString::createFromAscii(name)));
    }
    // A link's text is one line: a line break in the replacement reads as a space there.
    fresh->setPropertyValue("Representation", css::uno::Any(toOU(QString(representation).replace(u'\v', u' '))));
    text->insertTextContent(link.range, Reference<css::text::XTextContent>(fresh, UNO_QUERY_THROW), true);
}

int DeckImpl::replaceInText(const Reference<css::text::XText>& text, const QString& find,
                            const QString& replacementText, presentation::MatchOptions options)
{
    if (find.isEmpty())
        return 0;
    int count = 0;
    const std::vector<Paragraph> paras = paragraphs(text);
    for (auto p = paras.rbegin(); p != paras.rend(); ++p) {
        // Where each match in plain text starts: a portion and an offset in it.
        struct Hit
        {
            size_t portion;
            qsizetype offset;
            qsizetype length;
            std::optional<QString> becomes; // the match's own text, where it has one
        };
        std::vector<Hit> hits;
        // Hyperlinks whose text changes: the portion and its new text.
        std::vector<std::pair<size_t, QString>> links;
        size_t i = 0;
        while (i < p->size()) {
            const Portion& portion = (*p)[i];
            if (portion.kind == Portion::Kind::Link) {
                const QString shown = normaliseBreaks(portion.text);
                const auto matches = qm::presentation::findReplacements(shown, find, replacementText, options);
                if (!matches.empty()) {
                    links.push_back({i, replaced(shown, matches, replacementText)});
                    count += static_cast<int>(matches.size());
                }
            }
            if (portion.kind != Portion::Kind::Plain) {
                ++i;
                continue;
            }
            // A run of plain text portions, ended by a field or the paragraph's end.
            QString run;
            std::vector<std::pair<size_t, qsizetype>> starts; // portion, its offset in run
            size_t j = i;
            for (; j < p->size() && (*p)[j].kind == Portion::Kind::Plain; ++j) {
                starts.push_back({j, run.size()});
                run += normaliseBreaks((*p)[j].text);
            }
            for (auto& m : qm::presentation::findReplacements(run, find, replacementText, options)) {
                size_t k = starts.size() - 1;
                while (starts[k].second > m.start)
                    --k;
                hits.push_back({starts[k].first, m.start - starts[k].second, m.length, std::move(m.replacement)});
            }
            i = j;
        }
        // Back to front, so positions still to be edited do not move. The rest of the match goes, the
        // replacement goes in after its first character, which then goes too: the new text keeps that
        // character's format, and no cursor moves past the new text. A hyperlink is one character to
        // the office, and stays one.
        auto h = hits.rbegin();
        auto l = links.rbegin();
        while (h != hits.rend() || l != links.rend()) {
            if (l != links.rend() && (h == hits.rend() || l->first > h->portion)) {
                replaceLink(text, (*p)[l->first], l->second);
                ++l;
                continue;
            }
            const auto& anchor = (*p)[h->portion].range;
            removeAt(text, anchor, h->offset + 1, h->length - 1);
            insertAt(text, anchor, h->offset + 1, h->becomes.value_or(replacementText));
            removeAt(text, anchor, h->offset, 1);
            ++count;
            ++h;
        }
    }
    return count;
}

int DeckImpl::applyReplace(const Edit& edit)
{
    Reference<css::text::XText> text = requireText(edit.slide, edit.shape);
    return replaceInText(text, QString(edit.find).replace(QChar(u'\n'), QChar(u'\v')),
                         QString(edit.replacement).replace(QChar(u'\n'), QChar(u'\v')), edit.options);
}

presentation::PlaceCounts DeckImpl::applyEdit(const Edit& edit)
{
    if (edit.places.toInt() != 0)
        return applyPlaces(edit);
    presentation::PlaceCounts counts;
    counts[presentation::Place::Frames] = applyReplace(edit);
    return counts;
}

QString DeckImpl::text(int slide, int shape)
{
    try {
        return run([&] {
            QStringList paras;
            for (const auto& para : paragraphs(requireText(slide, shape))) {
                QString line;
                for (const auto& portion : para)
                    line += normaliseBreaks(portion.text);
                paras << line;
            }
            return paras.join(QChar(u'\r'));
        });
    } catch (const css::uno::Exception& e) {
        throw OfficeError(qm::describe(path,
                                       QStringLiteral("could not read the text of shape %1 on slide %2: %3")
                                           .arg(shape)
                                           .arg(slide)
                                           .arg(describeUno(e))));
    }
}

int DeckImpl::replace(int slide, int shape, const QString& find, const QString& replacement,
                      presentation::MatchOptions options)
{
    const Edit edit {slide, shape, find, replacement, options};
    try {
        const int count = run([&] { return applyReplace(edit); });
        if (count > 0)
            journal.push_back(edit); // one that replaced nothing changes nothing when made again
        return count;
    } catch (const css::uno::Exception& e) {
        throw OfficeError(qm::describe(path,
                                       QStringLiteral("could not replace text in shape %1 on slide %2: %3")
                                           .arg(shape)
                                           .arg(slide)
                                           .arg(describeUno(e))));
    }
}

} // namespace qm::office
