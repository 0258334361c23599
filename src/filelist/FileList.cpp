/*
 * Implements the model that holds file paths by position, and the check that offers to remove
 * entries with unexpected extensions. Every change goes through Qt's begin/end insert, remove or
 * reset calls or a dataChanged signal, so attached views stay in step with m_paths. Public
 * positions are 1-based and become 0-based rows only where m_paths and index() are used.
 * ValidateListFiles reads the list by position and removes entries through removeAt.
 */
#include "FileList.h"

#include "common/ErrorReport.h"
#include "common/Paths.h"

#include <QList>

namespace qm::filelist {

FileList::FileList(QObject* parent)
    : QAbstractListModel(parent)
{ }

void FileList::append(const QString& path)
{
    // The new row is count() before the append, so begin/endInsertRows bracket exactly that one
    // row.
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    m_paths.append(path);
    endInsertRows();
}

void FileList::checkPosition(int n) const
{
    // Position 0, negative positions and count()+1 all throw, and on an empty list every position
    // throws.
    if (n < 1 || n > count())
        throw FileListError(
            QStringLiteral("Index out of bounds: the file list has no position %1 (it holds %2)").arg(n).arg(count()));
}

QString FileList::pathAt(int n) const
{
    checkPosition(n);
    return m_paths.at(n - 1);
}

void FileList::setTextAt(int n, const QString& text)
{
    checkPosition(n);
    m_paths[n - 1] = text;
    const QModelIndex i = index(n - 1);
    // Both roles are named because data() serves the same text for display and for editing.
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
}

void FileList::removeAt(int n)
{
    checkPosition(n);
    beginRemoveRows(QModelIndex(), n - 1, n - 1);
    m_paths.removeAt(n - 1);
    endRemoveRows();
}

void FileList::removeAll()
{
    // A reset rather than a row removal lets views drop every row at once, and it also works on a
    // list that is already empty.
    beginResetModel();
    m_paths.clear();
    endResetModel();
}

int FileList::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so only the invisible root has rows.
    return parent.isValid() ? 0 : count();
}

QVariant FileList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count() || index.column() != 0)
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_paths.at(index.row());
    return {};
}

QVariant FileList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("PowerPoint File(s)");
    return QAbstractListModel::headerData(section, orientation, role);
}

bool HasAcceptedExtension(const QString& path)
{
    const QString extension = GetExtension(path);
    // For example, "deck.PPT" yields "PPT", which is found in the accepted text regardless of
    // case. "odp" passes only the second test, which splits its list so that only a whole
    // extension matches.
    return QString::fromUtf16(AcceptedExtensions).contains(extension, Qt::CaseInsensitive)
        || QString::fromUtf16(OpenDocumentExtensions).split(u',').contains(extension, Qt::CaseInsensitive);
}

void ValidateListFiles(FileList& list, Prompts& prompts, const QString& shortTitle)
{
    Procedure p(prompts, procedureId(QStringLiteral("Main"), QStringLiteral("ValidateListFiles")));
    QString report;
    QList<int> failing;
    int total = 0;

    // An empty list ends the check before any question is asked.
    if (!p.test(100, [&] { return list.count() > 0; }))
        return;
    // total is taken once, before any removal, so the loop visits each original position.
    p.run(102, [&] { total = list.count(); });
    for (int n = 1; n <= total; ++n) {
        QString path;
        p.run(104, [&] { path = list.pathAt(n); });
        // Entries that pass the extension test are skipped, so only failing entries reach the
        // report and failing.
        if (!p.test(106, [&] { return !HasAcceptedExtension(path); }))
            continue;
        p.run(108, [&] { report += path + QStringLiteral("\r\n"); });
        p.run(110, [&] { failing.append(n); });
    }
    if (!p.test(112, [&] { return !failing.isEmpty(); }))
        return;

    Answer answer = Answer::No;
    p.run(114, [&] {
        const QString text = QStringLiteral("These files: \r\n\r\n") + report + QStringLiteral("\r\n")
            + QStringLiteral("do not appear to be in the expected file format because of their file extension.")
            + QStringLiteral("\r\n\r\n") + QStringLiteral("Would you like to remove them from list?");
        answer = prompts.message(shortTitle, text, Buttons::YesNo, Icon::None, Answer::Yes);
    });
    // Any answer other than Yes leaves the list unchanged.
    if (answer != Answer::Yes)
        return;
    // Removal runs from the highest position down because removing a position moves later entries
    // up. With failing {2, 5}, removing 2 first would leave the old entry 5 at position 4.
    for (qsizetype i = failing.size() - 1; i >= 0; --i)
        p.run(116, [&] { list.removeAt(failing.at(i)); });
}

} // namespace qm::filelist
