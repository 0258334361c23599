#pragma once

#include "ScriptedPrompts.h"
#include "common/Lifetime.h"
#include "frame/Form1.h"
#include "frame/ResultsWindow.h"
#include "run/Automation.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

// The window's control with the design's object name ("PushButton7", "Combo1", ...); the test
// stops when there is none of that type.
template <typename T> T* child(const QWidget& window, const char* name)
{
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("The window has no %s named %s", T::staticMetaObject.className(), name);
    return found;
}

// A main window on a program folder of its own, with scripted prompts and a clean settings store.
// Ending the program is recorded instead of ending the test.
struct FormFixture
{
    QTemporaryDir programFolder;
    qm::ScriptedPrompts prompts;
    std::unique_ptr<qm::frame::Form1> form;
    int endCalls = 0;

    FormFixture()
    {
        clearSettings();
        qm::setEndProgramHook([this](int) { ++endCalls; });
    }
    ~FormFixture()
    {
        form.reset();
        qm::setEndProgramHook({});
    }

    static QString settingsFile()
    {
        return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Marrowind.conf"));
    }
    static void clearSettings() { QFile::remove(settingsFile()); }

    // The heading of the account the last run showed ("Done.", "Done, 1 of 3 files failed."), or empty
    // when none shows.
    QString accountHeading() const
    {
        const qm::frame::ResultsWindow* results = form ? form->resultsWindow() : nullptr;
        return results && results->isVisible() ? child<QLabel>(*results, "ResultsHeading")->text() : QString();
    }
    // What a run showed: the texts of its message boxes, then the heading of its account.
    QStringList runTexts() const
    {
        QStringList texts = prompts.messageTexts();
        if (const QString heading = accountHeading(); !heading.isEmpty())
            texts.append(heading);
        return texts;
    }

    qm::frame::Form1& create(qm::run::Automation& automation = qm::run::defaultAutomation())
    {
        form = std::make_unique<qm::frame::Form1>(programFolder.path(), prompts, automation);
        return *form;
    }
    qm::frame::Form1& load(qm::run::Automation& automation = qm::run::defaultAutomation())
    {
        create(automation).Form_Load();
        return *form;
    }
};
