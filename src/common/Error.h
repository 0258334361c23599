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

} // namespace qm
