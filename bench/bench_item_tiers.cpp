// The PNG tiers of item pictures: zlib level and row filter against the
// bytes they give on fifty pictures (photos cut out or kept whole, canvas
// cards, screenshots with a window shadow), and saving an item with a
// 24-megapixel picture against the floor of encoding the same four tiers
// with libpng at the item writer's level plus one atomic write.
#include "ZAtomicFile.h"
#include "ZBenchFixtures.h"
#include "ZCanvasImages.h"
#include "ZDisplayScale.h"
#include "ZItem.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QIODevice>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <png.h>

#include <csetjmp>
#include <vector>

namespace {

// The item writer's choice; the floor encodes with it.
constexpr int ItemLevel = 1;
// The up filter stores each byte as its difference from the byte above. Together with ItemLevel
// this is the pair that BM_TierPngLevels runs with arguments 1 and 2, so the size it gives can be
// read there.
constexpr int ItemFilters = PNG_FILTER_UP;

// libpng calls this with each piece of finished output. The io pointer is the QByteArray that
// writeRows passed to png_set_write_fn.
void appendBytes(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

// Bytes go straight into the array, so there is nothing to flush.
void flushBytes(png_structp) { }

// Encodes 8-bit RGBA rows and appends the PNG to out. Image and output come in as pointers owned
// by the caller because a libpng error leaves by longjmp, which runs no destructors: keep objects
// that have one out of this function. On false, out may hold part of a PNG.
bool writeRows(const QImage* rgba, QByteArray* out, int level, int filters)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 on the first pass. A libpng error in a later call comes back here with a
    // nonzero value, and the write structures are freed before returning.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, appendBytes, flushBytes);
    png_set_compression_level(png, level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    // Compressed data is gathered in pieces of up to 256 KiB, which keeps the number of chunks and
    // of calls to appendBytes low.
    png_set_compression_buffer_size(png, 256 * 1024);
    png_set_IHDR(png, info, png_uint_32(rgba->width()), png_uint_32(rgba->height()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
        PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    // Rows are fetched one at a time through constScanLine, so nothing here depends on how QImage
    // spaces them in memory.
    for (int y = 0; y < rgba->height(); ++y)
        png_write_row(png, rgba->constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

QByteArray png(const QImage& picture, int level, int filters)
{
    // PNG wants red, green, blue, alpha in that byte order with colours not multiplied by alpha,
    // which is what this format holds. The conversion counts towards the time of the benchmarks
    // that call png().
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    QByteArray bytes;
    // Room for one byte per pixel, a quarter of the raw size: 1,228,800 bytes for a 1280 × 960
    // picture. A larger PNG still fits, as the array grows on append.
    bytes.reserve(qsizetype(rgba.width()) * rgba.height());
    // A failed encode ends the program, since a partial result would count as a small PNG and
    // distort the totals.
    if (!writeRows(&rgba, &bytes, level, filters))
        std::abort();
    return bytes;
}

// Sensor noise of about ±`amount` on every channel.
void addNoise(QImage& image, int amount, quint32 seed)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // A linear congruential step; the unsigned overflow wraps by definition and is part of
            // the generator. The next line takes the top eight bits because the low bits of such a
            // generator repeat after short periods.
            seed = seed * 1664525u + 1013904223u;
            // With amount 3 the remainder of 7 runs from 0 to 6, so n runs from -3 to 3.
            const int n = int((seed >> 24) % quint32(2 * amount + 1)) - amount;
            const QRgb p = line[x];
            // One offset shifts the three channels together, blue by half of it, so n = 3 adds 3,
            // 3 and 1. Clamping stops values from wrapping, and alpha is kept.
            line[x] = qRgba(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                std::clamp(qBlue(p) + n / 2, 0, 255), qAlpha(p));
        }
    }
}

// Soft light over a scene of blurred shapes, noise, and for every other
// picture a cut-out with an antialiased edge.
QImage photo(int index)
{
    // The seed depends on the index alone, so a picture comes out the same at every call and byte
    // counts of different settings can be compared.
    QRandomGenerator random(quint32(100 + index));
    const QSize size = index % 3 == 0 ? QSize(960, 1280) : QSize(1280, 960);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv(random.bounded(360), 80 + random.bounded(80), 200));
    sky.setColorAt(1, QColor::fromHsv(random.bounded(360), 120, 60 + random.bounded(100)));
    painter.fillRect(image.rect(), sky);
    for (int i = 0; i < 60; ++i) {
        const QPointF centre(random.bounded(size.width()), random.bounded(size.height()));
        const double radius = 20 + random.bounded(260);
        QRadialGradient blob(centre, radius);
        const QColor colour = QColor::fromHsv(random.bounded(360), random.bounded(256), random.bounded(256));
        blob.setColorAt(0, colour);
        // The blob fades to its own colour at alpha 0. Past the radius the gradient stays at this
        // transparent end, so filling the whole picture changes only the circle.
        blob.setColorAt(1, QColor(colour.red(), colour.green(), colour.blue(), 0));
        painter.fillRect(image.rect(), blob);
    }
    for (int i = 0; i < 400; ++i) {
        painter.setPen(QPen(QColor::fromHsv(random.bounded(360), 60, random.bounded(256), 90), 1 + random.bounded(3)));
        const QPointF a(random.bounded(size.width()), random.bounded(size.height()));
        painter.drawLine(a, a + QPointF(random.bounded(80) - 40, random.bounded(80) - 40));
    }
    painter.end();
    // Noise goes in while the picture is opaque. In premultiplied pixels no channel may exceed
    // alpha, and after the cut-out the offset could break that at the edge and in the transparent
    // part. The amount runs from 3 to 7.
    addNoise(image, 3 + index % 5, quint32(index));
    if (index % 2 == 1) {
        QImage cut(size, QImage::Format_ARGB32_Premultiplied);
        cut.fill(Qt::transparent);
        QPainter p(&cut);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // For 1280 × 960 the ellipse is 1024 × 864 and starts at 128, 48. What lies outside keeps
        // the transparent fill.
        shape.addEllipse(QRectF(size.width() * 0.1, size.height() * 0.05, size.width() * 0.8, size.height() * 0.9));
        p.setClipPath(shape);
        p.drawImage(0, 0, image);
        p.end();
        return cut;
    }
    return image;
}

QImage card(int index)
{
    static const char* const texts[] = {
        "# Plans for the week\n\n- call the *printer*\n- finish the **draft**\n- book the train",
        "## Reading list\n\n1. The Dispossessed\n2. Middlemarch\n3. A Fire Upon the Deep\n\n> slow down",
        "Meeting notes: we agreed to move the release by one week. `build.sh` fails on the new runner.",
        "### Ideas\n\nA board that shows the *whole* project at once, with links between the cards and a "
        "[reference](https://example.org) to the design notes.",
        "# Card\n\nSome *text* for a card.",
    };
    static const QSize sizes[] = {{260, 140}, {400, 240}, {300, 200}, {260, 300}};
    // Five texts against four sizes repeat as a pair only after 20 cards, so the 17 cards in
    // pictures() all differ. The last argument is empty for indexes 0, 7 and 14, and otherwise a
    // number from 1 to 6.
    return ZCanvasImages::markdownCard(QString::fromUtf8(texts[index % 5]), sizes[index % 4],
        index % 7 == 0 ? QString() : QString::number(index % 6 + 1));
}

QImage screenshot(int index)
{
    QRandomGenerator random(quint32(900 + index));
    const QSize size(1600, 900);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect window(40, 30, size.width() - 80, size.height() - 70);
    // The window shadow: translucent rings around the frame.
    for (int i = 24; i > 0; --i) {
        painter.setPen(Qt::NoPen);
        // Alpha grows from 1 at the outermost ring (i = 24) to 32 at the innermost (i = 1). The
        // filled shapes overlap, so the shadow also builds up towards the frame.
        painter.setBrush(QColor(0, 0, 0, 4 * (25 - i) / 3));
        // The rings sit 6 pixels lower than the window. The largest reaches from 16 at the left
        // and 12 at the top to 30 pixels below the window, which still fits in the margins left
        // around it.
        painter.drawRoundedRect(window.adjusted(-i, -i + 6, i, i + 6), 12 + i, 12 + i);
    }
    const bool dark = index % 2 == 0;
    painter.setBrush(dark ? QColor(0x1e, 0x1f, 0x22) : QColor(0xf4, 0xf5, 0xf7));
    painter.drawRoundedRect(window, 10, 10);
    painter.setBrush(dark ? QColor(0x2b, 0x2d, 0x31) : QColor(0xe3, 0xe5, 0xe8));
    // The strip starts 10 pixels down, the corner radius, so the rounded top corners stay visible.
    // It ends 44 below the top, where the sidebar begins.
    painter.drawRect(QRect(window.left(), window.top() + 10, window.width(), 34));
    const QRect sidebar(window.left(), window.top() + 44, 260, window.height() - 44);
    painter.setBrush(dark ? QColor(0x25, 0x26, 0x29) : QColor(0xeb, 0xec, 0xef));
    painter.drawRect(sidebar);
    QFont font(QStringLiteral("Open Sans"));
    font.setPixelSize(13);
    painter.setFont(font);
    const QColor text = dark ? QColor(0xdc, 0xdd, 0xde) : QColor(0x20, 0x21, 0x24);
    static const QStringList words = QStringLiteral(
        "the board shows every item of the library with its picture title and label where they were placed last time")
                                         .split(QLatin1Char(' '));
    for (int row = 0; row < 30; ++row) {
        const int y = sidebar.top() + 8 + row * 26;
        if (row == index % 30) {
            painter.setBrush(QColor(0x20, 0xa4, 0xf3, 120));
            painter.drawRect(sidebar.left(), y - 4, sidebar.width(), 24);
        }
        painter.setPen(text);
        // The multipliers vary the two words from row to row. With the 20 words above, row 3 of
        // picture 2 takes words 3 and 10, "every picture".
        painter.drawText(sidebar.left() + 36, y + 14,
            words[(row * 7 + index) % words.size()] + QLatin1Char(' ') + words[(row * 3 + 1) % words.size()]);
        // Text needs a pen and the shapes must have none. Resetting it here keeps an outline off
        // this dot and off the highlight of a following row.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromHsv((row * 40 + index * 13) % 360, 150, 220));
        painter.drawEllipse(QRect(sidebar.left() + 12, y + 2, 14, 14));
    }
    // The content: paragraphs, and in every third a picture.
    const QRect content(
        sidebar.right() + 24, window.top() + 64, window.right() - sidebar.right() - 48, window.height() - 90);
    int y = content.top();
    for (int paragraph = 0; y < content.bottom() - 40; ++paragraph) {
        if (paragraph == 1 && index % 3 == 0) {
            // Only indexes divisible by 3 get here, and for those photo() is upright, 960 × 1280.
            // Expanding to cover 360 × 240 therefore gives 360 × 480, and y moves on by 496.
            const QImage picture = photo(index).scaled(360, 240, Qt::KeepAspectRatioByExpanding);
            painter.drawImage(content.left(), y, picture);
            y += picture.height() + 16;
            // The loop still counts the paragraph up, so the picture is placed once and text
            // follows it.
            continue;
        }
        painter.setPen(text);
        // The limit is drawn again at each test, so a paragraph gets four to seven lines, and the
        // number of draws it uses up varies with its length.
        for (int line = 0; line < 4 + random.bounded(4); ++line, y += 20) {
            QString sentence;
            for (int w = 0; w < 14; ++w)
                sentence += words[random.bounded(int(words.size()))] + QLatin1Char(' ');
            painter.drawText(content.left(), y, sentence);
        }
        y += 18;
    }
    painter.end();
    return image;
}

const std::vector<QImage>& pictures()
{
    // 17 photos, 17 cards and 16 screenshots make the fifty. They are drawn at the first call and
    // kept; the benchmarks call this ahead of their loops, so drawing is not timed.
    static const std::vector<QImage> all = [] {
        std::vector<QImage> list;
        for (int i = 0; i < 17; ++i)
            list.push_back(photo(i));
        for (int i = 0; i < 17; ++i)
            list.push_back(card(i));
        for (int i = 0; i < 16; ++i)
            list.push_back(screenshot(i));
        return list;
    }();
    return all;
}

// Args: zlib level, filter set (0 none, 1 sub, 2 up, 3 Paeth, 4 libpng's
// adaptive choice among all five, Qt's default).
void BM_TierPngLevels(benchmark::State& state)
{
    // The second benchmark argument indexes this table, so its order must match the list in the
    // comment above and the range given at registration.
    static const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_PAETH, PNG_ALL_FILTERS};
    const int level = int(state.range(0));
    const int filter = filters[state.range(1)];
    const std::vector<QImage>& all = pictures();
    double raw = 0;
    for (const QImage& picture : all)
        raw += 4.0 * picture.width() * picture.height();
    double bytes = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counters report one set of fifty pictures however many
        // iterations run.
        bytes = 0;
        for (const QImage& picture : all)
            bytes += double(png(picture, level, filter).size());
    }
    state.counters["MB"] = bytes / 1e6;
    // The share of four bytes per pixel: 0.25 means the PNGs take a quarter of the raw size.
    state.counters["ofRaw"] = bytes / raw;
}
// Six levels by five filter sets give 30 runs. One iteration is enough for the sizes, which do not
// change between passes.
BENCHMARK(BM_TierPngLevels)
    ->ArgsProduct({{1, 2, 3, 4, 6, 9}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// What the tiers were before: Qt's PNG writer at its default level.
void BM_TierPngQtDefault(benchmark::State& state)
{
    // The same pictures as in BM_TierPngLevels, so the two MB counters compare directly.
    const std::vector<QImage>& all = pictures();
    double bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const QImage& picture : all) {
            QByteArray out;
            QBuffer buffer(&out);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            bytes += double(out.size());
        }
    }
    state.counters["MB"] = bytes / 1e6;
}
BENCHMARK(BM_TierPngQtDefault)->Unit(benchmark::kMillisecond)->Iterations(1);

// 6000 × 4000 with a transparent border, so the tiers are PNG.
const QImage& bigPicture()
{
    static const QImage picture = [] {
        // The border needs an alpha channel to be stored in, so the conversion comes before
        // painting.
        QImage photo = ZBench::photo(6000, 4000).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&photo);
        // Painting a transparent colour in the default mode would leave the pixels as they were.
        // Clear mode sets them to zero, here the top 40 rows.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(0, 0, 6000, 40, Qt::transparent);
        return photo;
    }();
    return picture;
}

QString scratch(const QString& name)
{
    const QDir dir(qEnvironmentVariable("ZM_TEST_SCRATCH"));
    // Creates the folder itself along with missing parents, and does nothing if it exists.
    dir.mkpath(QStringLiteral("."));
    return dir.filePath(name);
}

void BM_ItemSave24MP(benchmark::State& state)
{
    ZBench::productionLogging();
    const QImage& picture = bigPicture();
    // The name x only serves to get the folder back out of scratch(); no such file is created
    // here.
    const QDir dir(QFileInfo(scratch(QStringLiteral("x"))).path());
    for (auto _ : state) {
        // A new item on each pass carries nothing over from the previous save. Assigning the
        // picture shares its pixels, so the 96 MB are not copied at this point.
        ZItem item;
        item.filename = QStringLiteral("big");
        item.hasImage = true;
        item.image = picture;
        item.imageChanged = true;
        if (!item.saveToDir(dir))
            state.SkipWithError("save failed");
    }
}
// Three repetitions of three saves; the repetitions let the library report mean, median and
// spread.
BENCHMARK(BM_ItemSave24MP)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

// The same four tiers scaled and encoded with bare calls, then written once.
void BM_ItemSave24MPFloor(benchmark::State& state)
{
    const QImage& picture = bigPicture();
    const int edge = defaultItemLongEdge();
    const QString path = scratch(QStringLiteral("floor.bin"));
    for (auto _ : state) {
        // With an edge of 500, a 6000 × 4000 picture gives 500 × 333. The third tier doubles this
        // rounded size to 1000 × 666, so it is exactly twice the second.
        const QSize display = picture.size().scaled(edge, edge, Qt::KeepAspectRatio);
        const QImage tiers[] = {picture.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation),
            picture.scaled(display, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
            picture.scaled(display * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), picture};
        // The four PNGs are joined in one array, so the disk share of the floor is a single write
        // of a single file.
        QByteArray bytes;
        for (const QImage& tier : tiers)
            bytes += png(tier, ItemLevel, ItemFilters);
        // A short write makes the callback return false, so it is reported as a failure instead of
        // passing for a fast run.
        if (!writeFileAtomically(path, [&bytes](QIODevice* out) { return out->write(bytes) == bytes.size(); }))
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_ItemSave24MPFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

} // namespace
