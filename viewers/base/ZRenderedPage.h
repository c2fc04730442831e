#pragma once

#include <QImage>

namespace ZRenderedPage {

// A rendered PDF page (straight, not premultiplied, ARGB with transparent
// paper) laid on white paper in place, as an opaque RGB32 image: painting
// it later is then a plain copy. Any thread.
QImage onWhite(QImage page);

} // namespace ZRenderedPage
