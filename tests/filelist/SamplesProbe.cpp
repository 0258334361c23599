// Records and loads the samples of one program folder the way the window does, with the real check
// of whether the samples' folder can be written, and prints, one per line: "uid N", each listed file
// as "file PATH" and the folder offered for opening as "opened PATH". The settings and the user's
// data folder are the ones XDG_CONFIG_HOME and XDG_DATA_HOME name. Usage: filelist_samples_probe
// PROGRAM_FOLDER
#include "ScriptedPrompts.h"
#include "filelist/FileList.h"
#include "filelist/Samples.h"

#include <QCoreApplication>
#include <QTextStream>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: filelist_samples_probe PROGRAM_FOLDER\n";
        return 2;
    }
    QTextStream out(stdout);
    out << "uid " << ::geteuid() << '\n';
    try {
        qm::filelist::TakeSamplesSnapshot(args.at(1));
        qm::filelist::FileList list;
        qm::ScriptedPrompts prompts;
        prompts.queueAnswer(qm::Answer::Yes);
        qm::filelist::LoadSampleFiles(list, prompts, QStringLiteral("Quillmere"), args.at(1));
        for (const QString& p : list.paths())
            out << "file " << p << '\n';
        for (const qm::ScriptedPrompts::Shown& s : prompts.shown())
            if (s.kind == qm::ScriptedPrompts::Kind::OpenFolder)
                out << "opened " << s.text << '\n';
    } catch (const qm::Error& e) {
        QTextStream(stderr) << e.description() << '\n';
        return 1;
    }
    return 0;
}
