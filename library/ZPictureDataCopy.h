#pragma once

#include <memory>

class QMimeData;

namespace ZPictureReader {

// The picture `data` offers (its image/* formats, else an image put there by
// this process) copied out, for readMimeData on another thread once `data`
// is gone: a drop's or the clipboard's data stays with the window's thread.
std::shared_ptr<const QMimeData> copyPictureData(const QMimeData* data);

} // namespace ZPictureReader
