#pragma once

#include "Z3dModel.h"

#include <QByteArray>
#include <QString>

// The bounded binary form in which the model reader program hands a
// Z3dModel to the viewer: "ZM3D", a version, then the model's fields with
// every list and picture preceded by its count. Parent and child run on the
// same machine, so numbers are in this machine's order. Any thread.
namespace Z3dModelStream {

inline constexpr char kMagic[4] = {'Z', 'M', '3', 'D'};
inline constexpr quint32 kVersion = 1;
// Longer error texts are cut; a picture side may be at most this many pixels.
inline constexpr int kMaxErrorBytes = 4096;
inline constexpr quint32 kMaxImageSide = 32768;

QByteArray encode(const Z3dModel& model);

// Reads a whole form into model. Every count is checked against the bytes
// that remain before anything is allocated, and the form must end exactly
// where its last field does. Returns an empty text on success, else why the
// bytes were refused (model is then left as a fresh Z3dModel).
QString decode(const QByteArray& bytes, Z3dModel& model);

} // namespace Z3dModelStream
