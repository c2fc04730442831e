// The approval card of an outside request on the screen, light and dark:
// the request, its operations with the warning of a title change reaching
// two boards, and the Apply and Cancel buttons above the input row. With
// ZM_TEST_KEEP set each is kept as agent-panel-approval-<theme>.png.
#include "tst_agent_panel_run_fixture.h"

#include <QDockWidget>
#include <QScreen>

using namespace PanelRun;

namespace {

class AgentPanelExternalLook : public AgentPanelLook
{
};

} // namespace

TEST_P(AgentPanelExternalLook, TheApprovalCard)
{
    panel->envCheckFn = [](const QString&) { return QStringList{"shelf.2024", "hall"}; };
    ZAgentPanel::ExternalRun run;
    run.runId = QStringLiteral("look");
    run.source = QStringLiteral("Claude Desktop");
    run.intent = QStringLiteral("give the shelf's items clearer titles");
    run.commands = batch(QStringLiteral("[%1,%2]").arg(titlePatch("a", "The Deep"), titlePatch("b", "Reef Life")));
    run.context = panel->buildPopulatedContext();
    ASSERT_TRUE(panel->submitExternalRun(run));
    ASSERT_FALSE(panel->externalConfirmCard.isNull());
    ZTest::pump();
    EXPECT_TRUE(panel->externalConfirmCard->isVisible());

    const QImage shot = window->screen()
                            ->grabWindow(0, window->frameGeometry().x(), window->frameGeometry().y(),
                                window->frameGeometry().width(), window->frameGeometry().height())
                            .toImage();
    ASSERT_FALSE(shot.isNull());
    // The card's buttons are drawn: their area differs from the page behind.
    const QRect card(panel->externalConfirmCard->mapTo(window, QPoint(0, 0)), panel->externalConfirmCard->size());
    const QImage part = shot.copy(card.translated(window->geometry().topLeft() - window->frameGeometry().topLeft()));
    bool varied = false;
    const QRgb probe = part.pixel(part.width() - 1, part.height() / 2);
    for (int y = 0; y < part.height() && !varied; y += 2)
        for (int x = 0; x < part.width() / 3 && !varied; x += 2)
            varied = part.pixel(x, y) != probe;
    EXPECT_TRUE(varied);
    ZTest::keepScreenshot(shot, QStringLiteral("agent-panel-approval-") + (GetParam() ? "dark" : "light"));
    EXPECT_TRUE(panel->cancelExternalRun("look"));
}

INSTANTIATE_TEST_SUITE_P(Themes, AgentPanelExternalLook, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });
