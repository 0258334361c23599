#include "common/Lifetime.h"
#include "frame/Form1.h"
#include "frame/QtPrompts.h"
#include "run/Engine.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qm::frame::QtPrompts prompts;
    qm::frame::Form1 form(QCoreApplication::applicationDirPath(), prompts, qm::run::defaultAutomation());
    prompts.setOwner(&form);
    form.Form_Load();
    if (qm::programEnding())
        return 0;
    form.show();
    return app.exec();
}
