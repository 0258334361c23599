// Helpers over the C++ UNO API shared by the session and the decks.

#include "UnoSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

#include <com/sun/star/task/DocumentMSPasswordRequest2.hpp>
#include <com/sun/star/task/DocumentPasswordRequest2.hpp>
#include <com/sun/star/task/PasswordRequest.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionRequest.hpp>
#include <cppuhelper/bootstrap.hxx>

namespace qm::office {

OUString toOU(const QString& s)
{
    // Both string types hold UTF-16 code units, so the buffer is reinterpreted without
    // transcoding. The length comes from size(), not from a terminator.
    return OUString(reinterpret_cast<const sal_Unicode*>(s.utf16()), static_cast<sal_Int32>(s.size()));
}

QString toQ(const OUString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.getStr()), s.getLength());
}

OUString fileUrl(const QString& path)
{
    // A relative path is resolved against the working directory first. FullyEncoded
    // percent-encodes spaces and non-ASCII characters in the URL.
    return toOU(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded));
}

css::beans::PropertyValue property(const char* name, const css::uno::Any& value)
{
    css::beans::PropertyValue p;
    // The name must be ASCII.
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

css::uno::Sequence<css::beans::PropertyValue> properties(std::initializer_list<css::beans::PropertyValue> list)
{
    // The sequence is sized first so that std::copy can write straight into its buffer.
    css::uno::Sequence<css::beans::PropertyValue> result(static_cast<sal_Int32>(list.size()));
    std::copy(list.begin(), list.end(), result.getArray());
    return result;
}

QString describeUno(const css::uno::Exception& e)
{
    return e.Message.isEmpty() ? QStringLiteral("the office reported an error") : toQ(e.Message);
}

Reference<css::uno::XComponentContext> localContext(const QString& program)
{
    // The lambda runs only on the first call. Later calls return the same context and ignore their
    // program argument.
    static css::uno::XComponentContext* context = [&program] {
        // The client reads the URE's type and service registries through this bootstrap file.
        const QString rc = QFileInfo(program).canonicalPath() + QStringLiteral("/fundamentalrc");
        // The variable must be set before bootstrapping, so that the runtime reads fundamentalrc
        // from the canonical folder holding program.
        qputenv("URE_BOOTSTRAP", "vnd.sun.star.pathname:" + QFile::encodeName(rc));
        Reference<css::uno::XComponentContext> ctx = cppu::defaultBootstrap_InitialComponentContext();
        // The extra reference outlives ctx and is never dropped, so the static raw pointer stays
        // valid for the whole process.
        ctx->acquire();
        return ctx.get();
    }();
    return context;
}

void SAL_CALL AbortingHandler::handle(const Reference<css::task::XInteractionRequest>& request)
{
    const css::uno::Any what = request->getRequest();
    // Only these three request types set passwordAsked. Any other request is aborted without being
    // noted.
    if (what.isExtractableTo(cppu::UnoType<css::task::PasswordRequest>::get())
        || what.isExtractableTo(cppu::UnoType<css::task::DocumentPasswordRequest2>::get())
        || what.isExtractableTo(cppu::UnoType<css::task::DocumentMSPasswordRequest2>::get())) {
        passwordAsked = true;
    }
    const auto continuations = request->getContinuations();
    // The first abort continuation is selected. If a request offers none, handle returns without
    // selecting anything.
    for (const auto& c : continuations) {
        Reference<css::task::XInteractionAbort> abort(c, UNO_QUERY);
        if (abort.is()) {
            abort->select();
            return;
        }
    }
}

} // namespace qm::office
