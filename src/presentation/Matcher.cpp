#include "presentation/Matcher.h"

#include <QChar>
#include <QString>

namespace qm::presentation {

namespace {

// Simple case folding, code point by code point, keeping every code unit where it was, so that an
// index into the folded text is the same index into the original. (Simple folding never moves a code
// point between the Basic Multilingual Plane and the supplementary planes; should a mapping ever do
// so, the code point is left as it is.)
QString foldKeepingIndexes(QStringView text)
{
    QString folded(text.size(), Qt::Uninitialized);
    QChar* out = folded.data();
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t original = QChar::surrogateToUcs4(c, text[i + 1]);
            const char32_t f = QChar::toCaseFolded(original);
            const char32_t use = QChar::requiresSurrogates(f) ? f : original;
            out[i] = QChar(QChar::highSurrogate(use));
            out[i + 1] = QChar(QChar::lowSurrogate(use));
            i += 2;
        } else {
            const char32_t f = QChar::toCaseFolded(char32_t(c.unicode()));
            out[i] = QChar::requiresSurrogates(f) ? c : QChar(char16_t(f));
            ++i;
        }
    }
    return folded;
}

// The code point that ends just before index at, or 0 at the start.
char32_t codePointBefore(QStringView text, qsizetype at)
{
    if (at <= 0)
        return 0;
    const QChar c = text[at - 1];
    if (c.isLowSurrogate() && at >= 2 && text[at - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[at - 2], c);
    return c.unicode();
}

// The code point that starts at index at, or 0 at the end.
char32_t codePointAt(QStringView text, qsizetype at)
{
    if (at >= text.size())
        return 0;
    const QChar c = text[at];
    if (c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[at + 1]);
    return c.unicode();
}

bool isWholeWord(QStringView text, qsizetype start, qsizetype length)
{
    const char32_t before = codePointBefore(text, start);
    const char32_t after = codePointAt(text, start + length);
    return !(before && isWordCharacter(before)) && !(after && isWordCharacter(after));
}

} // namespace

bool isWordCharacter(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c) || QChar::category(c) == QChar::Punctuation_Connector;
}

std::vector<Match> findMatches(QStringView text, QStringView find, MatchOptions options)
{
    const bool matchCase = options.matchCase;
    std::vector<Match> matches;
    if (find.isEmpty() || text.size() < find.size()) {
        return matches;
    }
    QString foldedText;
    QString foldedFind;
    QStringView haystack = text;
    QStringView needle = find;
    if (!matchCase) {
        foldedText = foldKeepingIndexes(text);
        foldedFind = foldKeepingIndexes(find);
        haystack = foldedText;
        needle = foldedFind;
    }
    qsizetype from = 0;
    while (from <= haystack.size() - needle.size()) {
        const qsizetype at = haystack.indexOf(needle, from, Qt::CaseSensitive);
        if (at < 0) {
            break;
        }
        if (options.wholeWords && !isWholeWord(text, at, needle.size())) {
            from = at + 1;
            continue;
        }
        matches.push_back({at, needle.size()});
        from = at + needle.size();
    }
    return matches;
}

} // namespace qm::presentation
