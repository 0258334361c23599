#pragma once

#include "common/Error.h"

// The failures of the pairs library. Every one is a qm::Error, so a caller that reports any failure
// (the numbered-statement runner) needs nothing more.
namespace qm::pairs {

class PairsError : public Error
{
public:
    using Error::Error;
};

// The one form of a failure about a file: "<path>: <problem>" (see qm::describe).
inline PairsError fileError(const QString& path, const QString& problem)
{
    return PairsError(describe(path, problem));
}

} // namespace qm::pairs
