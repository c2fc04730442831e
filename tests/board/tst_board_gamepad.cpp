/*
 * Places graphics at known spots on a real board, sends it gamepad presses, stick values and
 * trigger values by direct calls, and checks the selection, the step history, the scroll bars and
 * the scale that result. The D-pad tests share one model: a press starts from the selected item,
 * or from the viewport centre when no selection counts, and a press opposite to the last recorded
 * step returns along that step. Each test calls ready() first, since the positions used assume a
 * view centred on the origin. Items are written to the library before their graphics are made.
 */
#include "tst_board_window.h"

#include <QGraphicsScene>
#include <QScrollBar>

#include <functional>

using namespace BoardFixture;

namespace {

class BoardGamepad : public BoardWindowTest
{
protected:
    // A board whose scene is far larger than the view, centred on the origin.
    void ready()
    {
        makeBoard();
        // The rectangle is fixed on the view and on the scene, far beyond any item, so the scroll
        // bars have room in every direction. With a rectangle that only fitted the items, centerOn
        // and the pan steps would be cut short at its edge.
        board->setSceneRect(-20000, -20000, 40000, 40000);
        board->scene()->setSceneRect(-20000, -20000, 40000, 40000);
        board->centerOn(0, 0);
        BoardFixture::pump();
    }

    // An item graphic of `size` with its top-left corner at `pos`, on the board.
    ZGraphicsItem* place(const QString& name, QPointF pos, QSize size = QSize(100, 100))
    {
        ItemSpec spec;
        spec.image = solidImage(size, Qt::darkCyan);
        // The record goes to disk before the graphic is made, because the placement names the item
        // only by file name and does not carry its picture.
        writeItem(name, spec);
        ZItemPlacement placement;
        placement.filename = name;
        placement.size = size;
        placement.pos = pos;
        ZGraphicsItem* graphic = board->createSceneItem(placement);
        EXPECT_NE(graphic, nullptr) << name.toStdString();
        board->scene()->addItem(graphic);
        return graphic;
    }

    QString selectedName() const
    {
        const QList<QGraphicsItem*> selected = board->scene()->selectedItems();
        // Any count but one comes back as a text such as "<2 selected>", so a comparison with an
        // item name also fails when further items are selected, and the failure shows how many.
        if (selected.size() != 1)
            return QStringLiteral("<%1 selected>").arg(selected.size());
        auto* graphic = dynamic_cast<ZGraphicsItem*>(selected.first());
        return graphic ? graphic->item()->filename : QStringLiteral("<not an item>");
    }

    void press(Qt::Key key) { board->gamepadDpadPressed(key); }
};

} // namespace

// With the view centred on 0, "east" covers x 200 to 300 and "west" -300 to -200. The first press
// has no item to come from, so it selects "east" but records nothing; the second leaves "east" and
// becomes the first recorded step.
TEST_F(BoardGamepad, WithoutSelectionTheFirstPressPicksFromTheViewportCentreAndStartsNoHistory)
{
    ready();
    place(QStringLiteral("west"), QPointF(-300, -50));
    place(QStringLiteral("east"), QPointF(200, -50));
    press(Qt::Key_Right);
    EXPECT_EQ(selectedName(), QStringLiteral("east"));
    EXPECT_TRUE(board->dpadHistory().isEmpty());
    press(Qt::Key_Left);
    EXPECT_EQ(selectedName(), QStringLiteral("west"));
    ASSERT_EQ(board->dpadHistory().size(), 1);
    EXPECT_EQ(board->dpadHistory().first().fromItem, QStringLiteral("east"));
    EXPECT_EQ(board->dpadHistory().first().toItem, QStringLiteral("west"));
    EXPECT_EQ(board->dpadHistory().first().key, int(Qt::Key_Left));
}

TEST_F(BoardGamepad, TheOppositeDirectionStepsBackAlongTheHistory)
{
    ready();
    // "near" lies closer to "second" on the left than "first" does.
    ZGraphicsItem* first = place(QStringLiteral("first"), QPointF(-300, -50));
    place(QStringLiteral("second"), QPointF(200, -50));
    // "near" spans x 220 to 260, so its centre at 240 lies left of the centre of "second" at 250
    // and much closer than "first". A Left press decided by geometry could therefore land on it,
    // which tells stepping back apart from a fresh pick.
    place(QStringLiteral("near"), QPointF(220, -50), QSize(40, 100));
    place(QStringLiteral("third"), QPointF(-300, 150));
    first->setSelected(true);
    press(Qt::Key_Right);
    ASSERT_EQ(selectedName(), QStringLiteral("second"));
    press(Qt::Key_Left);
    EXPECT_EQ(selectedName(), QStringLiteral("first")) << "back where the step came from, not to the nearest";
    EXPECT_TRUE(board->dpadHistory().isEmpty());

    // Right, Down, Up, Left walks back twice.
    press(Qt::Key_Right);
    // The item reached by Down is not checked by name, only that it is not "second"; otherwise the
    // Up press could pass without having moved anything.
    press(Qt::Key_Down);
    const QString afterDown = selectedName();
    EXPECT_EQ(board->dpadHistory().size(), 2);
    press(Qt::Key_Up);
    EXPECT_EQ(selectedName(), QStringLiteral("second"));
    press(Qt::Key_Left);
    EXPECT_EQ(selectedName(), QStringLiteral("first"));
    EXPECT_NE(afterDown, QStringLiteral("second"));
}

TEST_F(BoardGamepad, ASelectionMadeOtherwiseOrScrolledAwayClearsTheHistory)
{
    ready();
    ZGraphicsItem* first = place(QStringLiteral("first"), QPointF(-300, -50));
    place(QStringLiteral("second"), QPointF(200, -50));
    ZGraphicsItem* other = place(QStringLiteral("other"), QPointF(400, -50));
    first->setSelected(true);
    press(Qt::Key_Right);
    ASSERT_EQ(selectedName(), QStringLiteral("second"));

    // As a mouse click would.
    board->scene()->clearSelection();
    other->setSelected(true);
    // The last recorded step ends at "second", but "other" is selected now. Were the old step
    // still used, Left would return to "first"; instead the history restarts with the single step
    // from "other" to "second".
    press(Qt::Key_Left);
    EXPECT_EQ(selectedName(), QStringLiteral("second")) << "picked by geometry";
    ASSERT_EQ(board->dpadHistory().size(), 1);
    EXPECT_EQ(board->dpadHistory().first().fromItem, QStringLiteral("other"));

    // A deleted selection counts as none.
    press(Qt::Key_Right);
    ASSERT_EQ(selectedName(), QStringLiteral("other")) << "stepped back";
    press(Qt::Key_Left);
    ASSERT_EQ(selectedName(), QStringLiteral("second"));
    ASSERT_EQ(board->dpadHistory().size(), 1);
    // Deleting the graphic also takes it out of the scene's selection, so the next press has
    // nothing to start from, although the history still held a step ending at that item.
    delete board->findSceneItem(QStringLiteral("second"));
    press(Qt::Key_Left);
    EXPECT_TRUE(board->dpadHistory().isEmpty()) << "picked from the viewport centre";

    // The selected item scrolled out of view counts as none.
    board->centerOn(5000, 5000);
    place(QStringLiteral("faraway"), QPointF(5200, 4950));
    press(Qt::Key_Right);
    EXPECT_EQ(selectedName(), QStringLiteral("faraway"));
    EXPECT_TRUE(board->dpadHistory().isEmpty());
}

// 66 items make 65 steps, one more than is kept. The step from "step0" to "step1" drops out, so
// the oldest one left starts at "step1". A full history also shows that none of the 64 kept steps
// was treated as a fresh pick, which would have emptied it.
TEST_F(BoardGamepad, TheHistoryKeepsTheLast64Steps)
{
    ready();
    QList<ZGraphicsItem*> row;
    for (int i = 0; i < 66; ++i)
        row.append(place(QStringLiteral("step%1").arg(i), QPointF(-450 + i * 40, -10), QSize(20, 20)));
    row.first()->setSelected(true);
    for (int i = 0; i < 65; ++i)
        press(Qt::Key_Right);
    EXPECT_EQ(selectedName(), QStringLiteral("step65"));
    ASSERT_EQ(board->dpadHistory().size(), 64);
    EXPECT_EQ(board->dpadHistory().first().fromItem, QStringLiteral("step1"));
    EXPECT_EQ(board->dpadHistory().last().toItem, QStringLiteral("step65"));
}

TEST_F(BoardGamepad, AnItemBiggerThanTheViewIsEnteredAtTwentyPercent)
{
    ready();
    ZGraphicsItem* start = place(QStringLiteral("start"), QPointF(-100, -50));
    ZGraphicsItem* big = place(QStringLiteral("big"), QPointF(300, -1000), QSize(3000, 2000));
    start->setSelected(true);
    press(Qt::Key_Right);
    ASSERT_EQ(selectedName(), QStringLiteral("big"));
    // The edge is measured in viewport pixels after the board has scrolled: in a view 1000 pixels
    // wide it should lie near x = 200. The tolerance of 2 allows for rounding to whole pixels.
    const QPoint leftEdge = board->mapFromScene(big->mapToScene(big->shape()).boundingRect().topLeft());
    EXPECT_NEAR(leftEdge.x(), 0.2 * board->viewport()->width(), 2.0);
}

TEST_F(BoardGamepad, SticksPanBySquareLawAndTriggersZoomAtTheCentre)
{
    ready();
    struct PanCase
    {
        bool fine;
        float x;
        float y;
        int dx;
        int dy;
    };
    // Full deflection pans by 45 pixels, and half by 0.5 * 0.5 * 45 = 11.25, which arrives as 11.
    // The sign of the deflection survives the squaring. In a fine pan 0.1 is too little to make a
    // whole pixel.
    const PanCase cases[] = {
        {false, 0.5f, 0.0f, 11, 0},
        {false, -0.5f, 1.0f, -11, 45},
        {true, 0.5f, -0.5f, 2, -2},
        {true, 0.1f, 0.0f, 0, 0},
    };
    for (const PanCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "fine " << c.fine << " x " << c.x << " y " << c.y);
        // Each case is measured from where the previous one left the scroll bars, so the cases
        // need no reset between them.
        const int h = board->horizontalScrollBar()->value();
        const int v = board->verticalScrollBar()->value();
        if (c.fine)
            board->gamepadFinePan(c.x, c.y);
        else
            board->gamepadPan(c.x, c.y);
        EXPECT_EQ(board->horizontalScrollBar()->value() - h, c.dx);
        EXPECT_EQ(board->verticalScrollBar()->value() - v, c.dy);
    }

    const double before = board->transform().m11();
    board->gamepadZoom(0.5f, 0.0f);
    EXPECT_NEAR(board->transform().m11() / before, 0.98, 1e-9);
    board->gamepadZoom(0.04f, 0.049f);
    EXPECT_NEAR(board->transform().m11() / before, 0.98, 1e-9) << "both below 0.05: nothing";
}

TEST_F(BoardGamepad, BLeavesAnInlineEnvironmentThenClearsTheSelection)
{
    ready();
    ZGraphicsItem* host = place(QStringLiteral("host"), QPointF(-200, -100), QSize(400, 200));
    ZGraphicsItem* inner = place(QStringLiteral("inner"), QPointF(0, 0), QSize(50, 50));
    inner->setParentItem(host);
    // Qt ignores setSelected on an item without this flag, so both graphics need it before the
    // selection is made and before the board moves it from the inner graphic to its parent.
    inner->setFlag(QGraphicsItem::ItemIsSelectable, true);
    host->setFlag(QGraphicsItem::ItemIsSelectable, true);
    inner->setSelected(true);
    board->gamepadBack();
    EXPECT_EQ(selectedName(), QStringLiteral("host"));
    board->gamepadBack();
    EXPECT_TRUE(board->scene()->selectedItems().isEmpty());
}

TEST_F(BoardGamepad, ThePickFollowsGraphicsMovedResizedOrRescaledSinceTheLastPress)
{
    ready();
    struct Case
    {
        const char* change;
        QPointF changingAt;
        std::function<void(ZGraphicsItem*)> apply;
        const char* expected;
        // Runs before the first press and may be null. The "again" cases need it, since their
        // graphic must already be hidden or transparent when the board first looks.
        std::function<void(ZGraphicsItem*)> before = nullptr;
    };
    // "west" and "east" lie in the row from y -50 to 50, with x -150 between them. A graphic that
    // can be picked there is met before "east"; one that cannot leaves "east" as the answer.
    // Resizing to a height of 900 from y -900 brings the lower edge to 0, inside that row.
    const Case cases[] = {
        {"moved into view between the two", QPointF(-150, -900), [](ZGraphicsItem* g) { g->setPos(-150, -50); },
            "changing"},
        {"moved out of view", QPointF(-150, -50), [](ZGraphicsItem* g) { g->setPos(-150, 3000); }, "east"},
        {"resized down into view", QPointF(-150, -900),
            [](ZGraphicsItem* g) { g->applyPlacement(g->pos(), QSize(100, 900)); }, "changing"},
        {"rescaled into view", QPointF(-150, -900), [](ZGraphicsItem* g) { g->setScale(9.5); }, "changing"},
        {"hidden", QPointF(-150, -50), [](ZGraphicsItem* g) { g->setVisible(false); }, "east"},
        {"made wholly transparent", QPointF(-150, -50), [](ZGraphicsItem* g) { g->setOpacity(0.0); }, "east"},
        {"shown again", QPointF(-150, -50), [](ZGraphicsItem* g) { g->setVisible(true); }, "changing",
            [](ZGraphicsItem* g) { g->setVisible(false); }},
        {"opaque again", QPointF(-150, -50), [](ZGraphicsItem* g) { g->setOpacity(0.4); }, "changing",
            [](ZGraphicsItem* g) { g->setOpacity(0.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // The history of the case before ends at another graphic than `west`,
        // so the first step below starts a new one.
        ZGraphicsItem* west = place(QStringLiteral("west"), QPointF(-400, -50));
        ZGraphicsItem* east = place(QStringLiteral("east"), QPointF(300, -50));
        ZGraphicsItem* changing = place(QStringLiteral("changing"), c.changingAt);
        if (c.before)
            c.before(changing);
        west->setSelected(true);
        press(Qt::Key_Right); // the board now knows where everything lies
        c.apply(changing);
        board->scene()->clearSelection();
        west->setSelected(true);
        press(Qt::Key_Right);
        EXPECT_EQ(selectedName(), QString::fromLatin1(c.expected));
        // The next case places graphics under the same three names, so these must go or they would
        // still be there to be picked.
        delete west;
        delete east;
        delete changing;
    }
}
