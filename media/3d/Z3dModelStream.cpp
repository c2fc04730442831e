/*
 * Turns a Z3dModel into one flat run of bytes and back. encode works out the total length first,
 * because it stands in the header, then sends the fields through Writer, which gathers small ones
 * into blocks for the Sink. decode reads the fixed start itself, then lets Reader count down the
 * bytes that the stated length leaves, while readMesh and readPicture take the fields in the order
 * encode wrote them. Both directions number pictures by first use, so the form needs no picture
 * table. formBytes, encode and readMesh describe one layout and have to change together.
 */
#include "Z3dModelStream.h"

#include <QHash>

#include <array>
#include <cstring>
#include <limits>
#include <utility>

// Numbers, vertices and matrices are copied as they lie in memory, with no byte swapping on either
// side.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the reader program and the viewer share this machine's order");

namespace {

// Magic, version, form length, radius, centre, error text length.
constexpr qsizetype kHeaderBytes = 4 + 4 + 8 + 4 + 12 + 4;
// The material's fixed part: 22 floats, the alpha mode and the flag word.
constexpr qsizetype kMaterialBytes = 22 * 4 + 4 + 4;
// Sizes the array picturesOf returns and the slot bytes counted in kMinMeshBytes.
constexpr int kImagesPerMesh = 6;
constexpr qsizetype kPlacementBytes = 16 * 4;
// A mesh with empty lists and no pictures: 4 + 4 + 96 + 24 + 4 = 132 bytes. decode divides by this
// to bound the mesh count, so it must not exceed what encode writes for such a mesh.
constexpr qsizetype kMinMeshBytes = 4 + 4 + kMaterialBytes + kImagesPerMesh * 4 + 4;
// A picture slot holds this, the number of a picture written before, or the
// number the next picture gets, which then follows.
constexpr quint32 kNoPicture = 0xFFFFFFFF;

// These bits are part of the form. readMesh refuses a bit that is missing from kKnownFlags, so a
// new flag has to be added there too.
constexpr quint32 kTransparent = 1;
constexpr quint32 kGlass = 2;
constexpr quint32 kAoUseUv1 = 4;
constexpr quint32 kKnownFlags = kTransparent | kGlass | kAoUseUv1;

// The order here is the order of the slots in the form, and the list in readMesh has to match it.
// The pointers lead into mesh and last no longer than it does.
std::array<const QImage*, kImagesPerMesh> picturesOf(const Z3dMesh& mesh)
{
    return {&mesh.albedoTex, &mesh.normalTex, &mesh.roughTex, &mesh.metalTex, &mesh.aoTex, &mesh.emissiveTex};
}

// An image in another format is written as kNoPicture, since the form has no field for a pixel
// format and the sizes assume four bytes a pixel.
bool isSent(const QImage& image)
{
    return !image.isNull() && image.format() == QImage::Format_RGBA8888;
}

// Widened before multiplying: 32768 x 32768 x 4 is 4294967296, which an int cannot hold.
qsizetype pictureBytes(const QImage& image)
{
    return qsizetype(image.width()) * image.height() * 4;
}

// Both formBytes and encode cut the text through here, so the stated length agrees with the bytes
// written.
QByteArray cutUtf8(QByteArray text)
{
    if (text.size() <= Z3dModelStream::kMaxErrorBytes)
        return text;
    // end is below the text's size here, so at(end) is valid. If a three-byte character starts at
    // byte 4095, byte 4096 is a continuation byte, end drops to 4095 and the whole character is
    // left out.
    qsizetype end = Z3dModelStream::kMaxErrorBytes;
    // Back off continuation bytes so the cut falls between characters.
    while (end > 0 && (quint8(text.at(end)) & 0xC0) == 0x80)
        --end;
    text.truncate(end);
    return text;
}

// Collects small fields and hands them on in large blocks; large ones go
// straight through.
class Writer
{
public:
    // Keeps a reference, so the sink must outlive the writer. Nothing is flushed on destruction:
    // the user calls flush() and then asks ok().
    explicit Writer(Z3dModelStream::Sink& sink)
        : m_sink(sink)
    { }
    bool ok() const { return m_ok; }
    void raw(const void* data, qsizetype size)
    {
        // After one failed write the rest is dropped silently, so callers need to look at ok()
        // only once, at the end.
        if (!m_ok || size <= 0)
            return;
        if (size >= kDirectBytes) {
            // What is buffered came earlier in the form and has to reach the sink before this
            // block.
            flush();
            m_ok = m_ok && m_sink.write(static_cast<const char*>(data), size);
            return;
        }
        m_buffer.append(static_cast<const char*>(data), size);
        if (m_buffer.size() >= kDirectBytes)
            flush();
    }
    void u32(quint32 value) { raw(&value, 4); }
    void u64(quint64 value) { raw(&value, 8); }
    void f32(float value) { raw(&value, 4); }
    void vec3(const QVector3D& v)
    {
        f32(v.x());
        f32(v.y());
        f32(v.z());
    }
    void flush()
    {
        if (m_ok && !m_buffer.isEmpty())
            m_ok = m_sink.write(m_buffer.constData(), m_buffer.size());
        m_buffer.clear();
    }

private:
    static constexpr qsizetype kDirectBytes = 64 * 1024;
    Z3dModelStream::Sink& m_sink;
    QByteArray m_buffer;
    bool m_ok = true;
};

// Its write reports no failure, which is why the encode that returns a QByteArray ignores the
// result.
class ArraySink : public Z3dModelStream::Sink
{
public:
    explicit ArraySink(QByteArray& out)
        : m_out(out)
    { }
    bool write(const char* data, qsizetype size) override
    {
        m_out.append(data, size);
        return true;
    }

private:
    QByteArray& m_out;
};

// Points into the array without holding a copy, so the array has to stay alive and unchanged while
// this is read.
class ArraySource : public Z3dModelStream::Source
{
public:
    explicit ArraySource(const QByteArray& bytes)
        : m_data(bytes.constData())
        , m_left(bytes.size())
    { }
    bool read(char* out, qsizetype size) override
    {
        if (size > m_left)
            return false;
        std::memcpy(out, m_data, size_t(size));
        m_data += size;
        m_left -= size;
        return true;
    }

private:
    const char* m_data;
    qsizetype m_left;
};

// Reads fields from a source, never more than the form says it holds.
class Reader
{
public:
    Reader(Z3dModelStream::Source& source, qint64 left)
        : m_source(source)
        , m_left(left)
    { }
    qint64 left() const { return m_left; }
    bool raw(void* out, qint64 size)
    {
        // Checked before the source is asked, so a read past the stated length fails even if the
        // source has more bytes.
        if (size < 0 || size > m_left)
            return false;
        // An empty list asks for zero bytes: the source is not called and the read succeeds.
        if (size > 0 && !m_source.read(static_cast<char*>(out), qsizetype(size)))
            return false;
        m_left -= size;
        return true;
    }
    bool u32(quint32& value) { return raw(&value, 4); }
    bool f32(float& value) { return raw(&value, 4); }
    bool vec3(QVector3D& v)
    {
        float x = 0.f, y = 0.f, z = 0.f;
        if (!f32(x) || !f32(y) || !f32(z))
            return false;
        v = QVector3D(x, y, z);
        return true;
    }

private:
    Z3dModelStream::Source& m_source;
    qint64 m_left;
};

// Numbers the pictures in the order the meshes first use them.
QHash<qint64, quint32> numberPictures(const Z3dModel& model, qint64* bytes = nullptr)
{
    QHash<qint64, quint32> numbers;
    for (const Z3dMesh& mesh : model.meshes) {
        for (const QImage* image : picturesOf(mesh)) {
            // The key is shared by copies of one QImage. Two images decoded separately have
            // different keys and are both written, even if their pixels are equal.
            if (!isSent(*image) || numbers.contains(image->cacheKey()))
                continue;
            // The size is taken before the insertion, so the first picture gets 0, the next 1.
            numbers.insert(image->cacheKey(), quint32(numbers.size()));
            // Width and height take 8 bytes, then come the pixels. The slot number itself is
            // already counted in kMinMeshBytes.
            if (bytes)
                *bytes += 8 + pictureBytes(*image);
        }
    }
    return numbers;
}

QString readPicture(Reader& in, QList<QImage>& pictures, QImage& image)
{
    quint32 slot = 0;
    if (!in.u32(slot))
        return QStringLiteral("a picture slot is cut off");
    if (slot == kNoPicture)
        return {};
    // Slots 0, 1, 0 mean a new picture, another new one, then the first again. The copy shares the
    // first one's pixels and cache key.
    if (slot < quint32(pictures.size())) {
        image = pictures[slot];
        return {};
    }
    // New pictures arrive without gaps: with two pictures read, 2 starts the next one and 3 is
    // refused.
    if (slot != quint32(pictures.size()))
        return QStringLiteral("picture %1 before picture %2").arg(slot).arg(pictures.size());
    quint32 width = 0, height = 0;
    if (!in.u32(width) || !in.u32(height))
        return QStringLiteral("a picture's size is cut off");
    if (width == 0 || height == 0 || width > Z3dModelStream::kMaxImageSide || height > Z3dModelStream::kMaxImageSide)
        return QStringLiteral("a picture of %1 x %2 pixels").arg(width).arg(height);
    const qint64 row = qint64(width) * 4;
    // Dividing avoids a product that has not been bounded yet. With a width of 100 a row is 400
    // bytes, so 1000 bytes left allow a height of at most 2.
    if (qint64(height) > in.left() / row)
        return QStringLiteral("a picture longer than the bytes left");
    QImage decoded(int(width), int(height), QImage::Format_RGBA8888);
    if (decoded.isNull())
        return QStringLiteral("no memory for a picture of %1 x %2 pixels").arg(width).arg(height);
    // Rows of four-byte pixels need no padding: the picture is one block.
    if (decoded.bytesPerLine() != row || !in.raw(decoded.bits(), row * height))
        return QStringLiteral("a picture is cut off");
    // Shared only once its pixels are filled in, because bits() on a shared image would detach it
    // into a copy of its own.
    pictures.append(decoded);
    image = decoded;
    return {};
}

// placements and drawn are running totals over the whole form, so the limits hold for the model
// and not for each mesh. On a fault mesh stays half filled; decode then drops the model it belongs
// to.
QString readMesh(Reader& in, QList<QImage>& pictures, qint64& placements, qint64& drawn, Z3dMesh& mesh)
{
    quint32 vertexCount = 0;
    if (!in.u32(vertexCount))
        return QStringLiteral("a vertex count is cut off");
    // A vertex takes 68 bytes, so the resize below cannot ask for more vertex memory than the form
    // claims to carry.
    if (qint64(vertexCount) > in.left() / qint64(sizeof(Z3dVertex)))
        return QStringLiteral("%1 vertices, more than the bytes left").arg(vertexCount);
    mesh.vertices.resize(qsizetype(vertexCount));
    if (!in.raw(mesh.vertices.data(), qint64(vertexCount) * qint64(sizeof(Z3dVertex))))
        return QStringLiteral("the vertices are cut off");
    quint32 indexCount = 0;
    if (!in.u32(indexCount))
        return QStringLiteral("an index count is cut off");
    if (qint64(indexCount) > in.left() / 4)
        return QStringLiteral("%1 indices, more than the bytes left").arg(indexCount);
    mesh.indices.resize(qsizetype(indexCount));
    if (!in.raw(mesh.indices.data(), qint64(indexCount) * 4))
        return QStringLiteral("the indices are cut off");
    // The view hands the indices to OpenGL as they are.
    for (quint32 index : std::as_const(mesh.indices)) {
        // With no vertices, any index at all is refused.
        if (index >= vertexCount)
            return QStringLiteral("index %1 past the mesh's %2 vertices").arg(index).arg(vertexCount);
    }
    quint32 alphaMode = 0, flags = 0;
    float uv[9];
    if (!in.vec3(mesh.albedo) || !in.f32(mesh.metallic) || !in.f32(mesh.roughness) || !in.vec3(mesh.albedoFactor)
        || !in.vec3(mesh.emissive) || !in.u32(alphaMode) || !in.f32(mesh.alphaCutoff) || !in.f32(mesh.opacity)
        || !in.u32(flags) || !in.raw(uv, sizeof(uv)))
        return QStringLiteral("a material is cut off");
    // Keeps the mode within the 0 to 3 that Z3dMesh defines, and so makes the cast to a signed
    // number below exact.
    if (alphaMode > 3)
        return QStringLiteral("alpha mode %1").arg(alphaMode);
    if (flags & ~kKnownFlags)
        return QStringLiteral("unknown material flags %1").arg(flags, 0, 16);
    mesh.alphaMode = qint32(alphaMode);
    mesh.transparent = flags & kTransparent;
    mesh.isGlass = flags & kGlass;
    mesh.aoUseUv1 = flags & kAoUseUv1;
    // Column by column, as the matrix keeps them (its constructor would
    // take them row by row).
    std::memcpy(mesh.uvMat.data(), uv, sizeof(uv));
    for (QImage* image :
        {&mesh.albedoTex, &mesh.normalTex, &mesh.roughTex, &mesh.metalTex, &mesh.aoTex, &mesh.emissiveTex}) {
        const QString fault = readPicture(in, pictures, *image);
        if (!fault.isEmpty())
            return fault;
    }
    quint32 placementCount = 0;
    if (!in.u32(placementCount))
        return QStringLiteral("a placement count is cut off");
    if (qint64(placementCount) > in.left() / kPlacementBytes)
        return QStringLiteral("%1 placements, more than the bytes left").arg(placementCount);
    // Added up in 64 bits and checked before the multiplication below, which keeps that product
    // far from overflowing.
    placements += placementCount;
    if (placements > Z3dModelStream::kMaxPlacements)
        return QStringLiteral("more than %1 placements").arg(Z3dModelStream::kMaxPlacements);
    // No placements means drawn once, hence the 1. 3000 indices with 10 placements add 10000
    // triangles, and with none they add 1000.
    drawn += qint64(indexCount / 3) * qMax(quint32(1), placementCount);
    if (drawn > Z3dModelStream::kMaxDrawnTriangles)
        return QStringLiteral("more than %1 triangles to draw").arg(Z3dModelStream::kMaxDrawnTriangles);
    mesh.placements.resize(qsizetype(placementCount));
    // The non-const data() also makes QMatrix4x4 give up its note that it is an identity, so later
    // products use the values read here.
    for (QMatrix4x4& at : mesh.placements) {
        // Column by column, as the matrix keeps them.
        if (!in.raw(at.data(), kPlacementBytes))
            return QStringLiteral("a placement is cut off");
    }
    return {};
}

} // namespace

namespace Z3dModelStream {

// Has to agree with encode byte for byte, or decode finds the form cut off or with bytes left
// over. The last 4 are the mesh count, so a model without meshes or error text takes 36 + 4 = 40
// bytes.
qint64 formBytes(const Z3dModel& model)
{
    qint64 size = kHeaderBytes + cutUtf8(model.error.toUtf8()).size() + 4;
    for (const Z3dMesh& mesh : model.meshes) {
        size += kMinMeshBytes + mesh.vertices.size() * qint64(sizeof(Z3dVertex)) + mesh.indices.size() * 4
            + mesh.placements.size() * kPlacementBytes;
    }
    numberPictures(model, &size);
    return size;
}

bool encode(const Z3dModel& model, Sink& sink)
{
    Writer w(sink);
    w.raw(kMagic, 4);
    w.u32(kVersion);
    w.u64(quint64(formBytes(model)));
    w.f32(model.radius);
    w.vec3(model.center);
    const QByteArray error = cutUtf8(model.error.toUtf8());
    w.u32(quint32(error.size()));
    w.raw(error.constData(), error.size());
    w.u32(quint32(model.meshes.size()));
    // Built by the same walk over meshes and slots as the loop below, so new pictures come up
    // there in the order 0, 1, 2.
    const QHash<qint64, quint32> numbers = numberPictures(model);
    quint32 written = 0;
    for (const Z3dMesh& mesh : model.meshes) {
        w.u32(quint32(mesh.vertices.size()));
        w.raw(mesh.vertices.constData(), mesh.vertices.size() * qsizetype(sizeof(Z3dVertex)));
        w.u32(quint32(mesh.indices.size()));
        w.raw(mesh.indices.constData(), mesh.indices.size() * 4);
        w.vec3(mesh.albedo);
        w.f32(mesh.metallic);
        w.f32(mesh.roughness);
        w.vec3(mesh.albedoFactor);
        w.vec3(mesh.emissive);
        w.u32(quint32(mesh.alphaMode));
        w.f32(mesh.alphaCutoff);
        w.f32(mesh.opacity);
        w.u32((mesh.transparent ? kTransparent : 0) | (mesh.isGlass ? kGlass : 0) | (mesh.aoUseUv1 ? kAoUseUv1 : 0));
        w.raw(mesh.uvMat.constData(), 9 * 4);
        for (const QImage* image : picturesOf(mesh)) {
            if (!isSent(*image)) {
                w.u32(kNoPicture);
                continue;
            }
            const quint32 number = numbers.value(image->cacheKey());
            w.u32(number);
            // A picture's number equals written only at its first use. For pictures A, B, A the
            // numbers are 0, 1, 0; at the third slot written is 2, so the number stands alone.
            if (number != written)
                continue;
            ++written;
            w.u32(quint32(image->width()));
            w.u32(quint32(image->height()));
            // A QImage may have padding after its rows or wrap a foreign buffer. Such an image
            // goes out row by row, since the form holds pixels alone.
            if (image->bytesPerLine() == qsizetype(image->width()) * 4) {
                w.raw(image->constBits(), pictureBytes(*image));
            } else {
                for (int y = 0; y < image->height(); ++y)
                    w.raw(image->constScanLine(y), qsizetype(image->width()) * 4);
            }
        }
        w.u32(quint32(mesh.placements.size()));
        for (const QMatrix4x4& at : mesh.placements)
            w.raw(at.constData(), kPlacementBytes);
    }
    // The tail of the form is still in the buffer, and a failure in sending it has to show in
    // ok().
    w.flush();
    return w.ok();
}

QByteArray encode(const Z3dModel& model)
{
    QByteArray out;
    out.reserve(qsizetype(formBytes(model)));
    ArraySink sink(out);
    encode(model, sink);
    return out;
}

// Fills a local model and moves it out only at the very end, so a refused form leaves nothing half
// read in model.
QString decode(Source& source, qint64 maxBytes, Z3dModel& model, qint64* said)
{
    model = Z3dModel();
    if (said)
        *said = 0;
    char magic[4];
    quint32 version = 0;
    quint64 length = 0;
    // These first 16 bytes are read straight from the source, as Reader needs the length they
    // contain.
    if (!source.read(magic, 4) || std::memcmp(magic, kMagic, 4) != 0)
        return QStringLiteral("not a model form");
    if (!source.read(reinterpret_cast<char*>(&version), 4) || version != kVersion)
        return QStringLiteral("form version %1").arg(version);
    if (!source.read(reinterpret_cast<char*>(&length), 8))
        return QStringLiteral("the form's length is cut off");
    // Set before the length is judged, so the caller can still report the size of a form that is
    // refused as too long. Capped because the field is unsigned and may exceed a qint64.
    if (said)
        *said = qint64(qMin(length, quint64(std::numeric_limits<qint64>::max())));
    if (length > quint64(maxBytes))
        return QStringLiteral("a form of %1 bytes, more than the %2 taken").arg(length).arg(maxBytes);
    // 40 bytes is the header plus the mesh count. The check also keeps the subtraction below from
    // going negative.
    if (length < quint64(kHeaderBytes + 4))
        return QStringLiteral("a form of %1 bytes").arg(length);
    // The length covers the whole form, including the 16 bytes already taken.
    Reader in(source, qint64(length) - 16);
    Z3dModel read;
    quint32 errorBytes = 0;
    if (!in.f32(read.radius) || !in.vec3(read.center) || !in.u32(errorBytes))
        return QStringLiteral("the model's header is cut off");
    if (errorBytes > quint32(kMaxErrorBytes) || qint64(errorBytes) > in.left())
        return QStringLiteral("an error text of %1 bytes").arg(errorBytes);
    QByteArray error(qsizetype(errorBytes), Qt::Uninitialized);
    if (!in.raw(error.data(), errorBytes))
        return QStringLiteral("the error text is cut off");
    read.error = QString::fromUtf8(error);
    // fromUtf8 puts replacement characters in place of invalid bytes, so such a text does not
    // convert back to the same bytes.
    if (read.error.toUtf8() != error)
        return QStringLiteral("an error text that is not UTF-8");
    quint32 meshCount = 0;
    if (!in.u32(meshCount))
        return QStringLiteral("the mesh count is cut off");
    // For example, 1000 bytes left allow at most 7 meshes of 132 bytes.
    if (qint64(meshCount) > in.left() / kMinMeshBytes)
        return QStringLiteral("%1 meshes, more than the bytes left").arg(meshCount);
    read.meshes.resize(qsizetype(meshCount));
    // Shared by all meshes of the form, since a later mesh may name a picture that an earlier one
    // brought.
    QList<QImage> pictures;
    qint64 placements = 0;
    qint64 drawn = 0;
    for (Z3dMesh& mesh : read.meshes) {
        const QString fault = readMesh(in, pictures, placements, drawn, mesh);
        if (!fault.isEmpty())
            return fault;
    }
    if (in.left() != 0)
        return QStringLiteral("%1 bytes after the model").arg(in.left());
    model = std::move(read);
    return {};
}

QString decode(const QByteArray& bytes, Z3dModel& model)
{
    // The length stands at offset 8, after magic and version. Comparing it here catches bytes
    // after the form, which the decode below would not see because it stops at the form's end.
    // Fewer than 16 bytes fall through and fail in its first reads.
    if (bytes.size() >= 16) {
        quint64 length = 0;
        std::memcpy(&length, bytes.constData() + 8, 8);
        if (length != quint64(bytes.size()))
            return QStringLiteral("a form of %1 bytes that says %2").arg(bytes.size()).arg(length);
    }
    ArraySource source(bytes);
    return decode(source, bytes.size(), model);
}

} // namespace Z3dModelStream
