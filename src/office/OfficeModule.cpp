// Finding the office module, loading it with dlopen and checking its interface version.

#include "OfficeModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace qm::office {

namespace {

// The outcome of the one load attempt per process: tried stops a second search, and entry or why
// keeps the answer.
struct Loaded
{
    bool tried = false;
    OfficeEntry* entry = nullptr;
    QString why;
};

QString moduleProblem(const QString& reason)
{
    return officeNeeded() + QStringLiteral(": the office module ") + reason;
}

// Loads the module at path; the handle is never closed (the module's code runs until the process ends).
OfficeEntry* load(const QString& path, QString* why)
{
    // RTLD_NOW resolves every symbol now, so a missing one fails here and not at a later call;
    // RTLD_LOCAL keeps the module's symbols out of later lookups.
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror can return null, hence the fallback text.
        const char* error = ::dlerror();
        *why = moduleProblem(QStringLiteral("%1 could not be loaded (%2)")
                                 .arg(path, error ? QString::fromLocal8Bit(error) : QStringLiteral("unknown error")));
        return nullptr;
    }
    void* symbol = ::dlsym(handle, kEntryPointName);
    if (!symbol) {
        *why
            = moduleProblem(QStringLiteral("%1 has no entry point %2").arg(path, QString::fromLatin1(kEntryPointName)));
        return nullptr;
    }
    int version = 0;
    OfficeEntry* entry = reinterpret_cast<OfficeEntryPoint>(symbol)(&version);
    // The version is checked before the entry, so a module of another version is refused with its
    // version even when it also returned no entry.
    if (version != kInterfaceVersion) {
        *why = moduleProblem(QStringLiteral("%1 has interface version %2, this program needs version %3")
                                 .arg(path)
                                 .arg(version)
                                 .arg(kInterfaceVersion));
        return nullptr;
    }
    if (!entry) {
        *why = moduleProblem(QStringLiteral("%1 returned no entry").arg(path));
        return nullptr;
    }
    return entry;
}

} // namespace

QString moduleFileName()
{
    return QStringLiteral("libquillmere-office.so");
}

QStringList moduleCandidates()
{
    const QString fromEnvironment = qEnvironmentVariable("QUILLMERE_OFFICE_MODULE");
    // A set variable is the only place looked at; nothing falls back to the folders.
    if (!fromEnvironment.isEmpty())
        return {fromEnvironment};
    // applicationDirPath needs an application object; without one the list is empty and loading
    // reports that nothing was found.
    if (!QCoreApplication::instance())
        return {};
    const QString folder = QCoreApplication::applicationDirPath();
    return {QDir(folder).filePath(moduleFileName()),
            QDir::cleanPath(folder + QStringLiteral("/../lib/quillmere/") + moduleFileName())};
}

OfficeEntry* loadOfficeModule(QString* why)
{
    static Loaded loaded;
    if (!loaded.tried) {
        loaded.tried = true;
        const QStringList candidates = moduleCandidates();
        QString found;
        for (const QString& candidate : candidates) {
            // The first existing file wins; if it then fails to load, later candidates are not
            // tried.
            if (QFileInfo(candidate).isFile()) {
                found = candidate;
                break;
            }
        }
        if (found.isEmpty())
            loaded.why = moduleProblem(QStringLiteral("%1 was not found (looked for %2)")
                                           .arg(moduleFileName(), candidates.join(QStringLiteral(", "))));
        else
            loaded.entry = load(found, &loaded.why);
    }
    // The kept reason is handed out again on every later call; why may be null.
    if (!loaded.entry && why)
        *why = loaded.why;
    return loaded.entry;
}

} // namespace qm::office
