/*
 * Finds the matches a replacement makes in one paragraph and gives each one its replacement text.
 * Literal search goes through findMatches, and regular expressions go through findPattern, both
 * chosen by findReplacements. Without matchCase, literal search folds both texts with
 * foldKeepingIndexes, so indexes found in the folded copy apply unchanged to the original.
 * Patterns see "\v" as "\n" through withNewlines, again index for index. A pattern is checked by
 * patternProblem and compiled once per thread and case option with a step limit; exceeding that
 * limit or the time budget throws PresentationError.
 */
#include "presentation/Matcher.h"

#include "presentation/PresentationError.h"

#include <QChar>
#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace qm::presentation {

namespace {

// Simple case folding, code point by code point, keeping every code unit where it was, so that an
// index into the folded text is the same index into the original. (Simple folding never moves a code
// point between the Basic Multilingual Plane and the supplementary planes; should a mapping ever do
// so, the code point is left as it is.)
QString foldKeepingIndexes(QStringView text)
{
    // The output has the same length as text, and every index is written exactly once.
    QString folded(text.size(), Qt::Uninitialized);
    QChar* out = folded.data();
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t original = QChar::surrogateToUcs4(c, text[i + 1]);
            const char32_t f = QChar::toCaseFolded(original);
            // If folding a supplementary code point would give one in the Basic Multilingual
            // Plane, the original is kept, so the pair still fills its two units.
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
    // 0 stands for no neighbour, which isWholeWord treats as a word boundary.
    if (at <= 0)
        return 0;
    const QChar c = text[at - 1];
    // A low surrogate with no high surrogate before it is returned as its own unit.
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

// Example: "cat" at index 0 of "cats" fails because "s" follows it; in "a cat." it passes, with a
// space before and "." after.
bool isWholeWord(QStringView text, qsizetype start, qsizetype length)
{
    const char32_t before = codePointBefore(text, start);
    const char32_t after = codePointAt(text, start + length);
    return !(before && isWordCharacter(before)) && !(after && isWordCharacter(after));
}

// The text a pattern sees: line breaks ("\v") read "\n", every index the same.
QString withNewlines(QStringView text)
{
    // Each "\v" becomes one "\n", so the length is unchanged and match indexes map straight back
    // to the original text.
    QString out = text.toString();
    out.replace(QLatin1Char('\v'), QLatin1Char('\n'));
    return out;
}

// The longest any one text may keep a pattern searching before its deck fails.
constexpr qint64 kPatternMilliseconds = 5000;

// A pattern compiled once, with what its templates may name.
struct Compiled
{
    QRegularExpression re;
    QStringList names;
    int groups = 0;
};

// The patterns compiled so far on this thread (a run applies one pair to many texts in turn).
const Compiled& compiled(QStringView pattern, bool matchCase)
{
    thread_local QHash<QString, Compiled> cache;
    // The leading '1' or '0' keeps the case-sensitive and case-insensitive compilations of one
    // pattern apart.
    const QString key = (matchCase ? QLatin1Char('1') : QLatin1Char('0')) + pattern.toString();
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    // An invalid pattern is never cached, so it is checked and throws again on every call.
    if (const QString problem = patternProblem(pattern); !problem.isEmpty())
        throw PresentationError(problem);
    // The whole cache is emptied once it holds 64 patterns.
    if (cache.size() >= 64)
        cache.clear();
    QRegularExpression::PatternOptions flags = QRegularExpression::UseUnicodePropertiesOption;
    if (!matchCase)
        flags |= QRegularExpression::CaseInsensitiveOption;
    Compiled c;
    // PCRE2's start-of-pattern option (*LIMIT_MATCH=n) caps the matching steps. A match that
    // exceeds the cap comes back invalid, and findPattern turns that into an error.
    c.re = QRegularExpression(QStringLiteral("(*LIMIT_MATCH=%1)").arg(kPatternStepBudget) + withNewlines(pattern),
                              flags);
    c.re.optimize();
    // expand uses the group names and the group count to decide which "$n" and "${name}" refer to
    // real groups.
    c.names = c.re.namedCaptureGroups();
    c.groups = c.re.captureCount();
    return *cache.insert(key, std::move(c));
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The code point an escape names by number at pattern[at] (just after "\x" or "\o" or "\0"), or -1.
long escapedValue(QStringView pattern, qsizetype at, int base, int maxDigits)
{
    // The braced form reads everything up to "}"; the bare form reads up to maxDigits digits of
    // the base. With maxDigits 0, only the braced form yields a value, so a bare "\o" gives -1.
    qsizetype end = at;
    if (at < pattern.size() && pattern[at] == u'{') {
        end = pattern.indexOf(u'}', at);
        if (end < 0)
            return -1;
        bool ok = false;
        const long v = pattern.mid(at + 1, end - at - 1).trimmed().toString().toLong(&ok, base);
        return ok ? v : -1;
    }
    while (end < pattern.size() && end - at < maxDigits
           && (base == 16 ? isHex(pattern[end]) : (pattern[end] >= u'0' && pattern[end] <= u'7')))
        ++end;
    bool ok = false;
    const long v = pattern.mid(at, end - at).toString().toLong(&ok, base);
    return ok ? v : -1;
}

bool namesParagraphEnd(QStringView pattern)
{
    // 0x0D is a carriage return and 0x2029 is a paragraph separator.
    const auto isEnd = [](long v) { return v == 0x0D || v == 0x2029; };
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (isEnd(c.unicode()))
            return true;
        if (c != u'\\' || i + 1 >= pattern.size())
            continue;
        // The escaped character is consumed, so a doubled backslash followed by "r" is read as a
        // literal backslash and then a plain "r".
        const QChar e = pattern[++i];
        if (e == u'r')
            return true;
        if (e == u'x' && isEnd(escapedValue(pattern, i + 1, 16, 2)))
            return true;
        if (e == u'o' && isEnd(escapedValue(pattern, i + 1, 8, 0)))
            return true;
        // Reading starts at the "0" itself: "\015" reads octal 015, which is 13, a carriage
        // return.
        if (e == u'0' && isEnd(escapedValue(pattern, i, 8, 3)))
            return true;
        // i + 4 skips "N{U+"; the closing "}" stops the hex digits.
        if (e == u'N' && pattern.mid(i + 1).startsWith(u"{U+") && isEnd(escapedValue(pattern, i + 4, 16, 8)))
            return true;
        if (e == u'c' && i + 1 < pattern.size() && (pattern[i + 1] == u'M' || pattern[i + 1] == u'm'))
            return true;
        if (e == u'p' && pattern.mid(i + 1).startsWith(u"{Zp}", Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The replacement template filled in from one match (ECMAScript's rules: "$nn" takes two digits when
// that group exists, else one).
QString expand(const QString& replacement, const QRegularExpressionMatch& m, const Compiled& c)
{
    // Without a "$" there is nothing to fill in.
    if (!replacement.contains(u'$'))
        return replacement;
    QString out;
    out.reserve(replacement.size());
    const qsizetype n = replacement.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = replacement[i];
        // A "$" at the very end is copied literally.
        if (ch != u'$' || i + 1 >= n) {
            out += ch;
            continue;
        }
        const QChar next = replacement[i + 1];
        if (next == u'$') {
            out += u'$';
            ++i;
        } else if (next == u'&') {
            out += m.captured(0);
            ++i;
        } else if (next.isDigit() && next.unicode() < 128) {
            // Example: with 12 groups, "$12" is group 12; with 3 groups, it is group 1 followed by
            // "2". "$0", or "$9" with no ninth group, keeps the "$", and the digit is copied on
            // the next pass.
            const int one = next.unicode() - u'0';
            const bool second
                = i + 2 < n && replacement[i + 2].unicode() >= u'0' && replacement[i + 2].unicode() <= u'9';
            const int two = second ? one * 10 + (replacement[i + 2].unicode() - u'0') : -1;
            if (second && two >= 1 && two <= c.groups) {
                out += m.captured(two);
                i += 2;
            } else if (one >= 1 && one <= c.groups) {
                out += m.captured(one);
                ++i;
            } else {
                out += ch;
            }
        } else if (next == u'{') {
            const qsizetype close = replacement.indexOf(u'}', i + 2);
            const QString name = close < 0 ? QString() : replacement.mid(i + 2, close - i - 2);
            // "${name}" is replaced only for an existing group; otherwise the "$" stays and the
            // braces are copied as text.
            if (!name.isEmpty() && c.names.contains(name)) {
                out += m.captured(name);
                i = close;
            } else {
                out += ch;
            }
        } else {
            out += ch;
        }
    }
    return out;
}

std::vector<Match> findPattern(QStringView text, QStringView find, const QString& replacement, MatchOptions options)
{
    // Compiling first means an invalid pattern throws before any text is searched.
    const Compiled& c = compiled(find, options.matchCase);
    const QString subject = withNewlines(text);
    std::vector<Match> matches;
    QElapsedTimer clock;
    clock.start();
    const auto failing = [&find](const QString& why) {
        return PresentationError(
            QStringLiteral("the pattern \"%1\" %2 on one paragraph; matching gave up there").arg(find.toString(), why));
    };
    qsizetype from = 0;
    // Using <= allows one last attempt at the very end, where only an empty match can occur.
    while (from <= subject.size()) {
        const QRegularExpressionMatch m = c.re.match(subject, from);
        // An invalid match is what a compilation carrying the step limit yields once that limit is
        // reached. The clock measures the whole paragraph, not one match.
        if (!m.isValid())
            throw failing(QStringLiteral("needs more than %1 steps").arg(kPatternStepBudget));
        if (clock.elapsed() > kPatternMilliseconds)
            throw failing(QStringLiteral("took more than %1 seconds").arg(kPatternMilliseconds / 1000));
        if (!m.hasMatch())
            break;
        const qsizetype start = m.capturedStart(0);
        const qsizetype length = m.capturedLength(0);
        // Advancing by one code point means a search never resumes between the two halves of a
        // surrogate pair.
        const auto step = [&subject](qsizetype at) {
            return at
                + (at + 1 < subject.size() && subject[at].isHighSurrogate() && subject[at + 1].isLowSurrogate() ? 2
                                                                                                                : 1);
        };
        if (length == 0) { // replaces nothing; the search goes on past it
            from = step(start);
            continue;
        }
        // A rejected candidate moves the search one code point past its start, so an overlapping
        // later candidate can still be found.
        if (options.wholeWords && !isWholeWord(text, start, length)) {
            from = step(start);
            continue;
        }
        QString becomes = expand(replacement, m, c);
        becomes.replace(QLatin1Char('\n'), QLatin1Char('\v')); // a captured line break stays one
        if (options.preserveCase)
            becomes = inCaseOf(text.mid(start, length), becomes);
        matches.push_back({start, length, std::move(becomes)});
        // Continuing after the match keeps the matches non-overlapping.
        from = start + length;
    }
    return matches;
}

// Uppercase of the first letter (title case where a letter has one), lowercase of the rest.
QString capitalised(const QString& text)
{
    // Example: "hello WORLD" becomes "Hello world"; leading non-letters stay as they are, so
    // "'tis" becomes "'Tis".
    QString lower = text.toLower();
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const char32_t cp = codePointAt(lower, i);
        if (!QChar::isLetter(cp)) {
            if (QChar::requiresSurrogates(cp))
                ++i;
            continue;
        }
        const char32_t title = QChar::toTitleCase(cp);
        // The title case can be one or two units, so it is rebuilt from UCS-4 and spliced between
        // the unchanged parts.
        const QString head = QString::fromUcs4(&title, 1);
        return lower.left(i) + head + lower.mid(i + (QChar::requiresSurrogates(cp) ? 2 : 1));
    }
    return lower;
}

} // namespace

QString patternProblem(QStringView pattern)
{
    if (pattern.isEmpty())
        return QStringLiteral("the pattern is empty");
    if (namesParagraphEnd(pattern))
        return QStringLiteral("the pattern \"%1\" names a paragraph end (a carriage return or paragraph separator); "
                              "matches never cross paragraphs, and a line break inside one is \\n")
            .arg(pattern.toString());
    // This compilation only checks validity, without the step limit. The error offset is clamped
    // to the pattern and reported with the text before it; withNewlines keeps the offsets equal.
    const QRegularExpression re(withNewlines(pattern), QRegularExpression::UseUnicodePropertiesOption);
    if (!re.isValid()) {
        const qsizetype at = qBound<qsizetype>(0, re.patternErrorOffset(), pattern.size());
        return QStringLiteral("the pattern \"%1\" is not valid: %2, after \"%3\"")
            .arg(pattern.toString(), re.errorString(), pattern.left(at).toString());
    }
    return {};
}

std::vector<Match> findReplacements(QStringView text, QStringView find, const QString& replacement,
                                    MatchOptions options)
{
    if (options.regex)
        return findPattern(text, find, replacement, options);
    // findMatches sets only start and length; literal matches get a replacement here only under
    // preserveCase.
    std::vector<Match> matches = findMatches(text, find, options);
    if (options.preserveCase) {
        for (Match& m : matches)
            m.replacement = inCaseOf(text.mid(m.start, m.length), replacement);
    }
    return matches;
}

QString inCaseOf(QStringView matched, const QString& replacement)
{
    // Counts the cased code points of matched. Examples: "HELLO" gives upper case, "hello" gives
    // lower case, "Hello" gives a capitalised word, and mixed "HeLLo" or text with no letters,
    // such as "123", leaves replacement as it is.
    int upper = 0;
    int lower = 0;
    bool firstUpper = false;
    bool restLower = true;
    for (qsizetype i = 0; i < matched.size(); ++i) {
        const char32_t cp = codePointAt(matched, i);
        if (QChar::requiresSurrogates(cp))
            ++i;
        // Title-case letters count as upper case.
        const bool isUpper = QChar::isUpper(cp) || QChar::isTitleCase(cp);
        const bool isLower = QChar::isLower(cp);
        if (!isUpper && !isLower)
            continue;
        if (upper + lower == 0)
            firstUpper = isUpper;
        else if (isUpper)
            restLower = false;
        (isUpper ? upper : lower) += 1;
    }
    if (upper + lower == 0)
        return replacement;
    if (upper == 0)
        return replacement.toLower();
    if (firstUpper && restLower)
        return capitalised(replacement); // one capital alone reads as a capitalised word
    if (lower == 0)
        return replacement.toUpper();
    return replacement;
}

bool isWordCharacter(char32_t c)
{
    // Letters, digits, combining marks and connector punctuation such as "_" count as word
    // characters.
    return QChar::isLetterOrNumber(c) || QChar::isMark(c) || QChar::category(c) == QChar::Punctuation_Connector;
}

std::vector<Match> findMatches(QStringView text, QStringView find, MatchOptions options)
{
    const bool matchCase = options.matchCase;
    std::vector<Match> matches;
    // An empty find, or one longer than text, gives no matches.
    if (find.isEmpty() || text.size() < find.size()) {
        return matches;
    }
    QString foldedText;
    QString foldedFind;
    QStringView haystack = text;
    QStringView needle = find;
    // The folded copies keep every index, so at and the needle length apply to text as well.
    if (!matchCase) {
        foldedText = foldKeepingIndexes(text);
        foldedFind = foldKeepingIndexes(find);
        haystack = foldedText;
        needle = foldedFind;
    }
    qsizetype from = 0;
    // The loop stops once the rest of the haystack is shorter than the needle.
    while (from <= haystack.size() - needle.size()) {
        const qsizetype at = haystack.indexOf(needle, from, Qt::CaseSensitive);
        if (at < 0) {
            break;
        }
        // A rejected candidate moves only one unit ahead, so overlapping candidates are still
        // tried.
        if (options.wholeWords && !isWholeWord(text, at, needle.size())) {
            from = at + 1;
            continue;
        }
        matches.push_back({at, needle.size()});
        // Jumping past the match keeps matches from overlapping: "aa" in "aaaa" is found at 0 and
        // 2.
        from = at + needle.size();
    }
    return matches;
}

QString lineBreaksAsVerticalTabs(QString text)
{
    // "\r\n" is replaced first, so a CRLF pair becomes one "\v", not two.
    text.replace(QLatin1String("\r\n"), QStringLiteral("\v"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\v'));
    text.replace(QLatin1Char('\n'), QLatin1Char('\v'));
    return text;
}

} // namespace qm::presentation
