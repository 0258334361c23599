#pragma once

#include "presentation/Account.h"

#include <QString>

// The account of a PowerPoint 97-2003 deck (see presentation/Account.h), read from its file.
namespace qm::legacy {

// Every occurrence of the request's find texts in the deck at path, in the places its scope leaves out
// (the run does not touch them, so the file as it was before the run tells what the result holds) and
// in those no scope replaces: the comments, the document properties, the alternative text of shapes
// and the text of any other record. Read from the live records only (those the newest user edit's
// persist directories name). A deck that cannot be read is named in unchecked, never thrown.
presentation::LeftCounts accountLegacy(const QString& path, const presentation::AccountRequest& request);

} // namespace qm::legacy
