// The binary form in which zelmor-model-reader hands a model to the viewer.
// Any bytes must be refused or decoded without a crash; a decoded model
// must write back to exactly the bytes it came from, so nothing the viewer
// takes is other than what the bytes say.
#include "Z3dModelStream.h"
#include "ZFuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zmSilenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    Z3dModel model;
    const QString fault = Z3dModelStream::decode(bytes, model);
    if (!fault.isEmpty()) {
        if (!model.meshes.isEmpty() || !model.error.isEmpty() || model.radius != 1.f)
            zmFuzzFail("a refused form left a model behind");
        return 0;
    }
    for (const Z3dMesh& mesh : model.meshes) {
        for (quint32 index : mesh.indices) {
            if (index >= quint32(mesh.vertices.size()))
                zmFuzzFail("an index past its mesh's vertices was taken");
        }
    }
    if (Z3dModelStream::encode(model) != bytes)
        zmFuzzFail("a decoded model does not write back to its bytes");
    return 0;
}
