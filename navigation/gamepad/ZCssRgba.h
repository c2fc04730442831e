#pragma once

#include <QString>

// Colour text (anything QColor reads: "#20A4F3", "white") with a 0..255 alpha
// as style-sheet text "rgba(r,g,b,a)". Any thread.
QString cssRgba(const char* colour, int alpha);
