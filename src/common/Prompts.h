#pragma once

#include <QString>
#include <QStringList>

// Every modal interaction of the program goes through this interface, so that tests can script the
// answers and read exactly what was shown. Filters use the "Name|pattern|Name|pattern|" form.
namespace qm {

enum class Buttons { Ok, YesNo, OkCancel };
enum class Icon { None, Warning };
enum class Answer { Ok, Cancel, Yes, No };

class Prompts
{
public:
    virtual ~Prompts() = default;

    // A message box; returns the button pressed.
    virtual Answer message(const QString& caption, const QString& text, Buttons buttons = Buttons::Ok,
                           Icon icon = Icon::None, Answer defaultButton = Answer::Ok)
        = 0;
    // A single-line text prompt with OK and Cancel; Cancel gives empty text.
    virtual QString input(const QString& caption, const QString& prompt, const QString& preset) = 0;
    // A multi-select open dialog; the chosen full paths, none on Cancel.
    virtual QStringList openFiles(const QString& title, const QString& filter) = 0;
    // A single-file open dialog; empty text on Cancel. The file need not exist.
    virtual QString openFile(const QString& title, const QString& filter) = 0;
    // A save dialog that does not ask before overwriting; empty text on Cancel.
    virtual QString saveFile(const QString& title, const QString& filter) = 0;
    // A folder picker opening at initial (when it exists); empty text on Cancel.
    virtual QString browseFolder(const QString& title, const QString& initial) = 0;
    // Opens the folder in the desktop's file browser.
    virtual void openFolder(const QString& path) = 0;
};

} // namespace qm
