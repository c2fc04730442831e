#pragma once

// How the media player plugs into the program: its window opener (and its
// inline factory) in the board's viewer registry. GUI thread only.
namespace ZMediaRegistration {

// Registers the opener and the inline factory for media targets.
void registerMediaViewer();

// Pins Qt Multimedia to its GStreamer back end unless the user chose one;
// call before the application object exists.
void pinMediaBackend();

} // namespace ZMediaRegistration
