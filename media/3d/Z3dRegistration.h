#pragma once

class QWidget;

// How the 3D viewer plugs into the program: its window opener and inline
// factory in the board's viewer registry, and the window made ahead of time
// at start-up. GUI thread only.
namespace Z3dRegistration {

// Registers the opener, the inline factory and the reuse of the board's
// kept inline viewer for 3D model targets.
void registerModelViewer();

// A new hidden window without parent, kept in Z3dWindow::s_prewarm for the
// first 3D target.
QWidget* makePrewarmWindow();

} // namespace Z3dRegistration
