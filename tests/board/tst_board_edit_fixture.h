#pragma once

// A board in edit mode for the editing tests: a 2000 x 1000 background at
// view scale 1 with scene (0, 0) at the viewport's top-left corner, items
// written with the item writer and placed by an environment file, mouse
// events sent to the viewport as the window system delivers them, and the
// "zm.env" log lines collected.

#include "tst_board_window.h"

#include "ZBackgroundItem.h"
#include "ZGraphicsItem.h"
#include "ZResizeHandles.h"

#include "ZTestLog.h"
#include <QGraphicsScene>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>
#include <QUndoStack>

namespace BoardEdit {

inline QStringList& envLines()
{
    static QStringList lines;
    return lines;
}

// The board logs from its file threads too: the lines are kept, read and
// cleared under the log's lock.
inline QStringList envLog()
{
    const QMutexLocker lock(&ZTest::logLock());
    return envLines();
}

inline void clearEnvLog()
{
    const QMutexLocker lock(&ZTest::logLock());
    envLines().clear();
}

inline void captureEnvLog()
{
    QLoggingCategory::setFilterRules(QStringLiteral("zm.env.debug=true"));
    static const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
              if (context.category && QByteArray(context.category) == "zm.env") {
                  const QMutexLocker lock(&ZTest::logLock());
                  envLines().append(message);
              } else if (type >= QtWarningMsg && previous)
                  previous(type, context, message);
          });
    Q_UNUSED(previous);
}

inline ZItemPlacement placedAt(const QString& name, QPointF pos, double scale = 1.0, QSize size = QSize(-1, -1))
{
    ZItemPlacement placement;
    placement.filename = name;
    placement.pos = pos;
    placement.scale = scale;
    placement.size = size;
    return placement;
}

// Where handle `index` of a selected graphic sits on the board.
inline QPointF handleScenePos(const ZGraphicsItem* graphic, int index)
{
    // The picture maps to its graphic whether or not it is in the item tree.
    const ZPictureItem* picture = graphic->pictureItem();
    return graphic->mapToScene(picture->mapToParent(ZResizeHandle::pointFor(index, picture->pixmap().size())));
}

// Calls `action` with the next popup menu once it shows (inside its exec
// loop), then closes it. Gives up after `rounds` event-loop turns.
inline void onNextPopup(std::function<void(QMenu*)> action, int rounds = 2000)
{
    auto* timer = new QTimer;
    auto remaining = std::make_shared<int>(rounds);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, remaining, action] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            timer->stop();
            timer->deleteLater();
            action(menu);
            menu->close();
            return;
        }
        if (--*remaining <= 0) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(0);
}

// Pastes the clipboard onto `board` (at its centre with `atCenter`) and
// waits until the paste is done: it places its graphics between turns of
// the event loop.
inline void pasteWhole(ZEnvironmentView* board, bool atCenter = false)
{
    QSignalSpy done(board, &ZEnvironmentView::pasteDone);
    if (atCenter)
        board->pasteAtCenter();
    else
        board->pasteItems();
    ASSERT_TRUE(!done.isEmpty() || done.wait(20000));
}

} // namespace BoardEdit

class BoardEditTest : public BoardWindowTest
{
protected:
    static constexpr int BackgroundWidth = 2000;
    static constexpr int BackgroundHeight = 1000;

    void SetUp() override
    {
        BoardWindowTest::SetUp();
        BoardEdit::captureEnvLog();
        BoardFixture::writeBackground(
            QStringLiteral("edit-bg.png"), QSize(BackgroundWidth, BackgroundHeight), Qt::darkGreen);
    }

    static void writeSquare(const QString& name, QSize size = QSize(100, 100), const QColor& colour = Qt::red)
    {
        BoardFixture::ItemSpec spec;
        spec.image = BoardFixture::solidImage(size, colour);
        BoardFixture::writeItem(name, spec);
    }

    // Opens the placements on a new board in edit mode at scale 1, scene origin at the viewport's corner.
    void openBoard(const QList<ZItemPlacement>& placements, bool edit = true)
    {
        ZEnvironmentData header;
        header.bgFilename = QStringLiteral("edit-bg.png");
        const QString path = BoardFixture::writeEnv(QStringLiteral("edit.env"), header, placements);
        makeBoard();
        ASSERT_TRUE(board->open(path));
        BoardFixture::settleBackground(board);
        BoardFixture::pump();
        setViewScale(1.0);
        board->setEditMode(edit);
        stack->clear();
        BoardFixture::pump();
        BoardEdit::clearEnvLog();
    }

    // The view at `scale` with scene (0, 0) at the viewport's top-left corner.
    void setViewScale(double scale)
    {
        board->showAtScale(scale);
        const QPointF half(ViewportWidth / 2.0 / scale, ViewportHeight / 2.0 / scale);
        board->centerOn(half);
    }

    ZGraphicsItem* graphic(int index) const { return board->boardItems().at(index); }

    QPoint viewPoint(QPointF scenePos) const { return board->mapFromScene(scenePos); }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
        Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* viewport = board->viewport();
        QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), button, buttons, mods);
        QApplication::sendEvent(viewport, &event);
    }

    // A left drag from `from` to `to` in a few steps, with `mods` held throughout.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier, int steps = 4)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, mods);
        for (int i = 1; i <= steps; ++i) {
            const QPoint at = from + (to - from) * i / steps;
            mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, mods);
        }
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, mods);
        BoardFixture::pump();
    }

    void click(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, mods);
        BoardFixture::pump();
    }

    QStringList selectedNames() const
    {
        QStringList names;
        for (ZGraphicsItem* g : board->boardItems()) {
            if (g->isSelected())
                names.append(g->item()->filename);
        }
        names.sort();
        return names;
    }

    QStringList undoTexts() const
    {
        QStringList texts;
        for (int i = 0; i < stack->count(); ++i)
            texts.append(stack->text(i));
        return texts;
    }
};
