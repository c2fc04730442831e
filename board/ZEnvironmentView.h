#pragma once

#include "ZEnvironmentData.h"

#include <QByteArray>
#include <QDir>
#include <QGraphicsView>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <utility>

class QDataStream;
class QLabel;
class QMainWindow;
class QSequentialAnimationGroup;
class QTimer;
class QUndoStack;
class ZBackgroundItem;
class ZBoardNavigation;
class ZGraphicsItem;
class ZItem;

// The folder `name` below the data root (the root itself for an empty name),
// created with its parents when missing. Any thread.
QDir libraryDir(const QString& name);

// The board: a zoomable view over one environment, with the background and
// one item graphic per placed item, the navigation of its routes and
// playlists, and the environment file it opens and saves. A main window owns
// one for its whole life and reopens it for every environment it shows; the
// off-screen board only renders the picture of an environment. GUI thread only.
class ZEnvironmentView : public QGraphicsView
{
    Q_OBJECT

public:
    enum NavigationMode : int {
        ZelmorNavigation = 0,
        StandardNavigation = 1,
        ZelmorMouseOnly = 2,
    };
    Q_ENUM(NavigationMode)

    // Largest image the board decodes, in megabytes.
    static constexpr int ImageAllocationLimitMb = 400;

    // The window's board on the window's undo stack (not owned); `window` becomes its parent.
    ZEnvironmentView(QUndoStack* undoStack, QMainWindow* window);
    // The off-screen board, without parent or undo stack; opens `path` when it is not empty.
    explicit ZEnvironmentView(const QString& path);
    ~ZEnvironmentView() override;

    // The item graphic for a placement, not yet in the scene; null when the
    // item file is missing or unreadable (the item store lists missing ones).
    ZGraphicsItem* createSceneItem(const ZItemPlacement& placement);
    // Reads one placement record and returns createSceneItem of it.
    ZGraphicsItem* loadZGraphicsItem(QDataStream& stream);
    // Writes the placement record of one item graphic.
    static void saveZGraphicsItem(ZGraphicsItem* graphic, QDataStream& stream);
    // The placement an item graphic stands for.
    static ZItemPlacement placementOf(const ZGraphicsItem* graphic);

    // Copies an image into the library's env folder and shows it as the background.
    void setBackgroundPixmap(const QString& imagePath);
    // Reloads routes and playlists (not the current ones) from the environment file.
    void reloadNavigationFromFile();
    // The view scale that shows `percent` of the background; currentScale when it cannot be computed.
    double computeScaleForPercent(double percent) const;
    // The percentage of the background the current scale shows; 100 when it cannot be computed.
    double currentZoomPercent() const;
    // The whole scene as a picture whose longer side is 1920 pixels; null for an empty scene.
    QImage getEnvironmentImage();
    // Item graphics without parent graphic, bottom-most first.
    QList<ZGraphicsItem*> boardItems() const;
    // The resolved target of an item, as its graphic shows and opens it.
    QUrl setTargetUrl(ZItem* item) const;

    // Path variables: the scan after an open (dialog for the missing ones),
    // the badges, and renames of variables in the items' texts.
    void checkPathVariables();
    void updatePathVarBadges();
    void applyVariableRenames(const QList<std::pair<QString, QString>>& renames);
    // Which list previous/next steps through: 0 routes, 1 playlists; other tabs keep the choice.
    void onNavTabChanged(int tab);
    // A short text at the bottom right of the board that fades out.
    void showContextPill(const QString& text);

    // Board state, read and written directly by the board's parts and by the
    // main window.
    QLabel* waypointLabel = nullptr;
    double lodQualityBias = 1.0;
    ZBoardNavigation* navigationManager = nullptr; // child; null in the off-screen board
    bool offscreen = false;
    ZBackgroundItem* backgroundItem = nullptr; // owned by the scene
    QString bgFilename;
    QTimer* panTimer = nullptr;
    bool smoothTextZoom = false;
    QLabel* playIndicator = nullptr;
    QLabel* pauseIndicator = nullptr;
    double currentScale = 1.0;
    QLabel* contextPill = nullptr;
    QSequentialAnimationGroup* contextPillFade = nullptr;
    int navigationMode = ZelmorNavigation;
    bool arrowNavMode = false;
    double takeOffPct = ZEnvironmentData::DefaultTakeOffPct;
    double landingPct = ZEnvironmentData::DefaultLandingPct;
    QHash<QString, QByteArray> roundTrip;
    int navTab = 0;
    QUndoStack* undoStack = nullptr; // not owned
    bool untitled = true;
    QString fileName;
    bool editMode = false;
    QPoint pendingAddPos;

signals:
    void changeEditMode(bool on);
    void itemSelected(std::shared_ptr<ZItem> item);
    void itemsSelected(const QList<QString>& filenames);
    void zoomLevelsChanged();
    void arrowNavModeChanged(bool on);
    void navigationModeChanged(ZEnvironmentView::NavigationMode mode);
    void miniMapVisibilityChanged(bool visible);
    void viewTransformChanged();
    void gamepadAcquireRequested(QWidget* widget);
    void gamepadReleaseRequested(QWidget* widget);
    void gamepadSuspendRequested(bool suspend);
    void linkedEnvironmentRequested(const QString& path, const QHash<QString, QVariant>& waypoint);

public slots:
    void initFinish();
    // Loads the image detail of the visible items at once.
    void flushVisibleItemLod();
    // Writes the board to fileName atomically; false (reported) when it could not be written.
    bool save();
    // Asks for a new file name and saves there; false when cancelled or not written.
    bool saveAs();
    // Loads an environment file; false when it cannot be opened or is refused,
    // and then the board keeps what it showed.
    bool open(const QString& path, bool isImport = false);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindowBoard();
    void buildContextPill();
    void buildWaypointLabel();
    void buildPlaylistIndicators();
    // The default background of the library's env folder, copied from the
    // program's resources when the folder has none.
    QString defaultBackgroundFile();
    // Replaces the background item (the old one must already be gone from the scene).
    void installBackground(const QPixmap& pixmap);
    void onSelectionChanged();
    void fitToTakeOff();
    void showMissingItemsDialog(const QStringList& missing);
    // The header record of the board as it would be saved.
    ZEnvironmentData currentHeader() const;

    // The navigation of the opened file, written back as it was by a board
    // without navigation manager.
    ZEnvironmentData keptNavigation;

    // Companions that come with later parts of the board; they do nothing yet.
    void setupMiniMap();
    void clearMiniMap();
    void resizeMiniMapKeepingY();
    void closeInlinePlayer();
    void rebuildInlineEnvWaypoints();
    void setInlineNavContext(QGraphicsItem* parent);
    void clearInlineNavContext();
    void initDb();
    void scheduleIndexReconcile();
    void recordPlacedInIndex(const QString& itemFilename, const QString& envPath);
    void registerSavedInIndex(const QString& envPath);
};
