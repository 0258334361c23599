// Reading and replacing a text frame's text through the office, portion by portion: matches come
// from the shared matcher over runs of plain text portions (fields end a run), and each match is
// edited in place with text cursors so the new text keeps the format of the text it replaces.

#include "DeckImpl.h"

#include "presentation/Matcher.h"

#include <QStringList>

#include <algorithm>
#include <limits>

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>

namespace qm::office {

namespace {

// Line breaks inside a paragraph read as "\v", like the native library reports them.
QString normaliseBreaks(QString s)
{
    s.replace(QChar(u'\n'), QChar(u'\v'));
    s.replace(QChar(0x2028), QChar(u'\v'));
    return s;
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
            out.push_back({range, toQ(range->getString()), type == "Text"});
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

int DeckImpl::applyReplace(const Edit& edit)
{
    const QString find = QString(edit.find).replace(QChar(u'\n'), QChar(u'\v'));
    Reference<css::text::XText> text = requireText(edit.slide, edit.shape);
    if (find.isEmpty())
        return 0;
    const QString replacementText = QString(edit.replacement).replace(QChar(u'\n'), QChar(u'\v'));
    int count = 0;
    const std::vector<Paragraph> paras = paragraphs(text);
    for (auto p = paras.rbegin(); p != paras.rend(); ++p) {
        // Where each match starts: a portion and an offset in it.
        struct Hit
        {
            size_t portion;
            qsizetype offset;
            qsizetype length;
        };
        std::vector<Hit> hits;
        size_t i = 0;
        while (i < p->size()) {
            if (!(*p)[i].plain) {
                ++i;
                continue;
            }
            // A run of plain text portions, ended by a field or the paragraph's end.
            QString run;
            std::vector<std::pair<size_t, qsizetype>> starts; // portion, its offset in run
            size_t j = i;
            for (; j < p->size() && (*p)[j].plain; ++j) {
                starts.push_back({j, run.size()});
                run += normaliseBreaks((*p)[j].text);
            }
            for (const auto& m : qm::presentation::findMatches(run, find, edit.options)) {
                size_t k = starts.size() - 1;
                while (starts[k].second > m.start)
                    --k;
                hits.push_back({starts[k].first, m.start - starts[k].second, m.length});
            }
            i = j;
        }
        // Back to front, so positions still to be edited do not move. The rest of the match goes, the
        // replacement goes in after its first character, which then goes too: the new text keeps that
        // character's format, and no cursor moves past the new text.
        for (auto h = hits.rbegin(); h != hits.rend(); ++h) {
            const auto& anchor = (*p)[h->portion].range;
            removeAt(text, anchor, h->offset + 1, h->length - 1);
            insertAt(text, anchor, h->offset + 1, replacementText);
            removeAt(text, anchor, h->offset, 1);
            ++count;
        }
    }
    return count;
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
        journal.push_back(edit);
        return count;
    } catch (const css::uno::Exception& e) {
        throw OfficeError(qm::describe(path,
                                       QStringLiteral("could not replace text in shape %1 on slide %2: %3")
                                           .arg(shape)
                                           .arg(slide)
                                           .arg(describeUno(e))));
    }
}

presentation::PlaceCounts DeckImpl::replaceInPlaces(presentation::Places, const QString&, const QString&,
                                                    presentation::MatchOptions)
{
    throw OfficeError(describe(path, QStringLiteral("replacing beyond the slides' own text frames is not built yet")));
}

} // namespace qm::office
