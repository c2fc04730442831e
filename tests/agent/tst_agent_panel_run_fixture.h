#pragma once

// The agent dock's runs under test: a real main window opened on a board of
// a fresh library written by the project's own writers, the message boxes
// answered by title, and waits that run the event loop instead of sleeping.
#include <QJsonArray>
#include <QJsonObject>
#include <QUndoStack>

#include "tst_agent_undo_fixture.h"
#include "tst_llm_server.h"

#include "ZAgentDispatcher.h"
#include "ZAgentJournal.h"
#include "ZAgentPanel.h"
#include "ZAgentPanelUndoText.h"
#include "ZAgentRunner.h"
#include "ZAgentSessionKey.h"
#include "ZEnvironmentView.h"
#include "ZItem.h"
#include "ZItemJsonApi.h"
#include "ZItemRepository.h"
#include "ZLlmClientOpenAi.h"
#include "ZPrompt.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"
#include "ZTheme.h"
#include "ZWindow.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <stdexcept>

namespace PanelRun {

using AgentTest::Title;
using Button = ZPrompt::Button;

inline const QString Description = AgentTest::Description;

// Runs the event loop until `done` holds; false after a minute, a limit no
// healthy run comes near even under load.
inline bool waitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

inline QJsonArray batch(const QString& json)
{
    return AgentUndoTest::cmds(json);
}

inline QString titlePatch(const QString& item, const QString& title)
{
    return QStringLiteral(R"({"verb":"patchItem","target":"%1","patch":{"datatagValues":{"%2":"%3"}}})")
        .arg(item, Title, title);
}

inline QJsonObject itemValues(const QString& name)
{
    return ZItemJsonApi::loadItem(name, false).value(QStringLiteral("datatagValues")).toObject();
}

inline QByteArray settingsBytes()
{
    QSettings settings;
    settings.sync();
    return ZTest::readAll(settings.fileName());
}

inline QStringList journalFiles()
{
    return QFileInfo(ZAgentJournal::journalPath(QStringLiteral("x"))).dir().entryList(QDir::Files);
}

// A prompt layer that answers each box by its title and, at the moment a
// box is shown, lets the test look at the files.
class BoxPrompt : public ZPrompt::Handler
{
public:
    QHash<QString, Button> answers;
    QStringList titles;
    QList<ZPrompt::Message> asked;
    std::function<void(const ZPrompt::Message&)> onShown;

    Button message(const ZPrompt::Message& message) override
    {
        titles.append(message.title);
        asked.append(message);
        if (onShown)
            onShown(message);
        return answers.value(message.title, message.defaultButton);
    }
    QStringList files(const ZPrompt::FileRequest&) override { return {}; }
};

inline void flushDeletes()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

class AgentPanelRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        ZTest::keepUpdateChecksLocal();
        ZTest::skipFirstUseTips();
        ZItem::clearItemStore();
        QSettings().setValue(QStringLiteral("agent/provider"), QStringLiteral("rules"));
        foundLibrary = AgentUndoTest::libraryBytes();
        AgentUndoTest::writeLibrary();
        for (const QString& f : journalFiles())
            QFile::remove(QFileInfo(ZAgentJournal::journalPath(QStringLiteral("x"))).dir().filePath(f));
        auto boxes = std::make_unique<BoxPrompt>();
        box = boxes.get();
        ZPrompt::setHandler(std::move(boxes));
        window = new ZWindow(nullptr, {QStringLiteral("zelmor"), AgentTest::envPath(QStringLiteral("shelf.2024"))},
            QByteArray(), QByteArray());
        window->show();
        panel = window->agentPanel();
        ASSERT_NE(panel, nullptr);
        if (auto* dock = qobject_cast<QDockWidget*>(panel->parentWidget()))
            dock->show();
        ZTest::pump();
    }

    void TearDown() override
    {
        ZTestHooks::setAgentBeforeCommand({});
        if (panel)
            panel->stopAndWait();
        for (ZWindow* open : ZWindow::windows()) {
            open->undoStack()->clear();
            open->setWindowModified(false);
            open->finishEnvironmentOpen(open->board()->fileName());
            open->close();
        }
        flushDeletes();
        ZPrompt::setHandler(nullptr);
        // The panel's other tests share the data root: leave it as found.
        AgentUndoTest::clearLibrary();
        const QDir root(ZM::dataRoot());
        for (auto file = foundLibrary.cbegin(); file != foundLibrary.cend(); ++file)
            ZTest::writeAll(root.filePath(file.key()), file.value());
        ZItem::clearItemStore();
    }

    // Plans the batch the way a typed request does and hands it to the panel.
    void offer(const QJsonArray& commands, bool needsConfirmation)
    {
        ZAgentRunner::RunResult result;
        result.commands = commands;
        result.needsConfirmation = needsConfirmation;
        result.snapshot = panel->buildPopulatedContext();
        panel->session.addTurn(QStringLiteral("user"), QStringLiteral("fix the titles"));
        panel->handleRunResult(result);
    }

    // Starts a request and returns once its outcome arrived.
    ZAgentPanel::ExecutionOutcome runToEnd(ZAgentPanel::ExecutionRequest request)
    {
        ZAgentPanel::ExecutionOutcome outcome;
        bool finished = false;
        request.onFinished = [&](const ZAgentPanel::ExecutionOutcome& o) {
            outcome = o;
            finished = true;
        };
        if (request.context.isEmpty())
            request.context = panel->buildPopulatedContext();
        panel->startExecution(request);
        EXPECT_TRUE(waitUntil([&] { return finished; }));
        return outcome;
    }

    QString transcriptText() const { return panel->transcript->toPlainText(); }

    // The centre of the last "Undo" link of the transcript, in viewport pixels.
    QPoint lastUndoLink() const
    {
        QTextDocument* doc = panel->transcript->document();
        QTextCursor found = doc->find(QStringLiteral("Undo"), doc->characterCount(), QTextDocument::FindBackward);
        if (found.isNull())
            return {};
        QTextCursor at(doc);
        at.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
        return panel->transcript->cursorRect(at).center();
    }

    QMap<QString, QByteArray> foundLibrary;
    BoxPrompt* box = nullptr;
    ZWindow* window = nullptr;
    QPointer<ZAgentPanel> panel;
};

// A panel run in a 1280×800 window with its dock shown, in the light
// theme or the dark one as the parameter says, for screenshots.
class AgentPanelLook : public AgentPanelRun, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        ZTheme::apply(GetParam());
        AgentPanelRun::SetUp();
        window->resize(1280, 800);
        if (auto* dock = window->findChild<QDockWidget*>(); dock && panel)
            dock->show();
        ZTest::pump();
    }
    void TearDown() override
    {
        AgentPanelRun::TearDown();
        ZTheme::apply(false);
    }
    QString theme() const { return GetParam() ? QStringLiteral("dark") : QStringLiteral("light"); }
};

} // namespace PanelRun
