// Reading positions per file content: storing under the fingerprint, what a
// view captures, and restoring a view to a stored place.

#include "ZPdfPageLayout.h"
#include "ZPdfSessionStore.h"
#include "ZTestSupport.h"
#include "tst_pdf_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QPdfView>
#include <QScrollBar>
#include <QSettings>

namespace {

// Opens the settings the store writes to, so tests can look at the raw keys. QSettings cannot be
// copied; returning it by value works because the object is built directly in the caller.
QSettings pdfSettings()
{
    return QSettings(QStringLiteral("Zelmor"), QStringLiteral("zpdf"));
}

// Saves under one path, then looks the position up through a moved copy and through a file whose
// tail differs, and last checks the raw entry.
TEST(PdfSessionStore, APositionFollowsTheFileContentNotItsPath)
{
    const QString dir = ZTest::scratchDir();
    const QString path = dir + QStringLiteral("/paper.pdf");
    // Every printable letter on the pages, so the embedded font makes the
    // file larger than the fingerprinted head whichever font the machine
    // gives the writer.
    QList<PdfFixture::Word> words;
    // Characters 33 to 126 in rows of 16: the first row holds 33 to 48, and the sixth starts at
    // 113 and is cut short by the limit of 127.
    for (int line = 0; line < 6; ++line) {
        QString text;
        for (int c = 33 + line * 16; c < 33 + (line + 1) * 16 && c < 127; ++c)
            text.append(QChar(c));
        words.append({0, QPointF(20, 60 + 20 * line), text});
        words.append({1, QPointF(20, 60 + 20 * line), text});
    }
    ASSERT_TRUE(PdfFixture::writePages(path, {QSizeF(300, 400), QSizeF(300, 400)}, words));
    ZPdfSessionStore::savePosition(path, ZPdfPosition{1, 0.25, 1.5, true});

    const QString moved = dir + QStringLiteral("/sub/renamed.PDF");
    // QFile::copy does not create directories, so the target folder has to exist first.
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/sub")));
    ASSERT_TRUE(QFile::copy(path, moved));
    // With the original gone, a lookup by the old path could not succeed.
    ASSERT_TRUE(QFile::remove(path));
    const ZPdfPosition found = ZPdfSessionStore::loadPosition(moved);
    EXPECT_TRUE(found.valid);
    EXPECT_EQ(found.page, 1);
    EXPECT_DOUBLE_EQ(found.fracY, 0.25);
    EXPECT_DOUBLE_EQ(found.zoom, 1.5);

    // A file that differs only after its first 8 KiB, at the same size,
    // shares the position.
    QByteArray bytes = ZTest::readAll(moved);
    // The byte changed below is the last but one. With more than 8202 bytes its index is at least
    // 8201, well past the head that ends at 8191.
    ASSERT_GT(bytes.size(), 8192 + 10);
    // Picks a letter that surely differs from the present byte. It is replaced in place, so the
    // size stays the same.
    bytes[bytes.size() - 2] = bytes[bytes.size() - 2] == 'x' ? 'y' : 'x';
    const QString twin = dir + QStringLiteral("/twin.pdf");
    ASSERT_TRUE(ZTest::writeAll(twin, bytes));
    EXPECT_EQ(ZPdfSessionStore::loadPosition(twin).page, 1);

    QSettings settings = pdfSettings();
    // The group is named by the fingerprint. It is taken from the moved file because the original
    // can no longer be read.
    settings.beginGroup(QStringLiteral("positions/") + ZPdfSessionStore::fingerprint(moved));
    // The whole list is compared, in alphabetical order, so a new key in the store has to be added
    // here as well.
    EXPECT_EQ(settings.childKeys(),
        QStringList({QStringLiteral("fracY"), QStringLiteral("page"), QStringLiteral("path"), QStringLiteral("valid"),
            QStringLiteral("zoom")}));
    // Still the path given when saving: loading through the moved copy does not rewrite it.
    EXPECT_EQ(settings.value(QStringLiteral("path")).toString(), path);
}

TEST(PdfSessionStore, NothingIsStoredForInvalidPositionsOrUnreadableFiles)
{
    const QString dir = ZTest::scratchDir();
    const QString path = dir + QStringLiteral("/fresh.pdf");
    ASSERT_TRUE(PdfFixture::writePages(path, {QSizeF(200, 200), QSizeF(200, 250)}));
    // Three saves that must leave no trace: a position marked invalid, a file that does not exist,
    // and a folder, which exists but has no content to fingerprint.
    ZPdfSessionStore::savePosition(path, ZPdfPosition{1, 0.5, 1.0, false});
    ZPdfSessionStore::savePosition(dir + QStringLiteral("/missing.pdf"), ZPdfPosition{1, 0.5, 1.0, true});
    ZPdfSessionStore::savePosition(dir, ZPdfPosition{1, 0.5, 1.0, true});
    EXPECT_FALSE(ZPdfSessionStore::loadPosition(path).valid);
    EXPECT_FALSE(ZPdfSessionStore::loadPosition(dir + QStringLiteral("/missing.pdf")).valid);
    QSettings settings = pdfSettings();
    settings.beginGroup(QStringLiteral("positions"));
    EXPECT_FALSE(settings.childGroups().contains(ZPdfSessionStore::fingerprint(path)));
    // An entry saved under an empty or shortened fingerprint would show up here as a group name of
    // another length.
    for (const QString& group : settings.childGroups())
        EXPECT_EQ(group.size(), 40);
}

// Ten pages of 300 × 400 points in a shown view.
class PdfSessionView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = ZTest::scratchDir() + QStringLiteral("/ten.pdf");
        ASSERT_TRUE(PdfFixture::writePages(path, QList<QSizeF>(10, QSizeF(300, 400))));
        ASSERT_EQ(document.load(path), QPdfDocument::Error::None);
        view.setDocument(&document);
        view.setPageMode(QPdfView::PageMode::MultiPage);
        view.setZoomMode(QPdfView::ZoomMode::Custom);
        view.setZoomFactor(1.0);
        view.resize(600, 500);
        view.show();
        ZTest::pump();
    }

    // With the scroll set to 0 the rectangle is in document coordinates, the scale of the scroll
    // bar's values. Without that it would shift with the current scroll.
    QRectF docRect(int page) const
    {
        ZPdfPageLayout l = ZPdfPageLayout::fromView(&view, &document, 0);
        l.setScroll(0, 0);
        return l.pageRect(page);
    }

    QString path;
    // Declared before the view so that it is destroyed after it.
    QPdfDocument document;
    QPdfView view;
};

TEST_F(PdfSessionView, CapturesThePageAtTheTopAndTheHiddenShareOfIt)
{
    const QRectF r = docRect(4);
    // Scrolls a third of the page out at the top. Rounding to whole pixels costs at most half a
    // pixel, which on a page 400 pixels high is 0.00125, well within the tolerance of 0.01.
    view.verticalScrollBar()->setValue(int(std::round(r.top() + r.height() / 3)));
    const ZPdfPosition p = ZPdfSessionStore::capture(&view, &document);
    EXPECT_TRUE(p.valid);
    EXPECT_EQ(p.page, 4);
    EXPECT_NEAR(p.fracY, 1.0 / 3.0, 0.01);
    EXPECT_DOUBLE_EQ(p.zoom, 1.0);

    // In the gap below page 4 the next page is at the top, none of it hidden.
    view.verticalScrollBar()->setValue(int(r.bottom()) + 1);
    const ZPdfPosition gap = ZPdfSessionStore::capture(&view, &document);
    // One pixel below the page must still be in the gap; with a spacing of 1 or less it could
    // already be on page 5.
    ASSERT_GT(view.pageSpacing(), 1);
    EXPECT_EQ(gap.page, 5);
    // Exactly 0: the page starts below the top edge, and the distance to it must not come out as a
    // negative share.
    EXPECT_EQ(gap.fracY, 0.0);
}

TEST_F(PdfSessionView, PastTheEndCapturesTheLastPageWhole)
{
    // The huge bottom margin lets the scroll bar run past the last page; with a view 500 pixels
    // high it ends about 2500 pixels below that page.
    view.setDocumentMargins(QMargins(6, 6, 6, 3000));
    ZTest::pump();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    // Makes sure that the last page really has left the view at the top, or the check for 1.0
    // would test something else.
    ASSERT_LT(docRect(9).bottom(), view.verticalScrollBar()->value());
    const ZPdfPosition p = ZPdfSessionStore::capture(&view, &document);
    EXPECT_TRUE(p.valid);
    EXPECT_EQ(p.page, 9);
    EXPECT_DOUBLE_EQ(p.fracY, 1.0);
}

TEST_F(PdfSessionView, WithoutAReadyDocumentNothingIsCapturedOrRestored)
{
    QPdfDocument empty;
    QPdfView other;
    other.setDocument(&empty);
    EXPECT_FALSE(ZPdfSessionStore::capture(&other, &empty).valid);
    // The position is valid and asks for zoom 2.0, so an unchanged factor of 1.0 shows that
    // restore gave up before touching the view.
    ZPdfSessionStore::restore(&other, &empty, ZPdfPosition{3, 0.5, 2.0, true}, true, nullptr);
    EXPECT_EQ(other.zoomFactor(), 1.0);
}

// The last page can only come as far up as the scroll bar allows, so its
// cases keep to a small fraction.
struct RestoreCase
{
    // Also becomes the last part of the test's name, so no two cases may share it.
    const char* name;
    // A QPdfView::ZoomMode as a number: 0 is Custom and 1 is FitToWidth. The same goes for
    // expectedMode.
    int startMode;
    ZPdfPosition position;
    bool applyZoom;
    int expectedPage;
    double expectedFrac;
    int expectedMode;
};

class PdfSessionRestore : public PdfSessionView, public ::testing::WithParamInterface<RestoreCase>
{
};

TEST_P(PdfSessionRestore, BringsTheViewToThePlace)
{
    const RestoreCase c = GetParam();
    view.setZoomMode(QPdfView::ZoomMode(c.startMode));
    ZTest::pump();
    ZPdfSessionStore::restore(&view, &document, c.position, c.applyZoom, nullptr);
    // Restoring scrolls on a later turn of the event loop, so the place can be checked only after
    // this.
    ZTest::pump();
    EXPECT_EQ(int(view.zoomMode()), c.expectedMode);
    // A stored zoom of 0 stands for no zoom, so there is no factor to compare.
    if (c.applyZoom && c.position.zoom > 0) {
        EXPECT_DOUBLE_EQ(view.zoomFactor(), c.position.zoom);
    }
    // Capture serves as the inverse of restore: what it reads back should be the place asked for,
    // after limiting.
    const ZPdfPosition now = ZPdfSessionStore::capture(&view, &document);
    EXPECT_EQ(now.page, c.expectedPage);
    EXPECT_NEAR(now.fracY, c.expectedFrac, 0.01);
}

// Page 12 of ten becomes index 9. The fraction 7.0 is limited to 1, which hides page 2 whole, so
// capture reports the next page with nothing hidden: page 3 at 0.0. Zoom 0 and applyZoom false
// both leave FitToWidth in force.
INSTANTIATE_TEST_SUITE_P(Cases, PdfSessionRestore,
    ::testing::Values(RestoreCase{"custom zoom applied", 0, {3, 0.5, 1.5, true}, true, 3, 0.5, 0},
        RestoreCase{"page past the end shows the last page", 0, {12, 0.05, 1.0, true}, true, 9, 0.05, 0},
        RestoreCase{"fraction above one is limited", 0, {2, 7.0, 1.0, true}, true, 3, 0.0, 0},
        RestoreCase{"zoom zero keeps fit to width", 1, {5, 0.25, 0.0, true}, true, 5, 0.25, 1},
        RestoreCase{"zoom not applied keeps the mode", 1, {6, 0.5, 2.0, true}, false, 6, 0.5, 1}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names: "custom zoom
        // applied" turns into "custom_zoom_applied".
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST_F(PdfSessionView, AFitToWidthCaptureStoresTheFitZoomAndRestoresItAsCustom)
{
    view.setZoomMode(QPdfView::ZoomMode::FitToWidth);
    ZTest::pump();
    const QRectF r = docRect(2);
    view.verticalScrollBar()->setValue(int(r.top() + r.height() / 2));
    const ZPdfPosition p = ZPdfSessionStore::capture(&view, &document);
    const double fit = effectiveZoom(&view, &document);
    // If the fit happened to be 1.0, the stored zoom could not be told from the view's default
    // factor.
    EXPECT_NE(fit, 1.0);
    EXPECT_DOUBLE_EQ(p.zoom, fit);
    ZPdfSessionStore::savePosition(path, p);

    // A second view that starts with Qt's own defaults, so the place and the zoom can come only
    // from the store.
    QPdfView fresh;
    fresh.setDocument(&document);
    fresh.setPageMode(QPdfView::PageMode::MultiPage);
    fresh.resize(600, 500);
    fresh.show();
    ZTest::pump();
    ZPdfSessionStore::restore(&fresh, &document, ZPdfSessionStore::loadPosition(path), true, nullptr);
    ZTest::pump();
    EXPECT_EQ(fresh.zoomMode(), QPdfView::ZoomMode::Custom);
    EXPECT_DOUBLE_EQ(fresh.zoomFactor(), fit);
    const ZPdfPosition back = ZPdfSessionStore::capture(&fresh, &document);
    EXPECT_EQ(back.page, 2);
    // The fraction is a share of the page's height, not a number of pixels, which is why it
    // survives the change of view.
    EXPECT_NEAR(back.fracY, 0.5, 0.01);
}

TEST_F(PdfSessionView, ARestoreWhoseContextIsGoneDoesNotScroll)
{
    // On the heap so that it can be deleted between the restore and the next event-loop turn,
    // where the scrolling would happen. Page 7 lies far down, so a scroll that still ran would
    // show.
    auto* context = new QObject;
    ZPdfSessionStore::restore(&view, &document, ZPdfPosition{7, 0.0, 0.0, true}, true, context);
    delete context;
    ZTest::pump();
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
}

} // namespace
