// Documents made to hurt, opened from a board with an unsaved edit as a
// user opens them (a double click on the item, through the registered
// viewers): a PDF whose outline loops, one whose page tree loops, a book
// whose spine lists one large chapter thousands of times, and Markdown
// with thousands of repeated headings that frames a local file. Each opens
// bounded or is refused with its reason, and the edit still saves.
#include "../board/tst_board_window.h"
#include "tst_epub_fixture.h"
#include "tst_pdf_fixtures.h"
#include "tst_reader_scheme.h"

#include "ZEpubUrlSchemeHandler.h"
#include "ZEpubWindow.h"
#include "ZPdfViewerRegistration.h"
#include "ZPdfWindow.h"
#include "ZReaderViewer.h"
#include "ZTargetExecutor.h"
#include "ZViewerRegistry.h"

#include <QPdfDocument>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

using namespace BoardFixture;

namespace {

const bool schemeRegistered = registerReaderScheme();

QString writeHostileFile(const QString& name, const QByteArray& bytes)
{
    const QString path = ZTest::scratchDir(QStringLiteral("hostile")) + QLatin1Char('/') + name;
    EXPECT_TRUE(ZTest::writeAll(path, bytes));
    return path;
}

QByteArray changelog()
{
    QByteArray md = "# Changes\n\n<iframe src=\"file:///etc/passwd\"></iframe>\n\n";
    for (int i = 0; i < 6000; ++i)
        md += "## " + QByteArray::number(i) + "\n### Added\n* a\n### Fixed\n* b\n### Changed\n* c\n";
    return md;
}

class HostileDocuments : public BoardWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(schemeRegistered);
        BoardWindowTest::SetUp();
        ZViewerRegistry::clear();
        registerPdfViewer();
        registerReaderViewer();
    }
    void TearDown() override
    {
        for (const ZTargetRoute::Viewer route : {ZTargetRoute::Pdf, ZTargetRoute::Reader})
            delete board->targetExecutor->windowSlot(route).data();
        ZViewerRegistry::clear();
        BoardWindowTest::TearDown();
    }

    // One item per file, opened in the program's own viewer windows.
    void boardWith(const QStringList& files)
    {
        writeBackground(QStringLiteral("bg.png"), QSize(3000, 1000), Qt::darkGray);
        QList<ZItemPlacement> placements;
        for (int i = 0; i < files.size(); ++i) {
            ItemSpec spec;
            spec.image = solidImage(QSize(150, 100), Qt::blue);
            spec.target = files.at(i);
            spec.targetType = QStringLiteral("document/e-book");
            spec.settings = {{QStringLiteral("openWithZelmor"), true}, {QStringLiteral("isLink"), true}};
            const QString name = QStringLiteral("doc%1").arg(i);
            writeItem(name, spec);
            ZItemPlacement p;
            p.filename = name;
            p.size = QSize(150, 100);
            p.pos = QPointF(50 + 180 * i, 300);
            placements.append(p);
        }
        ZEnvironmentData header;
        header.bgFilename = QStringLiteral("bg.png");
        envFile = writeEnv(QStringLiteral("Hostile.env"), header, placements);
        makeBoard();
        ASSERT_TRUE(board->open(envFile));
        pump();
    }

    template <class W> W* viewer(ZTargetRoute::Viewer route) const
    {
        return qobject_cast<W*>(board->targetExecutor->windowSlot(route).data());
    }

    QString envFile;
};

} // namespace

TEST_F(HostileDocuments, EachOpensBoundedOrIsRefusedAndTheBoardStillSaves)
{
    const QString loopingOutline
        = writeHostileFile(QStringLiteral("looping-outline.pdf"), PdfFixture::loopingOutline());
    const QString loopingPages = writeHostileFile(QStringLiteral("looping-pages.pdf"), PdfFixture::loopingPageTree());
    const QString repeats = ZTest::scratchDir(QStringLiteral("hostile")) + QStringLiteral("/repeats.epub");
    ASSERT_TRUE(writeZip(repeats, repeatedSpineBook(largeChapterBody(2 * 1024 * 1024), 3000)));
    const QString markdown = writeHostileFile(QStringLiteral("changelog.md"), changelog());
    boardWith({loopingOutline, loopingPages, repeats, markdown});
    ASSERT_EQ(board->boardItems().size(), 4);

    // The unsaved edit: the first item moved.
    ZGraphicsItem* moved = board->findSceneItem(QStringLiteral("doc0"));
    ASSERT_NE(moved, nullptr);
    moved->setPos(moved->pos() + QPointF(0, 120));
    const QPointF movedTo = moved->pos();

    doubleClickOn(board->findSceneItem(QStringLiteral("doc0")));
    auto* pdf = viewer<ZPdfWindow>(ZTargetRoute::Pdf);
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(pdf->document()->status(), QPdfDocument::Status::Ready);
    EXPECT_EQ(pdf->currentPath(), loopingOutline);
    EXPECT_TRUE(prompt->asked.isEmpty());
    ZTest::keepScreenshot(pdf->grab().toImage(), QStringLiteral("hostile-looping-outline"));

    doubleClickOn(board->findSceneItem(QStringLiteral("doc1")));
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].text,
        QStringLiteral("Could not open \"looping-pages.pdf\".\n\nIts list of pages is damaged (it loops or names "
                       "pages that are not there)."));
    EXPECT_EQ(pdf->currentPath(), loopingOutline);

    doubleClickOn(board->findSceneItem(QStringLiteral("doc2")));
    auto* reader = viewer<ZEpubWindow>(ZTargetRoute::Reader);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->windowTitle(), QStringLiteral("A Book — Zelmor Reader"));
    EXPECT_EQ(prompt->asked.size(), 1);

    auto* view = reader->findChild<QWebEngineView*>();
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    doubleClickOn(board->findSceneItem(QStringLiteral("doc3")));
    // Rendered on another thread: the title follows once it is done.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reader->windowTitle() == QStringLiteral("Changes — Zelmor Reader"); }, 60000));
    EXPECT_EQ(prompt->asked.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty() && view->url().path() == "/changelog.md"; }, 60000));
    ZTest::keepScreenshot(reader->grab().toImage(), QStringLiteral("hostile-changelog"));

    // The board answered throughout; its edit saves.
    ASSERT_TRUE(board->save());
    QString error;
    const std::optional<ZEnvironmentFile> back = ZEnvironmentFile::read(envFile, &error);
    ASSERT_TRUE(back.has_value()) << error.toStdString();
    ASSERT_EQ(back->placements.size(), 4);
    EXPECT_EQ(back->placements[0].filename, QStringLiteral("doc0"));
    EXPECT_EQ(back->placements[0].pos, movedTo);
}
