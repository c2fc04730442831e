#pragma once

// A main window with its board for the board tests: a 1000 x 500 viewport
// without scroll bars, scripted prompts, delays of the board scaled to zero
// and retries of the atomic writer that do not wait.

#include "tst_board_fixtures.h"

#include "ZAtomicFile.h"
#include "ZDoubleClick.h"
#include "ZEnvironmentView.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZPrompt.h"
#include "ZTestHooks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMainWindow>
#include <QMouseEvent>
#include <QUndoStack>

#include <memory>

class BoardWindowTest : public ::testing::Test
{
protected:
    static constexpr int ViewportWidth = 1000;
    static constexpr int ViewportHeight = 500;

    void SetUp() override
    {
        ZTestHooks::setTimeScale(0);
        ZTestHooks::setSleeper([](int) {});
        auto scripted = std::make_unique<ZScriptedPrompt>();
        prompt = scripted.get();
        ZPrompt::setHandler(std::move(scripted));
        ZItem::clearItemStore();
        ZItem::resetLoadWarnings();
        clearEnvFolder();
    }

    void TearDown() override
    {
        window.reset();
        ZPrompt::setHandler(nullptr);
        ZTestHooks::setAtomicCommitStep(nullptr);
        ZTestHooks::setSleeper(nullptr);
        ZTestHooks::setTimeScale(1.0);
    }

    static void clearEnvFolder()
    {
        QDir env(libraryFolder(QStringLiteral("env")));
        const QStringList files = env.entryList(QDir::Files);
        for (const QString& file : files)
            env.remove(file);
    }

    // Builds the window and its board (after the test laid out the library).
    ZEnvironmentView* makeBoard()
    {
        window = std::make_unique<QMainWindow>();
        stack = new QUndoStack(window.get());
        board = new ZEnvironmentView(stack, window.get());
        board->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        board->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        window->resize(ViewportWidth, ViewportHeight);
        board->setGeometry(0, 0, ViewportWidth, ViewportHeight);
        window->show();
        BoardFixture::pump();
        return board;
    }

    // The events a double click on the item makes: press, release, double
    // click, release.
    void doubleClickOn(ZGraphicsItem* graphic)
    {
        ZTest::doubleClickItem(board, graphic);
        BoardFixture::pump();
    }

    QStringList boardFilenames() const
    {
        QStringList names;
        for (const ZGraphicsItem* graphic : board->boardItems())
            names.append(graphic->item()->filename);
        return names;
    }

    std::unique_ptr<QMainWindow> window;
    QUndoStack* stack = nullptr; // owned by the window
    ZEnvironmentView* board = nullptr; // owned by the window
    ZScriptedPrompt* prompt = nullptr; // owned by ZPrompt
};
