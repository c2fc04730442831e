// The desktop program: start-up only. Everything it runs lives in zm_app and
// the libraries below it.
#include "ZEpubUrlSchemeHandler.h"
#include "ZPrompt.h"
#include "ZReaderViewer.h"
#include "ZStartup.h"
#include "ZWidgetPrompt.h"
#include "ZWindowLaunches.h"

int main(int argc, char** argv)
{
    ZStartupSeams seams;
    seams.beforeApplication = [] { ZEpubUrlSchemeHandler::registerScheme(); };
    seams.afterApplication = [] {
        ZPrompt::setHandler(std::make_unique<ZWidgetPrompt>());
        registerReaderViewer();
    };
    seams.windows = [] { return std::make_unique<ZWindowLaunches>(); };
    return ZStartup::run(argc, argv, seams);
}
