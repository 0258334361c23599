/*
 * Turns a wildcard pattern into an anchored, case-insensitive regular expression once, so that
 * many names can be tested against it. "*.*" and "*" skip the expression and match everything. A
 * "*.abc" pattern also keeps its three-letter extension for a looser second test that takes in
 * longer extensions.
 */
#include "Wildcard.h"

namespace qm::filelist {

WildcardPattern::WildcardPattern(const QString& pattern)
{
    if (pattern == u"*.*" || pattern == u"*") {
        m_all = true;
        return;
    }
    QString rx;
    for (const QChar c : pattern) {
        if (c == u'*')
            rx += QStringLiteral(".*");
        else if (c == u'?')
            rx += u'.';
        else
            rx += QRegularExpression::escape(QString(c));
    }
    m_regex = QRegularExpression(QRegularExpression::anchoredPattern(rx),
                                 QRegularExpression::CaseInsensitiveOption
                                     | QRegularExpression::DotMatchesEverythingOption);
    // Only "*." followed by exactly three characters, none of them '.', '*' or '?', takes the
    // short form: "*.ppt" keeps "ppt", while "*.pp" and "*.p?t" keep nothing.
    static const QRegularExpression shortForm(QStringLiteral("^\\*\\.([^.*?]{3})$"));
    const QRegularExpressionMatch m = shortForm.match(pattern);
    if (m.hasMatch())
        m_shortExtension = m.captured(1);
}

bool WildcardPattern::matches(const QString& name) const
{
    if (m_all || m_regex.match(name).hasMatch())
        return true;
    if (m_shortExtension.isEmpty())
        return false;
    const qsizetype dot = name.lastIndexOf(u'.');
    // With "ppt" kept, "a.pptx" passes: it has 4 characters after the last dot, and the first
    // three are "ppt". "a.pp" fails the length test. "a.ppt" never gets here, because the
    // expression already matched it.
    return dot >= 0 && name.size() - dot - 1 > 3
        && QStringView(name).mid(dot + 1, 3).compare(m_shortExtension, Qt::CaseInsensitive) == 0;
}

bool MatchesPattern(const QString& name, const QString& pattern)
{
    return WildcardPattern(pattern).matches(name);
}

} // namespace qm::filelist
