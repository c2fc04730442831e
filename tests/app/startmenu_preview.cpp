// Writes pictures of the controller start menu over a board into a folder:
// the main page, the routes page, the environments page with twelve files,
// and "Quit Zelmor" armed. Usage: startmenu_preview <folder>
#include "ZBoardNavigation.h"
#include "ZDataRoot.h"
#include "ZEnvironmentView.h"
#include "ZGamepadStartMenu.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QListWidget>
#include <QMainWindow>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUndoStack>

#include <cstdio>

namespace {

// Handling one event can post further ones, such as a layout change that asks for a repaint, so a
// single pass could leave the window half drawn.
void pump()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// The item is saved before the graphic is made because the placement carries only the file name,
// not the picture or label. When createSceneItem() returns null, nothing is added to the scene.
void placeItem(ZEnvironmentView* board, const QString& name, const QColor& colour, QPointF pos)
{
    ZItem item;
    item.filename = name;
    item.targetType = QStringLiteral("none");
    QImage picture(QSize(220, 150), QImage::Format_RGB32);
    picture.fill(colour);
    item.hasImage = true;
    item.image = picture;
    item.imageChanged = true;
    item.hasLabel = true;
    item.label = name;
    item.labelFont = QFont(QStringLiteral("DejaVu Sans"), 14);
    item.labelForeground = Qt::white;
    item.labelBackground = QColor(0, 0, 0, 120);
    item.saveToFile();
    ZItemPlacement placement;
    placement.filename = name;
    placement.pos = pos;
    if (ZGraphicsItem* graphic = board->createSceneItem(placement))
        board->scene()->addItem(graphic);
}

// Pumps events first, so that the picture shows the result of the menu step just made. The result
// feeds the exit code of main().
bool save(QWidget* window, const QString& folder, const char* name)
{
    pump();
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    const bool ok = window->grab().save(path);
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // Declared before the application and the window, so the folder is removed only after both are
    // gone. A ZELMOR_DATA_DIR that is already set is kept, and the preview then writes its files
    // there.
    QTemporaryDir scratch;
    if (qEnvironmentVariableIsEmpty("ZELMOR_DATA_DIR"))
        qputenv("ZELMOR_DATA_DIR", scratch.path().toUtf8());
    // Has to come before paths are looked up, so that Qt's standard locations point to its test
    // folders instead of the user's.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // Checked after QApplication is built, because that removes the options it knows from argc and
    // argv; what is left at index 1 is the folder.
    if (argc < 2) {
        std::fprintf(stderr, "usage: startmenu_preview <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const QDir env(QDir(ZM::dataRoot()).filePath(QStringLiteral("env")));
    QDir().mkpath(env.path());
    const char* const places[] = {"Alpine Lakes", "Beach Walk", "City Museum", "Desert Road", "Forest Trail",
        "Glacier Bay", "Harbour", "Island Hop", "Jungle River", "Kite Festival", "Lighthouse", "Mountain Pass"};
    for (const char* place : places) {
        QFile file(env.filePath(QString::fromLatin1(place) + QStringLiteral(".env")));
        if (file.open(QIODevice::WriteOnly))
            file.write("preview");
    }

    // The window owns the undo stack, the board and later the menu through their parents, so
    // nothing is deleted by hand.
    QMainWindow window;
    auto* stack = new QUndoStack(&window);
    auto* board = new ZEnvironmentView(stack, &window);
    window.setCentralWidget(board);
    window.resize(1280, 860);
    board->scene()->setSceneRect(0, 0, 1400, 900);
    const QColor colours[] = {QColor(0x2E, 0x86, 0xAB), QColor(0xA2, 0x3B, 0x72), QColor(0xF1, 0x8F, 0x01),
        QColor(0xC7, 0x3E, 0x1D), QColor(0x3B, 0x1F, 0x2B), QColor(0x44, 0xAF, 0x69)};
    // Two rows of three: i = 4 gives column 1 and row 1, so x = 100 + 420 = 520 and y = 150 + 360
    // = 510.
    for (int i = 0; i < 6; ++i)
        placeItem(
            board, QStringLiteral("Item %1").arg(i + 1), colours[i], QPointF(100 + (i % 3) * 420, 150 + (i / 3) * 360));

    ZBoardNavigation* nav = board->navigationManager();
    QHash<QString, ZWaypointStruct> routes;
    for (const char* name : {"Grand Tour", "Highlights", "Night Walk"}) {
        ZWaypointStruct route;
        route.routeName = QString::fromLatin1(name);
        // Each route has a single waypoint, and its id must be the same in the order list and in
        // the name and view tables, as they are joined by it.
        route.waypointOrder = {QStringLiteral("w-") + route.routeName};
        route.waypointNames.insert(route.waypointOrder.first(), QStringLiteral("Start"));
        route.waypointViews.insert(route.waypointOrder.first(), {100.0, QPointF(700, 450)});
        routes.insert(QStringLiteral("r-") + route.routeName, route);
    }
    nav->reloadTables(routes, nav->playlists());
    // The id must match a key put into the table above, "r-" plus the route name.
    nav->setCurrentWaypoint(QStringLiteral("r-Highlights"), QString());
    window.show();
    // Lets the board paint before it is grabbed as the menu's backdrop.
    pump();

    auto* menu = new ZGamepadStartMenu(nav, board, false, env.filePath(QStringLiteral("Harbour.env")), &window);
    menu->setGeometry(window.rect());
    // Grabbed while the menu is still hidden, so the backdrop holds the board alone and not the
    // menu itself.
    menu->setBackdrop(window.grab());
    menu->show();
    bool ok = save(&window, folder, "startmenu-main.png");
    // Opens the entry that is current when the menu appears. This step and the step counts below
    // rely on the order of the menu's entries and on where dismiss() leaves the selection. The
    // pages are not checked here, so adjust the counts whenever entries are added or moved.
    menu->activateCurrent();
    // &= does not short-circuit, so the remaining pictures are still written after one fails, and
    // the exit code is 1 if any did.
    ok &= save(&window, folder, "startmenu-routes.png");
    menu->dismiss();
    for (int i = 0; i < 6; ++i)
        menu->stepNavigate(+1);
    menu->activateCurrent();
    ok &= save(&window, folder, "startmenu-environments.png");
    menu->dismiss();
    for (int i = 0; i < 10; ++i)
        menu->stepNavigate(+1);
    menu->activateCurrent();
    ok &= save(&window, folder, "startmenu-quit-armed.png");
    return ok ? 0 : 1;
}
