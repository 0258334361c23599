#include "OutputPath.h"

#include "common/Paths.h"

#include <QDir>

namespace qm::run {

namespace {

// The form two texts naming one file share: separators collapsed, "." and ".." resolved, case folded.
QString textKey(const QString& path)
{
    return QDir::cleanPath(CollapseBackslashes(path)).toCaseFolded();
}

} // namespace

GuardedFiles::GuardedFiles(const QStringList& files)
    : m_unread(files)
{
    m_texts.reserve(files.size());
    for (const QString& f : files) {
        ++m_count;
        m_added.insert(f);
        m_texts.insert(keyOf(f));
    }
}

void GuardedFiles::add(const QString& file)
{
    ++m_count;
    m_added.insert(file);
    m_texts.insert(keyOf(file));
    FileIdentity id;
    if (identityOf(file, id))
        m_identities.insert(id);
    if (const QString& place = placeOf(file); !place.isEmpty())
        m_places.insert(place);
    m_lastPath.clear(); // a file added may be made before it is asked about again
}

bool GuardedFiles::names(const QString& path) const
{
    if (m_texts.contains(keyOf(path)))
        return true;
    if (!m_places.isEmpty()) {
        if (const QString& place = placeOf(path); !place.isEmpty() && m_places.contains(place))
            return true;
    }
    FileIdentity id;
    if ((m_identities.isEmpty() && m_unread.isEmpty()) || !identityOf(path, id))
        return false;
    for (const QString& f : std::as_const(m_unread)) {
        FileIdentity unread;
        if (fileIdentity(f, unread))
            m_identities.insert(unread);
    }
    m_unread.clear();
    return m_identities.contains(id);
}

bool GuardedFiles::holdsText(const QString& file) const
{
    return m_added.contains(file) || m_texts.contains(keyOf(file));
}

const QString& GuardedFiles::keyOf(const QString& path) const
{
    if (path != m_lastKeyPath || m_lastKeyPath.isNull()) {
        m_lastKeyPath = path;
        m_lastKey = textKey(path);
    }
    return m_lastKey;
}

const QString& GuardedFiles::placeOf(const QString& path) const
{
    if (path == m_lastPlacePath && !m_lastPlacePath.isNull())
        return m_lastPlace; // an output is asked about, then added
    m_lastPlacePath = path;
    m_lastPlace = findPlace(path);
    return m_lastPlace;
}

QString GuardedFiles::findPlace(const QString& path) const
{
    const QString cleaned = QDir::cleanPath(CollapseBackslashes(path));
    QString folder = cleaned;
    for (;;) {
        const qsizetype slash = folder.lastIndexOf(u'/');
        const QString parent = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : folder.left(slash);
        if (parent == folder)
            return {}; // nothing on the way exists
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
            return *known + QStringView(cleaned).mid(restFrom).toString().toCaseFolded();
        }
    }
}

bool GuardedFiles::identityOf(const QString& path, FileIdentity& id) const
{
    if (path != m_lastPath || path.isEmpty()) {
        m_lastPath = path;
        m_lastExists = fileIdentity(path, m_lastIdentity);
    }
    id = m_lastIdentity;
    return m_lastExists;
}

QString OutputPathFor(const QString& source, bool option1, bool option2, const QString& folderText,
                      const QString& previousOutput, const GuardedFiles& guarded)
{
    QString output;
    if (option1)
        output = folderText + u'/' + GetFileName(source);
    else if (option2)
        output = GetFolderPath(source) + u'/' + GetFileName(source);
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
    GuardedFiles guarded(listedFiles);
    for (const QString& f : writtenThisRun)
        guarded.add(f);
    return OutputPathFor(source, option1, option2, folderText, previousOutput, guarded);
}

} // namespace qm::run
