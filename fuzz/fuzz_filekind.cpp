// What a file is by its content: every input gets an answer (and a detail for a refusal), never a
// crash or a hang.
#include "FuzzInput.h"
#include "presentation/FileKind.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString detail;
    (void)qm::presentation::detectFileKind(fuzzInputPath(data, size), &detail);
    return 0;
}
