#include "ZViewerSetup.h"

#include "Z3dRegistration.h"
#include "ZEpubUrlSchemeHandler.h"
#include "ZMediaRegistration.h"
#include "ZNavigationManager.h"
#include "ZPdfViewerRegistration.h"
#include "ZPictureSourceSetup.h"
#include "ZReaderViewer.h"
#include "ZWebViewers.h"

void zmRegisterViewerSchemes()
{
    ZEpubUrlSchemeHandler::registerScheme();
    ZMediaRegistration::pinMediaBackend();
}

void zmRegisterViewers()
{
    registerPdfViewer();
    registerReaderViewer();
    registerWebViewers();
    Z3dRegistration::registerModelViewer();
    ZMediaRegistration::registerMediaViewer();
    zmRegisterPictureSources();
    ZNavigationManager::installAsBoardNavigation();
}

QWidget* zmPrewarm3dViewer()
{
    return Z3dRegistration::makePrewarmWindow();
}
