#pragma once

#include "Z3dModel.h"

#include <QByteArray>
#include <QString>

// The bounded binary form in which the model reader program hands a
// Z3dModel to the viewer: "ZM3D", a version, the whole form's length, then
// the model's fields with every list preceded by its count. A picture is
// written once, where a mesh first uses it; later uses name it by number.
// Parent and child run on the same machine, so numbers are in this
// machine's order. Any thread.
namespace Z3dModelStream {

inline constexpr char kMagic[4] = {'Z', 'M', '3', 'D'};
inline constexpr quint32 kVersion = 2;
// Longer error texts are cut; a picture side may be at most this many pixels.
inline constexpr int kMaxErrorBytes = 4096;
inline constexpr quint32 kMaxImageSide = 32768;
// What a model may ask the viewer to draw: placements of its meshes, and
// triangles over all placements.
inline constexpr qint64 kMaxPlacements = 20000;
inline constexpr qint64 kMaxDrawnTriangles = qint64(1) << 24;

// Where a form is written to.
class Sink
{
public:
    virtual ~Sink() = default;
    // False when the bytes could not all be taken.
    virtual bool write(const char* data, qsizetype size) = 0;
};

// Where a form is read from.
class Source
{
public:
    virtual ~Source() = default;
    // Exactly size bytes into out; false when they are not there.
    virtual bool read(char* out, qsizetype size) = 0;
};

// The bytes encode writes for model.
qint64 formBytes(const Z3dModel& model);

QByteArray encode(const Z3dModel& model);
// Writes the form block by block; false when the sink failed.
bool encode(const Z3dModel& model, Sink& sink);

// Reads a whole form into model. Every count is checked against the bytes
// the form says remain before anything is allocated, and the form must end
// exactly where its last field does. Returns an empty text on success, else
// why the bytes were refused (model is then left as a fresh Z3dModel).
QString decode(const QByteArray& bytes, Z3dModel& model);
// The same from a source, refused at once when the form says it is longer
// than maxBytes: what is taken from the source never passes that. Nothing is
// read past the form's end. length, when given, gets the length the form
// says it has (0 until its header is read).
QString decode(Source& source, qint64 maxBytes, Z3dModel& model, qint64* length = nullptr);

} // namespace Z3dModelStream
