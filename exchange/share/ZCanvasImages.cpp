/*
 * Paints cards, frames and dotted backgrounds into fresh images and reads the files they draw on.
 * Cards and frames are laid out in logical units; renderScale picks the pixels per unit, and the
 * painter is scaled once so that later coordinates stay logical. File contents enter through
 * readRegularFile, which bounds the read and checks what was actually opened. readPicture adds
 * decoding to it, and both frame and the pictures inside a card go through readPicture. A null
 * image or null bytes mean failure, and callers test for that before drawing.
 */
#include "ZCanvasImages.h"

#include "ZPathUtils.h"

#include "ZMarkdownBook.h"
#include "ZMarkdownRenderer.h"
#include "ZTheme.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Kept as text, not QColor, because the same values are also pasted into the card's style sheet.
struct Palette
{
    QString card;
    QString text;
    QString muted;
    QString border;
    QString code;
    QString link;
};

// Chosen anew at each call, so a theme change shows in the next picture drawn; the reference stays
// valid because both palettes are static.
const Palette& palette()
{
    static const Palette dark{QStringLiteral("#0E1A26"), QStringLiteral("#E6EDF3"), QStringLiteral("#9AA7B4"),
        QStringLiteral("#2A3B4D"), QStringLiteral("#16273A"), QStringLiteral("#20A4F3")};
    static const Palette light{QStringLiteral("#FFFFFF"), QStringLiteral("#1F2328"), QStringLiteral("#59636E"),
        QStringLiteral("#D1D9E0"), QStringLiteral("#F6F8FA"), QStringLiteral("#0B6FB0")};
    return ZTheme::isDark() ? dark : light;
}

// Card text comes from strangers' canvases: it may name images anywhere on
// this computer or on the network. A card draws only pictures that lie in
// the folder it was given (the canvas's own), a bounded number of them,
// each through the bounded picture reader.
class CardDocument : public QTextDocument
{
public:
    // An empty folder must stay empty: QDir reads an empty path as the working directory, whose
    // pictures would then be allowed.
    explicit CardDocument(const QString& pictureFolder)
        : m_folder(pictureFolder.isEmpty() ? QString() : QDir::cleanPath(QDir(pictureFolder).absolutePath()))
    { }

protected:
    // Called by the text document when its content names a resource. The base class is not asked
    // as a fallback, since it would open local files itself, past the folder check and the picture
    // limits.
    QVariant loadResource(int type, const QUrl& url) override
    {
        if (type != QTextDocument::ImageResource || m_folder.isEmpty() || m_loaded >= MaxPictures)
            return QVariant();
        QString path;
        if (url.isLocalFile())
            path = url.toLocalFile();
        else if (url.scheme().isEmpty() && !url.path().isEmpty())
            path = QDir(m_folder).filePath(url.path());
        // Cleaned before the check so that ".." steps are already applied: with the folder /a/b,
        // "pics/../../x.png" becomes /a/x.png and is refused. An address of another scheme, such
        // as http, leaves the path empty and is refused too.
        path = QDir::cleanPath(path);
        if (path.isEmpty() || !ZPathUtils::isInsideFolder(path, m_folder))
            return QVariant();
        // Counted before the read, so a file that fails to decode uses up one of the eight places
        // as well; refused addresses use none.
        ++m_loaded;
        // No card is larger than this: what is kept of a picture is what can show.
        const QImage picture = ZCanvasImages::readPicture(path, MaxPictureSide).image;
        return picture.isNull() ? QVariant() : QVariant(picture);
    }

private:
    static constexpr int MaxPictures = 8;
    static constexpr int MaxPictureSide = 2048;
    const QString m_folder;
    int m_loaded = 0;
};

// Sizes round up so that no part of the last logical unit is cut: 300 units at 2.926 pixels each
// give 878 pixels. The fill is needed because a new QImage holds undefined pixels.
QImage transparentBuffer(double width, double height, double scale)
{
    QImage image(std::max(1, int(std::ceil(width * scale))), std::max(1, int(std::ceil(height * scale))),
        QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QPainterPath roundedRect(double x, double y, double width, double height, double radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, width, height), radius, radius, Qt::AbsoluteSize);
    return path;
}

} // namespace

QColor ZCanvasImages::canvasColor(const QString& code)
{
    const QString trimmed = code.trimmed();
    static const QHash<QString, QColor> presets = {
        {QStringLiteral("1"), QColor(0xfb, 0x46, 0x4c)},
        {QStringLiteral("2"), QColor(0xe9, 0x97, 0x3f)},
        {QStringLiteral("3"), QColor(0xe0, 0xde, 0x71)},
        {QStringLiteral("4"), QColor(0x44, 0xcf, 0x6e)},
        {QStringLiteral("5"), QColor(0x53, 0xdf, 0xdd)},
        {QStringLiteral("6"), QColor(0xa8, 0x82, 0xff)},
    };
    const auto preset = presets.constFind(trimmed);
    if (preset != presets.cend())
        return preset.value();
    // The "#" is required because QColor also parses colour names: "red" gives an invalid colour
    // here. A malformed "#" text is invalid as well, so callers test isValid before using the
    // result.
    if (trimmed.startsWith(QLatin1Char('#')))
        return QColor::fromString(trimmed);
    return QColor();
}

double ZCanvasImages::renderScale(const QSize& size)
{
    const int longer = std::max({size.width(), size.height(), 1});
    // A longer side of 1000 gives 2.048; 300 would give 6.8 and is held at 4; 4000 would give 0.5
    // and is raised to 1, so large pictures keep one pixel per unit and can exceed 2048 pixels.
    return std::clamp(2048.0 / (longer < 2 ? 1 : longer), 1.0, 4.0);
}

QImage ZCanvasImages::markdownCard(
    const QString& markdown, const QSize& size, const QString& colorCode, const QString& pictureFolder)
{
    const Palette& colours = palette();
    const double w = std::max(size.width(), 24);
    const double h = std::max(size.height(), 24);
    const double scale = renderScale(QSize(int(w), int(h)));
    QImage image = transparentBuffer(w, h, scale);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.scale(scale, scale);

    // Set in by one unit because a stroke is centred on its path: the 2-unit outline then covers 0
    // to 2 and is not cut by the image edge.
    const QPainterPath card = roundedRect(1, 1, w - 2, h - 2, 8);
    painter.fillPath(card, QColor(colours.card));
    const QColor tint = canvasColor(colorCode);
    if (tint.isValid()) {
        // The opacity stays set on the painter, so it must return to 1 before the outline and the
        // text are drawn.
        painter.setOpacity(0.12);
        painter.fillPath(card, tint);
        painter.setOpacity(1.0);
    }
    QPen outline(tint.isValid() ? tint : QColor(colours.border), tint.isValid() ? 2 : 1, Qt::SolidLine, Qt::SquareCap,
        Qt::BevelJoin);
    painter.strokePath(card, outline);

    CardDocument document(pictureFolder);
    QFont font = QGuiApplication::font();
    font.setPixelSize(16);
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    // Must come before setHtml: a default style sheet applies only to HTML set after it.
    document.setDefaultStyleSheet(
        QStringLiteral("body { color: %1; }a { color: %2; text-decoration: none; }h1 { font-size: 26px; } h2 { "
                       "font-size: 22px; } h3 { font-size: 19px; }h4, h5, h6 { font-size: 17px; }code, pre { "
                       "font-family: Consolas, Menlo, monospace; background-color: %3; }blockquote { color: %4; "
                       "margin-left: 12px; }del { color: %4; }table { border-color: %5; }")
            .arg(colours.text, colours.link, colours.code, colours.muted, colours.border));
    // Laying out a long text costs in proportion to it; a card shows only its start.
    document.setHtml(
        QString::fromUtf8(ZMarkdownRenderer::render(QStringView(markdown).left(MaxCardCharacters).toUtf8()).html));

    // A low card keeps its 54-unit margin on the left, a taller one on top. At 300 x 100 the text
    // starts at (54, 12), is 300 - 54 - 12 = 234 wide and has 100 - 12 - 12 = 76 units of height.
    const bool strip = size.height() < 144;
    const double left = strip ? 54 : 12;
    const double top = strip ? 12 : 54;
    // A narrow strip would go negative (24 - 54 - 12 = -42), and a negative text width turns
    // wrapping off in QTextDocument.
    const double textWidth = std::max(w - left - 12, 1.0);
    document.setTextWidth(textWidth);
    const double available = h - top - 12;
    const double laidOut = document.size().height();
    // Short text is centred: 40 units laid out in 76 move down by 18. Text that is too tall starts
    // at the top, and its end is clipped away.
    const double offset = laidOut < available ? (available - laidOut) / 2 : 0;

    painter.save();
    painter.setClipPath(roundedRect(6, 6, w - 12, h - 12, 8));
    painter.translate(left, top + offset);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, QColor(colours.text));
    context.cursorPosition = -1;
    // In document coordinates, after the translation above: the top of the text area lies at
    // -offset. It lets the layout skip blocks that cannot show, while the painter's clip path does
    // the exact cutting.
    context.clip = QRectF(0, -offset, w - left - 12, available);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
    return image;
}

bool ZCanvasImages::isCanvasCard(const QHash<QString, QVariant>& settings, const QString& targetPath)
{
    return !settings.value(QStringLiteral("canvasNodeId")).toString().isEmpty()
        && ZMarkdownBook::isMarkdownPath(targetPath);
}

// Reads four bytes for each character a card may draw, the longest UTF-8 form, so a character
// split at the end of the read falls beyond what markdownCard keeps. No picture folder is passed,
// so these cards show no pictures.
QImage ZCanvasImages::cardForItem(
    const QString& markdownPath, const QSize& size, const QHash<QString, QVariant>& settings)
{
    // Only the start of the file can show on the card: a file of any size,
    // or a pipe or device under a Markdown name, costs at most that much.
    const QByteArray start = readRegularFile(markdownPath, 4 * qint64(MaxCardCharacters));
    // Tests null, not empty: an empty file still gets a blank card.
    if (start.isNull())
        return QImage();
    return markdownCard(QString::fromUtf8(start), size, settings.value(QStringLiteral("canvasColor")).toString());
}

QImage ZCanvasImages::frame(
    const QSize& size, const QString& colorCode, const QString& imagePath, const QString& fillMode)
{
    const double w = std::max(size.width(), 24);
    const double h = std::max(size.height(), 24);
    // Frames stop at two pixels per unit: 300 x 200 would get a scale of 4 but is drawn at 2, as
    // 600 x 400 pixels.
    const double scale = std::min(renderScale(QSize(int(w), int(h))), 2.0);
    QImage image = transparentBuffer(w, h, scale);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    QColor colour = canvasColor(colorCode);
    if (!colour.isValid())
        colour = QColor(palette().muted);
    const QPainterPath shape = roundedRect(1, 1, w - 2, h - 2, 10);
    painter.setOpacity(0.07);
    painter.fillPath(shape, colour);
    painter.setOpacity(1.0);

    if (!imagePath.isEmpty()) {
        // The frame shows no more of it than its own pixels.
        const QImage picture = readPicture(imagePath, int(std::ceil(std::max(w, h) * scale))).image;
        if (!picture.isNull()) {
            painter.save();
            painter.setClipPath(shape);
            const QRectF area(0, 0, w, h);
            if (fillMode == QLatin1String("repeat")) {
                // The brush follows the painter's scale, so one picture pixel covers one logical
                // unit.
                painter.fillRect(area, QBrush(picture));
            } else {
                // A 400 x 200 picture in a 300 x 300 frame becomes 300 x 150 with "ratio". With
                // any other mode it becomes 600 x 300, and centring leaves 150 units on each side
                // for the clip to cut.
                const QSizeF scaled = QSizeF(picture.size())
                                          .scaled(area.size(),
                                              fillMode == QLatin1String("ratio") ? Qt::KeepAspectRatio
                                                                                 : Qt::KeepAspectRatioByExpanding);
                QRectF target(QPointF(0, 0), scaled);
                target.moveCenter(area.center());
                painter.drawImage(target, picture);
            }
            painter.restore();
        }
    }
    // Drawn after the picture and outside its clip, which would otherwise remove the outer half of
    // the line.
    painter.strokePath(shape, QPen(colour, 2));
    return image;
}

QImage ZCanvasImages::background(const QSize& size)
{
    const bool dark = ZTheme::isDark();
    const QColor base = dark ? QColor(0x0E, 0x1A, 0x26).darker(140) : QColor(0xF6, 0xF8, 0xFA).darker(104);
    const QColor dots = dark ? QColor(0x2A, 0x3B, 0x4D).darker(130) : QColor(0xD1, 0xD9, 0xE0);
    // Raised to at least 1 x 1, since a QImage without area is null and cannot be painted on.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(base);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dots);
    // Dots sit in the middle of their 24-unit cells: a 1600 x 1000 board gets columns at 12 to
    // 1596 and rows at 12 to 996, 67 x 42 dots.
    for (int y = 12; y < size.height(); y += 24) {
        for (int x = 12; x < size.width(); x += 24)
            painter.drawEllipse(QRectF(x - 1.3, y - 1.3, 2.6, 2.6));
    }
    return image;
}

// The answer holds only for the moment of the call; readRegularFile therefore checks again on the
// descriptor it has opened.
bool ZCanvasImages::isRegularFile(const QString& path)
{
    struct stat info;
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

QByteArray ZCanvasImages::readRegularFile(const QString& path, qint64 maxBytes, bool* whole)
{
    if (whole)
        *whole = false;
    if (path.isEmpty())
        return QByteArray();
    // Opened without waiting, so that a pipe put in the file's place after
    // any earlier check cannot hold the read; what was opened is checked.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    struct stat info;
    QByteArray bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // The reported size sets the buffer, so bytes beyond it are not returned even when
        // maxBytes would allow them; the probe after the loop then reports that the file went on.
        bytes.resize(qsizetype(std::clamp<qint64>(info.st_size, 0, maxBytes)));
        qint64 got = 0;
        bool failed = false;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                failed = true;
                break;
            }
            // The file became shorter than its reported size: what was read is kept, and this is
            // no failure.
            if (n == 0)
                break;
            got += n;
        }
        if (failed) {
            bytes = QByteArray();
        } else {
            bytes.resize(qsizetype(got));
            // Keeps an empty file apart from a failed read: callers such as cardForItem take null
            // bytes as failure.
            if (bytes.isNull())
                bytes = QByteArray("", 0);
            // One byte more tells whether the file ended: a file of exactly maxBytes is whole, one
            // a byte longer is not. A failed probe leaves `whole` false.
            char extra;
            ssize_t more;
            do
                more = ::read(fd, &extra, 1);
            while (more < 0 && errno == EINTR);
            if (whole)
                *whole = more == 0;
        }
    }
    ::close(fd);
    return bytes;
}

ZPictureReader::Result ZCanvasImages::readPicture(const QString& path, int fitEdge, QByteArray* bytes)
{
    bool whole = false;
    QByteArray data = readRegularFile(path, MaxPictureBytes, &whole);
    ZPictureReader::Result result;
    if (data.isEmpty()) {
        result.error = QCoreApplication::translate("ZCanvasImages", "The file cannot be read as a picture");
        return result;
    }
    if (!whole) {
        result.error = QCoreApplication::translate("ZCanvasImages", "The file is larger than 64 MiB");
        return result;
    }
    ZPictureReader::Options options;
    options.fitEdge = fitEdge;
    result = ZPictureReader::readBytes(data, options);
    // Handed over only after decoding has succeeded; on any failure the caller's `bytes` are left
    // as they were.
    if (bytes && !result.image.isNull())
        *bytes = std::move(data);
    return result;
}

bool ZCanvasImages::isPictureFile(const QString& path)
{
    // A picture says what it is in its first bytes; a large file of another
    // kind is never read further.
    QByteArray head = readRegularFile(path, 64 * 1024);
    if (head.isEmpty())
        return false;
    QBuffer buffer(&head);
    buffer.open(QIODevice::ReadOnly);
    // The suffix is a hint tried first; the reader also looks at the content, so a picture under
    // the wrong suffix can still be recognised. canRead does not decode the whole picture, which
    // is why the head is enough.
    QImageReader reader(&buffer, QFileInfo(path).suffix().toLower().toLatin1());
    return reader.canRead();
}
