// The EPUB cover reader over outside bytes taken as the whole book file.
#include "ZCoverFuzz.h"
#include "ZDocumentCover.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zmStartCoverFuzz();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return zmFuzzCover(&ZDocumentCover::epub, data, size);
}
