#pragma once

// A window with its board whose navigation is the navigation manager, with
// items and inline environments written by the program's own writers.

#include "tst_board_window.h"

#include "ZNavEditors.h"
#include "ZNavigationManager.h"

#include <QDesktopServices>
#include <QObject>
#include <QTime>
#include <QUrl>
#include <QWidget>

namespace NavBoard {

using namespace BoardFixture;

inline ZWaypointStruct oneWaypointRoute(const QString& name, const QString& waypoint, QPointF centre)
{
    ZWaypointStruct r;
    r.routeName = name;
    r.waypointOrder = {waypoint};
    r.waypointNames.insert(waypoint, name + QStringLiteral(" stop"));
    r.waypointViews.insert(waypoint, {50.0, centre});
    return r;
}

inline ZItemPlacement placed(const QString& name, QPointF pos, QSize size = QSize(200, 100))
{
    ZItemPlacement p;
    p.filename = name;
    p.pos = pos;
    p.size = size;
    return p;
}

inline ItemSpec inlineEnvItem(const QString& target, const QString& title = QString())
{
    ItemSpec s;
    s.image = solidImage(QSize(200, 100), Qt::green);
    s.target = target;
    s.targetType = QStringLiteral("file");
    s.title = title;
    s.settings.insert(QStringLiteral("envDisplayMode"), QStringLiteral("inline"));
    return s;
}

// Keeps file and web addresses from reaching the desktop; records them.
class DesktopCatcher : public QObject
{
    Q_OBJECT

public:
    DesktopCatcher()
    {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "handle");
    }
    ~DesktopCatcher() override
    {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> urls;

public slots:
    void handle(const QUrl& url) { urls.append(url); }
};

// A stand-in player window: it announces the end of its playback.
class StandInPlayer : public QWidget
{
    Q_OBJECT

public:
    explicit StandInPlayer(QWidget* parent)
        : QWidget(parent, Qt::Window)
    { }

signals:
    void playbackFinished();
};

class NavBoardTest : public BoardWindowTest
{
protected:
    void SetUp() override
    {
        BoardWindowTest::SetUp();
        ZNavigationManager::installAsBoardNavigation();
        writeBackground(QStringLiteral("board.png"), QSize(2000, 1000), Qt::darkGray);
    }
    void TearDown() override
    {
        BoardWindowTest::TearDown();
        ZBoardNavigation::setFactory({});
        ZNavEditors::setPlaylistEditor({});
        ZNavEditors::setWaypointEditor({});
    }

    ZNavigationManager* openBoard(const ZEnvironmentData& navigation, const QList<ZItemPlacement>& placements = {})
    {
        ZEnvironmentData header = navigation;
        header.bgFilename = QStringLiteral("board.png");
        const QString path = writeEnv(QStringLiteral("Main.env"), header, placements);
        makeBoard();
        EXPECT_TRUE(board->open(path));
        BoardFixture::settleBackground(board);
        BoardFixture::pump();
        auto* manager = dynamic_cast<ZNavigationManager*>(board->navigationManager());
        EXPECT_NE(manager, nullptr);
        return manager;
    }
};

} // namespace NavBoard
