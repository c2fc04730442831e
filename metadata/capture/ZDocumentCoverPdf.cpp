#include "ZDocumentCover.h"

#include "ZPdfStructure.h"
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
