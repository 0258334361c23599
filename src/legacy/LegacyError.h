#pragma once

#include "common/Error.h"

#include <QString>

// The one exception type of the native legacy-deck library, and the refusal it raises for a deck
// whose structure it does not edit (the caller then hands the deck to the office bridge).
namespace qm::legacy {

// Every failure of this library: the description names the file and what is wrong with it.
class LegacyError : public qm::Error
{
public:
    using qm::Error::Error;
    static LegacyError fail(const QString& path, const QString& problem)
    {
        return LegacyError(qm::describe(path, problem));
    }
};

// The deck is readable, but not by this library: older than PowerPoint 97, or holding a structure
// it does not edit. reason() reads after "declined: " ("it was written by PowerPoint 95 or older").
class Declined : public LegacyError
{
public:
    Declined(const QString& path, const QString& reason)
        : LegacyError(qm::describe(path, QStringLiteral("the native editor declined it: ") + reason))
        , m_reason(reason)
    { }
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

} // namespace qm::legacy
