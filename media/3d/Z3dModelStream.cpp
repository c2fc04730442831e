#include "Z3dModelStream.h"

#include <QtEndian>

#include <cstring>
#include <utility>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the reader program and the viewer share this machine's order");

namespace {

// The material's fixed part: 22 floats, the alpha mode and the flag word.
constexpr qsizetype kMaterialBytes = 22 * 4 + 4 + 4;
constexpr qsizetype kImageHeaderBytes = 8;
constexpr int kImagesPerMesh = 6;
constexpr qsizetype kMinMeshBytes = 4 + 4 + kMaterialBytes + kImagesPerMesh * kImageHeaderBytes;

constexpr quint32 kTransparent = 1;
constexpr quint32 kGlass = 2;
constexpr quint32 kAoUseUv1 = 4;
constexpr quint32 kKnownFlags = kTransparent | kGlass | kAoUseUv1;

class Writer
{
public:
    explicit Writer(QByteArray& out)
        : m_out(out)
    { }
    void raw(const void* data, qsizetype size) { m_out.append(static_cast<const char*>(data), size); }
    void u32(quint32 value) { raw(&value, 4); }
    void f32(float value) { raw(&value, 4); }
    void vec3(const QVector3D& v)
    {
        f32(v.x());
        f32(v.y());
        f32(v.z());
    }
    void image(const QImage& image)
    {
        if (image.isNull() || image.format() != QImage::Format_RGBA8888) {
            u32(0);
            u32(0);
            return;
        }
        u32(quint32(image.width()));
        u32(quint32(image.height()));
        const qsizetype row = qsizetype(image.width()) * 4;
        for (int y = 0; y < image.height(); ++y)
            raw(image.constScanLine(y), row);
    }

private:
    QByteArray& m_out;
};

class Reader
{
public:
    explicit Reader(const QByteArray& bytes)
        : m_data(bytes.constData())
        , m_left(bytes.size())
    { }
    qsizetype left() const { return m_left; }
    bool raw(void* out, qsizetype size)
    {
        if (size < 0 || size > m_left)
            return false;
        if (size > 0)
            std::memcpy(out, m_data, size_t(size));
        m_data += size;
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
    const char* take(qsizetype size)
    {
        if (size < 0 || size > m_left)
            return nullptr;
        const char* at = m_data;
        m_data += size;
        m_left -= size;
        return at;
    }

private:
    const char* m_data;
    qsizetype m_left;
};

QByteArray cutUtf8(QByteArray text)
{
    if (text.size() <= Z3dModelStream::kMaxErrorBytes)
        return text;
    qsizetype end = Z3dModelStream::kMaxErrorBytes;
    // Back off continuation bytes so the cut falls between characters.
    while (end > 0 && (quint8(text.at(end)) & 0xC0) == 0x80)
        --end;
    text.truncate(end);
    return text;
}

QString readImage(Reader& in, QImage& image)
{
    quint32 width = 0, height = 0;
    if (!in.u32(width) || !in.u32(height))
        return QStringLiteral("a picture's size is cut off");
    if (width == 0 && height == 0)
        return {};
    if (width == 0 || height == 0 || width > Z3dModelStream::kMaxImageSide || height > Z3dModelStream::kMaxImageSide)
        return QStringLiteral("a picture of %1 x %2 pixels").arg(width).arg(height);
    const qsizetype row = qsizetype(width) * 4;
    if (qsizetype(height) > in.left() / row)
        return QStringLiteral("a picture longer than the bytes left");
    const char* pixels = in.take(row * qsizetype(height));
    QImage decoded(int(width), int(height), QImage::Format_RGBA8888);
    if (decoded.isNull())
        return QStringLiteral("no memory for a picture of %1 x %2 pixels").arg(width).arg(height);
    for (int y = 0; y < int(height); ++y)
        std::memcpy(decoded.scanLine(y), pixels + qsizetype(y) * row, size_t(row));
    image = decoded;
    return {};
}

QString readMesh(Reader& in, Z3dMesh& mesh)
{
    quint32 vertexCount = 0;
    if (!in.u32(vertexCount))
        return QStringLiteral("a vertex count is cut off");
    if (qsizetype(vertexCount) > in.left() / qsizetype(sizeof(Z3dVertex)))
        return QStringLiteral("%1 vertices, more than the bytes left").arg(vertexCount);
    mesh.vertices.resize(qsizetype(vertexCount));
    in.raw(mesh.vertices.data(), qsizetype(vertexCount) * qsizetype(sizeof(Z3dVertex)));
    quint32 indexCount = 0;
    if (!in.u32(indexCount))
        return QStringLiteral("an index count is cut off");
    if (qsizetype(indexCount) > in.left() / 4)
        return QStringLiteral("%1 indices, more than the bytes left").arg(indexCount);
    mesh.indices.resize(qsizetype(indexCount));
    in.raw(mesh.indices.data(), qsizetype(indexCount) * 4);
    // The view hands the indices to OpenGL as they are.
    for (quint32 index : std::as_const(mesh.indices)) {
        if (index >= vertexCount)
            return QStringLiteral("index %1 past the mesh's %2 vertices").arg(index).arg(vertexCount);
    }
    quint32 alphaMode = 0, flags = 0;
    float uv[9];
    if (!in.vec3(mesh.albedo) || !in.f32(mesh.metallic) || !in.f32(mesh.roughness) || !in.vec3(mesh.albedoFactor)
        || !in.vec3(mesh.emissive) || !in.u32(alphaMode) || !in.f32(mesh.alphaCutoff) || !in.f32(mesh.opacity)
        || !in.u32(flags) || !in.raw(uv, sizeof(uv)))
        return QStringLiteral("a material is cut off");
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
        const QString fault = readImage(in, *image);
        if (!fault.isEmpty())
            return fault;
    }
    return {};
}

} // namespace

namespace Z3dModelStream {

QByteArray encode(const Z3dModel& model)
{
    qsizetype size = 64 + kMaxErrorBytes;
    for (const Z3dMesh& mesh : model.meshes) {
        size += kMinMeshBytes + mesh.vertices.size() * qsizetype(sizeof(Z3dVertex)) + mesh.indices.size() * 4;
        for (const QImage* image :
            {&mesh.albedoTex, &mesh.normalTex, &mesh.roughTex, &mesh.metalTex, &mesh.aoTex, &mesh.emissiveTex})
            size += image->isNull() ? 0 : qsizetype(image->width()) * image->height() * 4;
    }
    QByteArray out;
    out.reserve(size);
    Writer w(out);
    w.raw(kMagic, 4);
    w.u32(kVersion);
    w.f32(model.radius);
    w.vec3(model.center);
    const QByteArray error = cutUtf8(model.error.toUtf8());
    w.u32(quint32(error.size()));
    w.raw(error.constData(), error.size());
    w.u32(quint32(model.meshes.size()));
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
        for (const QImage* image :
            {&mesh.albedoTex, &mesh.normalTex, &mesh.roughTex, &mesh.metalTex, &mesh.aoTex, &mesh.emissiveTex})
            w.image(*image);
    }
    return out;
}

QString decode(const QByteArray& bytes, Z3dModel& model)
{
    model = Z3dModel();
    Reader in(bytes);
    char magic[4];
    quint32 version = 0;
    if (!in.raw(magic, 4) || std::memcmp(magic, kMagic, 4) != 0)
        return QStringLiteral("not a model form");
    if (!in.u32(version) || version != kVersion)
        return QStringLiteral("form version %1").arg(version);
    Z3dModel read;
    quint32 errorBytes = 0;
    if (!in.f32(read.radius) || !in.vec3(read.center) || !in.u32(errorBytes))
        return QStringLiteral("the model's header is cut off");
    if (errorBytes > quint32(kMaxErrorBytes) || qsizetype(errorBytes) > in.left())
        return QStringLiteral("an error text of %1 bytes").arg(errorBytes);
    const QByteArray error(in.take(errorBytes), errorBytes);
    read.error = QString::fromUtf8(error);
    if (read.error.toUtf8() != error)
        return QStringLiteral("an error text that is not UTF-8");
    quint32 meshCount = 0;
    if (!in.u32(meshCount))
        return QStringLiteral("the mesh count is cut off");
    if (qsizetype(meshCount) > in.left() / kMinMeshBytes)
        return QStringLiteral("%1 meshes, more than the bytes left").arg(meshCount);
    read.meshes.resize(qsizetype(meshCount));
    for (Z3dMesh& mesh : read.meshes) {
        const QString fault = readMesh(in, mesh);
        if (!fault.isEmpty())
            return fault;
    }
    if (in.left() != 0)
        return QStringLiteral("%1 bytes after the model").arg(in.left());
    model = read;
    return {};
}

} // namespace Z3dModelStream
