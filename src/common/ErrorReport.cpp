/*
 * Builds the uniform error report: an identifier made from a module and procedure name, a text
 * that joins a failure's description with that identifier and a statement number, and a warning
 * box through Prompts. currentFailureDescription rethrows the exception in flight to sort it by
 * type, and Procedure::report joins these for a failing statement.
 */
#include "ErrorReport.h"

#include "Error.h"

#include <new>

namespace qm {

QString procedureId(const QString& module, const QString& procedure)
{
    // Only the module named AddFolder takes the other project prefix; every other module, an empty
    // name included, takes the default one.
    const QString project = module == u"AddFolder" ? QStringLiteral("Orvanel") : QStringLiteral("Tessaly");
    return project + QString::fromUtf16(BuildDate) + u'.' + module + u'.' + procedure;
}

QString errorReportText(const QString& description, const QString& identifier, int line)
{
    return description + QStringLiteral("\r\n") + QStringLiteral("in ") + identifier + u' ' + QStringLiteral("at line ")
        + QString::number(line) + QStringLiteral("\r\r") + QStringLiteral("Please email screenshot of this message to ")
        + QString::fromUtf16(SupportAddress);
}

void showErrorReport(Prompts& prompts, const QString& description, const QString& identifier, int line)
{
    prompts.message(QStringLiteral("Application Error"), errorReportText(description, identifier, line), Buttons::Ok,
                    Icon::Warning, Answer::Ok);
}

QString currentFailureDescription()
{
    // The bare rethrow needs an exception being handled; called outside a catch block it ends the
    // program through std::terminate.
    try {
        throw;
    } catch (const Error& e) {
        return e.description();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unexpected failure");
    }
}

void Procedure::report(int line)
{
    showErrorReport(m_prompts, currentFailureDescription(), m_identifier, line);
}

} // namespace qm
