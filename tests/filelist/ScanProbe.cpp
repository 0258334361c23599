// Scans one folder tree the way "Add All File(s) In Folder" does and prints, one per line:
// "uid N", each collected folder as "folder PATH", each listed file as "file PATH", and each
// message shown as "message TEXT". Usage: filelist_scan_probe FOLDER PATTERN
#include "ScriptedPrompts.h"
#include "common/ErrorReport.h"
#include "filelist/AddFolder.h"

#include <QCoreApplication>
#include <QTextStream>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: filelist_scan_probe FOLDER PATTERN\n";
        return 2;
    }
    QTextStream out(stdout);
    out << "uid " << ::geteuid() << '\n';

    qm::ScriptedPrompts prompts;
    QStringList folders {args.at(1) + u'/'};
    qm::filelist::GetSubDirectories2016(folders, true, prompts);
    for (const QString& f : std::as_const(folders))
        out << "folder " << f << '\n';

    qm::filelist::FileList list;
    qm::Procedure procedure(prompts, qm::procedureId(QStringLiteral("Form1"), QStringLiteral("PushButton6_Click")));
    qm::filelist::ListFolderTree(list, args.at(1), args.at(2), procedure, 112);
    for (const QString& p : list.paths())
        out << "file " << p << '\n';
    for (const QString& m : prompts.messageTexts())
        out << "message " << m << '\n';
    return 0;
}
