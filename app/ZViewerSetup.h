#pragma once

class QWidget;

// Registers the URL schemes the viewers serve; before the application object
// exists, as the web engine requires.
void zmRegisterViewerSchemes();

// Plugs every viewer the program has into the board's viewer registry; a new
// viewer adds one line to it. Called once on the GUI thread, after the
// application object exists.
void zmRegisterViewers();

// The 3D window made ahead of time at start-up, when the settings ask for it.
QWidget* zmPrewarm3dViewer();
