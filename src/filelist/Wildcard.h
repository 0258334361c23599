#pragma once

#include <QRegularExpression>
#include <QString>

// The wildcard matcher of the file listing: which names a pattern such as "*.ppt" takes in.
namespace qm::filelist {

// Matches names against a wildcard pattern: "*" any run, "?" one character, the rest literal,
// without regard to case. "*.*" and "*" match every name; "*.abc" also matches longer extensions
// beginning with "abc", as a search through short (8.3) names finds them.
class WildcardPattern
{
public:
    explicit WildcardPattern(const QString& pattern);
    bool matches(const QString& name) const;

private:
    bool m_all = false;
    QRegularExpression m_regex;
    QString m_shortExtension;
};

// True when name matches the wildcard pattern (one-off form of WildcardPattern).
bool MatchesPattern(const QString& name, const QString& pattern);

} // namespace qm::filelist
