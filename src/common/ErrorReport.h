#pragma once

#include "Prompts.h"

#include <QString>
#include <exception>
#include <utility>

namespace qm {

// The product's support address, printed at the end of every error report.
inline constexpr char16_t SupportAddress[] = u"support@quillmere.example";
// The build date that every procedure identifier carries.
inline constexpr char16_t BuildDate[] = u"2021/08/31";

// "Tessaly2021/08/31.<module>.<procedure>" (the folder-scan module carries the project "Orvanel").
QString procedureId(const QString& module, const QString& procedure);

// The text of the "Application Error" box.
QString errorReportText(const QString& description, const QString& identifier, int line);
// Shows the "Application Error" box (warning icon, OK).
void showErrorReport(Prompts& prompts, const QString& description, const QString& identifier, int line);
// The description of the exception being handled (call inside a catch block).
QString currentFailureDescription();

// Runs the numbered statements of one reporting procedure: a statement that throws is reported
// with the procedure's identifier and its number, and the procedure goes on with the next one.
class Procedure
{
public:
    Procedure(Prompts& prompts, QString identifier)
        : m_prompts(prompts)
        , m_identifier(std::move(identifier))
    { }

    // Runs one statement; false when it failed (and was reported).
    template <typename F> bool run(int line, F&& statement)
    {
        try {
            std::forward<F>(statement)();
            return true;
        } catch (...) {
            report(line);
            return false;
        }
    }

    // Runs the test of a branch; a test that fails is reported and counts as passed.
    template <typename F> bool test(int line, F&& condition)
    {
        try {
            return static_cast<bool>(std::forward<F>(condition)());
        } catch (...) {
            report(line);
            return true;
        }
    }

    const QString& identifier() const { return m_identifier; }
    Prompts& prompts() { return m_prompts; }

private:
    void report(int line);

    Prompts& m_prompts;
    QString m_identifier;
};

} // namespace qm
