// The agent dock as the user sees it, in the light and the dark theme:
// empty, asking (the thinking indicator) and clarifying (an option card).
// With ZM_TEST_KEEP naming a folder, each state is kept there as
// agent-panel-<state>-<theme>.png.
#include "tst_agent_panel_fixture.h"

#include "ZColorSchemeSource.h"
#include "ZContrast.h"
#include "ZTestHooks.h"
#include "ZTheme.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTextBlock>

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

// The weakest contrast of any coloured run of the transcript against the
// transcript's ground, with the text of that run.
std::pair<double, QString> weakestTranscriptRun(QTextEdit* transcript)
{
    const QColor ground = transcript->viewport()->palette().color(QPalette::Base);
    std::pair<double, QString> weakest{21.0, QString()};
    for (QTextBlock block = transcript->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.hasProperty(QTextFormat::ForegroundBrush))
                continue;
            const double ratio = ZTest::contrastRatio(format.foreground().color(), ground);
            if (ratio < weakest.first)
                weakest = {ratio, it.fragment().text()};
        }
    }
    return weakest;
}

} // namespace

// The speakers' names, links, errors and quiet notes of the transcript and
// the selection chip read at 4.5:1 in the theme the panel opened in, and
// still after a switch to the other theme, entries written before it too.
TEST_F(AgentPanelScreens, TranscriptAndChipReadInEitherThemeAlsoAfterASwitch)
{
    ZTestHooks::resetTheme(new ZFakeColorScheme(ZColorScheme::Light));
    for (const bool opened : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(reopenInTheme(opened, QSize(1280, 820), 440));
        panel->setActiveEnv(QStringLiteral("Space"));
        panel->setActiveItems({QStringLiteral("Apollo")});
        panel->transcript->clear();
        panel->transcript->append(QStringLiteral("<div class='msg'><span class='you'>You</span><br>tidy up</div>"));
        panel->transcript->append(QStringLiteral("<div class='msg'><span class='bot'>Agent</span><br>Done.</div>"));
        panel->transcript->append(QStringLiteral(
            "<div class='msg'><span class='dim'>Changed title &nbsp;·&nbsp; </span><a href='undo:1'>Undo</a></div>"));
        panel->transcript->append(
            QStringLiteral("<div class='msg'><span class='err'>The model did not answer.</span></div>"));
        for (const bool now : {opened, !opened}) {
            ZTheme::setMode(now ? ZTheme::Dark : ZTheme::Light);
            ZTest::pump();
            const char* when = opened == now ? "as opened" : "after the switch";
            const auto [ratio, text] = weakestTranscriptRun(panel->transcript);
            EXPECT_GE(ratio, 4.5) << when << ", dark " << now << ": \"" << text.toStdString() << '"';
            ASSERT_FALSE(panel->scopeChip->isHidden());
            QColor ground;
            const double chip = ZTest::strongestContrast(panel->scopeChipLabel->grab().toImage(), QRect(), &ground);
            EXPECT_EQ(ground, QApplication::palette().color(QPalette::Window)) << when;
            EXPECT_GE(chip, 4.5) << when << ", dark " << now;
        }
    }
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
