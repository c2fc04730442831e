#include "ZViewerSetup.h"

#include "Z3dRegistration.h"
#include "ZPdfViewerRegistration.h"

void zmRegisterViewers()
{
    registerPdfViewer();
    Z3dRegistration::registerModelViewer();
}

QWidget* zmPrewarm3dViewer()
{
    return Z3dRegistration::makePrewarmWindow();
}
