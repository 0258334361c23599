#pragma once

#include "common/Error.h"

#include <QString>

// The one exception type of the native presentation library, and the one way its descriptions are
// composed.
namespace qm::presentation {

// Every failure of this library: the description names the file and what is wrong with it.
class PresentationError : public qm::Error
{
public:
    using qm::Error::Error;

    // The failure about the file at path: "<path>: <problem>", the path in the platform's form.
    static PresentationError fail(const QString& path, const QString& problem);
};

} // namespace qm::presentation
