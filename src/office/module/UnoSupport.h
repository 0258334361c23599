#pragma once

#include <QString>

#include <atomic>
#include <initializer_list>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/lang/XEventListener.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
#include <com/sun/star/uno/Exception.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <cppuhelper/implbase1.hxx>

// Small helpers over the C++ UNO API: string conversion, property lists, the client-side context,
// and the two listeners the bridge hands to the office.
namespace qm::office {

namespace css = com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

OUString toOU(const QString& s);
QString toQ(const OUString& s);
// The file URL of a local path, made absolute.
OUString fileUrl(const QString& path);

css::beans::PropertyValue property(const char* name, const css::uno::Any& value);
css::uno::Sequence<css::beans::PropertyValue> properties(std::initializer_list<css::beans::PropertyValue> list);

// A UNO exception's message, or a stand-in when the office gave none.
QString describeUno(const css::uno::Exception& e);

// Thrown inside the module when the office died or was killed during a call; never leaves it.
struct OfficeLost
{
    bool timedOut;
};

// The client-side UNO context, bootstrapped from the office program folder of program: created once
// per process and never released, because UNO objects destroyed during static destruction crash once
// the runtime is half gone.
Reference<css::uno::XComponentContext> localContext(const QString& program);

// Aborts every request the office makes while loading (passwords, repair offers, filter options),
// remembering whether one asked for a password.
class AbortingHandler : public cppu::WeakImplHelper1<css::task::XInteractionHandler>
{
public:
    std::atomic<bool> passwordAsked {false};
    void SAL_CALL handle(const Reference<css::task::XInteractionRequest>& request) override;
};

// Notices when the remote bridge goes down (the office's end of the pipe closed).
class BridgeListener : public cppu::WeakImplHelper1<css::lang::XEventListener>
{
public:
    std::atomic<bool> gone {false};
    void SAL_CALL disposing(const css::lang::EventObject&) override { gone = true; }
};

} // namespace qm::office
