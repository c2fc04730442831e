// The board's own calls into its panel: a view-mode context menu shows the
// item in the Info tab while the panel is visible, agent results reload the
// item it shows, and a board outliving its panel goes back to the floating
// viewer.

#include "tst_nav_panel_fixture.h"

#include "ZTreeModel.h"
#include "ZTreeView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>

namespace {

using namespace NavPanelFixture;

class NavPanelBoard : public NavPanelTest
{
protected:
    void SetUp() override
    {
        NavPanelTest::SetUp();
        writeTitledItem(QStringLiteral("first"), QStringLiteral("First title"), QStringLiteral("standard"));
        writeTitledItem(QStringLiteral("second"), QStringLiteral("Second title"), QStringLiteral("standard"));
        openPanel(ZEnvironmentData(),
            {placed(QStringLiteral("first"), QPointF(100, 100)), placed(QStringLiteral("second"), QPointF(900, 500))});
    }

    void contextMenuOn(const QString& name)
    {
        for (ZGraphicsItem* g : board->boardItems()) {
            if (g->item()->filename != name)
                continue;
            const QPoint at = board->mapFromScene(g->sceneBoundingRect().center());
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, board->viewport()->mapToGlobal(at));
            QApplication::sendEvent(board->viewport(), &event);
            pump();
            return;
        }
        ADD_FAILURE() << "no board item shows " << name.toStdString();
    }
    QString shownTitle() const
    {
        QAbstractItemModel* model = panel->infoTree()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString() == QLatin1String("Title"))
                return model->index(row, 1).data().toString();
        }
        return QStringLiteral("<no field>");
    }
    static QJsonArray results(const QString& verb, const QString& target)
    {
        return {QJsonObject{{"status", "ok"}, {"verb", verb}, {"target", target}}};
    }
    bool floatingViewerShown() const { return board->dataTagWindow() && board->dataTagWindow()->isVisible(); }
};

TEST_F(NavPanelBoard, AContextMenuShowsTheItemInTheVisiblePanelAndTheViewerOtherwise)
{
    ASSERT_EQ(board->navPanel(), panel.data()) << "the panel gives itself to its board";
    contextMenuOn(QStringLiteral("second"));
    ASSERT_NE(panel->shownItem(), nullptr);
    EXPECT_EQ(panel->shownItem()->filename, QStringLiteral("second"));
    EXPECT_EQ(shownTitle(), QStringLiteral("Second title"));
    EXPECT_FALSE(floatingViewerShown());

    panel->hide();
    contextMenuOn(QStringLiteral("first"));
    EXPECT_EQ(panel->shownItem()->filename, QStringLiteral("second")) << "a hidden panel is left alone";
    ASSERT_TRUE(floatingViewerShown());
    EXPECT_EQ(board->dataTagWindow()->windowTitle(), QStringLiteral("first"));
}

TEST_F(NavPanelBoard, AgentResultsReloadTheShownItemOnly)
{
    contextMenuOn(QStringLiteral("first"));
    ASSERT_EQ(shownTitle(), QStringLiteral("First title"));

    writeTitledItem(QStringLiteral("second"), QStringLiteral("Second, changed"), QStringLiteral("standard"));
    board->refreshAfterAgentCommands(results(QStringLiteral("patchItem"), QStringLiteral("second")));
    EXPECT_EQ(shownTitle(), QStringLiteral("First title")) << "another item's result leaves the panel";

    writeTitledItem(QStringLiteral("first"), QStringLiteral("First, patched"), QStringLiteral("standard"));
    board->refreshAfterAgentCommands(results(QStringLiteral("patchItem"), QStringLiteral("first")));
    EXPECT_EQ(shownTitle(), QStringLiteral("First, patched"));

    writeTitledItem(QStringLiteral("first"), QStringLiteral("First, batch"), QStringLiteral("standard"));
    board->refreshAfterAgentCommands(results(QStringLiteral("batchPatch"), QString()));
    EXPECT_EQ(shownTitle(), QStringLiteral("First, batch"));
}

TEST_F(NavPanelBoard, ABoardOutlivingItsPanelUsesTheFloatingViewer)
{
    delete panel;
    EXPECT_EQ(board->navPanel(), nullptr);
    board->refreshAfterAgentCommands(results(QStringLiteral("batchPatch"), QString()));
    contextMenuOn(QStringLiteral("first"));
    EXPECT_TRUE(floatingViewerShown());
}

} // namespace
