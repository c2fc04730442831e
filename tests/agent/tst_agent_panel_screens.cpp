// The agent dock as the user sees it, in the light and the dark theme:
// empty, asking (the thinking indicator) and clarifying (an option card).
// With ZM_TEST_KEEP naming a folder, each state is kept there as
// agent-panel-<state>-<theme>.png.
#include "tst_agent_panel_fixture.h"

#include "ZColorSchemeSource.h"
#include "ZTestHooks.h"
#include "ZTheme.h"

#include <QDir>
#include <QImage>
#include <QLabel>

using namespace PanelTest;

namespace {

class AgentPanelScreens : public PanelFixture
{
};

} // namespace

TEST_F(AgentPanelScreens, EmptyAskingAndClarifyingInBothThemes)
{
    ZTestHooks::resetTheme(new ZFakeColorScheme(ZColorScheme::Light));
    QHash<QString, double> lightness;
    for (const bool dark : {false, true}) {
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        ASSERT_NO_FATAL_FAILURE(reopenInTheme(dark, QSize(1280, 820), 440));
        QList<LlmTest::Answer> replies{withMode(modelReply(QStringLiteral("[]")), LlmTest::Answer::Hang),
            modelReply(QStringLiteral(R"([{"verb":"needsClarification","gapType":"MISSING_TARGET",)"
                                      R"("context":"Which environment should I tidy?","answerRole":"env"}])"))};
        useModel(replies);
        panel->setActiveEnv(QStringLiteral("Space"));
        panel->setActiveItems({QStringLiteral("Apollo")});
        // The rules-only greeting of the window's start is not part of a
        // chat with a model.
        panel->transcript->clear();

        const QImage empty = panelShot(QStringLiteral("empty"), theme);
        EXPECT_FALSE(empty.isNull());
        lightness.insert(theme, meanLightness(empty));

        // The model keeps its answer back: the request stays in planning.
        type(QStringLiteral("tidy up the board"));
        ASSERT_TRUE(waitUntil([this] { return modelRequests() >= 1; }));
        ASSERT_GE(panel->thinkingPosition, 0);
        panelShot(QStringLiteral("asking"), theme);
        // Dropping the held connection ends the request with an error.
        useModel({replies.at(1)});
        waitForPlanning();
        panel->transcript->clear();

        type(QStringLiteral("tidy up the board"));
        waitForPlanning();
        ASSERT_EQ(panel->pendingClarifications.size(), 1) << transcriptText().toStdString();
        ASSERT_FALSE(shownCards().isEmpty());
        panelShot(QStringLiteral("clarifying"), theme);
    }
    EXPECT_LT(lightness.value(QStringLiteral("dark")), lightness.value(QStringLiteral("light")));
    ZTheme::setMode(ZTheme::Light);
}

namespace {

// A status longer than the dock is wide wraps onto more lines instead of
// being cut at the dock's edge, in a narrow dock as in a wide one.
TEST_F(AgentPanelScreens, ALongStatusLineWrapsInsteadOfBeingCut)
{
    ZTestHooks::resetTheme(new ZFakeColorScheme(ZColorScheme::Light));
    const QString text = QStringLiteral("A run is in progress — apply when it finishes.  OpenAI (Cloud)  |  "
                                        "Space with a long environment name  •  Apollo 11 lunar module");
    for (const int dockWidth : {260, 440}) {
        ASSERT_NO_FATAL_FAILURE(reopenInTheme(false, QSize(1280, 820), dockWidth));
        QLabel* status = panel->statusLabel;
        status->setText(text);
        ZTest::pump();
        const QRect room = status->contentsRect();
        ASSERT_LT(room.width(), status->fontMetrics().horizontalAdvance(text)) << dockWidth;
        const QRect needed
            = status->fontMetrics().boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, text);
        EXPECT_LE(needed.width(), room.width()) << dockWidth;
        EXPECT_LE(needed.height(), room.height()) << dockWidth;
        panelShot(QStringLiteral("long-status-%1").arg(dockWidth), QStringLiteral("light"));
    }
}

} // namespace
