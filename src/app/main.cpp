#include "common/Lifetime.h"
#include "common/Paths.h"
#include "filelist/FileList.h"
#include "frame/Form1.h"
#include "frame/QtPrompts.h"
#include "office/OfficeSession.h"
#include "run/Engine.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <QTimer>

namespace {
// Set to 1, the program ends as soon as its window is shown and has listed the start-up files,
// printing the window's title, its program folder and the list (one path a line): the package
// checks start the installed window this way.
constexpr char ExitWhenShownVariable[] = "QUILLMERE_EXIT_WHEN_SHOWN";
} // namespace

int main(int argc, char** argv)
{
    qm::pinTimeZone();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillmere"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLMERE_VERSION));
    // The menu entry's id: the desktop shows the window under the entry's name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.quillmere.Quillmere"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Replaces text in many presentations in one run."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("Presentations and folders to put into the list, as a drop of "
                                                "them would."),
                                 QStringLiteral("[FILE|FOLDER...]"));
    parser.process(app);
    const QStringList paths = parser.positionalArguments();

    // The office that edits legacy decks belongs to this run of the program: it ends with it.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { qm::office::OfficeSession::shutdownAll(); });
    qm::frame::QtPrompts prompts;
    qm::frame::Form1 form(qm::ProgramFolderOf(QCoreApplication::applicationDirPath()), prompts,
                          qm::run::defaultAutomation());
    prompts.setOwner(&form);
    form.Form_Load();
    if (qm::programEnding())
        return 0;
    form.show();
    const bool exitWhenShown = qEnvironmentVariable(ExitWhenShownVariable) == u"1";
    if (!paths.isEmpty() || exitWhenShown)
        QTimer::singleShot(0, &form, [&] {
            if (!paths.isEmpty())
                form.OpenPaths(paths);
            if (!exitWhenShown || qm::programEnding())
                return;
            QTextStream out(stdout);
            out << "shown: " << form.windowTitle() << '\n';
            out << "program folder: " << form.programFolder() << '\n';
            for (const QString& path : form.fileList().paths())
                out << path << '\n';
            out.flush();
            QCoreApplication::exit(0);
        });
    const int code = app.exec();
    qm::office::OfficeSession::shutdownAll();
    return code;
}
