#include "common/Lifetime.h"
#include "frame/Form1.h"
#include "frame/QtPrompts.h"
#include "office/OfficeSession.h"
#include "run/Engine.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The office that edits legacy decks belongs to this run of the program: it ends with it.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { qm::office::OfficeSession::shutdownAll(); });
    qm::frame::QtPrompts prompts;
    qm::frame::Form1 form(QCoreApplication::applicationDirPath(), prompts, qm::run::defaultAutomation());
    prompts.setOwner(&form);
    form.Form_Load();
    if (qm::programEnding())
        return 0;
    form.show();
    const int code = app.exec();
    qm::office::OfficeSession::shutdownAll();
    return code;
}
