#pragma once

// The agent dock under test: a real main window with its panel, a fresh
// library written by the project's own writers, scripted answers for the
// message boxes, and a loopback model server that replays scripted replies
// to the real OpenAI-compatible client.
#include "ZAgentPanel.h"
#include "ZAgentShrinkableButton.h"
#include "ZEnvironmentView.h"
#include "ZItem.h"
#include "ZLlmClientOpenAi.h"
#include "ZPrompt.h"
#include "ZTestSupport.h"
#include "ZTheme.h"
#include "ZWindow.h"
#include "tst_agent_plan_fixture.h"
#include "tst_llm_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QPushButton>
#include <QSettings>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace PanelTest {

// The chat reply of the model server: `content` as the assistant's message.
// The mean lightness of every third pixel in both directions: tells a
// light screenshot from a dark one.
inline double meanLightness(const QImage& image)
{
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            sum += image.pixelColor(x, y).lightnessF();
            ++count;
        }
    }
    return count ? sum / count : 0;
}

inline LlmTest::Answer modelReply(const QString& content)
{
    const QJsonObject body{{QStringLiteral("choices"),
        QJsonArray{QJsonObject{{QStringLiteral("message"), QJsonObject{{QStringLiteral("content"), content}}}}}}};
    return LlmTest::json(200, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

class PanelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        ZTest::keepUpdateChecksLocal();
        ZTest::skipFirstUseTips();
        PlanTest::writeLibrary();
        auto scripted = std::make_unique<ZScriptedPrompt>();
        prompt = scripted.get();
        ZPrompt::setHandler(std::move(scripted));
        ZItem::clearItemStore();
        window = new ZWindow(nullptr, QStringList(), QByteArray(), QByteArray());
        panel = window->agentPanel();
        ASSERT_NE(panel, nullptr);
    }

    void TearDown() override
    {
        for (ZWindow* open : ZWindow::windows()) {
            open->finishEnvironmentOpen(open->board()->fileName());
            open->close();
        }
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        server.reset();
        ZPrompt::setHandler(nullptr);
    }

    // Closes the window and opens a new one in the dark or the light theme,
    // so the transcript's colours follow it, its agent dock shown
    // `dockWidth` wide in a window of `size`.
    void reopenInTheme(bool dark, QSize size, int dockWidth)
    {
        ZTheme::setMode(dark ? ZTheme::Dark : ZTheme::Light);
        window->close();
        ZTest::pump();
        window = new ZWindow(nullptr, QStringList(), QByteArray(), QByteArray());
        panel = window->agentPanel();
        auto* dock = window->findChild<QDockWidget*>(QStringLiteral("agentDock"));
        ASSERT_NE(dock, nullptr);
        window->resize(size);
        dock->show();
        window->show();
        window->resizeDocks({dock}, {dockWidth}, Qt::Horizontal);
        ZTest::pump();
    }

    // The panel as it shows now, kept as agent-panel-<state>-<theme>.png
    // when ZM_TEST_KEEP is set.
    QImage panelShot(const QString& state, const QString& theme)
    {
        ZTest::pump();
        const QImage image = panel->grab().toImage();
        ZTest::keepScreenshot(image, QStringLiteral("agent-panel-") + state + QLatin1Char('-') + theme);
        return image;
    }

    // The model answers from `replies`, front first; a 500 once they run out.
    void useModel(QList<LlmTest::Answer> replies)
    {
        script = std::move(replies);
        server = std::make_unique<LlmTest::Server>(
            [this](const LlmTest::Request&) {
                return script.isEmpty() ? LlmTest::json(500, R"({"error":{"message":"no more replies"}})")
                                        : script.takeFirst();
            },
            false);
        ASSERT_TRUE(server->isListening());
        panel->setLlmClient(
            std::make_shared<ZLlmClientOpenAi>(QStringLiteral("sk-test"), server->url("/v1"), QStringLiteral("m")));
    }

    // Types `text` into the prompt field and sends it with Ctrl+Return.
    void type(const QString& text)
    {
        panel->input->setPlainText(text);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
        QCoreApplication::sendEvent(panel->input, &press);
    }

    // Runs the event loop, which serves the model server, until `done` holds
    // or two minutes pass; a timer wakes the loop so the check runs often.
    static bool waitUntil(const std::function<bool()>& done)
    {
        QTimer wake;
        wake.start(20);
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return done();
    }

    // Waits until the request task has handed its result back and the batch
    // it led to (if any) has run.
    void waitForPlanning()
    {
        EXPECT_TRUE(waitUntil(
            [this] { return !panel->runWatcher->isRunning() && panel->thinkingPosition < 0 && !panel->executing; }));
        ZTest::pump();
    }

    QString transcriptText() const { return panel->transcript->toPlainText(); }
    QString transcriptHtml() const { return panel->transcript->toHtml(); }
    int modelRequests() const { return server ? int(server->requests().size()) : 0; }

    // The cards between the transcript and the input row that are still shown.
    QList<QWidget*> shownCards() const
    {
        QList<QWidget*> cards;
        QVBoxLayout* layout = panel->chatLayout();
        for (int i = 0; i < layout->count(); ++i) {
            QWidget* widget = layout->itemAt(i)->widget();
            if (widget && widget != panel->scopeChip && widget != panel->transcript && !widget->isHidden())
                cards.append(widget);
        }
        return cards;
    }

    QPushButton* cardButton(QWidget* card, const QString& text) const
    {
        for (QPushButton* button : card->findChildren<QPushButton*>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }

    ZScriptedPrompt* prompt = nullptr;
    ZWindow* window = nullptr;
    ZAgentPanel* panel = nullptr;
    std::unique_ptr<LlmTest::Server> server;
    QList<LlmTest::Answer> script;
};

} // namespace PanelTest
