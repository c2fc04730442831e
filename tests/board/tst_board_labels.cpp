// Labels of a board opened from its file: they go without documents of
// their own, drawn from one layout per item and size, and take the same
// place, size and wrap, and draw the same pixels, as labels laid out one by
// one, for every label setting an item has.
#include "tst_board_window.h"

#include "ZGraphicsItem.h"
#include "ZLabelItem.h"
#include "ZMiniMap.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTextDocument>
#include <QThreadPool>

namespace {

struct LabelCase
{
    const char* name;
    QString text;
    int position;
    Qt::Alignment alignment;
    QFont font;
    bool picture = true;
};

QFont sans(int points, bool bold = false, bool italic = false)
{
    QFont font(QStringLiteral("DejaVu Sans"), points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

const QString LongText = QStringLiteral(
    "A label long enough to wrap over several lines at the width of its picture, and then some more words");

QList<LabelCase> labelCases()
{
    const Qt::Alignment centreTop = Qt::AlignHCenter | Qt::AlignTop;
    return {
        {"below", QStringLiteral("Below"), 1, centreTop, sans(14)},
        {"above", QStringLiteral("Above"), 0, centreTop, sans(14)},
        {"left of the picture", QStringLiteral("Left"), 2, Qt::AlignLeft | Qt::AlignTop, sans(14)},
        {"right, centred down", QStringLiteral("Right"), 3, Qt::AlignLeft | Qt::AlignVCenter, sans(14)},
        {"right, at the bottom", QStringLiteral("Right low"), 3, Qt::AlignRight | Qt::AlignBottom, sans(11)},
        {"over the picture", QStringLiteral("Over"), 7, Qt::AlignRight | Qt::AlignTop, sans(14)},
        {"long, wrapping below", LongText, 1, Qt::AlignJustify | Qt::AlignTop, sans(12)},
        {"long, wrapping beside", LongText, 2, Qt::AlignRight | Qt::AlignVCenter, sans(12)},
        {"long above, right-aligned", LongText, 0, Qt::AlignRight | Qt::AlignBottom, sans(9, false, true)},
        {"lines and paragraphs", QStringLiteral("one\ntwo\r\nthree\u2029four\u00a0five"), 1, centreTop, sans(14)},
        {"markup shown as text", QStringLiteral("<b>bold</b> &amp; <i>x</i>"), 1, centreTop, sans(14)},
        {"empty", QString(), 1, centreTop, sans(14)},
        {"large bold", QStringLiteral("Bold"), 1, Qt::AlignLeft | Qt::AlignTop, sans(36, true)},
        {"other family", QStringLiteral("Serif text"), 1, centreTop, QFont(QStringLiteral("DejaVu Serif"), 16)},
        {"no picture", QStringLiteral("Only a label"), 1, centreTop, sans(14), false},
        {"no picture, long", LongText, 3, Qt::AlignLeft | Qt::AlignTop, sans(14), false},
    };
}

// Where the case's placements lie: four cases a row, each in a cell of
// 1500 x 700 with room for labels on every side.
constexpr int CaseColumns = 4;
constexpr double CellWidth = 1500;
constexpr double CellHeight = 700;

QPointF cellCorner(int i)
{
    return QPointF((i % CaseColumns) * CellWidth, (i / CaseColumns) * CellHeight);
}

QString itemName(int i)
{
    return QStringLiteral("label-%1").arg(i);
}

void writeLabelItem(const QString& name, const LabelCase& c, int i)
{
    ZItem item;
    item.filename = name;
    item.targetType = QStringLiteral("none");
    item.hasImage = c.picture;
    if (c.picture) {
        item.image = BoardFixture::solidImage(QSize(320, 240), QColor::fromHsv((i * 53) % 360, 160, 200));
        item.imageChanged = true;
    }
    item.hasLabel = true;
    item.label = c.text;
    item.labelFont = c.font;
    item.labelForeground = i % 2 ? Qt::white : Qt::black;
    // Halo and boxed labels both.
    item.labelBackground = i % 3 ? QColor(0, 0, 0, 0) : QColor(250, 240, 120);
    item.labelPosition = c.position;
    item.labelAlignment = c.alignment;
    item.saveToFile();
}

// The label as it draws itself, alone, on white.
QImage drawnLabel(const ZLabelItem* shown)
{
    // Drawing changes nothing of the label; Qt declares paint() non-const.
    auto* label = const_cast<ZLabelItem*>(shown);
    const QRectF bounds = label->boundingRect();
    QImage image(bounds.size().toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(1 - bounds.x(), 1 - bounds.y());
    QStyleOptionGraphicsItem option;
    option.exposedRect = bounds;
    label->paint(&painter, &option, nullptr);
    return image;
}

void settle()
{
    for (int i = 0; i < 10; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        BoardFixture::pump();
    }
}

} // namespace

class BoardLabels : public BoardWindowTest
{
protected:
    // Each case's item placed three times in its cell, two of them at one
    // size, on a background holding every cell. Returns the board file.
    QString writeCases()
    {
        const QList<LabelCase> cases = labelCases();
        QList<ZItemPlacement> placements;
        for (int i = 0; i < cases.size(); ++i) {
            writeLabelItem(itemName(i), cases.at(i), i);
            for (int k = 0; k < 3; ++k) {
                const QSize size = k == 2 ? QSize(150, 90) : QSize(240, 180);
                placements.append({itemName(i), 1.0 + 0.5 * k, size, cellCorner(i) + QPointF(250.0 + k * 450, 200)});
            }
        }
        ZEnvironmentData header;
        header.bgFilename = QStringLiteral("labels-bg.png");
        const int rows = int((cases.size() + CaseColumns - 1) / CaseColumns);
        BoardFixture::writeBackground(
            header.bgFilename, QSize(int(CaseColumns * CellWidth), int(rows * CellHeight)), Qt::darkGray);
        return BoardFixture::writeEnv(QStringLiteral("labels.env"), header, placements);
    }
};

// Every label of an opened board goes without a document of its own, and
// stands where a label laid out by itself stands, as large and wrapped
// alike, and draws what that one draws; given its own document, it still does.
TEST_F(BoardLabels, ALabelSharingALayoutTakesTheFootprintAndDrawsThePixelsOfOneLaidOutByItself)
{
    const QString path = writeCases();
    makeBoard();
    ASSERT_TRUE(board->open(path));
    const QList<LabelCase> cases = labelCases();
    const QList<ZGraphicsItem*> opened = board->boardItems();
    ASSERT_EQ(opened.size(), cases.size() * 3);
    QList<const ZLabelItem*> shared;
    for (const ZGraphicsItem* graphic : opened)
        shared.append(graphic->labelItem() ? graphic->labelItem()->sharedLayout() : nullptr);

    for (qsizetype n = 0; n < opened.size(); ++n) {
        const LabelCase& c = cases.at(n / 3);
        SCOPED_TRACE(testing::Message() << c.name << ", placement " << n % 3);
        ZGraphicsItem* lazy = opened.at(n);
        ASSERT_NE(lazy->labelItem(), nullptr);
        EXPECT_TRUE(lazy->labelItem()->pending()) << "no document of its own";
        ASSERT_NE(lazy->labelItem()->sharedLayout(), nullptr);
        // One layout for the item's graphics of one size, another for
        // another size; one for all of a label without picture.
        if (n % 3 == 1) {
            EXPECT_EQ(shared.at(n), shared.at(n - 1));
        } else if (n % 3 == 2) {
            EXPECT_EQ(shared.at(n) == shared.at(n - 1), !c.picture);
        }

        // The same placement made after the open lays its label out at once.
        const ZItemPlacement placement = ZEnvironmentView::placementOf(lazy);
        std::unique_ptr<ZGraphicsItem> eager(board->createSceneItem(placement));
        ASSERT_NE(eager, nullptr);
        ASSERT_NE(eager->labelItem(), nullptr);
        ASSERT_FALSE(eager->labelItem()->pending());
        EXPECT_EQ(lazy->displaySize(), eager->displaySize());

        const auto sameFootprint = [&] {
            EXPECT_EQ(lazy->labelItem()->pos(), eager->labelItem()->pos());
            EXPECT_EQ(lazy->labelItem()->boundingRect(), eager->labelItem()->boundingRect());
            EXPECT_EQ(lazy->labelItem()->shape(), eager->labelItem()->shape());
            EXPECT_EQ(lazy->labelItem()->wrapWidth(), eager->labelItem()->wrapWidth());
            EXPECT_EQ(lazy->labelRect(), eager->labelRect());
            EXPECT_EQ(lazy->boundingRect(), eager->boundingRect());
            EXPECT_EQ(lazy->shapeBounds(), eager->shapeBounds());
            EXPECT_EQ(lazy->labelItem()->plainText(), eager->labelItem()->plainText());
        };
        EXPECT_EQ(lazy->labelItem()->textColour(), eager->labelItem()->textColour());
        const QImage drawn = drawnLabel(eager->labelItem());
        EXPECT_EQ(drawnLabel(lazy->labelItem()), drawn);
        EXPECT_TRUE(lazy->labelItem()->pending()) << "answering for its footprint and drawing need no document";

        EXPECT_EQ(lazy->labelItem()->ownDocument()->toHtml(), eager->labelItem()->ownDocument()->toHtml());
        EXPECT_FALSE(lazy->labelItem()->pending());
        EXPECT_EQ(lazy->labelItem()->sharedLayout(), nullptr);
        sameFootprint();
        EXPECT_EQ(drawnLabel(lazy->labelItem()), drawn);
    }
}

// Drawn on the board, near enough for labels to show: the board opened from
// its file looks as the same board whose graphics were all made one by one,
// labels, halos and boxes included, and drawing gave no label a document.
TEST_F(BoardLabels, AnOpenedBoardDrawsItsLabelsAsGraphicsMadeOneByOne)
{
    const QString path = writeCases();
    const auto shownAt = [this](const QPointF& centre) {
        board->showAtScale(1.0);
        board->centerOn(centre);
        board->updateVisibleItemLod();
        settle();
        board->viewport()->update();
        BoardFixture::pump();
        QImage shown = board->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The minimap over the board draws the board's pictures as the
        // level of detail holds them, which differs until every graphic was seen.
        if (const auto* map = static_cast<const QWidget*>(board->miniMap()); map && map->isVisible())
            QPainter(&shown).fillRect(map->geometry(), Qt::black);
        return shown;
    };
    // Each case's cell, its left and its right half.
    QList<QPointF> centres;
    for (int i = 0; i < labelCases().size(); ++i) {
        centres.append(cellCorner(i) + QPointF(500, 350));
        centres.append(cellCorner(i) + QPointF(1000, 350));
    }

    makeBoard();
    ASSERT_TRUE(board->open(path));
    settle();
    QList<QImage> opened;
    for (const QPointF& centre : centres)
        opened.append(shownAt(centre));
    for (const ZGraphicsItem* graphic : board->boardItems())
        EXPECT_NE(graphic->labelItem()->sharedLayout(), nullptr);

    // The same placements made one by one on the board after the open.
    const QList<ZItemPlacement> placements = [this] {
        QList<ZItemPlacement> list;
        for (const ZGraphicsItem* graphic : board->boardItems())
            list.append(ZEnvironmentView::placementOf(graphic));
        return list;
    }();
    for (ZGraphicsItem* graphic : board->boardItems())
        delete graphic;
    ASSERT_TRUE(board->boardItems().isEmpty());
    for (const ZItemPlacement& placement : placements) {
        ZGraphicsItem* graphic = board->createSceneItem(placement);
        ASSERT_NE(graphic, nullptr);
        ASSERT_FALSE(graphic->labelItem()->pending());
        board->scene()->addItem(graphic);
    }
    ASSERT_EQ(board->boardItems().size(), placements.size());
    for (qsizetype i = 0; i < centres.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "view centred on " << centres.at(i).x() << ", " << centres.at(i).y());
        const QImage atOnce = shownAt(centres.at(i));
        EXPECT_EQ(opened.at(i), atOnce);
    }
}
