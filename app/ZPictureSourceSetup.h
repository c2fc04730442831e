#pragma once

// Gives the item editor the picture sources of the board and the viewers:
// the off-screen environment picture and the web video, reader and 3D
// capture windows. Called once on the GUI thread at start-up.
void zmRegisterPictureSources();
