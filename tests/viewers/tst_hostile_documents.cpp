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
#include "ZInlinePdfWidget.h"
#include "ZInlinePlayerHost.h"
#include "ZPdfViewerRegistration.h"
#include "ZPdfWindow.h"
#include "ZProgressDialog.h"
#include "ZReaderViewer.h"
#include "ZTargetExecutor.h"
#include "ZViewerRegistry.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPdfDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <iostream>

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
            delete board->targetExecutor()->windowSlot(route).data();
        board->closeInlinePlayer();
        ZViewerRegistry::clear();
        BoardWindowTest::TearDown();
    }

    // One item per file, opened in the program's own viewer windows (or in
    // the board's inline frame, for the items listed).
    void boardWith(const QStringList& files, const QSet<int>& inlineItems = {})
    {
        writeBackground(QStringLiteral("bg.png"), QSize(3000, 1000), Qt::darkGray);
        QList<ZItemPlacement> placements;
        for (int i = 0; i < files.size(); ++i) {
            ItemSpec spec;
            spec.image = solidImage(QSize(150, 100), Qt::blue);
            spec.target = files.at(i);
            spec.targetType = QStringLiteral("document/e-book");
            spec.settings = {{QStringLiteral("openWithZelmor"), true}, {QStringLiteral("isLink"), true}};
            if (inlineItems.contains(i))
                spec.settings.insert(QStringLiteral("playInline"), true);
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
        return qobject_cast<W*>(board->targetExecutor()->windowSlot(route).data());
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pdf->isOpening(); }, PdfFixture::OpenWaitMs));
    EXPECT_EQ(pdf->document()->status(), QPdfDocument::Status::Ready);
    EXPECT_EQ(pdf->currentPath(), loopingOutline);
    EXPECT_TRUE(prompt->asked.isEmpty());
    ZTest::keepScreenshot(pdf->grab().toImage(), QStringLiteral("hostile-looping-outline"));

    doubleClickOn(board->findSceneItem(QStringLiteral("doc1")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pdf->isOpening(); }, PdfFixture::OpenWaitMs));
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
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return reader->windowTitle() == QStringLiteral("Changes — Zelmor Reader"); }, 60000));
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

namespace {

// The longest stretch the GUI thread went without running its event loop,
// as a timer that asks to run every 20 ms sees it.
class PauseWatch
{
public:
    PauseWatch()
    {
        m_since.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_timer.start(20);
    }
    qint64 takeLongest()
    {
        QCoreApplication::processEvents();
        const qint64 longest = m_longest;
        m_longest = 0;
        m_since.restart();
        return longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

} // namespace

// PDFs made to freeze the program (a page tree 20,000 levels deep with no
// loop, 100,000 pages, a file locked with a password opened after a form),
// each opened from a board with an unsaved edit in the viewer window and in
// the board's inline frame. Each loads off the GUI thread or says why it
// cannot be shown, a closed viewer never comes back with the form, and the
// edit saves. The GUI thread's longest pause per file is printed.
TEST_F(HostileDocuments, DeepLongAndLockedPdfsLoadOffTheGuiThreadOrSayWhyInTheWindowAndInline)
{
    const QString form = writeHostileFile(QStringLiteral("form.pdf"), PdfFixture::buildPdf(2, QSizeF(300, 400), {}));
    const QString deep = writeHostileFile(QStringLiteral("deep.pdf"), PdfFixture::deepPageTree(20000));
    const QString many = writeHostileFile(QStringLiteral("many.pdf"), PdfFixture::manyPages(100000));
    const QString locked = writeHostileFile(QStringLiteral("locked.pdf"), PdfFixture::passwordLocked());
    boardWith({form, deep, many, locked, deep, many, locked}, {4, 5, 6});
    ASSERT_EQ(board->boardItems().size(), 7);
    ZGraphicsItem* moved = board->findSceneItem(QStringLiteral("doc0"));
    ASSERT_NE(moved, nullptr);
    moved->setPos(moved->pos() + QPointF(0, 120));
    const QPointF movedTo = moved->pos();

    PauseWatch pauses;
    QElapsedTimer clock;
    QStringList table;
    const auto row = [&](const QString& file, const QString& where, const QString& outcome) {
        table.append(QStringLiteral("%1 | %2 | %3 | %4 s | %5 ms")
                         .arg(file, where, outcome)
                         .arg(clock.elapsed() / 1000.0, 0, 'f', 2)
                         .arg(pauses.takeLongest()));
    };
    const auto openItem = [&](int index) {
        pauses.takeLongest();
        clock.start();
        doubleClickOn(board->findSceneItem(QStringLiteral("doc%1").arg(index)));
    };

    openItem(0);
    auto* pdf = viewer<ZPdfWindow>(ZTargetRoute::Pdf);
    ASSERT_NE(pdf, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pdf->isOpening(); }, PdfFixture::OpenWaitMs));
    EXPECT_TRUE(pdf->isVisible());
    EXPECT_EQ(pdf->currentPath(), form);
    row(QStringLiteral("form.pdf"), QStringLiteral("window"), QStringLiteral("opened, 2 pages"));
    pdf->close();

    struct Refused
    {
        int item;
        QString name;
        QString reason;
    };
    for (const Refused& r : {Refused{3, QStringLiteral("locked.pdf"), QStringLiteral("It is locked with a password.")},
             Refused{1, QStringLiteral("deep.pdf"),
                 QStringLiteral("Its list of pages is nested more than 256 levels deep.")}}) {
        prompt->asked.clear();
        openItem(r.item);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pdf->isOpening(); }, PdfFixture::OpenWaitMs));
        ASSERT_EQ(prompt->asked.size(), 1) << r.name.toStdString();
        EXPECT_EQ(prompt->asked[0].text, QStringLiteral("Could not open \"%1\".\n\n%2").arg(r.name, r.reason));
        // The closed viewer stays closed and holds nothing of the form.
        EXPECT_FALSE(pdf->isVisible());
        EXPECT_NE(pdf->document()->status(), QPdfDocument::Status::Ready);
        row(r.name, QStringLiteral("window"), QStringLiteral("refused: ") + r.reason);
    }

    prompt->asked.clear();
    openItem(2);
    // Long enough to show its progress, with Cancel, though the viewer is
    // not up yet.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !pdf->isOpening() || (pdf->openingProgress() && pdf->openingProgress()->isVisible()); },
        PdfFixture::OpenWaitMs));
    if (pdf->isOpening()) {
        EXPECT_NE(pdf->openingProgress()->cancelButton(), nullptr);
        ZTest::keepScreenshot(pdf->openingProgress()->grab().toImage(), QStringLiteral("hostile-many-pages-progress"));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pdf->isOpening(); }, PdfFixture::OpenWaitMs));
    EXPECT_TRUE(prompt->asked.isEmpty());
    EXPECT_TRUE(pdf->isVisible());
    EXPECT_EQ(pdf->document()->pageCount(), 100000);
    row(QStringLiteral("many.pdf"), QStringLiteral("window"), QStringLiteral("opened, 100,000 pages"));
    pdf->close();

    struct Inline
    {
        int item;
        QString name;
        QString shown;
    };
    for (const Inline& i : {Inline{4, QStringLiteral("deep.pdf"),
                                QStringLiteral("Could not show \"deep.pdf\".\nIts list of pages is nested more than "
                                               "256 levels deep.")},
             Inline{6, QStringLiteral("locked.pdf"),
                 QStringLiteral("Could not show \"locked.pdf\".\nIt is locked with a password.")},
             Inline{5, QStringLiteral("many.pdf"), QString()}}) {
        openItem(i.item);
        ASSERT_TRUE(board->inlinePlayerHost());
        auto* widget = qobject_cast<ZInlinePdfWidget*>(board->inlinePlayerHost()->content());
        ASSERT_NE(widget, nullptr) << i.name.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !widget->isOpening(); }, PdfFixture::OpenWaitMs));
        if (i.shown.isEmpty()) {
            EXPECT_EQ(widget->faultLabel(), nullptr);
            EXPECT_EQ(widget->document()->pageCount(), 100000);
            row(i.name, QStringLiteral("inline"), QStringLiteral("opened, 100,000 pages"));
        } else {
            ASSERT_NE(widget->faultLabel(), nullptr) << i.name.toStdString();
            EXPECT_EQ(widget->faultLabel()->text(), i.shown);
            row(i.name, QStringLiteral("inline"), QStringLiteral("says: ") + QString(i.shown).replace('\n', ' '));
        }
        board->closeInlinePlayer();
        BoardFixture::pump();
    }
    EXPECT_TRUE(prompt->asked.isEmpty());

    ASSERT_TRUE(board->save());
    QString error;
    const std::optional<ZEnvironmentFile> back = ZEnvironmentFile::read(envFile, &error);
    ASSERT_TRUE(back.has_value()) << error.toStdString();
    ASSERT_EQ(back->placements.size(), 7);
    EXPECT_EQ(back->placements[0].pos, movedTo);
    for (const QString& line : table)
        std::cout << "[ hostile ] " << line.toStdString() << std::endl;
}
