// The inline PDF widget: where it opens, its fading bar, Control-wheel zoom,
// the bar's layout and the host's geometry.

#include "ZInlinePdfWidget.h"
#include "ZPdfSessionStore.h"
#include "ZPdfViewerRegistration.h"
#include "ZTestSupport.h"
#include "ZViewerRegistry.h"
#include "tst_pdf_fixtures.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <memory>

// Stands in for the board's inline player host: a frame with its signals.
class InlineHostFrame : public QFrame
{
    Q_OBJECT

signals:
    // The view takes this origin and size in the widget's own coordinates. A size of (-1, -1) ends
    // that and lets the view fill the widget again.
    void geometryUpdated(QPoint origin, QSize size);
    void fullScreenChanged(bool on);
};

namespace {

using Settings = QHash<QString, QVariant>;

// Positions follow the content, so tests that look at stored positions
// give their file a word of its own.
QString twelvePages(const QString& word = QString())
{
    // Calls share one path, so a later call overwrites the file of an earlier one. The check is an
    // EXPECT because a fatal assertion cannot stand in a function that returns a value.
    const QString path = ZTest::scratchDir() + QStringLiteral("/twelve.pdf");
    EXPECT_TRUE(PdfFixture::writePages(path, QList<QSizeF>(12, QSizeF(300, 400)), {{0, QPointF(50, 200), word}}));
    return path;
}

// Files are read off the GUI thread: waits for the widget's.
void loaded(const ZInlinePdfWidget& w)
{
    // The lambda is polled while events keep being handled, for up to a minute. isOpening() also
    // turns false when a file fails to load, so the refused files can be waited for in the same
    // way. A timeout returns from this helper alone, not from the calling test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isOpening(); }, 60000));
    ZTest::pump();
}

// Counts from zero, while the page label counts from one: index 2 is shown as "3 / 12".
int currentPage(const ZInlinePdfWidget& w)
{
    return w.view()->pageNavigator()->currentPage();
}

TEST(InlinePdfWidget, TheBarFadesInOnEntryAndOutThreeSecondsAfterLeaving)
{
    ZInlinePdfWidget w(twelvePages(), {});
    loaded(w);
    // isHidden() reports an explicit hide. isVisible() would be false here in either case, because
    // the widget itself is not shown yet.
    EXPECT_TRUE(w.toolbar()->isHidden());
    EXPECT_EQ(w.opacityEffect()->opacity(), 0.0);
    w.resize(500, 400);
    w.show();
    ZTest::pump();

    // The events are made by hand and sent synchronously, so the test needs no real pointer and
    // can check the bar on the next line.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(&w, &enter);
    EXPECT_TRUE(w.toolbar()->isVisible());
    EXPECT_EQ(w.fadeIn()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(w.fadeIn()->duration(), 150);
    // Moving the animation's clock to its full 150 ms gives the final opacity without waiting.
    w.fadeIn()->setCurrentTime(150);
    EXPECT_DOUBLE_EQ(w.opacityEffect()->opacity(), 1.0);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&w, &leave);
    // Leaving only arms the timer. The bar stays visible for the 3000 ms, and the test reads the
    // timer's settings instead of sitting them out.
    EXPECT_TRUE(w.hideTimer()->isActive());
    EXPECT_TRUE(w.hideTimer()->isSingleShot());
    EXPECT_EQ(w.hideTimer()->interval(), 3000);
    EXPECT_TRUE(w.toolbar()->isVisible());

    // What the hide timer does when it fires.
    w.beginFadeOut();
    EXPECT_EQ(w.fadeOut()->duration(), 400);
    // 200 of 400 ms is half the way from 1.0 to 0.0, hence about 0.5.
    w.fadeOut()->setCurrentTime(200);
    EXPECT_NEAR(w.opacityEffect()->opacity(), 0.5, 0.01);
    // Entering again mid-fade starts over from transparent.
    QCoreApplication::sendEvent(&w, &enter);
    // Both animations drive the opacity of the same effect, so the fade-out has to stop before the
    // fade-in runs. The hide timer must be off too, or it would hide the bar under the pointer.
    EXPECT_EQ(w.fadeOut()->state(), QAbstractAnimation::Stopped);
    EXPECT_FALSE(w.hideTimer()->isActive());
    EXPECT_EQ(w.opacityEffect()->opacity(), 0.0);
    EXPECT_EQ(w.fadeIn()->state(), QAbstractAnimation::Running);

    w.beginFadeOut();
    // Reaching the full duration ends the animation, and the bar must then be hidden, not just
    // transparent. A transparent bar would still take mouse clicks.
    w.fadeOut()->setCurrentTime(400);
    EXPECT_FALSE(w.toolbar()->isVisible());
}

// One turn of the wheel and the zoom it should give. An expectedZoom equal to startZoom means that
// the scroll position must not move either.
struct WheelCase
{
    const char* name;
    double startZoom;
    // Vertical angle in eighths of a degree: 120 is one notch of a usual wheel, and positive
    // values zoom in.
    int delta;
    double expectedZoom;
};

class InlinePdfZoom : public ::testing::TestWithParam<WheelCase>
{
};

TEST_P(InlinePdfZoom, ControlWheelZoomsAroundThePointersHeight)
{
    const WheelCase c = GetParam();
    ZInlinePdfWidget w(twelvePages(), {});
    loaded(w);
    w.resize(500, 400);
    w.show();
    w.view()->setZoomFactor(c.startZoom);
    ZTest::pump();
    QScrollBar* bar = w.view()->verticalScrollBar();
    // A third of the way down leaves room to scroll both ways, so the expected position is not
    // simply one end of the range.
    bar->setValue(bar->maximum() / 3);
    const int v = bar->value();
    const QPointF pointer(100, 150);
    // The event goes to the viewport, where wheel events of a scroll area arrive. The pixel delta
    // stays null, so the angle delta alone carries the movement.
    QWheelEvent wheel(pointer, w.view()->viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, c.delta), Qt::NoButton,
        Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w.view()->viewport(), &wheel);
    // Holds for a delta of 0 as well: the event is taken although nothing changes.
    EXPECT_TRUE(wheel.isAccepted());
    EXPECT_DOUBLE_EQ(w.view()->zoomFactor(), c.expectedZoom);
    // Comparing doubles exactly works here because the unchanged case uses the literal 1.0 for
    // both values.
    if (c.expectedZoom == c.startZoom) {
        EXPECT_EQ(bar->value(), v);
    } else {
        // The document height under the pointer is 150 + v. It grows with the zoom, and taking off
        // 150 puts it back under the pointer. With v = 900 and a zoom from 1.0 to 1.2 that is 1050
        // * 1.2 - 150 = 1110.
        const double expected = std::round((150 + v) * c.expectedZoom / c.startZoom - 150);
        // The range is read after the zoom, since the new document height changes it. Near either
        // end the bar cannot follow the pointer any further and stops there.
        EXPECT_EQ(bar->value(), int(std::clamp(expected, double(bar->minimum()), double(bar->maximum()))));
    }
}

// The factor for zooming out is 1 / 1.2, so one notch each way returns to the start. The last two
// cases would pass the limits: 9.5 * 1.2 = 11.4 is held at 10, and 0.11 / 1.2 = 0.092 is held at
// 0.1.
INSTANTIATE_TEST_SUITE_P(Cases, InlinePdfZoom,
    ::testing::Values(WheelCase{"in", 1.0, 120, 1.2}, WheelCase{"out", 1.2, -120, 1.2 * 0.8333333333333334},
        WheelCase{"sideways does nothing", 1.0, 0, 1.0}, WheelCase{"stops at ten", 9.5, 120, 10.0},
        WheelCase{"stops at a tenth", 0.11, -120, 0.1}),
    [](const auto& info) {
        std::string name = info.param.name;
        // Test names may not hold spaces, so "stops at ten" becomes "stops_at_ten". The cast
        // matters because isalnum() is undefined for negative char values.
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(InlinePdfWidget, TheNextButtonMovesRightWhenThePageLabelGrows)
{
    ZInlinePdfWidget w(twelvePages(), {});
    loaded(w);
    w.resize(500, 400);
    w.show();
    ZTest::pump();
    // jump() takes an index from zero, so 8 gives "9 / 12". No events are pumped before the
    // checks, so the label and the bar's layout have to follow the jump at once.
    w.view()->pageNavigator()->jump(8, QPointF(), 0);
    EXPECT_EQ(w.pageLabel()->text(), QStringLiteral("9 / 12"));
    const int before = w.nextButton()->x();
    w.view()->pageNavigator()->jump(9, QPointF(), 0);
    EXPECT_EQ(w.pageLabel()->text(), QStringLiteral("10 / 12"));
    EXPECT_GT(w.nextButton()->x(), before);
    // The button's place is worked out from the current widths of its left neighbours plus 8
    // pixels, so a label that grew without a new layout would fail here.
    EXPECT_EQ(w.nextButton()->x(), w.previousButton()->width() + w.pageLabel()->width() + 8);

    w.nextButton()->click();
    EXPECT_EQ(currentPage(w), 10);
    w.previousButton()->click();
    w.previousButton()->click();
    EXPECT_EQ(currentPage(w), 8);
}

TEST(InlinePdfWidget, AnItemLargerThanTheFrameKeepsItsSize)
{
    InlineHostFrame host;
    host.resize(500, 300);
    // The host is the parent and deletes the widget, so a plain pointer is enough.
    auto* w = new ZInlinePdfWidget(twelvePages(), {}, &host);
    loaded(*w);
    QObject::connect(&host, &InlineHostFrame::geometryUpdated, w, &ZInlinePdfWidget::onGeometryUpdated);
    w->setGeometry(host.rect());
    host.show();
    ZTest::pump();
    // The view now starts 120 pixels above the 300 pixel high frame and ends at 580, which is 280
    // pixels below it.
    emit host.geometryUpdated(QPoint(0, -120), QSize(500, 700));
    EXPECT_EQ(w->view()->geometry(), QRect(0, -120, 500, 700));
    // A resize of the widget must not pull the view back to the widget's own size while a geometry
    // from the host is in force.
    w->resize(480, 280);
    EXPECT_EQ(w->view()->geometry(), QRect(0, -120, 500, 700));
    // The negative size drops the host's geometry, and the view takes the widget's present 480 by
    // 280.
    emit host.geometryUpdated(QPoint(0, 0), QSize(-1, -1));
    EXPECT_EQ(w->view()->geometry(), w->rect());
}

TEST(InlinePdfWidget, OpensWhereTheItemSaysAndStoresOnlyResumedPositions)
{
    const QString path = twelvePages(QStringLiteral("resume"));
    {
        // pageNum counts from one, so 3 opens index 2.
        ZInlinePdfWidget w(path, {{QStringLiteral("isPageNum"), true}, {QStringLiteral("pageNum"), 3}});
        loaded(w);
        w.resize(500, 400);
        w.show();
        ZTest::pump();
        EXPECT_EQ(currentPage(w), 2);
        EXPECT_EQ(w.pageLabel()->text(), QStringLiteral("3 / 12"));
    }
    // The widget is gone by now, so a position saved while closing would be found as well.
    EXPECT_FALSE(ZPdfSessionStore::loadPosition(path).valid);
    {
        // A named destination also counts as a place given by the item: the widget opens on the
        // first page here and again stores nothing.
        ZInlinePdfWidget w(path, {{QStringLiteral("isNamedDest"), true}, {QStringLiteral("namedDest"), "x"}});
        loaded(w);
        ZTest::pump();
        EXPECT_EQ(currentPage(w), 0);
    }
    EXPECT_FALSE(ZPdfSessionStore::loadPosition(path).valid);

    // With empty settings the widget resumes from the store: it opens at page 6, and the page it
    // was last moved to, 4, replaces that entry.
    ZPdfSessionStore::savePosition(path, ZPdfPosition{6, 0.0, 1.0, true});
    {
        ZInlinePdfWidget w(path, {});
        loaded(w);
        w.resize(500, 400);
        w.show();
        ZTest::pump();
        EXPECT_EQ(ZPdfSessionStore::capture(w.view(), w.document()).page, 6);
        w.view()->pageNavigator()->jump(4, QPointF(), 0);
        ZTest::pump();
    }
    EXPECT_EQ(ZPdfSessionStore::loadPosition(path).page, 4);
}

TEST(InlinePdfWidget, AFileThatDoesNotLoadSaysWhyShowsPageOneOfOneAndStoresNothing)
{
    const QString bad = ZTest::scratchDir() + QStringLiteral("/bad.pdf");
    ASSERT_TRUE(ZTest::writeAll(bad, QByteArray("not a pdf at all")));
    {
        ZInlinePdfWidget w(bad, {});
        loaded(w);
        QSignalSpy close(&w, &ZInlinePdfWidget::closeRequested);
        w.resize(300, 200);
        w.show();
        ZTest::pump();
        // Fatal, because the lines below go through the pointer, which stays null when a file
        // opens.
        ASSERT_NE(w.faultLabel(), nullptr);
        EXPECT_TRUE(w.faultLabel()->isVisible());
        EXPECT_EQ(w.faultLabel()->text(),
            QStringLiteral("Could not show \"bad.pdf\".\nThe file is missing, unreadable, or not a valid PDF."));
        EXPECT_EQ(w.pageLabel()->text(), QStringLiteral("1 / 1"));
        // The middle of the viewport must show the plain backdrop. A white pixel would mean that a
        // page was painted.
        const QImage image = w.view()->viewport()->grab().toImage();
        EXPECT_EQ(QColor(image.pixel(image.width() / 2, image.height() / 2)), QColor(0x2D, 0x2D, 0x2A));
        const auto buttons = w.toolbar()->findChildren<QToolButton*>();
        // findChildren() lists the buttons in child order, and the last of the three is the one
        // that asks to close.
        ASSERT_EQ(buttons.size(), 3);
        buttons.last()->click();
        EXPECT_EQ(close.count(), 1);
    }
    EXPECT_FALSE(ZPdfSessionStore::loadPosition(bad).valid);
}

// As the board makes them: a looping page tree, one nested 20,000 levels
// deep (flat or packed in an object stream) and a file locked with a
// password never reach Qt's engine, and the widget says why; a looping
// outline opens (the inline view shows no bookmarks).
TEST(InlinePdfWidget, AHostileFileOnTheBoardSaysWhatHappenedOrOpens)
{
    // A file, and the sentence the widget has to give as the reason for not showing it.
    struct Refused
    {
        QString name;
        QByteArray bytes;
        QString reason;
    };
    const QList<Refused> refusals = {
        {QStringLiteral("deep.pdf"), PdfFixture::deepPageTree(20000),
            QStringLiteral("Its list of pages is nested more than 256 levels deep.")},
        {QStringLiteral("deep-packed.pdf"), PdfFixture::assemblePacked(PdfFixture::deepPageTreeObjects(20000)),
            QStringLiteral("Its list of pages is nested more than 256 levels deep.")},
        {QStringLiteral("locked.pdf"), PdfFixture::passwordLocked(), QStringLiteral("It is locked with a password.")},
        {QStringLiteral("certificate.pdf"),
            PdfFixture::encrypted("<< /Filter /Adobe.PubSec /V 4 /R 4 /P -4 >>", PdfFixture::EncryptAt::Object),
            QStringLiteral("It is encrypted in a way Zelmor cannot open.")},
    };
    // Unlike the tests above, the widget is shown before loading ends, so the message has to
    // appear in a widget that is already visible.
    for (const Refused& r : refusals) {
        const QString path = ZTest::scratchDir() + QLatin1Char('/') + r.name;
        ASSERT_TRUE(PdfFixture::writeBytes(path, r.bytes));
        ZInlinePdfWidget w(path, {});
        w.resize(400, 300);
        w.show();
        loaded(w);
        EXPECT_NE(w.document()->status(), QPdfDocument::Status::Ready) << r.name.toStdString();
        ASSERT_NE(w.faultLabel(), nullptr) << r.name.toStdString();
        EXPECT_TRUE(w.faultLabel()->isVisible());
        // The two-argument arg() fills both places in one pass, so a percent sign inside the name
        // or the reason could not be taken for a place marker.
        EXPECT_EQ(w.faultLabel()->text(), QStringLiteral("Could not show \"%1\".\n%2").arg(r.name, r.reason));
        ZTest::keepScreenshot(w.grab().toImage(), QStringLiteral("pdf-inline-") + r.name);
    }

    // The registry is shared by the whole process. Clearing it before and after keeps entries of
    // other tests out of this one and the reverse.
    ZViewerRegistry::clear();
    registerPdfViewer();
    const ZViewerRegistry::InlineFactory factory = ZViewerRegistry::inlineFactory(ZTargetRoute::Pdf);
    const QString pages = ZTest::scratchDir() + QStringLiteral("/inline-looping-pages.pdf");
    const QString outline = ZTest::scratchDir() + QStringLiteral("/inline-looping-outline.pdf");
    ASSERT_TRUE(PdfFixture::writeBytes(pages, PdfFixture::loopingPageTree()));
    ASSERT_TRUE(PdfFixture::writeBytes(outline, PdfFixture::loopingOutline()));
    ZViewerOpenRequest request;
    request.url = QUrl::fromLocalFile(pages);
    // The factory's widget has no parent, so the unique_ptr owns it, and the pointer below just
    // borrows it.
    std::unique_ptr<QWidget> refused(factory(request));
    auto* widget = qobject_cast<ZInlinePdfWidget*>(refused.get());
    ASSERT_NE(widget, nullptr);
    loaded(*widget);
    widget->resize(400, 300);
    widget->show();
    ZTest::pump();
    EXPECT_NE(widget->document()->status(), QPdfDocument::Status::Ready);
    ASSERT_NE(widget->faultLabel(), nullptr);
    EXPECT_TRUE(widget->faultLabel()->isVisible());
    EXPECT_EQ(widget->faultLabel()->text(),
        QStringLiteral("Could not show \"inline-looping-pages.pdf\".\nIts list of pages is damaged (it loops or names "
                       "pages that are not there)."));
    EXPECT_EQ(widget->pageLabel()->text(), QStringLiteral("1 / 1"));
    ZTest::keepScreenshot(widget->grab().toImage(), QStringLiteral("pdf-inline-looping-pages"));

    request.url = QUrl::fromLocalFile(outline);
    std::unique_ptr<QWidget> opened(factory(request));
    widget = qobject_cast<ZInlinePdfWidget*>(opened.get());
    ASSERT_NE(widget, nullptr);
    loaded(*widget);
    EXPECT_EQ(widget->document()->status(), QPdfDocument::Status::Ready);
    // No label exists at all after a successful load, so callers have to test the pointer before
    // using it.
    EXPECT_EQ(widget->faultLabel(), nullptr);
    ZViewerRegistry::clear();
}

TEST(InlinePdfWidget, TheRegistryMakesItForPdfTargetsAndItsCloseReachesTheBoard)
{
    ZViewerRegistry::clear();
    registerPdfViewer();
    const ZViewerRegistry::InlineFactory factory = ZViewerRegistry::inlineFactory(ZTargetRoute::Pdf);
    ASSERT_TRUE(bool(factory));
    ZViewerOpenRequest request;
    request.url = QUrl::fromLocalFile(twelvePages());
    request.settings = {{QStringLiteral("isPageNum"), true}, {QStringLiteral("pageNum"), 5}};
    int closed = 0;
    // The lambda holds a reference to the counter, which is declared before the widget and so
    // outlives it.
    request.closeInline = [&closed] { ++closed; };
    std::unique_ptr<QWidget> widget(factory(request));
    auto* inlinePdf = qobject_cast<ZInlinePdfWidget*>(widget.get());
    ASSERT_NE(inlinePdf, nullptr);
    loaded(*inlinePdf);
    EXPECT_EQ(inlinePdf->parent(), nullptr);
    EXPECT_EQ(currentPage(*inlinePdf), 4);
    // Emitting the signal directly tests the factory's wiring without the button. A count of 1
    // also shows that the callback is connected once.
    emit inlinePdf->closeRequested();
    EXPECT_EQ(closed, 1);
    ZViewerRegistry::clear();
}

} // namespace

#include "tst_pdf_inline.moc"
