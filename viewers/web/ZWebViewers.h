#pragma once

// Plugs the web viewers into the viewer registry for kind Web: the board's
// web window (made on first use, the default size only without a stored
// geometry) as window opener and pre-warmer, and the inline web widget as
// inline factory. Called once by the program at start-up. GUI thread only.
void registerWebViewers();
