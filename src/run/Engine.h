#pragma once

#include "Automation.h"

#include <QString>
#include <functional>

// The per-presentation replacement: open one file through the presentation application, apply the
// pairs to the text frame of every shape placed directly on every slide, save under the output path
// and quit the application.
namespace qm::run {

// The find/replacement pairs of a sets list, read live through its count and entries.
struct PairSource
{
    virtual ~PairSource() = default;
    virtual int count() const = 0;
    virtual QString find(int k) const = 0;
    virtual QString replacement(int k) const = 0;
};

// Applies one pair to every text frame of source and saves the result as outputPath, which is first
// collapsed and handed back in its collapsed form. matchCase is asked once per text frame. Returns the
// number of replacements when the application reports it (0 otherwise). Throws the failing request's
// qm::Error (or RunError when the application cannot be created or reached); nothing is saved then.
int ReplaceInPresentation(Automation& automation, const QString& source, const QString& find,
                          const QString& replacement, QString& outputPath, const std::function<bool()>& matchCase);

// As ReplaceInPresentation, with every pair of sets applied to each frame in list order; the count of
// sets is read again for every frame and the text range fetched again for every pair.
int ReplaceSetsInPresentation(Automation& automation, const QString& source, const PairSource& sets,
                              QString& outputPath, const std::function<bool()>& matchCase);

} // namespace qm::run
