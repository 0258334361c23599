/*
 * Cuts a reported match out of its surrounding text with at most kMatchContext characters on each
 * side, flattens that text to one line, and names where the match lies for display. matchContext
 * is the entry point for a match seen during replacement and adds its place on top of cutContext's
 * cut.
 */
#include "MatchContext.h"

namespace qm::run {

namespace {

const QChar kEllipsis(u'\u2026');

} // namespace

QString oneLine(QString text)
{
    text.replace(QLatin1Char('\v'), QChar(u'\u21B5'));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

MatchContext cutContext(int pair, int slide, const QString& s, const presentation::Match& found)
{
    // Clamping keeps every mid() within the text: with size 10, start 8 and length 5, end becomes
    // 10.
    const qsizetype start = qBound<qsizetype>(0, found.start, s.size());
    const qsizetype end = qBound<qsizetype>(start, found.start + found.length, s.size());
    qsizetype from = qMax<qsizetype>(0, start - kMatchContext);
    // Stepping past a low surrogate keeps the window from starting with half of a surrogate pair;
    // stepping back at the end does the same at the far edge.
    if (from > 0 && s[from].isLowSurrogate())
        ++from; // never half a character
    qsizetype to = qMin<qsizetype>(s.size(), end + kMatchContext);
    if (to < s.size() && s[to].isLowSurrogate())
        --to;
    MatchContext m;
    m.pair = pair;
    m.slide = slide;
    // With start 50, from is 20, so before is "…" followed by 30 characters.
    m.before = (from > 0 ? QString(kEllipsis) : QString()) + oneLine(s.mid(from, start - from));
    m.match = oneLine(s.mid(start, end - start));
    m.after = oneLine(s.mid(end, to - end)) + (to < s.size() ? QString(kEllipsis) : QString());
    if (found.replacement)
        m.becomes = oneLine(*found.replacement);
    return m;
}

MatchContext matchContext(int pair, const presentation::MatchSeen& seen)
{
    MatchContext m = cutContext(pair, seen.slide, seen.stretch, seen.match);
    m.place = seen.place;
    return m;
}

QString matchPlace(const MatchContext& match)
{
    // Slide 0 stands for the masters and layouts, which have no slide number to show.
    return match.slide > 0 ? QStringLiteral("slide %1, %2").arg(match.slide).arg(presentation::placeName(match.place))
                           : presentation::placeName(match.place);
}

} // namespace qm::run
