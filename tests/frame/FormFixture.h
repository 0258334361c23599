#pragma once

#include "ScriptedPrompts.h"
#include "common/Lifetime.h"
#include "frame/Form1.h"
#include "run/Automation.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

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
