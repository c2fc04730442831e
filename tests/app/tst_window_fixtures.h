#pragma once

// Fixtures for the main window tests: items and environments written with
// the program's own writers, scripted prompts, captured log lines, and the
// window lifecycle around each test (no real waiting).

#include "ZDataRoot.h"
#include "ZEnvironmentFile.h"
#include "ZEnvironmentView.h"
#include "ZItem.h"
#include "ZPrompt.h"
#include "ZTestSettle.h"
#include "ZTestSupport.h"
#include "ZWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QMutex>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>

#include "ZTestLog.h"
#include <functional>
#include <memory>
#include <ostream>

// Readable values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace WindowFixture {

// Writes <data root>/itm/<name>.itm with a picture of one colour.
inline void writeItem(const QString& name, const QColor& colour = Qt::darkCyan)
{
    ZItem item;
    item.filename = name;
    item.targetType = QStringLiteral("none");
    QImage picture(QSize(120, 80), QImage::Format_RGB32);
    picture.fill(colour);
    item.hasImage = true;
    item.image = picture;
    item.imageChanged = true;
    item.hasLabel = true;
    item.label = name;
    item.labelFont = QFont(QStringLiteral("DejaVu Sans"), 14);
    item.labelForeground = Qt::black;
    item.labelBackground = QColor(0, 0, 0, 0);
    item.saveToFile();
}

inline QString envPath(const QString& name)
{
    return libraryFolder(QStringLiteral("env")).filePath(name);
}

// Writes an environment file that places the named items; returns its path.
inline QString writeEnv(const QString& path, const QStringList& items = {})
{
    QList<ZItemPlacement> placements;
    int x = 100;
    for (const QString& name : items) {
        ZItemPlacement placement;
        placement.filename = name;
        placement.scale = 1.0;
        placement.pos = QPointF(x, 100);
        placements.append(placement);
        x += 200;
    }
    ZEnvironmentFile::write(path, ZEnvironmentData(), placements);
    return path;
}

using ZTest::pump;

inline void flushDeletes()
{
    pump();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

using ZTest::onNextModal;

// A change on the undo stack that does nothing.
class MarkCommand : public QUndoCommand
{
public:
    MarkCommand()
        : QUndoCommand(QStringLiteral("Mark"))
    { }
    void undo() override { }
    void redo() override { }
};

// Captures the "zm.ui" log lines while it lives.
class UiLog : public ZTest::LogCapture
{
public:
    UiLog()
        : LogCapture("zm.ui")
    { }
};

// Each test starts without windows, settings or store items and with a
// scripted prompt; whatever windows it leaves are closed without questions.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        // Every window checks for updates a few seconds after it is built;
        // here that check goes to a closed loopback port, never outside.
        ZTest::keepUpdateChecksLocal();
        ZTest::skipFirstUseTips();
        auto scripted = std::make_unique<ZScriptedPrompt>();
        prompt = scripted.get();
        ZPrompt::setHandler(std::move(scripted));
        ZItem::clearItemStore();
    }

    void TearDown() override
    {
        for (ZWindow* window : ZWindow::windows()) {
            window->undoStack()->clear();
            window->finishEnvironmentOpen(window->board()->fileName());
            window->close();
        }
        flushDeletes();
        ASSERT_TRUE(ZWindow::windows().isEmpty());
        ZPrompt::setHandler(nullptr);
    }

    // A window without command line or geometry, as File ▸ New makes it.
    ZWindow* newWindow() { return new ZWindow(nullptr, QStringList(), QByteArray(), QByteArray()); }
    // A window whose command line names `path`.
    ZWindow* windowFor(const QString& path)
    {
        return new ZWindow(nullptr, {QStringLiteral("zelmor"), path}, QByteArray(), QByteArray());
    }

    // Questions asked so far, by title.
    QStringList questionTitles() const
    {
        QStringList titles;
        for (const ZPrompt::Message& message : prompt->asked)
            titles.append(message.title);
        return titles;
    }

    ZScriptedPrompt* prompt = nullptr;
};

} // namespace WindowFixture
