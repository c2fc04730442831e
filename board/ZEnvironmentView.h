#pragma once

#include "ZBoardNavInput.h"
#include "ZBoardNavPanel.h"
#include "ZEnvironmentData.h"
#include "ZLabelItem.h"
#include "ZPlacedGraphics.h"

#include <QByteArray>
#include <QDir>
#include <QFuture>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QUrl>
#include <QVariant>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QContextMenuEvent;
struct ZEnvironmentFile;
class QDataStream;
class QKeyEvent;
class QLabel;
class QMainWindow;
class QMouseEvent;
class QResizeEvent;
class QSequentialAnimationGroup;
class QThreadPool;
struct ZLateCover;
class QTimer;
class QUndoStack;
class QWheelEvent;
class ZBackgroundItem;
class ZBoardAnimation;
class ZBoardNavigation;
class ZGraphicsItem;
class ZInlinePlayerHost;
class ZItem;
class ZItemRepository;
class ZLaunchWatch;
class ZSearchExecutor;
class ZTargetExecutor;
class QDropEvent;
class QMenu;
class QMimeData;
class QAction;
class ZTreeView;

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
    // The navigation input's modes, named on the board for settings and menus.
    enum NavigationMode : int {
        ZelmorNavigation = ZBoardNavInput::ZelmorNavigation,
        StandardNavigation = ZBoardNavInput::StandardNavigation,
        ZelmorMouseOnly = ZBoardNavInput::ZelmorMouseOnly,
    };
    Q_ENUM(NavigationMode)

    // The window's board on the window's undo stack (not owned); `window` becomes its parent.
    ZEnvironmentView(QUndoStack* undoStack, QMainWindow* window);
    // The off-screen board, without parent or undo stack; opens `path` when it is not empty.
    explicit ZEnvironmentView(const QString& path);
    ~ZEnvironmentView() override;

    // The item graphic for a placement, not yet in the scene; null when the
    // item file is missing or unreadable (the item store lists missing ones).
    ZGraphicsItem* createSceneItem(const ZItemPlacement& placement);
    // The same with the item already taken from the store.
    ZGraphicsItem* createSceneItem(const ZItemPlacement& placement, const std::shared_ptr<ZItem>& item);
    // Graphics outside the view, and those the view shows no wider than
    // their narrowest picture, hold only that picture until the level of
    // detail asks for more: every path that builds or rebuilds graphics
    // calls this, so a large board never holds a display-size picture for
    // each of its graphics at once. Nothing on the off-screen board.
    void trimHeldPictures(const QList<ZGraphicsItem*>& graphics);
    // The graphics of `placements`, at the same index (null where none could
    // be made), not yet in the scene, each holding only what trimHeldPictures
    // leaves it. The pictures' sizes and smallest tiers are read on a pool a
    // few items ahead, and a graphic shows a stand-in from them until the
    // level of detail brings it to the detail its size on screen needs.
    // `made` (may be empty) is called after each placement with its count.
    // With `detailOnPool`, graphics in view keep their stand-in too, for a
    // level-of-detail pass to come to scale their pictures on the pool (the
    // open's, once it is done); else they show their display picture at once.
    std::vector<ZGraphicsItem*> createSceneItems(const QList<ZItemPlacement>& placements,
        const std::function<void(qsizetype)>& made = {}, bool detailOnPool = false);
    // The same build a slice at a time, the event loop turning between
    // slices: started, continued for about `budgetMs` a slice (at least one
    // graphic) until it answers Done, then taken. Without `waitForGlances` a
    // slice ends where the pictures read ahead are not yet at hand, rather
    // than wait for them (Waiting). What a build left untaken made goes with it.
    struct SceneItemsBuild;
    enum class SliceEnd { Done, OutOfTime, Waiting };
    std::shared_ptr<SceneItemsBuild> startSceneItems(const QList<ZItemPlacement>& placements, bool detailOnPool);
    SliceEnd continueSceneItems(SceneItemsBuild& build, int budgetMs, bool waitForGlances,
        const std::function<void(qsizetype)>& made = {});
    // The longest a build goes before the event loop turns: `usualMs`, or
    // what the tests set.
    static int boardSliceMs(int usualMs);
    std::vector<ZGraphicsItem*> takeSceneItems(SceneItemsBuild& build);
    // The graphics of `placements` made at once as an opened board makes
    // them (null for each that could not be made), for the agent's refresh.
    std::vector<ZGraphicsItem*> makeGraphicsAsOpened(const QList<ZItemPlacement>& placements);
    // While open() makes its graphics (one item's after another): the size
    // of `item`'s display picture as its file gives it without decoding it,
    // for a graphic to show a stand-in instead, and the default long edge of
    // a display size. An empty size at other times, on the off-screen board,
    // with every picture held in memory, and when the file cannot tell it.
    struct OpeningPicture
    {
        QSize stored;
        int longEdge = 0;
    };
    OpeningPicture openingPicture(const ZItem& item);
    // The stand-in a graphic of `item` at `display` size shows meanwhile:
    // the narrowest picture the level of detail holds, scaled from the
    // file's smallest tier, one shared by the item's graphics of that size.
    QPixmap openingStandIn(const ZItem& item, const QSize& display);
    // While open() makes its graphics, their labels go without documents
    // of their own: the label of `content` beside a picture `width` wide
    // (negative: none) at label position `position` is laid out once, out
    // of the scene, for all the graphics it is the same for, which share
    // it; null at other times.
    bool sharesOpeningLabels() const { return m_opening.has_value(); }
    std::shared_ptr<ZLabelItem> openingLabelLayout(const ZLabelContent& content, int width, int position);
    // Reads one placement record and returns createSceneItem of it.
    ZGraphicsItem* loadZGraphicsItem(QDataStream& stream);
    // Writes the placement record of one item graphic.
    static void saveZGraphicsItem(ZGraphicsItem* graphic, QDataStream& stream);
    // The placement an item graphic stands for.
    static ZItemPlacement placementOf(const ZGraphicsItem* graphic);

    // Copies an image into the library's env folder and shows it as the background;
    // false (reported) when the picture cannot be shown, and then nothing changed.
    bool setBackgroundPixmap(const QString& imagePath);
    // Reloads routes and playlists (not the current ones) from the environment file.
    void reloadNavigationFromFile();
    // The view scale that shows `percent` of the background; currentScale when it cannot be computed.
    double computeScaleForPercent(double percent) const;
    // The percentage of the background the current scale shows; 100 when it cannot be computed.
    double currentZoomPercent() const;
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

    // Navigation: what the board's input and its animations do to the view
    // (none of it acts in the off-screen board). The animation belongs to `nav`.
    ZBoardAnimation* navAnimation() const;
    // One zoom step by `factor` within the zoom limits, keeping the scene point under `anchor` in place.
    void zoom(QPoint anchor, double factor);
    // Animated zoom to an absolute scale, anchored at the cursor.
    void smoothZoom(double scale);
    // Flight to a waypoint centre (rounded to whole scene units) showing `pct` of the background.
    void smoothWaypoint(QPointF centre, double pct);
    // The same view at once.
    void jumpToWaypoint(QPointF centre, double pct);
    // Keeps the visible share of the background between 0.05 % and the take-off percentage.
    void clampZoomToLimits();
    void setLabelMotion(bool on);
    // Whether zoom steps draw labels from their cache; switching it off redraws them live.
    void setSmoothTextZoom(bool on);
    // Ends a continuous pan or zoom (a running flight goes on).
    void stop();
    // Switches the mouse navigation, stores it and emits navigationModeChanged; nothing when unchanged.
    void setNavigationMode(ZEnvironmentView::NavigationMode mode);
    void panStart();
    void zoomStart();
    // Shows or hides the minimap and emits miniMapVisibilityChanged.
    void toggleMiniMap();
    // The minimap (child of the viewport, at its top-left corner; null in the
    // off-screen board) and the pan-zoom dot (child of the board).
    class ZMinimapView* miniMap() const { return m_miniMap; }
    QWidget* panZoomControl() const;
    // Sizes the minimap to the scene's aspect within a square of 250 logical pixels at 96 dpi.
    void resizeMiniMap();
    // Item graphics (board items and inline children) that intersect the visible scene rectangle, topmost first.
    QList<ZGraphicsItem*> visibleItemGraphics() const;
    // The first item graphic of that item file name from the top of the stacking order down; null when none.
    ZGraphicsItem* findSceneItem(const QString& filename) const;
    // Clears the selection and has the item's graphic zoom to itself; false when it is not on the board.
    bool revealItem(const QString& filename);

    // The item index: records of which items the open environment places.
    void insertItemDbEnv(const QString& filename);
    // Drops the record once no graphic of that item is left on the board.
    void removeItemDbEnv(const QString& filename);
    // The item names every open window shows, which Remove Unused Items
    // never deletes. The window layer installs it (null removes it); every
    // board adds its own items to what it answers.
    using ShownItemsHook = std::function<QSet<QString>()>;
    static void setShownItemsHook(ShownItemsHook hook);

    // The label naming the waypoint flown to, at the board's top.
    QLabel* waypointLabel() const { return m_waypointLabel; }
    // How much more detail than the screen needs the board's pictures are
    // loaded at. Set, it is shared (kept within its range) with the picture
    // code that sizes tiers, and the pictures in view are loaded again.
    double lodQualityBias() const { return m_lodQualityBias; }
    void setLodQualityBias(double bias);
    // The routes and playlists of the board; null in the off-screen board.
    ZBoardNavigation* navigationManager() const { return m_navigationManager; }
    // The side panel showing this board's routes, playlists and selected
    // item, when the window has one; null once the panel is gone.
    void setNavPanel(ZBoardNavPanel* panel);
    ZBoardNavPanel* navPanel() const;
    // Whether this is the off-screen board, which only renders pictures.
    bool isOffscreen() const { return m_offscreen; }
    // The search index the board records its items in; null in the off-screen board.
    ZItemRepository* itemIndex() const { return m_itemIndex; }
    // The mouse, wheel and keyboard navigation, which owns the animation;
    // null in the off-screen board.
    ZBoardNavInput* navInput() const { return m_nav; }
    // The background picture's graphic (owned by the scene); null before the
    // first open and while the scene is emptied.
    ZBackgroundItem* backgroundItem() const { return m_backgroundItem; }
    // Takes the background and every graphic off the scene at once, as the
    // window that owns the board goes: nothing refers to them afterwards.
    void emptyScene();
    // The same as the window that owns the board goes for good: the board's
    // lists of its graphics go in one piece before the graphics do, rather
    // than each graphic taking itself off them.
    void emptySceneForClose();
    // The mean colour of the background picture, what item labels are read
    // against; invalid without a picture.
    QColor backgroundGround() const;
    // The background file's name in the library's env folder; empty for none.
    QString bgFilename() const { return m_bgFilename; }
    // Whether a background picture (the one an open names, or one a refresh
    // names) is still being read; the board shows it (or keeps the one it
    // had) once it is read.
    bool readingBackground() const { return m_backgroundReads > 0; }
    // Whether zoom steps draw labels from their cache (setSmoothTextZoom changes it).
    bool smoothTextZoom() const { return m_smoothTextZoom; }
    // The view scale, always that of the view's transform.
    double currentScale() const { return m_currentScale; }
    // Shows the board at `scale`: the transform reset to it and the scale
    // kept with it. Where the view looks is left to the caller.
    void showAtScale(double scale);
    // The short text of showContextPill, while it shows.
    QLabel* contextPill() const { return m_contextPill; }
    // Its pause and fade-out, after which it hides.
    QSequentialAnimationGroup* contextPillFade() const { return m_contextPillFade; }
    // The mouse navigation (setNavigationMode changes it).
    int navigationMode() const { return m_navigationMode; }
    // Whether the arrow keys move the selection between items (setArrowNavMode changes it).
    bool arrowNavMode() const { return m_arrowNavMode; }
    // The share of the background shown at take-off and at landing, in percent
    // (setTakeOffPercent and setLandingPercent change them).
    double takeOffPercent() const { return m_takeOffPct; }
    double landingPercent() const { return m_landingPct; }
    // The navigation tab previous/next steps through (onNavTabChanged changes it).
    int navTab() const { return m_navTab; }
    // The window's undo stack (not owned); null in the off-screen board.
    QUndoStack* undoStack() const { return m_undoStack; }
    // Header values of the file this version does not read, written back as they came.
    const QHash<QString, QByteArray>& roundTrip() const { return m_roundTrip; }
    // The board's environment has no file yet (a new board, or one whose
    // open or save did not finish).
    bool isUntitled() const { return m_untitled; }
    // The board's environment is in its file now: opened from it or written to it.
    void markSaved() { m_untitled = false; }
    // The environment file the board shows and saves to.
    QString fileName() const { return m_fileName; }

    // How much of a damaged file the last open could read: the placements
    // shown and those the file holds as far as the reader could tell them
    // apart (the shown ones plus the record the damage fell in).
    struct PartialRead
    {
        QString path; // empty: the board's file was read whole
        qsizetype placementsRead = 0;
        qsizetype placementsInFile = 0;
    };
    const PartialRead& partialRead() const { return m_partialRead; }
    // Whether the board shows a file it could not read whole, which a plain
    // save must not replace.
    bool holdsPartialRead() const { return !m_partialRead.path.isEmpty(); }
    // The text telling the user how much of the file was read.
    static QString partialReadMessage(const PartialRead& read);

    // Whether the board is in edit mode (setEditMode changes it).
    bool editMode() const { return m_editMode; }
    // Where the next pasted or added items go, in view pixels.
    QPoint addPosition() const { return m_pendingAddPos; }
    void setAddPosition(QPoint viewPos) { m_pendingAddPos = viewPos; }

    // ---- Opening items' targets (ZEnvironmentViewOpen.cpp) and inline
    // environments' navigation (ZEnvironmentViewInline.cpp).
    // Opens the item's target: outside, in a viewer window, or inline over
    // `graphic` (may be null: then never inline). Nothing for a null item.
    void openItemTarget(std::shared_ptr<ZItem> item, ZGraphicsItem* graphic = nullptr);
    // Inline over the graphic; in a window while no inline host exists.
    void openInlineTarget(
        ZGraphicsItem* graphic, const QString& targetType, const QUrl& url, const QHash<QString, QVariant>& settings);
    // In the registered viewer window of the target's kind; outside when none.
    // `lateCover`: where a media cover read after the open goes.
    void openStandaloneTarget(const QString& targetType, const QUrl& url, const QHash<QString, QVariant>& settings,
        const QPixmap& cover, const std::shared_ptr<ZLateCover>& lateCover = {});
    // Item searches, environment links and everything the executor opens.
    void executeTargetArgs(const QString& targetType, const QUrl& url, const QHash<QString, QVariant>& settings,
        const QString& itemFilename);
    // Creates and pre-warms the web viewer when one is registered.
    void prewarmWebViewer();
    // Closes the inline viewer shown, if any: a transient host goes, the
    // kept 3D host hides.
    void closeInlinePlayer();
    void acquireGamepad(QWidget* widget);
    void releaseGamepad(QWidget* widget);
    void requestGamepadSuspend(bool suspend);
    // What opens the items' targets; null in the off-screen board.
    ZTargetExecutor* targetExecutor() const { return m_targetExecutor; }
    // Kind of the inline viewer shown ("web", "media", "pdf", "epub", "3d"); empty when none.
    QString inlineType() const { return m_inlineType; }
    // The host of the inline viewer shown over its item; null when none.
    ZInlinePlayerHost* inlinePlayerHost() const;
    // Hosts the registry's inline viewer for the target's kind over the
    // graphic (ZEnvironmentViewInlinePlayer.cpp); false when there is none.
    bool openInlinePlayer(ZGraphicsItem* graphic, const QString& targetType, const QUrl& url,
        const QHash<QString, QVariant>& settings, const QPixmap& cover,
        const std::shared_ptr<ZLateCover>& lateCover = {});
    // The one kept host of the inline 3D viewer: made on first need, hidden
    // (not deleted) when it closes, reused for every later model; it goes
    // with `destroyInlinePlayer`. Null until then.
    ZInlinePlayerHost* inline3dHost() const;
    // The inline 3D viewer inside it (a child of the host); null without one.
    QWidget* inline3dWidget() const { return m_inline3dWidget; }
    // Makes the kept 3D host and its viewer unless they exist; nothing when
    // no 3D viewer keeps its inline widget.
    void ensureInline3dReady();
    // Shows the kept 3D host off screen for a moment, so the first model
    // opens without the cost of setting up its view.
    void prewarmInline3dHost();
    // The window's destruction, in this order: the kept host leaves the
    // board's focus alone from now on; then it is deleted.
    void prepareInlineShutdown();
    void destroyInlinePlayer();
    // The inline environment whose navigation the board shows; null for its own.
    ZGraphicsItem* inlineNavContext() const { return m_inlineNavContext; }
    // The board's own routes, kept while an inline environment's show; empty otherwise.
    const QHash<QString, ZWaypointStruct>& savedRoutes() const { return m_savedRoutes; }
    // ---- Playlist playback and navigation edits (ZEnvironmentViewPlaylist.cpp).
    // Opens a playlist entry's item as a double click does (null: nothing)
    // and, for an entry that waits, watches the window or program it opened.
    void executePlaylistTarget(std::shared_ptr<ZItem> item);
    // The manager's requests: playback, editor launches, undo steps, overlay.
    void connectPlaylistNavigation();

signals:
    // An "item search" item was opened: the search executor runs the
    // criteria in `settings` and shows the results.
    void itemSearchRequested(const QHash<QString, QVariant>& settings, const QString& itemFilename);

public:
    // ---- Snapshots for the agent and the refresh after its commands
    // (ZBoardSnapshot.cpp). Built from the live board on every call.
    // {filename ("" while untitled), bgFilename, takeOffPct, landingPct, items}.
    QJsonObject currentEnvJson() const;
    // One placement per board item with a file name, bottom-most first.
    QJsonArray currentPlacementsJson() const;
    // Routes and playlists as the navigation holds them; {} without navigation.
    QJsonObject currentWaypointsJson() const;
    QJsonObject currentPlaylistsJson() const;
    // Moves, resizes and adds board items to match the environment file; removes nothing.
    void refreshEnvPlacements(const QString& env);

private:
    // Makes `scene` active for good and keeps the window's activation and
    // deactivation from it from then on.
    static void holdSceneActive(QGraphicsScene* scene);
    // Shows a background file of the env folder named by an environment file.
    void applyEnvBackground(const QString& name);
    // What refreshAfterAgentCommands does for one batch.
    void applyAgentResults(const QJsonArray& results);
    // The batches reported to refreshAfterAgentCommands and not yet applied,
    // the one being applied first.
    QList<QJsonArray> m_agentRefreshQueue;

public slots:
    // Renames an item on the running board; a repeat of the same rename changes nothing.
    void adoptItemRename(const QString& oldName, const QString& newName);
    // Brings the board up to date with what a batch of executed commands changed.
    void refreshAfterAgentCommands(const QJsonArray& results);
    // Brings the search index up to date with the item and environment files
    // a batch wrote, so a search right after it finds what it changed. Once
    // per batch: every board shares the one index.
    void indexAfterAgentCommands(const QJsonArray& results);

public:
    // ---- end of opening
    // ---- Board editing: modes, selection, moves, clipboard, adding items.
public:
    // Edit mode: red frame, movable graphics and handles; emits changeEditMode. Runs whole also when unchanged.
    void setEditMode(bool on);
    void toggleEditMode();
    // Cursors, movable flags, the red frame and existing handles for the current mode.
    void updateSizeCursors();
    void removeAllSizeCursors();
    // Edit mode only: the item editor on, or one z-order step of, the first selected board graphic.
    void editSelected();
    void bringSelectedForward();
    void sendSelectedBackward();
    // A graphic without parent graphic is movable exactly in edit mode.
    void applyModeFlags(QGraphicsItem* item) const;
    // Always stores and emits arrowNavModeChanged, also when unchanged.
    void setArrowNavMode(bool on);
    // Stored without range check; mark the window modified and emit zoomLevelsChanged.
    void setTakeOffPercent(double percent);
    void setLandingPercent(double percent);
    // ---- Controller input (ZEnvironmentViewGamepad.cpp). The d-pad moves the
    // selection between the visible items; the opposite direction steps back
    // along the history while the selection is the one the last step made.
    struct DpadHistoryEntry
    {
        QString fromItem;
        QString toItem;
        int key = 0;
    };
    static constexpr int DpadHistoryLimit = 64;
    // The steps the d-pad made, oldest first.
    const QList<DpadHistoryEntry>& dpadHistory() const { return m_dpadHistory; }
    void gamepadDpadPressed(Qt::Key key);
    // Opens the first selected item; nothing without a selection.
    void gamepadActivateFocused();
    // Out of an inline environment to its item, else clears the selection.
    void gamepadBack();
    // One step per call; the square law keeps small deflections slow.
    void gamepadPan(float x, float y);
    void gamepadFinePan(float x, float y);
    // Zooms at the viewport centre by at most 4 % per call; triggers below 0.05 do nothing.
    void gamepadZoom(float left, float right);
    void gamepadSnapWaypoint();
    void gamepadPlayPause();
    // Previous (-1) or next (+1) entry of the playlist or waypoint of the route, by the navigation tab.
    void gamepadPrevNext(int direction);
    QPoint gamepadViewportCentre() const;
    QGraphicsItem* gamepadFocusItem() const;
    void bringDpadChoiceIntoView(QGraphicsItem* chosen, Qt::Key key);
    // A middle-button drag is being turned into a left-button pan.
    bool middleButtonPan() const;
    // The graphic whose resize handle lies under `scenePos` in edit mode,
    // and which of its handles; null where none does.
    ZGraphicsItem* handleOwnerAt(const QPointF& scenePos, int* handle = nullptr) const;

    // The search results' requests (ZEnvironmentViewSearch.cpp). The
    // executor runs this board's searches and shows their results; the
    // window hands it the search dock and panel. Null in the off-screen board.
    ZSearchExecutor* searchExecutor() const { return m_searchExecutor; }
    // Runs the criteria on this board's index; the hits go to the search panel.
    void runQuickSearch(const QHash<QString, QVariant>& criteria);
    void executeTarget(std::shared_ptr<ZItem> item);
    void modifyItemInScene(const QString& filename, bool addIfMissing);
    void reloadAllSceneItems();
    void updateSearchWindowItem(ZItem* item);

    // Clipboard: "application/zelmorItems" payloads in view pixels.
    void copyItems();
    void cutItems();
    // A paste makes and places its graphics a slice at a time between turns
    // of the event loop and becomes one undo step once all are placed; a
    // paste asked meanwhile follows it. pasteDone() tells each one finished.
    void pasteItems();
    void pasteAtCenter();
    // Edit mode only: removes the selected board graphics, undoable.
    void deleteSelected();

    // Adding items; each editor it opens reports through addNewItem.
    void addItemsContextMenu(QMenu* menu, QPoint pos, bool withPaste);
    void addPasteItemAction(QMenu* menu);
    void addNewItem();
    void addExistingItem();
    void addNewItemCopy();
    void addNewItemFromTemplate();
    void addNewItemAtCenter();
    void addExistingItemAtCenter();
    void addNewItemCopyAtCenter();
    void addNewItemFromTemplateAtCenter();
    void addNewItemFromMimeData(const QMimeData* data);
    // A new graphic at pendingAddPos shown at natural size, not yet in the scene.
    ZGraphicsItem* makeZGraphicsItem(std::shared_ptr<ZItem> item);
    // On the board at once, outside the undo stack.
    void itemAdded(std::shared_ptr<ZItem> item);
    ZGraphicsItem* itemAddedWithUndo(std::shared_ptr<ZItem> item, const QString& undoText);
    // Saves the page as itm/data/<name>.mhtml; the page deletes itself when done or failed.
    void captureWebPage(const QUrl& url, const QString& name);
    // Takes over the board steps of the editor's saves.
    void connectItemEditor(class ZNewItemMainWindow* editor);
    static QString generateItemName(ZItem* item);
    // The window's panel and full-screen toggles for the view-mode menu (guarded; may go first).
    void setWindowActions(QAction* navigationPanel, QAction* agentPanel, QAction* sidePanels, QAction* fullScreen);

    // Restarts the minimap's render delay; nothing without a minimap.
    void refreshMiniMap();
    // Marks a change the undo stack does not hold, which an undo back to the clean state must not hide.
    void markChangedOutsideUndo();
    // Whether the scene holds this graphic (answered without touching it).
    bool holdsGraphic(const ZGraphicsItem* graphic) const;

    // How changeSelection treats the graphics it is given: Replace leaves
    // exactly them selected, Add and Remove select or deselect them, Toggle
    // flips each.
    enum class SelectionChange { Replace, Add, Remove, Toggle };
    // Changes the selection of many graphics as one step: whoever follows
    // the selection is told once, after it, and only when it changed.
    void changeSelection(const QList<ZGraphicsItem*>& graphics, SelectionChange how);
    // Every graphic joining, leaving, selected or deselected while one is
    // alive is told as one change when the outermost ends. Selecting one
    // graphic at a time has Qt's scene tell each, and whoever follows the
    // selection reads all of it each time: over thousands of graphics, the
    // square of their number.
    class SelectionStep
    {
    public:
        explicit SelectionStep(ZEnvironmentView* board);
        ~SelectionStep();
        SelectionStep(const SelectionStep&) = delete;
        SelectionStep& operator=(const SelectionStep&) = delete;

    private:
        QPointer<ZEnvironmentView> m_board;
    };
    std::shared_ptr<ZPlacedGraphics> placedGraphics() const { return placed; }
    // A graphic of the board now covers `sceneBounds`: the scene's index is
    // widened to take it in (on the next turn of the event loop) when it
    // reaches beyond what the index covers.
    void coverInIndex(const QRectF& sceneBounds);
    // The background picture's rectangle, what the board scrolls over; the
    // scene's index keeps covering every graphic beyond it too.
    void setBoardRect(const QRectF& rect);
    // Without a background picture: the view's rectangle, the bounds of
    // what the scene holds, with what the view shows while `keepShown`.
    void fitViewToGraphics(bool keepShown = false);
    // A graphic joined or left the board: the scene's index is given cells
    // enough for the board's graphics (on the next turn of the event loop).
    void fitIndexDepthSoon();
    // How many times the table of the inline environments' waypoints was
    // computed since the board was made.
    int inlineWaypointRebuilds() const { return m_inlineWaypointRebuilds; }
    // How many times the graphics in view were looked up since the board was made.
    int visiblePasses() const { return m_visiblePasses; }

    // Whether a move of graphics is recorded for its undo step: from an
    // edit-mode press on a graphic to its release.
    bool recordsMove() const { return !m_movingItems.isEmpty() || !m_moveStartPositions.isEmpty(); }
    // A resize handle of `graphic` was pressed at this size and place; its
    // release pushes one undoable resize from there when either changed.
    void beginResize(QSize size, QPointF pos);
    void commitResize(ZGraphicsItem* graphic, QSize size, QPointF pos);
    // The window's actions setWindowActions handed over, in that order (null once gone).
    const QList<QPointer<QAction>>& windowActions() const { return m_windowActions; }
    // The board's DataTag Viewer: a top-level window owned by the board with
    // the DataTag tree in it, made on first use; the tree reports its close
    // to the board. The accessors give null until then.
    ZTreeView* ensureDataTagViewer();
    QMainWindow* dataTagWindow() const { return m_dataTagWindow; }
    ZTreeView* dataTagView() const { return m_dataTagView; }

    // A drop on the board (public, as the other operations of adding items).
    void dropEvent(QDropEvent* event) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupEditing();
    void editPress(QMouseEvent* event);
    void editRelease(QMouseEvent* event);
    // The pass that follows a pointer gesture; none after a rubber band that
    // left the view where it was, since a band changes only the selection.
    void flushVisibleItemLodAfterInput();
    // Where the view stood when the rubber band under way began.
    QTransform bandStartTransform;
    QSize bandStartViewport;
    bool bandLeftViewAlone = false;
    void boardContextMenu(QContextMenuEvent* event);
    void openItemEditor(class ZNewItemMainWindow* editor, const QString& undoText);
    std::shared_ptr<ZPlacedGraphics> placed = std::make_shared<ZPlacedGraphics>();
    bool m_untitled = true;
    double m_lodQualityBias = 1.0;
    // Keeps the board's bias as given and shares it within its range.
    void adoptLodQualityBias(double bias);
    // Open selection steps, and the selection when the outermost began.
    int m_selectionSteps = 0;
    QPointer<QGraphicsScene> m_selectionScene;
    QList<QGraphicsItem*> m_selectionBefore;
    bool m_sceneSignalsWereBlocked = false;

signals:
    // A save's write ended: `written` false when it failed (already reported).
    void saveWritten(const QString& path, bool written);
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
    void pasteDone();

public slots:
    void initFinish();
    // One continuous-pan and one continuous-zoom tick.
    void pan();
    void zoom();
    // Refreshes the image detail of the visible items for the current scale.
    void updateVisibleItemLod();
    // Loads the image detail of the visible items at once.
    void flushVisibleItemLod();
    // A picture job of `graphic` ended: on the next turn of the event loop,
    // with every other graphic whose job ended in this turn, it is brought
    // to the view's zoom if it is still on the board and in view.
    void queueLodRefresh(ZGraphicsItem* graphic);
    // Writes the board to fileName atomically; false (reported) when it could not be written.
    // A file that open() could not read whole is never replaced: save asks
    // for a new name instead, as saveAs does.
    bool save();
    // Asks for a new file name and saves there; false when cancelled or not written.
    bool saveAs();
    // Writes the board to `path`, the file it shows and saves to from then
    // on; false (reported) when not written, and then the name stays as it was.
    bool saveTo(const QString& path);
    // Save without waiting: takes what the board holds now (its placements
    // and header, in the order save writes them) and writes it to fileName
    // on the board's writer thread, after any write still going. A write
    // that fails is reported when it ends and saveWritten tells it. False,
    // with nothing queued, without a file name; a file that open() could not
    // read whole goes to saveAs, as save does, and that waits.
    bool saveInBackground();
    // Waits for every write saveInBackground queued and settles them;
    // false when the last write to end failed (reported).
    bool waitForSaves();
    // Writes queued or going.
    bool savesPending() const { return !m_pendingSaves.empty(); }
    // Loads an environment file; false when it cannot be opened or is refused,
    // and then the board keeps what it showed and openError() says why (the
    // caller tells the user, once). A damaged file opens with what could be
    // read (see partialRead). The event loop turns while the file is parsed
    // and the graphics are made; an open that another open replaced
    // meanwhile, or that cancelOpen() ended, gives up: false with no
    // openError(), the board then being the other open's or going.
    bool open(const QString& path, bool isImport = false);
    // Ends the open under way (its window closes) at its next turn.
    void cancelOpen();
    // Why the last open() failed, for the user: what happened and to which file.
    QString openError() const { return m_openError; }
    // Placements of the open file whose items could not be loaded (missing or
    // unreadable item files) are written back as they were read at every
    // save, unless the user removes them: this drops those of the named items.
    void removeUnloadedPlacements(const QStringList& names);
    // Asks, then rebuilds the whole index from the library in slices under a
    // progress dialog and reports when done; returns before the rebuild ends.
    void refreshDb();
    // Offers the items no environment places and no window shows for
    // deletion, deletes the chosen ones and reports how many went.
    void cleanItemsDb();
    // One animation frame and the end of an animation.
    void setScale(int frame);
    void finalizeScale();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // Lays the selection's resize handles out again where the zoom changed
    // their size on screen, before the board is drawn.
    void paintEvent(QPaintEvent* event) override;
    // Beyond the background picture (the whole picture fits the view, so a
    // view of another shape shows more than it) the picture's edges go on
    // to the view's edges, never the window's plain ground.
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    // The background picture's outermost rows and columns (top, bottom,
    // left, right), drawn stretched beyond its edges, and the picture they
    // were taken from.
    QPixmap m_surroundEdges[4];
    QColor m_surroundCorners[4];
    qint64 m_surroundKey = 0;
    // The zoom the selection's handles were last checked against.
    QTransform sizeCursorsZoom;
    // The one rectangle of the viewport a paint of several strips draws in
    // this pass (see paintEvent); null outside such a pass.
    QRect m_paintPass;
    // Whether a paint of `exposed` is drawn one rectangle at a time.
    bool paintsByRectangle(const QRegion& exposed) const;
    // What the last pass over the graphics in view was made for: a scroll
    // that leaves all of it but the view's place alone only needs a pass
    // over the graphics it brings into view.
    struct LodPass
    {
        bool valid = false;
        QRectF area;
        QTransform transform;
        double scale = 0;
        bool motion = false;
        std::uint64_t layout = 0;
    };
    LodPass m_lodPass;
    void rememberLodPass(const QRectF& area, bool motion);
    std::vector<ZGraphicsItem*> m_lodRefresh;
    void refreshQueuedLod();
    // The pass after a scroll: over the graphics entering the view when the
    // last pass still holds for the rest, over all in view otherwise.
    void updateEnteringItemLod();
    ZBoardNavPanel* m_navPanel = nullptr;
    QPointer<QWidget> m_navPanelWidget;
    void buildWindowBoard();
    void buildContextPill();
    void buildWaypointLabel();
    void buildPlaylistIndicators();
    // The default background of the library's env folder, copied from the
    // program's resources when the folder has none.
    QString defaultBackgroundFile();
    // Replaces the background item (the old one must already be gone from the
    // scene); without pixmap, standing on `awaited` when given, the size of a
    // picture still being read.
    void installBackground(const QPixmap& pixmap, const QSize& awaited = QSize());
    // Shows `pixmap` as the background, in the background item there is or
    // a new one, the board's rectangle its size.
    void showBackground(const QPixmap& pixmap);
    // The one way the board reads a background picture, and where: at once
    // on this thread when the caller needs the pixels now (`now`, or the
    // off-screen board, whose render or export follows), else on the pool,
    // `shown` then run on the GUI thread unless the board opened another
    // file or took another background (m_backgroundTicket moved on) before
    // it was read. `shown` gets the picture, or a null one and the reason.
    void loadBackground(
        const QString& path, bool now, std::function<void(const QImage& image, const QString& error)> shown);
    // What the scene's index covers beyond the board's rectangle, and what
    // graphics have reached beyond that since it was last widened.
    QRectF m_indexReach;
    QRectF m_pendingReach;
    // What setBoardRect was last given.
    QRectF m_boardRect;
    // Without a background: the bounds of every graphic the board has
    // placed since it opened, grown as they join, move and change size.
    QRectF m_graphicsBounds;
    bool m_reachQueued = false;
    void widenIndex();
    bool m_depthQueued = false;
    void fitIndexDepth();
    // How far, in the board's longer side, the index reaches past each side of the board.
    static constexpr double IndexReachPerBoardSide = 4;
    QRectF indexLimit() const;
    void onSelectionChanged();
    // The kept 3D viewer over the graphic, shown once its model has loaded.
    bool openInline3d(
        ZGraphicsItem* graphic, const QString& targetType, const QUrl& url, const QHash<QString, QVariant>& settings);
    void fitToTakeOff();
    void showMissingItemsDialog(const QStringList& missing);
    // The header record of the board as it would be saved.
    ZEnvironmentData currentHeader() const;

    // The navigation of the opened file, written back as it was by a board
    // without navigation manager.
    ZEnvironmentData keptNavigation;
    PartialRead m_partialRead;
    QString m_openError;
    // Each with its index among the file's placements, in file order.
    QList<std::pair<qsizetype, ZItemPlacement>> m_unloadedPlacements;
    // Writes the board to fileName (save without the partial-read check).
    bool writeToFileName();
    // A write the writer thread has or will have: the board as it was when
    // the save was asked for.
    struct SaveOutcome
    {
        // Empty when written.
        QString error;
        // The item files the written board places.
        QSet<QString> items;
    };
    struct PendingSave
    {
        quint64 serial = 0;
        QString path;
        QString shownName;
        qsizetype placements = 0;
        QFuture<SaveOutcome> written;
    };
    // Takes the board as it is and queues its write to fileName.
    void queueSave();
    // Settles the saves up to `serial`, oldest first.
    void settleSavesUpTo(quint64 serial);
    void settleOldestSave();
    std::deque<PendingSave> m_pendingSaves;
    // One thread, so writes reach the file in the order they were asked for
    // and an open reads what the writes before it left.
    std::unique_ptr<QThreadPool> m_fileThread;
    QThreadPool* fileThread();
    // The file's bytes parsed: on the file thread, the event loop turning
    // meanwhile, for the window's board; at once off screen.
    std::optional<ZEnvironmentFile> parseEnvironmentFile(QByteArray bytes);
    // The board's graphics let go of a slice at a time, the window answering
    // between slices; emptyScene() then takes what is left. False when
    // another open began meanwhile (or the open was cancelled).
    bool releaseGraphicsInSlices(quint64 openSerial);
    // Counts the opens that began replacing the board, and the cancels.
    quint64 m_openSerial = 0;
    quint64 m_saveSerial = 0;
    bool m_lastSaveWritten = true;
    // open() is making the item graphics; the reconcile waits for it to finish.
    bool loadingPlacements = false;
    // What the graphics of the item made last by open() share; only while
    // open() makes its graphics.
    struct OpeningPictures
    {
        int longEdge = 0;
        // Graphics in view keep their stand-in as well (see createSceneItems).
        bool detailOnPool = false;
        const ZItem* item = nullptr;
        QSize pictureSize;
        QImage thumbnail;
        QHash<QSize, QPixmap> standIns; // by display size
        // Stand-ins scaled on the pool, by display size, not yet shown.
        QHash<QSize, QImage> standInsAhead;
        // The layouts of the label content laid out last, by picture width
        // and label position.
        ZLabelContent labelContent;
        QHash<std::pair<int, int>, std::shared_ptr<ZLabelItem>> labelLayouts;
    };
    std::optional<OpeningPictures> m_opening;
    // The pastes under way, the first one building; the next slice is queued.
    struct PasteBuild;
    QList<std::shared_ptr<PasteBuild>> m_pastes;
    bool m_pasteSliceQueued = false;
    bool m_pasteSliceRunning = false;
    void queuePasteSlice(int delayMs);
    void continuePastes();
    // Drops the pastes under way with what they made and have not placed.
    void cancelPastes();
    bool reconcileDeferred = false;

    void buildNavigation();
    // Outside edit mode, a left press on an inline environment or an inline
    // child goes to the scene without the hand drag; true when it did.
    bool pressInlineItem(QMouseEvent* event);
    void applyLabelMotion(bool on, double scale);
    void repositionSelectedSizeCursors();
    // Lays out again only the selection's handles whose screen size changed.
    void refitSelectedSizeCursors();
    // Gives the graphics in view the mode's cursor and movable flags at
    // once and the rest over the next event turns, a slice a turn.
    void startModePass();
    void continueModePass();
    void applyModeTo(ZGraphicsItem* graphic) const;
    void connectNavigationManager();
    // The target executor and launch watch with their connections.
    void buildOpening();
    // The search executor with its connections.
    void buildSearch();

    // The index: reconcile at start and the two sliced passes under their dialog.
    enum class IndexPass { Reconcile, FullRebuild };
    void runIndexPass(IndexPass pass, const QString& text, int minimumDurationMs, std::function<void()> done);
    void reportIndexError(const QString& message);
    QSet<QString> shownItems() const;
    static ShownItemsHook& shownItemsHook();

    // Companions that come with later parts of the board; they do nothing yet.
    void updateMiniMap();
    void setupMiniMap();
    void clearMiniMap();
    void resizeMiniMapKeepingY();
    // Recomputes the inline environments' waypoint table when one of them
    // was added, removed, opened, closed, moved or resized since the last
    // time; nothing on a board that has none and had none.
    void rebuildInlineEnvWaypoints();
    struct InlineWaypointKey
    {
        const ZGraphicsItem* graphic = nullptr;
        QTransform toScene;
        QSize shown;
        bool operator==(const InlineWaypointKey&) const = default;
    };
    std::uint64_t m_inlineWaypointRevision = 0;
    double m_inlineWaypointBackgroundWidth = 0;
    QList<InlineWaypointKey> m_inlineWaypointKeys;
    int m_inlineWaypointRebuilds = 0;
    mutable int m_visiblePasses = 0;
    void setInlineNavContext(QGraphicsItem* parent);
    void clearInlineNavContext();
    bool initDb();
    void scheduleIndexReconcile();
    void startIndexReconcile();
    void recordPlacedInIndex(const QString& itemFilename, const QString& envPath);
    void registerSavedInIndex(const QString& envPath, const QSet<QString>& items);

    // ---- The board's state. Its own parts read and write it; everyone else
    // goes through the operations above.
    // The children the window board makes; all null in the off-screen board.
    class ZMinimapView* m_miniMap = nullptr; // child of the viewport
    class panZoomControlObj* m_panZoomControl = nullptr;
    QLabel* m_waypointLabel = nullptr;
    ZBoardNavigation* m_navigationManager = nullptr;
    ZItemRepository* m_itemIndex = nullptr;
    ZBoardNavInput* m_nav = nullptr; // owns the animation
    QTimer* m_panTimer = nullptr; // the navigation's continuous pan and zoom
    QLabel* m_playIndicator = nullptr;
    QLabel* m_pauseIndicator = nullptr;
    QLabel* m_contextPill = nullptr;
    QSequentialAnimationGroup* m_contextPillFade = nullptr;
    ZTargetExecutor* m_targetExecutor = nullptr;
    ZLaunchWatch* m_launchWatch = nullptr;
    ZSearchExecutor* m_searchExecutor = nullptr;
    QUndoStack* m_undoStack = nullptr; // the window's, not owned
    bool m_offscreen = false;

    // The environment shown.
    QString m_fileName;
    ZBackgroundItem* m_backgroundItem = nullptr; // owned by the scene
    // Counts the backgrounds asked for: a read that finishes after a newer
    // ask (an open, a chosen picture, a later refresh) is dropped.
    quint64 m_backgroundTicket = 0;
    int m_backgroundReads = 0;
    QString m_bgFilename;
    double m_takeOffPct = ZEnvironmentData::DefaultTakeOffPct;
    double m_landingPct = ZEnvironmentData::DefaultLandingPct;
    // Header values of the file this version does not read, written back as they came.
    QHash<QString, QByteArray> m_roundTrip;

    // How the board is viewed and driven.
    double m_currentScale = 1.0; // always the scale of the view's transform
    bool m_smoothTextZoom = false;
    int m_navigationMode = ZelmorNavigation;
    bool m_arrowNavMode = false;
    int m_navTab = 0;
    bool m_editMode = false;
    // The mode the graphics in view were last given.
    bool m_modeGiven = false;
    // The board graphics the mode pass has still to reach, from m_modePassAt on.
    QList<ZGraphicsItem*> m_modePass;
    qsizetype m_modePassAt = 0;
    QTimer* m_modePassTimer = nullptr; // child
    QPoint m_pendingAddPos; // view pixels
    QList<DpadHistoryEntry> m_dpadHistory;
    // What the navigation reads and sets of the values above: it stores
    // what the navigation changed, which tells the change itself.
    class NavState final : public ZBoardNavState
    {
    public:
        explicit NavState(ZEnvironmentView* board)
            : m_board(board)
        { }
        double viewScale() const override { return m_board->m_currentScale; }
        void setViewScale(double scale) override { m_board->m_currentScale = scale; }
        int navigationMode() const override { return m_board->m_navigationMode; }
        void setNavigationMode(int mode) override { m_board->m_navigationMode = mode; }
        bool smoothTextZoom() const override { return m_board->m_smoothTextZoom; }
        void setSmoothTextZoom(bool on) override { m_board->m_smoothTextZoom = on; }
        double takeOffPercent() const override { return m_board->m_takeOffPct; }
        double landingPercent() const override { return m_board->m_landingPct; }
        bool editMode() const override { return m_board->m_editMode; }
        int navTab() const override { return m_board->m_navTab; }

    private:
        ZEnvironmentView* m_board;
    };
    NavState m_navState{this};
    // Tests set the scale or the edit-mode flag alone.
    friend class ZTestHooks;

    // The inline viewers shown over their items.
    QString m_inlineType;
    QPointer<ZInlinePlayerHost> m_inlinePlayerHost;
    QPointer<ZInlinePlayerHost> m_inline3dHost;
    QPointer<QWidget> m_inline3dWidget;
    // While an inline environment's navigation shows: that environment, and
    // the board's own routes and playlists and where they stood.
    ZGraphicsItem* m_inlineNavContext = nullptr;
    QHash<QString, ZWaypointStruct> m_savedRoutes;
    QHash<QString, ZPlaylistStruct> m_savedPlaylists;
    QString m_savedRouteId;
    QString m_savedWaypointId;
    QString m_savedPlaylistId;
    QString m_savedPlaylistItemId;

    // Edits under way: the graphics a press moves and where they started,
    // and the size and place a resize handle started from.
    QList<QGraphicsItem*> m_movingItems;
    QList<QPointF> m_moveStartPositions;
    QSize m_resizeStartSize;
    QPointF m_resizeStartPos;

    QList<QPointer<QAction>> m_windowActions;
    QMainWindow* m_dataTagWindow = nullptr; // top-level, owned by the board
    ZTreeView* m_dataTagView = nullptr; // the DataTag tree, child of m_dataTagWindow
};
