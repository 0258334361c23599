#pragma once

#include "office/OfficeBridge.h"

#include <QString>
#include <QStringList>

// Finding and loading the office module (libquillmere-office.so) once per process. Where it is
// looked for, in order: the full path in $QUILLMERE_OFFICE_MODULE (and only there when it is set),
// beside the executable, and in ../lib/quillmere/ relative to the executable's folder (an installed
// bin/quillmere-batch). A module that does not load, lacks the entry point or speaks another
// interface version is refused with a description of why.
namespace qm::office {

// The module's file name.
QString moduleFileName();

// The places looked at, in order (only existing files are tried).
QStringList moduleCandidates();

// The loaded module's entry, or nullptr with *why set (a problem without a path, naming the Debian
// package to install). Loads at most once per process; the answer, either way, is kept.
OfficeEntry* loadOfficeModule(QString* why);

} // namespace qm::office
