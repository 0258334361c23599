#pragma once

#include "common/FileIdentity.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace qm::run {

// The files an output must not name, each read once: its text with separators collapsed and "." and
// ".." segments resolved (compared without regard to case) and, for a file that exists, its device and
// inode. Asking costs one look-up of the text and one of the identity, however many files it holds, so
// a run names each output in constant time. The identities of the files given at construction are read
// when a path asked about first exists: into an empty output folder, naming reads none of them. A file
// added later (an output of the run, perhaps not on disk yet) is also known by its place: its nearest
// existing folder and the rest of its text, so that two outputs meeting through a linked folder are
// seen as one file before either is written.
class GuardedFiles
{
public:
    GuardedFiles() = default;
    explicit GuardedFiles(const QStringList& files);
    void add(const QString& file);
    // True when path names one of the files: same text, or the same file through a link.
    bool names(const QString& path) const;
    // True when file was added under this text (then names() also knows it through its links).
    bool holdsText(const QString& file) const;
    qsizetype size() const { return m_count; }

private:
    // What is known of one path: its text cleaned once, and what is read of it only when needed.
    struct Asked
    {
        QString path;
        QString cleaned; // separators collapsed, "." and ".." resolved
        QString key; // cleaned, case folded: the compared form of the text
        bool placeKnown = false;
        QString place;
        bool identityKnown = false;
        bool exists = false;
        FileIdentity identity {};
    };
    // The record of path. The path asked last is remembered, since an output is asked about and then
    // added right after.
    Asked& ask(const QString& path) const;
    // Where the path would be made: the identity of its nearest folder that exists and the rest of its
    // text below that folder, case folded; empty when no folder on the way exists. Two outputs not yet
    // on disk that meet through a linked folder have one place.
    const QString& placeOf(Asked& asked) const;
    // Whether the path exists, and its identity.
    bool identityOf(Asked& asked) const;

    QSet<QString> m_added; // the texts as they were added
    QSet<QString> m_texts;
    mutable QSet<FileIdentity> m_identities;
    mutable QStringList m_unread; // files whose identity is read only when an existing path is asked about
    QSet<QString> m_places; // placeOf() of every file added after construction (the outputs of a run)
    mutable QHash<QString, QString> m_folders; // folders looked at: the start of their places, empty if missing
    qsizetype m_count = 0;
    mutable Asked m_asked;
};

// The output path of one listed file. option1: folderText + "/" + the source's name; else option2:
// the source's folder + "/" + its name; neither: previousOutput. Doubled separators are collapsed.
// The result never names the source or any file of listedFiles: when it does -- same text without
// regard to case, same text after resolving "." and ".." segments, or (for files that exist) the same
// file through a symbolic or hard link, i.e. the same device and inode -- "_replaced." and the source's
// extension replace its extension, again until it names none of them. writtenThisRun holds the outputs
// already written in the same run: they count like listed files, so no result of a run replaces another
// (the same file listed twice gets two outputs); a file left by an earlier run is not guarded.
QString OutputPathFor(const QString& source, bool option1, bool option2, const QString& folderText,
                      const QString& previousOutput, const QStringList& listedFiles,
                      const QStringList& writtenThisRun = {});

// As above, with the listed files and the outputs written so far in guarded, kept by the caller for the
// whole run (add each output once it is named).
QString OutputPathFor(const QString& source, bool option1, bool option2, const QString& folderText,
                      const QString& previousOutput, const GuardedFiles& guarded);

} // namespace qm::run
