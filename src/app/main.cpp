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

// The command line of the window; the Qt options (-platform, -style...) are taken by the application
// object, so only a line without them is read before it exists.
void describeOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral("Replaces text in many presentations in one run."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("Presentations and folders to put into the list, as a drop of "
                                                "them would."),
                                 QStringLiteral("[FILE|FOLDER...]"));
}

// Whether the window can reach a display: a graphical session names one, or a Qt platform is chosen
// that needs none (offscreen, a frame buffer) through the environment or -platform.
bool displayReachable(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            return true;
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
} // namespace

int main(int argc, char** argv)
{
    qm::pinTimeZone();
    QCoreApplication::setApplicationName(QStringLiteral("quillmere"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLMERE_VERSION));

    // --help and --version need no window, so they are answered before the application object
    // (which needs a display) is made.
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        QCommandLineParser early;
        describeOptions(early);
        if (early.parse(arguments) && (early.isSet(QStringLiteral("help")) || early.isSet(QStringLiteral("version")))) {
            QTextStream out(stdout);
            if (early.isSet(QStringLiteral("help")))
                // Without the application object the parser cannot know the program's name.
                out << early.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("quillmere"));
            else
                out << "quillmere " << QCoreApplication::applicationVersion() << '\n';
            return 0;
        }
    }
    if (!displayReachable(argc, argv)) {
        QTextStream(stderr) << "quillmere: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are unset);"
                               " on a machine without one, use quillmere-batch.\n";
        return 1;
    }

    QApplication app(argc, argv);
    // The menu entry's id: the desktop shows the window under the entry's name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.quillmere.Quillmere"));

    QCommandLineParser parser;
    describeOptions(parser);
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
