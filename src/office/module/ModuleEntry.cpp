// The office module's one exported symbol: hands the program the factory of backends.

#include "OfficeBackendImpl.h"

namespace qm::office {

namespace {

class Entry final : public OfficeEntry
{
public:
    std::unique_ptr<OfficeBackend> createBackend(const QString& program) override
    {
        return std::make_unique<OfficeBackendImpl>(program);
    }
};

} // namespace

} // namespace qm::office

extern "C" __attribute__((visibility("default"))) qm::office::OfficeEntry* quillmere_office_entry(int* version)
{
    static qm::office::Entry entry;
    *version = qm::office::kInterfaceVersion;
    return &entry;
}
