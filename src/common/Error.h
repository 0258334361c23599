#pragma once

#include <QString>
#include <stdexcept>

namespace qm {

// Root of every failure a library raises; what() carries a description a person can act on (UTF-8).
class Error : public std::runtime_error
{
public:
    explicit Error(const QString& description)
        : std::runtime_error(description.toStdString())
    { }
    QString description() const { return QString::fromUtf8(what()); }
};

// The one form of a description about a file: "<path>: <problem>", the problem in lower case and
// without a final full stop ("deck.pptx: not a zip archive").
inline QString describe(const QString& path, const QString& problem)
{
    return path + QStringLiteral(": ") + problem;
}

// Every engine refuses encrypted decks with these words.
inline QString passwordProtected(const QString& path)
{
    return describe(path, QStringLiteral("password-protected presentations are not supported"));
}

} // namespace qm
