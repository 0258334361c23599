// Shows the main window, the preview and the account of a run, one after the other, for the
// screenshots of the documentation (tests/frame/screenshots.sh takes them). It prints "main",
// "preview" and "results" when each is on the screen and goes on at each line read from its input.
// Decks: copies of the shipped samples (and one truncated copy that cannot be opened) in a temporary
// folder; the results go to a folder beside them.
#include "common/Lifetime.h"
#include "frame/Form1.h"
#include "frame/PreviewWindow.h"
#include "frame/QtPrompts.h"
#include "run/Automation.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: screenshot_tour <source folder>\n");
        return 2;
    }
    const QString samples = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/Samples");
    QTemporaryDir tmp;
    QDir().mkpath(tmp.filePath("Decks"));
    QDir().mkpath(tmp.filePath("Results"));
    QStringList decks;
    for (const QString& name : QDir(samples).entryList({QStringLiteral("*.pptx")}, QDir::Files, QDir::Name)) {
        decks << tmp.filePath("Decks/" + name);
        QFile::copy(samples + "/" + name, decks.last());
    }
    {
        QFile source(samples + "/" + QFileInfo(decks.first()).fileName());
        QFile broken(tmp.filePath("Decks/Budget (damaged).pptx"));
        if (source.open(QIODevice::ReadOnly) && broken.open(QIODevice::WriteOnly))
            broken.write(source.read(source.size() / 2));
        decks.insert(1, broken.fileName());
    }

    qm::frame::QtPrompts prompts;
    qm::frame::Form1 form(QCoreApplication::applicationDirPath(), prompts, qm::run::defaultAutomation());
    prompts.setOwner(&form);
    form.Form_Load();
    form.findChild<QPlainTextEdit*>("Text1")->setPlainText("the");
    form.findChild<QPlainTextEdit*>("Text2")->setPlainText("THE");
    form.findChild<QLineEdit*>("Text3")->setText(tmp.filePath("Results") + "/");
    form.findChild<QCheckBox*>("Check5")->setChecked(true);
    form.move(0, 0);
    form.show();
    form.OpenPaths(decks);

    QTextStream out(stdout);
    int step = 0;
    const auto next = [&] {
        switch (step++) {
        case 0:
            out << "main" << Qt::endl;
            break;
        case 1:
            form.PushButton13_Click();
            form.previewWindow()->setGeometry(40, 30, 1000, 560);
            while (form.previewWindow()->reading())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            if (auto* tree = form.previewWindow()->findChild<QTreeView*>("PreviewTree")) {
                tree->expandAll();
                tree->setFocus();
            }
            QTimer::singleShot(1000, [&] { out << "preview" << Qt::endl; });
            break;
        case 2:
            form.previewWindow()->close();
            form.PushButton7_Click();
            if (QWidget* results = form.findChild<QWidget*>("ResultsWindow")) {
                results->setGeometry(40, 30, 1000, 540);
                if (auto* table = results->findChild<QTableView*>("ResultsTable"))
                    table->selectRow(1); // the failed deck: what went wrong and what to do
            }
            QTimer::singleShot(1000, [&] { out << "results" << Qt::endl; });
            break;
        default:
            QCoreApplication::quit();
        }
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
        else
            next();
    });
    QTimer::singleShot(1000, next);
    return app.exec();
}
