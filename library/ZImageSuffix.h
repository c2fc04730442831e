#pragma once

#include <QString>

// Whether a file suffix names a picture format the program reads as an item
// picture: "png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp" or "webp", in
// any case. False for every other text, the empty one included. Any thread.
bool isImageSuffix(const QString& suffix);
