/*
 * Stands in for the program's prompts in tests. Each prompt builds a Shown record; if it needs an
 * answer, it takes one from the front of the queue, and then it records the prompt, calling
 * onShown. A missing answer, or a queued answer of the wrong type, becomes a problem and the
 * prompt gets a fallback. Answers still left in the queue count as a problem only when problems()
 * is called.
 */
#include "ScriptedPrompts.h"

namespace qm {

namespace {
// Used only to word problem messages; the "prompt" fallback covers values that match none of the
// enumerators.
const char* kindName(ScriptedPrompts::Kind k)
{
    switch (k) {
    case ScriptedPrompts::Kind::Message:
        return "message box";
    case ScriptedPrompts::Kind::Input:
        return "text prompt";
    case ScriptedPrompts::Kind::OpenFiles:
        return "open-files dialog";
    case ScriptedPrompts::Kind::OpenFile:
        return "open-file dialog";
    case ScriptedPrompts::Kind::SaveFile:
        return "save dialog";
    case ScriptedPrompts::Kind::BrowseFolder:
        return "folder picker";
    case ScriptedPrompts::Kind::OpenFolder:
        return "folder opening";
    }
    return "prompt";
}
} // namespace

QList<ScriptedPrompts::Shown> ScriptedPrompts::messages() const
{
    QList<Shown> out;
    for (const Shown& s : m_shown)
        if (s.kind == Kind::Message)
            out.append(s);
    return out;
}

QStringList ScriptedPrompts::messageTexts() const
{
    QStringList out;
    for (const Shown& s : messages())
        out.append(s.text);
    return out;
}

// The left-over count is worked out at call time, so one queued text that no prompt took adds "1
// answer(s) left over".
QStringList ScriptedPrompts::problems() const
{
    QStringList out = m_problems;
    if (!m_queue.isEmpty())
        out.append(QStringLiteral("%1 answer(s) left over").arg(m_queue.size()));
    return out;
}

// onShown runs after the append, so a callback sees this prompt in shown() and can queue answers
// for prompts still to come.
void ScriptedPrompts::record(const Shown& s)
{
    m_shown.append(s);
    if (onShown)
        onShown(s);
}

// A front item of the wrong type is left in the queue. For example, with a text queued, a YesNo
// message logs a problem and answers No, and the text stays for a later input prompt.
template <typename T> T ScriptedPrompts::take(const Shown& s, T fallback)
{
    if (m_queue.isEmpty() || !std::holds_alternative<T>(m_queue.first())) {
        m_problems.append(QStringLiteral("unexpected %1: %2 %3").arg(kindName(s.kind), s.caption, s.text));
        return fallback;
    }
    return std::get<T>(m_queue.takeFirst());
}

Answer ScriptedPrompts::message(const QString& caption, const QString& text, Buttons buttons, Icon icon,
                                Answer defaultButton)
{
    const Shown s {Kind::Message, caption, text, buttons, icon, defaultButton, {}};
    Answer a = Answer::Ok;
    // An OK-only notice never touches the queue and always answers Ok; YesNo falls back to No, and
    // any other button set falls back to Cancel.
    if (buttons != Buttons::Ok)
        a = take<Answer>(s, buttons == Buttons::YesNo ? Answer::No : Answer::Cancel);
    record(s);
    return a;
}

QString ScriptedPrompts::input(const QString& caption, const QString& prompt, const QString& preset)
{
    const Shown s {Kind::Input, caption, prompt, Buttons::OkCancel, Icon::None, Answer::Ok, preset};
    const QString a = take<QString>(s, {});
    record(s);
    return a;
}

QStringList ScriptedPrompts::openFiles(const QString& title, const QString& filter)
{
    const Shown s {Kind::OpenFiles, title, {}, Buttons::OkCancel, Icon::None, Answer::Ok, filter};
    const QStringList a = take<QStringList>(s, {});
    record(s);
    return a;
}

QString ScriptedPrompts::openFile(const QString& title, const QString& filter)
{
    const Shown s {Kind::OpenFile, title, {}, Buttons::OkCancel, Icon::None, Answer::Ok, filter};
    const QString a = take<QString>(s, {});
    record(s);
    return a;
}

QString ScriptedPrompts::saveFile(const QString& title, const QString& filter)
{
    const Shown s {Kind::SaveFile, title, {}, Buttons::OkCancel, Icon::None, Answer::Ok, filter};
    const QString a = take<QString>(s, {});
    record(s);
    return a;
}

QString ScriptedPrompts::browseFolder(const QString& title, const QString& initial)
{
    const Shown s {Kind::BrowseFolder, title, {}, Buttons::OkCancel, Icon::None, Answer::Ok, initial};
    const QString a = take<QString>(s, {});
    record(s);
    return a;
}

void ScriptedPrompts::openFolder(const QString& path)
{
    // Takes no answer, so opening a folder can never add a problem.
    record(Shown {Kind::OpenFolder, {}, path, Buttons::Ok, Icon::None, Answer::Ok, {}});
}

} // namespace qm
