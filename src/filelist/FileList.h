#pragma once

#include "FileListError.h"

#include "common/Prompts.h"

#include <QAbstractListModel>
#include <QStringList>

namespace qm::filelist {

// The ordered list of file paths behind ListView1, addressed by position 1 to count(). An entry is
// only its text; duplicates are allowed. Shown as one column headed "PowerPoint File(s)".
class FileList : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit FileList(QObject* parent = nullptr);

    // Adds the path at the end, unchecked.
    void append(const QString& path);
    int count() const { return static_cast<int>(m_paths.size()); }
    // The path at position n (1-based). Throws FileListError outside 1..count().
    QString pathAt(int n) const;
    // Replaces the text at position n. Throws FileListError outside 1..count().
    void setTextAt(int n, const QString& text);
    // Removes position n; the entries behind it move up. Throws FileListError outside 1..count().
    void removeAt(int n);
    void removeAll();
    const QStringList& paths() const { return m_paths; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void checkPosition(int n) const;

    QStringList m_paths;
};

// The extensions a presentation may have, as one text searched for the extension of each entry.
inline constexpr char16_t AcceptedExtensions[] = u"pptx,pptm,ppt,potx,potm,pot,ppsx,ppsm,pps";

// OpenDocument presentations, accepted beside that list by their whole extension (any letter case).
inline constexpr char16_t OpenDocumentExtensions[] = u"odp,otp,fodp";

// True when the text after the last "." of the path occurs anywhere in AcceptedExtensions
// (any letter case), so fragments such as "pp" and an empty extension pass too, or is one of
// OpenDocumentExtensions.
bool HasAcceptedExtension(const QString& path);

// Offers to remove every entry whose extension fails HasAcceptedExtension: one Yes/No question
// (caption shortTitle) naming them all; Yes removes them, No keeps them. A failure is reported as
// "Tessaly2021/08/31.Main.ValidateListFiles" and the check goes on.
void ValidateListFiles(FileList& list, Prompts& prompts, const QString& shortTitle);

} // namespace qm::filelist
