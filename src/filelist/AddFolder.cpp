/*
 * Removes trailing slashes from the folder the picker returns.
 */
#include "AddFolder.h"

namespace qm::filelist {

QString BrowseFolder(Prompts& prompts, const QString& title, const QString& initial)
{
    QString chosen = prompts.browseFolder(title, initial);
    // The size check keeps "/" itself, and "/docs//" becomes "/docs".
    while (chosen.size() > 1 && chosen.endsWith(u'/'))
        chosen.chop(1);
    return chosen;
}

} // namespace qm::filelist
