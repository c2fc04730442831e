// The desktop program: start-up only. Everything it runs lives in zm_app and
// the libraries below it.
#include "Z3dRegistration.h"
#include "ZPrompt.h"
#include "ZStartup.h"
#include "ZWidgetPrompt.h"
#include "ZWindowLaunches.h"

int main(int argc, char** argv)
{
    ZStartupSeams seams;
    seams.afterApplication = [] { ZPrompt::setHandler(std::make_unique<ZWidgetPrompt>()); };
    seams.windows = [] { return std::make_unique<ZWindowLaunches>(); };
    // The 3D viewer: its place in the board's viewer registry and the window
    // warmed up at start-up when the settings ask for it.
    Z3dRegistration::registerModelViewer();
    seams.make3dViewer = &Z3dRegistration::makePrewarmWindow;
    return ZStartup::run(argc, argv, seams);
}
