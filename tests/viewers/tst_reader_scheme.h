#pragma once

// The epub scheme must be known before the application object exists; the
// shared test main makes that object, so the reader tests call this at
// static initialisation. Root runs the web engine without its sandbox.

#include "ZEpubUrlSchemeHandler.h"

#include <QCoreApplication>

#include <unistd.h>

inline bool registerReaderScheme()
{
    ZEpubUrlSchemeHandler::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --no-sandbox");
    return true;
}
