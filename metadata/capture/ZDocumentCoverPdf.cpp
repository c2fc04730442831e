#include "ZDocumentCover.h"

#include "ZPdfStructure.h"
#include "ZRenderedPage.h"

#include <QPdfDocument>
#include <QtMath>

#include <algorithm>

namespace {

// The PDF library starts with the first open document and shuts down with
// the last, and starting it again (fonts, tables) costs more than rendering
// a cover page. One document that never closes keeps it up for the life of
// the process; it is never destroyed, so nothing runs after the application
// object is gone.
void keepPdfLibraryUp()
{
    static const QPdfDocument* const keeper = new QPdfDocument;
    Q_UNUSED(keeper);
}

} // namespace

QImage ZDocumentCover::pdf(const QString& path, int page, int longEdge)
{
    keepPdfLibraryUp();
    // Qt's engine spins for good on a page tree that loops: it gets only a
    // file our own bounded reading found whole.
    if (page < 0 || !ZPdfStructure::read(path).isSafe())
        return {};
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None)
        return {};
    if (longEdge <= 0 || page >= document.pageCount())
        return {};
    const QSizeF points = document.pagePointSize(page);
    if (points.width() <= 0 || points.height() <= 0)
        return {};
    const double scale = longEdge / qMax(points.width(), points.height());
    const QSize size(qRound(points.width() * scale), qRound(points.height() * scale));
    if (size.isEmpty())
        return {};
    QImage rendered = document.render(page, size);
    if (rendered.isNull())
        return {};
    // Transparent parts of the page come out white.
    return ZRenderedPage::onWhite(std::move(rendered));
}

namespace {

// The viewer's backdrop and the shadow it casts around a page: a dark,
// colourless grey (the page itself is paper, or the document's own colours).
bool isBackdrop(QRgb pixel)
{
    const int r = qRed(pixel);
    const int g = qGreen(pixel);
    const int b = qBlue(pixel);
    const int high = std::max({r, g, b});
    const int low = std::min({r, g, b});
    // Black is the page's own (a rule, a banner): the backdrop is grey.
    return high >= 36 && high <= 112 && high - low <= 14;
}

// A row or column belongs to the backdrop when nearly all of it does (a
// few pixels of the page's anti-aliased edge may reach into it).
template <typename PixelAt> bool lineIsBackdrop(int length, PixelAt pixelAt)
{
    int backdrop = 0;
    for (int i = 0; i < length; ++i)
        backdrop += isBackdrop(pixelAt(i)) ? 1 : 0;
    return backdrop * 100 >= length * 96;
}

} // namespace

QImage ZDocumentCover::pageAlone(const QImage& grab)
{
    if (grab.isNull())
        return grab;
    const QImage image = grab.convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    // Never more than a quarter from any side: a page dark at its edge stays
    // whole. Within that quarter the backdrop may come as a gap with the
    // edge of the next (or the previous) page beyond it: everything from the
    // gap outwards goes.
    const int maxRows = h / 4;
    const int maxColumns = w / 4;
    auto row = [&image, w](int y) { return lineIsBackdrop(w, [&image, y](int x) { return image.pixel(x, y); }); };
    int top = 0;
    for (int y = 0; y < maxRows; ++y) {
        if (row(y))
            top = y + 1;
    }
    int bottom = h - 1;
    for (int y = h - 1; y >= h - maxRows; --y) {
        if (row(y))
            bottom = y - 1;
    }
    auto column = [&image, top, bottom](int x) {
        return lineIsBackdrop(bottom - top + 1, [&image, x, top](int i) { return image.pixel(x, top + i); });
    };
    int left = 0;
    for (int x = 0; x < maxColumns; ++x) {
        if (column(x))
            left = x + 1;
    }
    int right = w - 1;
    for (int x = w - 1; x >= w - maxColumns; --x) {
        if (column(x))
            right = x - 1;
    }
    if (top == 0 && left == 0 && bottom == h - 1 && right == w - 1)
        return grab;
    return grab.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
}
