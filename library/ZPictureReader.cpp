#include "ZPictureReader.h"
#include "ZPictureDataCopy.h"
#include "ZTurns.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QPixmap>
#include <QSemaphore>
#include <QStringList>
#include <QThread>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <utility>
#include <vector>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("ZPictureReader", text);
}

constexpr qint64 Mebibyte = 1024 * 1024;

QSize fitBox(const ZPictureReader::Options& options)
{
    return options.fitEdge > 0 ? QSize(options.fitEdge, options.fitEdge) : QSize();
}

ZPictureReader::Result failure(const QString& error)
{
    ZPictureReader::Result result;
    result.error = error;
    return result;
}

QString tooLarge(qint64 bytes, int capMb)
{
    return tr("The picture needs %1 MiB once decoded, more than the %2 MiB allowed")
        .arg((bytes + Mebibyte - 1) / Mebibyte)
        .arg(capMb);
}

// The bytes a picture of `size` takes in `format`, rows padded to 32 bits as
// QImage lays them out; an unknown format counts as 32 bits a pixel.
qint64 decodedBytes(const QSize& size, QImage::Format format)
{
    const int bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytesPerLine = ((qint64(size.width()) * std::max(bits, 1) + 31) >> 5) << 2;
    return bytesPerLine * size.height();
}

// The longest edge a picture declaring `declared`, fitted to `fitEdge` (0:
// its own size), may be read at for it to take no more than `total` bytes
// in `format`: `fitEdge` itself when it fits already.
int edgeWithin(const QSize& declared, int fitEdge, QImage::Format format, qint64 total)
{
    const QSize box = fitEdge > 0 ? QSize(fitEdge, fitEdge) : QSize();
    const QSize target = ZPictureReader::fitted(declared, box);
    const qint64 bytes = decodedBytes(target, format);
    if (!declared.isValid() || declared.isEmpty() || bytes <= total)
        return fitEdge;
    int edge = std::max(1, int(std::max(target.width(), target.height()) * std::sqrt(double(total) / double(bytes))));
    while (edge > 1 && decodedBytes(ZPictureReader::fitted(declared, QSize(edge, edge)), format) > total)
        --edge;
    return edge;
}

// Pictures decoded at their full size before being scaled down share this
// many MiB across the process, so that pictures read side by side on the
// pool never hold more than this at once before they are scaled.
constexpr int TransientPoolMb = 512;
// Decodes smaller than this take nothing from the pool.
constexpr qint64 TransientFreeBytes = 32 * Mebibyte;

QSemaphore& transientPool()
{
    static QSemaphore pool(TransientPoolMb);
    return pool;
}

// Holds its share of the pool while it lives.
class TransientHold
{
public:
    explicit TransientHold(qint64 bytes)
        : m_units(
            bytes <= TransientFreeBytes ? 0 : int(std::min<qint64>((bytes + Mebibyte - 1) / Mebibyte, TransientPoolMb)))
    {
        if (m_units > 0)
            transientPool().acquire(m_units);
    }
    ~TransientHold()
    {
        if (m_units > 0)
            transientPool().release(m_units);
    }
    TransientHold(const TransientHold&) = delete;
    TransientHold& operator=(const TransientHold&) = delete;

private:
    const int m_units;
};

// --- PNG, row by row ---------------------------------------------------------

void readPngBytes(png_structp png, png_bytep data, size_t length)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    if (device->read(reinterpret_cast<char*>(data), qint64(length)) != qint64(length))
        png_error(png, "truncated");
}

void ignorePngWarning(png_structp, png_const_charp) { }

// Leaves the decode quietly: libpng's own handler would print the reason.
[[noreturn]] void leavePng(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

struct PngHeader
{
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool alpha = false;
};

// Reads the header and asks for 8-bit RGBA rows. Nothing with a destructor
// lives in this frame or the next: libpng leaves them by longjmp on an error.
bool beginPng(png_structp png, png_infop info, QIODevice* device, PngHeader* header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, device, readPngBytes);
#ifdef PNG_IGNORE_ADLER32
    // Every row is inflated all the same; its checksum adds a third.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_read_info(png, info);
    int depth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &header->width, &header->height, &depth, &colourType, &interlace, nullptr, nullptr);
    // Interlaced rows come in passes: they need the whole picture held.
    if (interlace != PNG_INTERLACE_NONE)
        return false;
    header->alpha = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    return png_get_channels(png, info) == 4 && png_get_rowbytes(png, info) == size_t(header->width) * 4;
}

// A picture scaled down by a large factor reads at most this many pixels
// of each output pixel's span along each side, evenly spread: the mean of
// 4 x 4 of them draws the same at the size shown, and the rest are only
// inflated, never summed.
constexpr png_uint_32 MaxSamplesPerSide = 4;

struct PngScaling
{
    png_uint_32 height;
    int outWidth;
    int outHeight;
    unsigned char* row; // the input width * 4
    const png_uint_32* takenX; // the input columns summed, in order
    const int* takenColumn; // the output column of each
    size_t taken; // how many
    const unsigned char* takenY; // per input row: summed or not
    const quint32* perColumn; // outWidth: input columns summed in each output column
    quint64* sums; // outWidth * 4: alpha-weighted colour, then alpha
    uchar* out; // the output picture, RGBA
    qsizetype outStride;
};

// The input indexes of `inputs` summed for `outputs` output pixels along one
// side (each given to `take` with its output index).
template <typename Take> void sampleSide(png_uint_32 inputs, int outputs, Take take)
{
    const auto start = [&](quint64 o) { return png_uint_32((o * inputs + quint64(outputs) - 1) / quint64(outputs)); };
    for (int o = 0; o < outputs; ++o) {
        const png_uint_32 first = start(quint64(o));
        const png_uint_32 span = start(quint64(o) + 1) - first;
        const png_uint_32 samples = std::min(span, MaxSamplesPerSide);
        for (png_uint_32 k = 0; k < samples; ++k)
            take(first + png_uint_32(quint64(k) * span / samples), o);
    }
}

void flushPngRow(const PngScaling& s, int outRow, quint32 rows)
{
    uchar* line = s.out + outRow * s.outStride;
    for (int x = 0; x < s.outWidth; ++x) {
        quint64* sum = s.sums + 4 * x;
        const quint64 count = quint64(s.perColumn[x]) * rows;
        const quint64 alpha = sum[3];
        for (int c = 0; c < 3; ++c)
            line[4 * x + c] = alpha ? uchar((sum[c] + alpha / 2) / alpha) : 0;
        line[4 * x + 3] = uchar((alpha + count / 2) / count);
        sum[0] = sum[1] = sum[2] = sum[3] = 0;
    }
}

bool readPngRows(png_structp png, const PngScaling* s)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    int outRow = 0;
    quint32 rows = 0;
    for (png_uint_32 y = 0; y < s->height; ++y) {
        const int target = int(quint64(y) * quint64(s->outHeight) / s->height);
        if (target != outRow) {
            flushPngRow(*s, outRow, rows);
            outRow = target;
            rows = 0;
        }
        png_read_row(png, s->row, nullptr);
        if (!s->takenY[y])
            continue;
        ++rows;
        for (size_t i = 0; i < s->taken; ++i) {
            const unsigned char* pixel = s->row + 4 * size_t(s->takenX[i]);
            quint64* sum = s->sums + 4 * s->takenColumn[i];
            const quint64 alpha = pixel[3];
            sum[0] += pixel[0] * alpha;
            sum[1] += pixel[1] * alpha;
            sum[2] += pixel[2] * alpha;
            sum[3] += alpha;
        }
    }
    flushPngRow(*s, outRow, rows);
    return true;
}

// The PNG on `device` (from its start) decoded straight to `size`, each
// output pixel the mean of the input pixels it covers (of at most 4 x 4 of
// them, evenly spread); null when the PNG is
// interlaced, damaged or not smaller than `size`.
QImage scaledPng(QIODevice* device, const QSize& size)
{
    if (!device->seek(0))
        return QImage();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, leavePng, ignorePngWarning);
    if (!png)
        return QImage();
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return QImage();
    }
    QImage out;
    PngHeader header;
    if (beginPng(png, info, device, &header) && size.width() <= qint64(header.width)
        && size.height() <= qint64(header.height)) {
        std::vector<unsigned char> row(size_t(header.width) * 4);
        std::vector<png_uint_32> takenX;
        std::vector<int> takenColumn;
        std::vector<quint32> perColumn(size_t(size.width()), 0);
        sampleSide(header.width, size.width(), [&](png_uint_32 x, int o) {
            takenX.push_back(x);
            takenColumn.push_back(o);
            ++perColumn[size_t(o)];
        });
        std::vector<unsigned char> takenY(header.height, 0);
        sampleSide(header.height, size.height(), [&](png_uint_32 y, int) { takenY[y] = 1; });
        std::vector<quint64> sums(size_t(size.width()) * 4, 0);
        out = QImage(size, QImage::Format_RGBA8888);
        if (!out.isNull()) {
            const PngScaling scaling{header.height, size.width(), size.height(), row.data(), takenX.data(),
                takenColumn.data(), takenX.size(), takenY.data(), perColumn.data(), sums.data(), out.bits(),
                out.bytesPerLine()};
            if (!readPngRows(png, &scaling))
                out = QImage();
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (out.isNull())
        return out;
    return out.convertToFormat(header.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// --- SVG ---------------------------------------------------------------------

// The bytes of a gzip stream uncompressed, at most `limit` of them; null when
// damaged or longer.
QByteArray gunzip(const QByteArray& bytes, qint64 limit)
{
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return QByteArray();
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    int status = Z_OK;
    char chunk[64 * 1024];
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof(chunk);
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        out.append(chunk, qsizetype(sizeof(chunk) - stream.avail_out));
        if (out.size() > limit) {
            status = Z_MEM_ERROR;
            break;
        }
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            break;
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}

// An address inside the SVG itself: a fragment or inline data.
bool namesItself(QStringView value)
{
    const QStringView trimmed = value.trimmed();
    return trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
}

} // namespace

QByteArray ZPictureReaderDetail::withoutOutsideReferences(const QByteArray& svg)
{
    QXmlStreamReader reader(svg);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // Declared first, so that the element keeps its own prefixes.
            const QXmlStreamNamespaceDeclarations declarations = reader.namespaceDeclarations();
            for (const QXmlStreamNamespaceDeclaration& declaration : declarations) {
                if (declaration.prefix().isEmpty())
                    writer.writeDefaultNamespace(declaration.namespaceUri().toString());
                else
                    writer.writeNamespace(declaration.namespaceUri().toString(), declaration.prefix().toString());
            }
            writer.writeStartElement(reader.namespaceUri().toString(), reader.name().toString());
            // Every href, in whichever namespace, that leads out of the
            // file is left behind: an image or a use without one draws nothing.
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute& attribute : attributes) {
                if (attribute.name() == QLatin1String("href") && !namesItself(attribute.value()))
                    continue;
                writer.writeAttribute(attribute);
            }
            break;
        }
        // A document type may declare outside entities; what the reader
        // expanded of its own ones is already in the text and attributes.
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::Invalid:
        case QXmlStreamReader::NoToken:
            break;
        default:
            writer.writeCurrentToken(reader);
            break;
        }
    }
    if (reader.hasError())
        return QByteArray();
    return out;
}

namespace {

// Pictures this thread began to decode.
thread_local int readsHere = 0;

ZPictureReader::Result readWith(QImageReader& reader, const ZPictureReader::Options& options, bool cleaned = false);

// An SVG, compressed or not, read again with no outside reference.
ZPictureReader::Result readSvg(QIODevice* device, const ZPictureReader::Options& options)
{
    if (!device || !device->seek(0))
        return failure(tr("The drawing cannot be read"));
    QByteArray bytes = device->read(ZPictureReader::MaxSvgBytes + 1);
    if (bytes.startsWith("\x1f\x8b"))
        bytes = gunzip(bytes, ZPictureReader::MaxSvgBytes);
    if (bytes.size() > ZPictureReader::MaxSvgBytes)
        return failure(tr("The drawing is larger than 32 MiB"));
    const QByteArray clean = ZPictureReaderDetail::withoutOutsideReferences(bytes);
    if (clean.isEmpty())
        return failure(tr("The drawing is damaged or declares too much"));
    QBuffer buffer;
    buffer.setData(clean);
    buffer.open(QIODevice::ReadOnly);
    QImageReader again(&buffer, "svg");
    return readWith(again, options, true);
}

QSize turned(const QSize& size, QImageIOHandler::Transformations transformation)
{
    return transformation & QImageIOHandler::TransformationRotate90 ? size.transposed() : size;
}

// --- TGA, by its header ------------------------------------------------------

// An uncompressed true-colour TGA (24 or 32 bits a pixel, no colour map):
// its header declares its size and how its rows lie, and its texels are
// blue-green-red(-alpha), rows from the bottom up unless it says from the
// top. TGA has no signature, so it is read only when its name says so; Qt's
// reader wants the footer of the format's second version, which most
// textures lack. Null, with the reason, for any other TGA or one shorter
// than its header declares; nothing is read before its size is checked.
// `uncompressed` tells whether the header is of that kind.
ZPictureReader::Result readTga(QIODevice* device, const ZPictureReader::Options& options, bool* uncompressed)
{
    *uncompressed = false;
    if (!device || device->isSequential() || !device->seek(0))
        return failure(tr("The picture cannot be read"));
    const QByteArray header = device->peek(18);
    if (header.size() < 18 || header.at(1) != 0 || header.at(2) != 2 || (header.at(16) != 24 && header.at(16) != 32))
        return failure(tr("Only uncompressed true-colour TGA pictures can be read"));
    *uncompressed = true;
    const auto word = [&header](int at) { return int(uchar(header.at(at))) | (int(uchar(header.at(at + 1))) << 8); };
    const QSize stored(word(12), word(14));
    const int depth = header.at(16) / 8;
    if (stored.isEmpty())
        return failure(tr("The picture declares no pixels"));
    const qint64 cap = qint64(std::max(options.capMb, 0)) * Mebibyte;
    const qint64 full = decodedBytes(stored, QImage::Format_ARGB32);
    if (full > cap)
        return failure(tooLarge(full, options.capMb));
    const qint64 start = 18 + uchar(header.at(0));
    const qint64 rowBytes = qint64(stored.width()) * depth;
    if (device->size() < start + rowBytes * stored.height() || !device->seek(start))
        return failure(tr("The picture is shorter than its header declares"));
    ZPictureReader::Result result;
    result.declared = stored;
    int fitEdge = options.fitEdge;
    if (options.budget) {
        fitEdge = edgeWithin(stored, fitEdge, QImage::Format_ARGB32, options.budget->total());
        const QSize target = ZPictureReader::fitted(stored, fitEdge > 0 ? QSize(fitEdge, fitEdge) : QSize());
        result.hold = std::make_shared<ZPictureReader::Budget::Lease>(
            options.budget->take(decodedBytes(target, QImage::Format_ARGB32)));
    }
    const QByteArray texels = device->read(rowBytes * stored.height());
    if (texels.size() != rowBytes * stored.height())
        return failure(tr("The picture is shorter than its header declares"));
    const bool fromTop = header.at(17) & 0x20;
    QImage image(stored, QImage::Format_ARGB32);
    if (image.isNull())
        return failure(tooLarge(full, options.capMb));
    for (int row = 0; row < stored.height(); ++row) {
        const uchar* in = reinterpret_cast<const uchar*>(texels.constData()) + rowBytes * row;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(fromTop ? row : stored.height() - 1 - row));
        for (int x = 0; x < stored.width(); ++x, in += depth)
            out[x] = qRgba(in[2], in[1], in[0], depth == 4 ? in[3] : 255);
    }
    const QSize shown = ZPictureReader::fitted(stored, fitEdge > 0 ? QSize(fitEdge, fitEdge) : QSize());
    result.image = shown == stored ? image : image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.scaled = shown != stored;
    return result;
}

ZPictureReader::Result readWith(QImageReader& reader, const ZPictureReader::Options& options, bool cleaned)
{
    if (!cleaned)
        ++readsHere;
    // A picture named a TGA whose header is an uncompressed one is read
    // here, before Qt's reader guesses at content with no signature (it may
    // take it for another format, or take it for a TGA it cannot read
    // without the format's footer); any other is read as its content says.
    if (options.formatHint.compare("tga", Qt::CaseInsensitive) == 0 && reader.device()) {
        QIODevice* device = reader.device();
        if (!device->isOpen())
            device->open(QIODevice::ReadOnly);
        bool uncompressed = false;
        ZPictureReader::Result tga = readTga(device, options, &uncompressed);
        if (uncompressed)
            return tga;
        device->seek(0);
    }
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    const bool svg = format == "svg" || format == "svgz";
    if (svg && !cleaned)
        return readSvg(reader.device(), options);
    reader.setAutoTransform(options.upright);
    const qint64 cap = qint64(std::max(options.capMb, 0)) * Mebibyte;
    // What the reader announces is checked before anything is decoded; a
    // reader that cannot tell is checked on what it gave back.
    const QSize stored = reader.size();
    const QImageIOHandler::Transformations transformation
        = options.upright ? reader.transformation() : QImageIOHandler::TransformationNone;
    ZPictureReader::Result result;
    result.declared = turned(stored, transformation);
    // A picture larger than its job's whole budget is read smaller, to fit it.
    const int fitEdge = options.budget && stored.isValid()
        ? edgeWithin(result.declared, options.fitEdge, reader.imageFormat(), options.budget->total())
        : options.fitEdge;
    const QSize box = fitEdge > 0 ? QSize(fitEdge, fitEdge) : QSize();
    const QSize target = svg && options.drawingFillsFit && !box.isEmpty() && !result.declared.isEmpty()
        ? result.declared.scaled(box, Qt::KeepAspectRatio)
        : ZPictureReader::fitted(result.declared, box);
    const bool smaller = stored.isValid() && target != result.declared;
    if (smaller && qint64(stored.width()) * stored.height() > ZPictureReader::MaxScaledSourcePixels) {
        result.error
            = tr("The picture declares %1 x %2 pixels, more than can be read").arg(stored.width()).arg(stored.height());
        return result;
    }
    if (stored.isValid()) {
        const qint64 bytes = decodedBytes(target, reader.imageFormat());
        if (bytes > cap) {
            result.error = tooLarge(bytes, options.capMb);
            return result;
        }
        // Waits, when the job holds its whole budget, for a picture it
        // stored to give its bytes back.
        if (options.budget)
            result.hold = std::make_shared<ZPictureReader::Budget::Lease>(options.budget->take(bytes));
    }
    const qint64 full = stored.isValid() ? decodedBytes(stored, reader.imageFormat()) : 0;
    if (smaller && format == "png" && transformation == QImageIOHandler::TransformationNone) {
        result.image = scaledPng(reader.device(), target);
        if (result.image.isNull() && reader.device() && reader.device()->seek(0)) {
            // The row reader gave up (an interlaced PNG, a damaged row):
            // Qt's reader decodes the whole picture and it is scaled after.
            QImageReader whole(reader.device(), format);
            const TransientHold hold(full);
            result.image = whole.read();
            if (result.image.isNull())
                result.error = whole.errorString();
        }
    } else if (smaller && (format == "jpeg" || svg)) {
        // Decoded at about the size asked, by the format itself.
        reader.setScaledSize(turned(target, transformation));
        result.image = reader.read();
    } else {
        const TransientHold hold(full);
        result.image = reader.read();
    }
    if (result.image.isNull()) {
        if (result.error.isEmpty())
            result.error = reader.errorString();
        if (result.error.isEmpty())
            result.error = tr("Unknown error");
        result.hold.reset();
        return result;
    }
    if (!result.declared.isValid())
        result.declared = result.image.size();
    QSize shownBox = box;
    if (options.budget && !stored.isValid()) {
        const int edge = edgeWithin(result.image.size(), fitEdge, result.image.format(), options.budget->total());
        shownBox = edge > 0 ? QSize(edge, edge) : QSize();
    }
    const QSize shown = ZPictureReader::fitted(result.image.size(), shownBox);
    if (shown != result.image.size())
        result.image = result.image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (result.image.sizeInBytes() > cap) {
        result.error = tooLarge(result.image.sizeInBytes(), options.capMb);
        result.image = QImage();
        result.hold.reset();
        return result;
    }
    // A picture whose size its header did not tell takes its bytes once
    // decoded, as large as it came out.
    if (options.budget && !result.hold)
        result.hold = std::make_shared<ZPictureReader::Budget::Lease>(options.budget->take(result.image.sizeInBytes()));
    result.scaled = result.image.size() != result.declared;
    return result;
}

// The image formats of the data, PNG first (lossless and always decodable
// here), the others in the order offered.
QStringList pictureFormats(const QMimeData* data)
{
    QStringList formats;
    for (const QString& format : data->formats()) {
        if (format.startsWith(QLatin1String("image/"), Qt::CaseInsensitive))
            formats.append(format);
    }
    std::stable_sort(formats.begin(), formats.end(), [](const QString& a, const QString& b) {
        const bool aPng = a.compare(QLatin1String("image/png"), Qt::CaseInsensitive) == 0;
        const bool bPng = b.compare(QLatin1String("image/png"), Qt::CaseInsensitive) == 0;
        return aPng && !bPng;
    });
    return formats;
}

} // namespace

ZPictureReader::Budget::Budget(qint64 bytes)
    : m_total(std::max<qint64>(bytes, 1))
{ }

ZPictureReader::Budget::Lease::Lease(Lease&& other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr))
    , m_bytes(std::exchange(other.m_bytes, 0))
{ }

ZPictureReader::Budget::Lease& ZPictureReader::Budget::Lease::operator=(Lease&& other) noexcept
{
    if (this != &other) {
        release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

void ZPictureReader::Budget::Lease::release()
{
    if (m_budget)
        m_budget->giveBack(m_bytes);
    m_budget = nullptr;
    m_bytes = 0;
}

ZPictureReader::Budget::Lease ZPictureReader::Budget::take(qint64 bytes)
{
    Lease lease;
    bytes = std::clamp<qint64>(bytes, 0, m_total);
    if (bytes == 0)
        return lease;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_returned.wait(lock, [&] { return m_held + bytes <= m_total; });
    m_held += bytes;
    m_peak = std::max(m_peak, m_held);
    lease.m_budget = this;
    lease.m_bytes = bytes;
    return lease;
}

std::optional<ZPictureReader::Budget::Lease> ZPictureReader::Budget::tryTake(
    qint64 bytes, std::chrono::milliseconds timeout)
{
    Lease lease;
    bytes = std::clamp<qint64>(bytes, 0, m_total);
    if (bytes == 0)
        return lease;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_returned.wait_for(lock, timeout, [&] { return m_held + bytes <= m_total; }))
        return std::nullopt;
    m_held += bytes;
    m_peak = std::max(m_peak, m_held);
    lease.m_budget = this;
    lease.m_bytes = bytes;
    return lease;
}

qint64 ZPictureReader::Budget::held() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_held;
}

qint64 ZPictureReader::Budget::peak() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_peak;
}

void ZPictureReader::Budget::giveBack(qint64 bytes)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_held -= bytes;
    }
    m_returned.notify_all();
}

ZPictureReader::Reservation ZPictureReader::reserve(
    Budget& budget, const QSize& declared, Options options, const std::function<bool()>& keepWaiting)
{
    options.budget = nullptr;
    const bool known = declared.isValid() && !declared.isEmpty();
    const QSize size = known ? declared : QSize(options.fitEdge, options.fitEdge);
    Reservation reservation;
    if (size.isEmpty()) {
        reservation.options = options;
        return reservation;
    }
    options.fitEdge = edgeWithin(size, options.fitEdge, QImage::Format_ARGB32, budget.total());
    const QSize target = fitted(size, fitBox(options));
    const qint64 bytes = decodedBytes(target, QImage::Format_ARGB32);
    if (!keepWaiting) {
        reservation.hold = std::make_shared<Budget::Lease>(budget.take(bytes));
    } else {
        std::optional<Budget::Lease> lease;
        while (!(lease = budget.tryTake(bytes, std::chrono::milliseconds(50)))) {
            if (!keepWaiting()) {
                reservation.stopped = true;
                return reservation;
            }
        }
        reservation.hold = std::make_shared<Budget::Lease>(std::move(*lease));
    }
    reservation.options = options;
    return reservation;
}

QSize ZPictureReader::fitted(const QSize& size, const QSize& fit)
{
    if (fit.isEmpty() || !size.isValid() || (size.width() <= fit.width() && size.height() <= fit.height()))
        return size;
    return size.scaled(fit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

int ZPictureReader::readsOnThisThread()
{
    return readsHere;
}

void ZPictureReader::setProcessLimit(int mb)
{
    QImageReader::setAllocationLimit(mb);
}

ZPictureReader::Result ZPictureReader::readFile(const QString& path, const Options& options)
{
    // A device or pipe named like a picture could block the reader.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return failure(tr("Not a regular file"));
    QImageReader reader(path);
    if (!options.formatHint.isEmpty())
        return readWith(reader, options);
    // A file's suffix names the format its content does not.
    Options named = options;
    named.formatHint = info.suffix().toLower().toLatin1();
    return readWith(reader, named);
}

ZPictureReader::Result ZPictureReader::readWaiting(std::function<Result()> read)
{
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return read();
    return ZTurns::waitedResult(ZTurns::onPool<Result>(std::move(read), ZTurns::UserWaitsPriority));
}

ZPictureReader::Result ZPictureReader::readDevice(QIODevice* device, const Options& options)
{
    QImageReader reader(device);
    return readWith(reader, options);
}

ZPictureReader::Result ZPictureReader::readBytes(const QByteArray& bytes, const Options& options)
{
    if (bytes.size() > MaxPayloadBytes)
        return failure(tr("The picture data is larger than 256 MiB"));
    if (bytes.isEmpty())
        return failure(tr("The picture data is empty"));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readDevice(&buffer, options);
}

namespace {

QSize declaredSizeOf(QImageReader& reader, bool upright)
{
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format == "svg" || format == "svgz") {
        QIODevice* device = reader.device();
        if (!device || !device->seek(0))
            return QSize();
        QByteArray bytes = device->read(ZPictureReader::MaxSvgBytes + 1);
        if (bytes.startsWith("\x1f\x8b"))
            bytes = gunzip(bytes, ZPictureReader::MaxSvgBytes);
        const QByteArray clean = bytes.size() > ZPictureReader::MaxSvgBytes
            ? QByteArray()
            : ZPictureReaderDetail::withoutOutsideReferences(bytes);
        if (clean.isEmpty())
            return QSize();
        QBuffer buffer;
        buffer.setData(clean);
        buffer.open(QIODevice::ReadOnly);
        return QImageReader(&buffer, "svg").size();
    }
    const QSize size = reader.size();
    return upright ? turned(size, reader.transformation()) : size;
}

} // namespace

QSize ZPictureReader::declaredSize(const QString& path, bool upright)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return QSize();
    QImageReader reader(path);
    return declaredSizeOf(reader, upright);
}

QSize ZPictureReader::declaredSize(const QByteArray& bytes, bool upright)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return declaredSizeOf(reader, upright);
}

bool ZPictureReader::hasPicture(const QMimeData* data)
{
    return data && (data->hasImage() || !pictureFormats(data).isEmpty());
}

std::shared_ptr<const QMimeData> ZPictureReader::copyPictureData(const QMimeData* data)
{
    auto copy = std::make_shared<QMimeData>();
    if (!data)
        return copy;
    const QStringList formats = pictureFormats(data);
    for (const QString& format : formats)
        copy->setData(format, data->data(format));
    if (formats.isEmpty() && data->hasImage()) {
        // A pixmap is the window's thread's alone: the copy holds its image.
        const QVariant image = data->imageData();
        copy->setImageData(image.typeId() == QMetaType::QPixmap ? QVariant(image.value<QPixmap>().toImage()) : image);
    }
    return copy;
}

ZPictureReader::Result ZPictureReader::readCopiedOrFile(
    const std::shared_ptr<const QMimeData>& copied, const QString& path)
{
    Result picture;
    if (copied)
        picture = readMimeData(copied.get());
    if (picture.image.isNull() && !path.isEmpty())
        picture = readFile(path);
    return picture;
}

ZPictureReader::Result ZPictureReader::readMimeData(const QMimeData* data, const Options& options)
{
    if (!data)
        return failure(tr("No picture data"));
    Result last = failure(tr("No picture data"));
    const QStringList formats = pictureFormats(data);
    for (const QString& format : formats) {
        last = readBytes(data->data(format), options);
        if (!last.image.isNull())
            return last;
    }
    // An image this process put there travels as a decoded QImage; bytes
    // from elsewhere always come with an image/* format and are read above.
    if (formats.isEmpty() && data->hasImage()) {
        const QVariant value = data->imageData();
        if (value.typeId() == QMetaType::QImage || value.typeId() == QMetaType::QPixmap) {
            const QImage image = value.value<QImage>();
            if (image.sizeInBytes() > qint64(std::max(options.capMb, 0)) * Mebibyte)
                return failure(tooLarge(image.sizeInBytes(), options.capMb));
            if (!image.isNull()) {
                Result result;
                result.image = image;
                result.declared = image.size();
                return result;
            }
        }
    }
    return last;
}
