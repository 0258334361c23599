#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// One run of a real program as a person would start it, for the tests that drive the built executables.

struct ProgramResult
{
    int code = -1; // -1 when the program did not start, crashed or took more than two minutes
    QString out;
    QString err;
};

inline ProgramResult runProgram(const QString& program, const QStringList& args,
                                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(program, args);
    ProgramResult r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
