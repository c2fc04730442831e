#include "ZViewerSetup.h"

#include "Z3dRegistration.h"
#include "ZPdfViewerRegistration.h"
#include "ZWebViewers.h"

void zmRegisterViewers()
{
    registerPdfViewer();
    registerWebViewers();
    Z3dRegistration::registerModelViewer();
}

QWidget* zmPrewarm3dViewer()
{
    return Z3dRegistration::makePrewarmWindow();
}
