// The agent dock's run states on the screen, light and dark: the Confirm box
// over the chat, a run in progress with its progress text and Stop, and the
// results with their summary, chips and undo line. With ZM_TEST_KEEP set
// each is kept as agent-panel-<state>-<theme>.png for review.
#include "tst_agent_panel_run_fixture.h"

#include "ZWidgetPrompt.h"

#include <QDockWidget>
#include <QMessageBox>
#include <QScreen>

using namespace PanelRun;

namespace {

// The window as it is on the screen, boxes above it included; checks that
// the shot drew more than one colour and keeps it when asked.
void look(ZWindow* window, const QString& name)
{
    ZTest::pump();
    QScreen* screen = window->screen();
    const QImage shot = screen
                            ->grabWindow(0, window->frameGeometry().x(), window->frameGeometry().y(),
                                window->frameGeometry().width(), window->frameGeometry().height())
                            .toImage();
    ASSERT_FALSE(shot.isNull()) << name.toStdString();
    const QRgb probe = shot.pixel(shot.width() / 2, shot.height() / 2);
    bool varied = false;
    for (int y = 0; y < shot.height() && !varied; y += 7) {
        for (int x = 0; x < shot.width() && !varied; x += 7)
            varied = shot.pixel(x, y) != probe;
    }
    EXPECT_TRUE(varied) << name.toStdString();
    ZTest::keepScreenshot(shot, QStringLiteral("agent-panel-") + name);
}

class AgentPanelRunLook : public AgentPanelLook
{
};

} // namespace

TEST_P(AgentPanelRunLook, ConfirmingRunningAndResults)
{
    // Confirming: the real box over the chat, declined.
    ZPrompt::setHandler(std::make_unique<ZWidgetPrompt>());
    bool sawBox = false;
    ZTest::onNextModal<QMessageBox>([&](QMessageBox* box) {
        sawBox = true;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
        look(window, QStringLiteral("confirming-") + theme());
        box->reject();
    });
    panel->appendUserMessage(QStringLiteral("give every item on the shelf a new title"));
    ZAgentRunner::RunResult result;
    result.commands = batch(QStringLiteral(R"([%1,{"verb":"adjustSetting","key":"agent/auditBatchLimit","value":30}])")
                                .arg(titlePatch("a", "First")));
    result.needsConfirmation = true;
    result.confirmationText = QStringLiteral("This will change the title of 1 item and one setting.");
    result.snapshot = panel->buildPopulatedContext();
    panel->handleRunResult(result);
    EXPECT_TRUE(sawBox);
    EXPECT_FALSE(panel->executing);

    // Running: held by a work body until the shot is taken.
    QSemaphore entered;
    QSemaphore release;
    ZAgentPanel::ExecutionRequest running;
    running.commands = result.commands;
    running.context = result.snapshot;
    running.work = [&](ZAgentRunProgress* progress) {
        progress->done.store(2);
        entered.release();
        release.acquire();
        return QJsonArray();
    };
    bool finished = false;
    running.onFinished = [&](const ZAgentPanel::ExecutionOutcome&) { finished = true; };
    panel->startExecution(running);
    ASSERT_TRUE(entered.tryAcquire(1, 60000));
    QSignalSpy tick(panel->progressTimer, &QTimer::timeout);
    ASSERT_TRUE(tick.wait(60000));
    EXPECT_EQ(panel->statusLabel->text(), "Working… 2 items done — Stop to cancel");
    look(window, QStringLiteral("running-") + theme());
    release.release();
    ASSERT_TRUE(waitUntil([&] { return finished; }));

    // Results: the summary, the chips of a quick action and the undo line.
    ZAgentPanel::ExecutionRequest request;
    request.commands = batch(QStringLiteral("[%1,%2]").arg(titlePatch("a", "First"), titlePatch("b", "Second")));
    request.context = result.snapshot;
    request.showFollowUps = true;
    request.chatMessage = QStringLiteral("Both titles are set.");
    request.promptSummary = QStringLiteral("give every item a new title");
    ASSERT_FALSE(runToEnd(request).undoId.isEmpty());
    ASSERT_FALSE(panel->followUpChips.isNull());
    EXPECT_TRUE(transcriptText().contains("Changed title on 2 items"));
    look(window, QStringLiteral("results-") + theme());
}

INSTANTIATE_TEST_SUITE_P(Themes, AgentPanelRunLook, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });
