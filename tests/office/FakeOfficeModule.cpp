// Stand-ins for the office module that the program must refuse: without QM_FAKE_VERSION a shared
// library with no entry point; with it, an entry point that speaks another interface version.

#include "office/OfficeBridge.h"

#ifdef QM_FAKE_VERSION
extern "C" __attribute__((visibility("default"))) qm::office::OfficeEntry* quillmere_office_entry(int* version)
{
    *version = QM_FAKE_VERSION;
    return nullptr;
}
#else
extern "C" __attribute__((visibility("default"))) int quillmere_office_something_else()
{
    return qm::office::kInterfaceVersion;
}
#endif
