/*
 * Chooses the path of one deck's output and keeps it off every file the run must not overwrite.
 * GuardedFiles answers names() cheapest check first: the case-folded cleaned text, then, for
 * outputs added during the run, the place under their nearest existing folder, then the device and
 * inode, read lazily and cached per object. OutputPathFor builds a candidate path from the options
 * and adds "_replaced" until neither the guarded files nor the source are named.
 */
#include "OutputPath.h"

#include "common/Paths.h"

#include <QDir>

namespace qm::run {

// Each entry counts in m_count, duplicates included, though the sets keep one copy. No file is
// read here: identities wait in m_unread.
GuardedFiles::GuardedFiles(const QStringList& files)
    : m_unread(files)
{
    m_texts.reserve(files.size());
    for (const QString& f : files) {
        ++m_count;
        m_added.insert(f);
        m_texts.insert(ask(f).key);
    }
}

void GuardedFiles::add(const QString& file)
{
    ++m_count;
    m_added.insert(file);
    Asked& asked = ask(file);
    m_texts.insert(asked.key);
    if (identityOf(asked))
        m_identities.insert(asked.identity);
    if (const QString& place = placeOf(asked); !place.isEmpty())
        m_places.insert(place);
    asked.identityKnown = false; // a file added may be made before it is asked about again
}

bool GuardedFiles::names(const QString& path) const
{
    // When nothing is guarded, no path is cleaned or read.
    if (m_count == 0)
        return false;
    Asked& asked = ask(path);
    if (m_texts.contains(asked.key))
        return true;
    if (!m_places.isEmpty()) {
        if (const QString& place = placeOf(asked); !place.isEmpty() && m_places.contains(place))
            return true;
    }
    // A path that is not on disk shares no identity with anything, so the unread files stay unread
    // until a path that exists is asked about.
    if ((m_identities.isEmpty() && m_unread.isEmpty()) || !identityOf(asked))
        return false;
    for (const QString& f : std::as_const(m_unread)) {
        FileIdentity unread;
        if (fileIdentity(f, unread))
            m_identities.insert(unread);
    }
    m_unread.clear();
    return m_identities.contains(asked.identity);
}

bool GuardedFiles::holdsText(const QString& file) const
{
    return m_added.contains(file) || m_texts.contains(ask(file).key);
}

GuardedFiles::Asked& GuardedFiles::ask(const QString& path) const
{
    // This is a one-slot cache. A different path replaces the record, so a reference returned by
    // ask() lasts only until another path is asked about. A null path rebuilds the record every
    // time.
    if (path != m_asked.path || m_asked.path.isNull()) {
        m_asked = Asked();
        m_asked.path = path;
        m_asked.cleaned = QDir::cleanPath(CollapseBackslashes(path));
        m_asked.key = m_asked.cleaned.toCaseFolded();
    }
    return m_asked;
}

const QString& GuardedFiles::placeOf(Asked& asked) const
{
    if (asked.placeKnown)
        return asked.place;
    asked.placeKnown = true;
    QString folder = asked.cleaned;
    for (;;) {
        const qsizetype slash = folder.lastIndexOf(u'/');
        // Example: the cleaned text "/out/new/deck.pptx", with "/out/new" missing and "/out" at
        // device 5, inode 42, gives the place "5:42/new/deck.pptx". "." and "/" are each their own
        // parent, which ends the climb.
        const QString parent = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : folder.left(slash);
        if (parent == folder)
            return asked.place; // nothing on the way exists
        folder = parent;
        auto known = m_folders.constFind(folder);
        if (known == m_folders.cend()) {
            FileIdentity id;
            known = m_folders.insert(folder,
                                     fileIdentity(folder, id)
                                         ? QString::number(id.device) + u':' + QString::number(id.inode) + u'/'
                                         : QString());
        }
        if (!known->isEmpty()) {
            const qsizetype restFrom = folder == u'.' ? 0 : folder.size() + (folder == u'/' ? 0 : 1);
            asked.place = *known + QStringView(asked.cleaned).mid(restFrom).toString().toCaseFolded();
            return asked.place;
        }
    }
}

bool GuardedFiles::identityOf(Asked& asked) const
{
    // add() clears identityKnown, so an output created since it was added is read again.
    if (!asked.identityKnown || asked.path.isEmpty()) {
        asked.identityKnown = true;
        asked.exists = fileIdentity(asked.path, asked.identity);
    }
    return asked.exists;
}

QString OutputPathFor(const QString& source, bool option1, bool option2, const QString& folderText,
                      const QString& previousOutput, const GuardedFiles& guarded)
{
    QString output;
    if (option1)
        output = folderText + u'/' + GetFileName(source);
    else if (option2) {
        // A bare file name is in the working folder, not at the root.
        const QString folder = GetFolderPath(source);
        output = folder.isEmpty() ? GetFileName(source) : folder + u'/' + GetFileName(source);
    }
    else
        output = previousOutput;
    output = CollapseBackslashes(output);

    // The source is guarded too; the batch has it among the listed files already.
    const GuardedFiles sourceItself(guarded.holdsText(source) ? QStringList() : QStringList {source});
    const auto namesGuarded = [&](const QString& path) { return sourceItself.names(path) || guarded.names(path); };
    // Every round makes the name longer, so it ends after at most one round per guarded file.
    for (qsizetype round = 0; round <= guarded.size() + 1 && namesGuarded(output); ++round)
        output = StripExtension(output) + QStringLiteral("_replaced.") + GetExtension(source);
    return output;
}

QString OutputPathFor(const QString& source, bool option1, bool option2, const QString& folderText,
                      const QString& previousOutput, const QStringList& listedFiles, const QStringList& writtenThisRun)
{
    // This GuardedFiles is built for this one call, so each listed file's identity may be read
    // again for every output.
    GuardedFiles guarded(listedFiles);
    for (const QString& f : writtenThisRun)
        guarded.add(f);
    return OutputPathFor(source, option1, option2, folderText, previousOutput, guarded);
}

} // namespace qm::run
