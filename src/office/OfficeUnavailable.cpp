// The bridge as built without LibreOffice's SDK: every request fails with a description naming the
// packages that make it work.

#include "OfficeSession.h"

#include <QFileInfo>

namespace qm::office {

namespace {

// The one message that every failing request of this build reports, and what available() puts in
// why; it names packages to install and asks for a rebuild, so it carries no path of its own.
QString missing()
{
    return QStringLiteral("this build of Quillmere has no LibreOffice bridge: install the Debian packages "
                          "\"libreoffice-impress\" and \"libreoffice-dev\" and build again to process .ppt, "
                          ".pps and .pot files");
}

} // namespace

struct OfficeDeck::Impl
{
};

struct OfficeSession::Impl
{
    // Kept only so that timeLimit() returns what setTimeLimit() stored; no office runs in this
    // build, so nothing ever measures time against it.
    std::chrono::milliseconds limit {120000};
};

OfficeDeck::OfficeDeck(std::unique_ptr<Impl> impl)
    : d(std::move(impl))
{ }
OfficeDeck::~OfficeDeck() = default;
QString OfficeDeck::sourcePath() const
{
    return {};
}
bool OfficeDeck::olderFormat() const
{
    return false;
}
QString OfficeDeck::formatName() const
{
    return {};
}
// Everything that would need the loaded document throws the same message as open(), while the
// plain accessors above answer with empty values or false, and close() does nothing.
int OfficeDeck::slideCount()
{
    throw OfficeError(missing());
}
int OfficeDeck::shapeCount(int)
{
    throw OfficeError(missing());
}
bool OfficeDeck::hasTextFrame(int, int)
{
    throw OfficeError(missing());
}
QString OfficeDeck::text(int, int)
{
    throw OfficeError(missing());
}
int OfficeDeck::replace(int, int, const QString&, const QString&, bool)
{
    throw OfficeError(missing());
}
void OfficeDeck::saveAs(const QString&)
{
    throw OfficeError(missing());
}
void OfficeDeck::close() { }

OfficeSession::OfficeSession(const QString&)
    : d(std::make_unique<Impl>())
{ }
OfficeSession::~OfficeSession() = default;
OfficeSession& OfficeSession::instance()
{
    static OfficeSession* session = new OfficeSession;
    return *session;
}
// Nothing to end: this build never starts an office process.
void OfficeSession::shutdownAll() { }
QString OfficeSession::defaultProgram()
{
    return QStringLiteral("/usr/lib/libreoffice/program/soffice.bin");
}
// The program argument is ignored; the answer is false in every case, and why, when given,
// receives missing().
bool OfficeSession::available(QString* why, const QString&)
{
    if (why)
        *why = missing();
    return false;
}
std::unique_ptr<OfficeDeck> OfficeSession::open(const QString& path)
{
    // Here the path is put in front of missing() directly, as "path cannot be opened: ...".
    throw OfficeError(QStringLiteral("%1 cannot be opened: %2").arg(path, missing()));
}
void OfficeSession::setTimeLimit(std::chrono::milliseconds limit)
{
    d->limit = limit;
}
std::chrono::milliseconds OfficeSession::timeLimit() const
{
    return d->limit;
}
// officePid() and startCount() report that no office ever ran.
qint64 OfficeSession::officePid() const
{
    return 0;
}
int OfficeSession::startCount() const
{
    return 0;
}
void OfficeSession::shutdown() { }

} // namespace qm::office
