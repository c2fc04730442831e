// Shows the navigation panel (each tab), the waypoint and playlist editors
// filled from a sample board and the panel's style dialog, in the light and
// the dark theme, and saves each as <window>-<theme>.png.
// Usage: nav_preview [output folder] (default /tmp/zelmor-nav).
#include "ZDataRoot.h"
#include "ZDtgRecords.h"
#include "ZEnvironmentFile.h"
#include "ZEnvironmentView.h"
#include "ZItem.h"
#include "ZNavPanel.h"
#include "ZNavStyleDialog.h"
#include "ZNavWidgets.h"
#include "ZNavigationManager.h"
#include "ZPlaylistTable.h"
#include "ZPlaylistViewer.h"
#include "ZPreviewProgram.h"
#include "ZStandardTemplate.h"
#include "ZTheme.h"
#include "ZTreeItem.h"
#include "ZWaypointViewer.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QMainWindow>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUndoStack>

#include <cstdio>

namespace {

// Needs a running QApplication because it draws text. The fill comes first, since a new QImage has
// undefined pixels; an empty text gives a plain area, which main uses for the board background.
QImage picture(const QColor& colour, const QString& text)
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"), 36, QFont::Bold);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

// Stores one library item whose picture shows the first letter of its title. Its datatag name
// refers to standard.dtg, which main writes before calling this.
void writeItem(const QString& name, const QString& title, const QColor& colour, const QString& targetType)
{
    ZItem item;
    item.filename = name;
    item.hasImage = true;
    item.image = picture(colour, title.left(1));
    item.imageChanged = true;
    item.target = name + QStringLiteral(".mp4");
    item.targetType = targetType;
    item.datatagFilename = QStringLiteral("standard");
    // The title is not a member of its own but a datatag value under a fixed field id, wrapped in
    // a list.
    item.datatagValues.insert(QLatin1String(ZItem::TitleFieldUuid), QVariantList{title});
    item.saveToFile();
}

// Builds routes and playlists tied together by string ids. A playlist entry names a route and a
// waypoint, or an item's filename, so renaming an id here means changing each place that uses it.
ZEnvironmentData sampleNavigation()
{
    ZEnvironmentData data;
    data.bgFilename = QStringLiteral("board.png");
    ZWaypointStruct tour;
    tour.routeName = QStringLiteral("Gallery tour");
    const QStringList stops{
        QStringLiteral("Entrance"), QStringLiteral("Posters"), QStringLiteral("Film corner"), QStringLiteral("Exit")};
    // The order list gives the sequence, while names and views are maps under the same id. The
    // loop gives t0 the view 60 at x = 300 and t3 the view 30 at x = 1500.
    for (int i = 0; i < stops.size(); ++i) {
        const QString id = QStringLiteral("t%1").arg(i);
        tour.waypointOrder.append(id);
        tour.waypointNames.insert(id, stops.at(i));
        tour.waypointViews.insert(id, {60.0 - 10 * i, QPointF(300 + 400 * i, 400)});
    }
    // Font, text colour and background go to three different waypoints, so each override can be
    // seen by itself, and t3 keeps the defaults for comparison.
    QFont bold(QStringLiteral("DejaVu Sans"), 11);
    bold.setBold(true);
    tour.waypointFonts.insert(QStringLiteral("t0"), bold);
    tour.waypointColors.insert(QStringLiteral("t1"), QColor(0x2e, 0x7d, 0x32));
    tour.waypointBgColors.insert(QStringLiteral("t2"), QColor(255, 236, 179));
    data.routes.insert(QStringLiteral("r-tour"), tour);
    ZWaypointStruct overview;
    overview.routeName = QStringLiteral("Overview");
    overview.waypointOrder = {QStringLiteral("o1")};
    overview.waypointNames.insert(QStringLiteral("o1"), QStringLiteral("Whole board"));
    overview.waypointViews.insert(QStringLiteral("o1"), {100.0, QPointF(1000, 500)});
    data.routes.insert(QStringLiteral("r-over"), overview);

    ZPlaylistStruct show;
    show.playlistName = QStringLiteral("Evening show");
    show.itemOrder = {
        QStringLiteral("e1"), QStringLiteral("e2"), QStringLiteral("e3"), QStringLiteral("e4"), QStringLiteral("e5")};
    // Entries come in two forms: false with route id, waypoint id and time, or true with an item's
    // filename and time.
    show.itemData.insert(QStringLiteral("e1"), {false, QStringLiteral("r-tour"), QStringLiteral("t0"), QTime(0, 0, 8)});
    show.itemData.insert(QStringLiteral("e2"), {true, QStringLiteral("poster"), QTime(0, 0, 15)});
    show.itemData.insert(QStringLiteral("e3"), {true, QStringLiteral("film"), QTime(1, 32, 5)});
    // No item called "gone" is written by main, so this row shows how an entry with a missing item
    // looks.
    show.itemData.insert(QStringLiteral("e4"), {true, QStringLiteral("gone"), QTime(0, 0, 10)});
    show.itemData.insert(QStringLiteral("e5"), {false, QStringLiteral("r-over"), QStringLiteral("o1"), QTime(0, 0, 5)});
    show.advanceOnFinish.insert(QStringLiteral("e3"));
    show.itemColors.insert(QStringLiteral("e2"), QColor(0xc6, 0x28, 0x28));
    data.playlists.insert(QStringLiteral("p-show"), show);
    ZPlaylistStruct morning;
    morning.playlistName = QStringLiteral("Morning loop");
    morning.itemOrder = {QStringLiteral("m1")};
    morning.itemData.insert(QStringLiteral("m1"), {true, QStringLiteral("poster"), QTime(0, 0, 10)});
    data.playlists.insert(QStringLiteral("p-morning"), morning);
    return data;
}

// The editors are opened through signals that hand back no pointer, so they are looked up by type
// among the top-level windows. The visibility test passes over dialogs that were closed but still
// exist. Returns null if none is open.
template <class T> T* findDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<T*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    ZTest::PreviewProgram preview;
    QApplication app(argc, argv);
    const QString out = preview.start(argc, argv, QStringLiteral("/tmp/zelmor-nav"));
    // Has to come before the first board is created: the loop casts each board's navigation
    // manager to ZNavigationManager and gives up with exit code 1 if that fails.
    ZNavigationManager::installAsBoardNavigation();
    zmInstallNavigationEditors();

    QList<ZTreeItem*> rows = ZStandardTemplate::fieldRows(ZStandardTemplate::Variant::Generated);
    ZDtgRecords::saveFile(libraryFolder(QStringLiteral("dtg")).filePath(QStringLiteral("standard.dtg")), rows, false);
    // The rows are plain pointers owned by this function and are needed only until the file has
    // been saved.
    qDeleteAll(rows);
    writeItem(
        QStringLiteral("poster"), QStringLiteral("Festival poster"), QColor(0x1e, 0x88, 0xe5), QStringLiteral("image"));
    writeItem(QStringLiteral("film"), QStringLiteral("Feature film"), QColor(0x6a, 0x1b, 0x9a),
        QStringLiteral("media (audio/video)"));
    // The 320 by 200 picture is stretched to 2000 by 1000 without keeping its proportions, which
    // does not show on a single colour. The file name must equal bgFilename in sampleNavigation.
    picture(QColor(0x37, 0x47, 0x4f), QString())
        .scaled(2000, 1000)
        .save(libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("board.png")));
    ZItemPlacement poster;
    poster.filename = QStringLiteral("poster");
    poster.pos = QPointF(600, 300);
    poster.size = QSize(320, 200);
    // A copy of the poster's placement, so the size is shared and only name and position differ.
    ZItemPlacement film = poster;
    film.filename = QStringLiteral("film");
    film.pos = QPointF(1100, 300);
    const QString envFile = libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("Sample.env"));
    // Written once before the loop; both themes open the same file.
    ZEnvironmentFile::write(envFile, sampleNavigation(), {poster, film});

    // Collected with &=, so a picture that fails to save does not stop the rest, but the exit code
    // still becomes 1.
    bool ok = true;
    for (const bool dark : {false, true}) {
        // Set before any widget of this pass is created. Window, board and panel are built anew
        // for each theme.
        ZTheme::setMode(dark ? ZTheme::Dark : ZTheme::Light);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        QMainWindow window;
        auto* stack = new QUndoStack(&window);
        auto* board = new ZEnvironmentView(stack, &window);
        window.setCentralWidget(board);
        window.resize(1000, 600);
        window.show();
        board->open(envFile);
        board->setEditMode(true);
        auto* manager = dynamic_cast<ZNavigationManager*>(board->navigationManager());
        if (!manager)
            return 1;
        // Has no parent and is declared after the window, so it is destroyed first, while the
        // manager and board it was given still exist.
        ZNavPanel panel(manager, board, nullptr);
        QObject::connect(board, &ZEnvironmentView::itemSelected, &panel, &ZNavPanel::onItemSelected);
        // The board entered edit mode before the panel existed, so the panel has to be told
        // separately.
        panel.onEditModeChanged(true);
        panel.resize(340, 560);
        panel.show();
        ZTheme::applyToWindow(&panel);
        panel.setCurrentTab(ZNavPanel::WaypointsTab);
        ok &= ZTest::savePreview(&panel, out + QStringLiteral("/panel-waypoints-") + theme + QStringLiteral(".png"));
        panel.setCurrentTab(ZNavPanel::PlaylistsTab);
        ok &= ZTest::savePreview(&panel, out + QStringLiteral("/panel-playlists-") + theme + QStringLiteral(".png"));
        panel.showItemDatatag(ZItem::getItemFromStore(QStringLiteral("poster")));
        ok &= ZTest::savePreview(&panel, out + QStringLiteral("/panel-info-") + theme + QStringLiteral(".png"));

        {
            // Shown with show() rather than exec(), so the program goes on to take the picture.
            // The inner block destroys the dialog before the editors are requested.
            ZNavStyleDialog dialog(panel.currentOverride(), &panel);
            dialog.show();
            ZTheme::applyToWindow(&dialog);
            ok &= ZTest::savePreview(&dialog, out + QStringLiteral("/style-dialog-") + theme + QStringLiteral(".png"));
        }

        // Emitted from here as if the user had asked for a new waypoint. The dialog is looked up
        // only after settlePreview has given it time to appear.
        emit manager->requestAddWaypointDialog();
        ZTest::settlePreview();
        if (auto* editor = findDialog<ZWaypointViewer>()) {
            editor->waypointList()->setCurrentRow(1);
            ok &= ZTest::savePreview(
                editor, out + QStringLiteral("/waypoint-editor-") + theme + QStringLiteral(".png"));
            // Closes the editor, so the search in the next theme's pass does not find this one
            // still visible.
            editor->reject();
        } else {
            // A missing editor counts as a failure, yet the remaining pictures are still taken.
            ok = false;
        }
        emit manager->requestAddPlaylistDialog();
        ZTest::settlePreview();
        if (auto* editor = findDialog<ZPlaylistViewer>()) {
            editor->playlistList()->setCurrentRow(0);
            // The playlist is chosen first and given time to settle, because the row selected next
            // belongs to that playlist's entries.
            ZTest::settlePreview();
            editor->entryTable()->selectRow(1);
            ok &= ZTest::savePreview(
                editor, out + QStringLiteral("/playlist-editor-") + theme + QStringLiteral(".png"));
            editor->reject();
        } else {
            ok = false;
        }
        // Lets the closing of the editor finish while the panel and window of this pass still
        // exist.
        ZTest::settlePreview();
    }
    return ok ? 0 : 1;
}
