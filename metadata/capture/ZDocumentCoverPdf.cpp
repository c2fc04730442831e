#include "ZDocumentCover.h"

#include "ZRenderedPage.h"

#include <QPdfDocument>
#include <QtMath>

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
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None || page < 0)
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
