/*
 * Passes association queries and claims to one process-wide backend, made on first use unless
 * setBackend() put another in its slot before; registerAll() with force off just logs a foreign
 * handler and changes nothing.
 */
#include "ZFileAssociations.h"

#include "ZLogging.h"
#include "ZXdgFileAssoc.h"

namespace {

std::unique_ptr<ZFileAssocBackend>& backendSlot()
{
    static std::unique_ptr<ZFileAssocBackend> backend;
    return backend;
}

} // namespace

ZFileAssocBackend& ZFileAssociations::backend()
{
    if (!backendSlot())
        backendSlot() = std::make_unique<ZXdgFileAssoc>();
    return *backendSlot();
}

// The old backend is destroyed here, so references from backend() end with it. A null pointer
// empties the slot, and the next backend() call makes the platform's own again.
void ZFileAssociations::setBackend(std::unique_ptr<ZFileAssocBackend> backend)
{
    backendSlot() = std::move(backend);
}

bool ZFileAssociations::isRegistered()
{
    return backend().isEnvHandlerRunningBundle();
}

void ZFileAssociations::registerAll(bool force)
{
    ZFileAssocBackend& assoc = backend();
    if (!force) {
        if (!assoc.isEnvHandlerRunningBundle())
            qCInfo(lcUI) << "Skipping .env file association — current handler is" << assoc.currentEnvHandlerPath();
        return;
    }
    if (assoc.registerEnvToRunningBundle()) {
        qCInfo(lcUI) << "Registered .env file association to running bundle (macOS)";
    } else {
        qCWarning(lcUI) << "Failed to claim .env association; current handler is" << assoc.currentEnvHandlerPath()
                        << "— another Zelmor copy sharing the bundle id may be winning";
    }
}

void ZFileAssociations::unregisterAll() { }
