#pragma once

#include "common/Prompts.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <variant>

namespace qm {

// The tests' prompts: answers come from a queue, everything shown is recorded. A notice with only
// an OK button needs no queued answer. A prompt that needs an answer when none (or one of another
// kind) is queued is recorded as a problem and answered with Cancel / No / nothing.
class ScriptedPrompts : public Prompts
{
public:
    enum class Kind { Message, Input, OpenFiles, OpenFile, SaveFile, BrowseFolder, OpenFolder };
    struct Shown
    {
        Kind kind;
        QString caption; // caption or dialog title
        QString text; // message text, input prompt, or the folder opened
        Buttons buttons = Buttons::Ok;
        Icon icon = Icon::None;
        Answer defaultButton = Answer::Ok;
        QString preset; // input preset, dialog filter, or picker's initial folder
    };

    void queueAnswer(Answer a) { m_queue.append(a); }
    void queueText(const QString& text) { m_queue.append(text); }
    void queueFiles(const QStringList& files) { m_queue.append(files); }

    // Runs whenever something is shown, after it is recorded (e.g. to act in the middle of a run).
    std::function<void(const Shown&)> onShown;

    const QList<Shown>& shown() const { return m_shown; }
    QList<Shown> messages() const;
    QStringList messageTexts() const;
    void clearShown() { m_shown.clear(); }
    // Empty when every prompt had its answer and none is left over; otherwise what went wrong.
    QStringList problems() const;

    Answer message(const QString& caption, const QString& text, Buttons buttons, Icon icon,
                   Answer defaultButton) override;
    QString input(const QString& caption, const QString& prompt, const QString& preset) override;
    QStringList openFiles(const QString& title, const QString& filter) override;
    QString openFile(const QString& title, const QString& filter) override;
    QString saveFile(const QString& title, const QString& filter) override;
    QString browseFolder(const QString& title, const QString& initial) override;
    void openFolder(const QString& path) override;

private:
    using Item = std::variant<Answer, QString, QStringList>;
    template <typename T> T take(const Shown& s, T fallback);
    void record(const Shown& s);

    QList<Item> m_queue;
    QList<Shown> m_shown;
    QStringList m_problems;
};

} // namespace qm
