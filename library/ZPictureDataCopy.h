#pragma once

#include "ZPictureReader.h"

#include <memory>

class QMimeData;

namespace ZPictureReader {

// The picture `data` offers (its image/* formats, else an image put there by
// this process) copied out, for readMimeData on another thread once `data`
// is gone: a drop's or the clipboard's data stays with the window's thread.
std::shared_ptr<const QMimeData> copyPictureData(const QMimeData* data);

// The picture of such a copy (null: none), else of the picture file `path`
// the payload named (empty: none); for the pool.
Result readCopiedOrFile(const std::shared_ptr<const QMimeData>& copied, const QString& path);

} // namespace ZPictureReader
