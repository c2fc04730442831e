#pragma once

// Plugs the reader into the board's viewer registry for the Reader kind:
// the board's one reader window and the inline reader. Called once by the program at start-up.
void registerReaderViewer();
