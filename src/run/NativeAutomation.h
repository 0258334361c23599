#pragma once

#include "Automation.h"

#include <memory>

namespace qm::run {

class NativeApplication;

// The automation interface over the native presentation library. It is always installed: creating an
// instance always succeeds. An instance runs from its creation until it quits or its last reference
// is released, so attaching succeeds only inside one replacement call, on the instance that call
// created. Its default value is NativeApplicationName, never "Microsoft PowerPoint".
class NativeAutomation : public Automation
{
public:
    std::shared_ptr<PresentationApplication> createInstance() override;
    // Throws RunError when no instance made here is running.
    std::shared_ptr<PresentationApplication> attachRunning() override;

private:
    std::weak_ptr<NativeApplication> m_running;
};

inline constexpr auto NativeApplicationName = u"Quillmere native presentation engine";

} // namespace qm::run
