#pragma once

#include "FileList.h"
#include "FileListError.h"
#include "FileListing.h"
#include "FolderScan.h"
#include "FolderSystem.h"
#include "Wildcard.h"

#include "common/Prompts.h"

#include <QString>

// The folder picker of the add-folder command. This header also gathers the module's parts for its
// callers: the folder-system seam (FolderSystem.h), the wildcard matcher (Wildcard.h), the subfolder
// scan (FolderScan.h) and the file listing (FileListing.h).
namespace qm::filelist {

// Opens the folder picker at initial (the picker falls back to its own start when initial is empty
// or gone). Returns the chosen folder without a trailing "/" (the root stays "/"), or empty text on
// Cancel.
QString BrowseFolder(Prompts& prompts, const QString& title, const QString& initial);

} // namespace qm::filelist
