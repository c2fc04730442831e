#pragma once

#include "ZDatatagEditorMainWindow.h"
#include "ZItem.h"
#include "ZNavigationStructs.h"
#include "ZPictureReader.h"
#include "ZTreeDelegate.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTime>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

class QComboBox;
class QDropEvent;
class QMimeData;
class QPushButton;
class QTabWidget;
class QUrl;
class ZFaviconSource;
class ZGraphicsItem;
class ZItem;
class ZMediaFrameSource;
class ZNewItemSettingsWidget;
class ZSearchBuilderWidget;
class ZThumbnailSource;

// Lifts pop-up-like value editors (combo, date-time, delimited list) out of
// the narrow field tree into its window, so they may reach past its edge.
class ZItemEditorDelegate : public ZTreeDelegate
{
    Q_OBJECT

public:
    using ZTreeDelegate::ZTreeDelegate;
    void updateEditorGeometry(
        QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The item editor window: on a new blank item, on a new item prefilled from
// dropped data or a template, on a template file, or on an item placed on a
// board. It is the DataTag editor with an "Item Settings" form, the search
// criteria builder and an OK/Cancel row around the field tree. It reports a
// saved new item through addNewItem and a saved change through
// updateMapView. GUI thread only.
class ZNewItemMainWindow : public ZDatatagEditorMainWindow
{
    Q_OBJECT

public:
    // A new blank item.
    explicit ZNewItemMainWindow(QWidget* parent);
    // A new item prefilled from dropped data (its local file as target, its image as picture).
    ZNewItemMainWindow(QWidget* parent, const QMimeData* data);
    // The template file at `templatePath`, edited as a template.
    ZNewItemMainWindow(const QString& templatePath, QWidget* parent);
    // An item on a board; `graphic` is the board graphic it was opened from
    // (not owned, may be null for an item the board has not placed yet).
    ZNewItemMainWindow(std::shared_ptr<ZItem> item, ZGraphicsItem* graphic, QWidget* parent);
    ~ZNewItemMainWindow() override;

    // Prefills the new item from a template: its values, picture and template reference.
    void loadFromTemplate(const QString& templatePath);
    // The modified state the window takes right after its first show; sets it now too.
    void setDirtyBaseline(bool dirty);
    // Shows the window centred on where it first appears, at `preferred` grown
    // until the item settings form needs no scroll bars, and never larger than
    // the screen's free area.
    void showCentredAt(const QSize& preferred);
    // The size at which the settings form needs no scroll bars, at least
    // `preferred` (before the free area bounds it).
    QSize sizeShowingForm(const QSize& preferred) const;
    // Grows the shown window (within the free area) until the settings form
    // needs no scroll bars again; it never shrinks.
    void growToShowForm();
    // The colour of the board the item lies on: the label preview shows on
    // it and, with `defaultLabel` (a new item whose label colour is still
    // the default), the label takes the text colour that reads there.
    void setBoardGround(const QColor& ground, bool defaultLabel);
    // Opens a DataTag editor window; once it closes, the definition list
    // and, when its file changed, the definition in use are read again.
    void openDatatagEditor();
    bool isDirty() const { return isWindowModified(); }

    std::shared_ptr<ZItem> editedItem() const { return item; }
    ZGraphicsItem* graphic() const { return graphicsItem; }
    QString templatePath() const { return m_templatePath; }

    // Fills the window from `source`; with `pictureLater` its picture is
    // left for the caller to read off the window's thread.
    void updateFromItem(const ZItem& source, bool pictureLater = false);
    // Copies the form into `record`; false (after the warning) when label and
    // picture are both missing outside template mode.
    bool populateItemFromUI(ZItem* record);
    // Waits for a picture still being read and takes it.
    void finishPictureRead();
    // Hands the picture `read` gave to the taker its read was started with,
    // unless another read took its place meanwhile.
    void takeReadPicture(QFutureWatcher<ZPictureReader::Result>* read);
    // Runs `read` on the pool and gives its result to `take` on the window's
    // thread: when it comes, or in a save that comes first, never after the
    // window is gone. A later read takes the place of one still running.
    void readLater(
        std::function<ZPictureReader::Result()> read, std::function<void(const ZPictureReader::Result&)> take);
    // Forgets the picture still being read: the user gave or cleared one.
    void dropPictureRead();
    // Reads the display picture of `source` (with `inherited`, the one it
    // shows from its templates too) on the pool; the preview shows it when
    // it comes, a save waits for it, and a window gone by then is left alone.
    void readPictureLater(std::shared_ptr<const ZItem> source, bool inherited);
    // The tiers of the item's picture (itemPixmap) as a save writes them,
    // encoded on the pool: started when the picture changes, waited for
    // here when still running. The window's thread never encodes them.
    ZItem::EncodedPicture encodedPicture();

    // The save path: a new item from the form, or the form into the edited item.
    bool commitNewItem();
    bool commitEdits();
    // The common save sequence for `target`; false when a step stopped it.
    bool updateToItem(std::shared_ptr<ZItem> target);
    // The file name proposed from the title and the target type.
    QString generateFilename() const;
    // Appends the keywords typed since the last save to the keyword file.
    void updateKeywords();
    // Asks whether a template saved from a form whose item inherits from
    // `parentRef` inherits too; false when the user cancelled. A name already
    // in the parent's chain is saved standalone after a warning.
    bool applyInheritDetachChoice(const QString& parentRef, const QString& newName, ZItem& record);
    // The board no longer shows the edited graphic: the editor stops refreshing it.
    void forgetGraphic() { graphicsItem = nullptr; }

    // A picture's size at the default item size: the long edge
    // defaultItemLongEdge(), the other side in proportion (at least 1); a
    // picture with an empty side gets the square.
    static QSize pictureFit(QSize picture);
    // The size a placed item would get: 200 x 200 without a picture, else its fit.
    QSize placementPreviewSize() const;
    // The placeholder picture of an environment without background.
    QPixmap envPlaceholderPixmap() const;
    // Gives a picture-less item with an environment target that environment's
    // background, or the placeholder.
    void autoFillEnvImage();
    // Binds the ribbon's twelve text controls to the label slots (tab 0 only).
    using ZDatatagEditorMainWindow::connectTextActions;
    using ZDatatagEditorMainWindow::disconnectTextActions;
    void connectTextActions();
    void disconnectTextActions();
    // The ribbon shows the label's format.
    void updateItemLabelActions();
    // Set while a 3D capture is applied, so the picture change keeps its capture state.
    bool applying3dCapture = false;
    // The edited graphic's size on the board, given by the board; invalid when unknown.
    QSize graphicDisplaySize;
    // Files above this size are copied into the library only when confirmed.
    static constexpr qint64 LargeTargetBytes = 104857600;

    // The folder `name` under the data root (the root itself for an empty
    // name), created when absent.
    static QDir dataSubDir(const QString& name);

    // Saving creates a new item file rather than writing back an edited one.
    bool isNewItem = false;
    ZNewItemSettingsWidget* settingsWidget = nullptr;
    QPixmap itemPixmap;
    bool imageChanged = false;
    QPixmap typeBadgePixmap;
    QPushButton* okButton = nullptr;
    QPushButton* saveAsButton = nullptr;
    QString badgeSourceTarget;
    bool hasCustomBadge = false;
    bool isTemplate = false;
    QString templateRef;
    // The picture still being read on the pool, if any, and who takes it.
    QPointer<QFutureWatcher<ZPictureReader::Result>> m_pictureRead;
    std::function<void(const ZPictureReader::Result&)> m_takeRead;
    // The environment whose background is being read for the item's picture.
    QString m_envPictureTarget;
    // Template mode: the template the edited template itself inherits from.
    QString templateParentRef;
    QHash<QString, ZWaypointStruct> envRoutes;
    QHash<QString, QVariant> carriedValues;
    // An edited item or template: a save starts from the values it holds and
    // changes only the fields whose value the user changed in the tree, so
    // values on fields the definition does not list stay as stored.
    bool keepsStoredValues = false;
    // The stored values the form was filled from, and what the tree showed
    // of them then (each value as its stored bytes).
    QHash<QString, QVariant> storedValues;
    QHash<QString, QByteArray> shownValues;
    QAction* saveAsTemplateAction = nullptr;
    // From the picture source table; null when the program gives none.
    ZFaviconSource* faviconFetcher = nullptr;
    ZThumbnailSource* thumbnailGenerator = nullptr;
    ZMediaFrameSource* frameGrabber = nullptr;
    int savedPageNum = 1;
    bool savedIsNamedDest = false;
    QString savedNamedDest;
    QTime savedMediaStart;
    QVariantMap thumbState;
    QComboBox* datatagCombo = nullptr;
    ZSearchBuilderWidget* searchBuilder = nullptr;
    QTabWidget* tabWidget = nullptr;

signals:
    // A new item was created and saved; the board places it.
    void addNewItem(std::shared_ptr<ZItem> item);
    // A save changed the item.
    void updateMapView();

    // The board steps of a save, connected by the board that opened the
    // editor; with none connected the editor has no board.
    // Archive the web page as itm/data/<filename>.mhtml.
    void webArchiveRequested(const QUrl& url, const QString& filename);
    // The item file was written: the board indexes the item under its
    // environment, refreshes its search row, and calls forgetGraphic when the
    // edited graphic has left its scene.
    void itemFileWritten(std::shared_ptr<ZItem> item);
    // A copy was written and stored: the board indexes and places it.
    void itemCopySaved(std::shared_ptr<ZItem> copy);
    // An item's files were renamed: every open board adopts the new name.
    void itemRenamed(const QString& oldName, const QString& newName);
    // An edited item was saved: its file held `oldBytes` under `oldName`
    // and holds `newBytes` under `newName` now (the same name unless renamed).
    void itemEditSaved(
        const QString& oldName, const QByteArray& oldBytes, const QString& newName, const QByteArray& newBytes);
    // The edited graphic shows the saved item; label and picture are dropped when not shown.
    void graphicRefreshRequested(ZGraphicsItem* graphic, bool showLabel, bool showImage);

public slots:
    void tabIndexChanged(int index);
    void saveItem();
    // "Save as...": a copy of the edited item under a name the user gives.
    void saveAsItemCopy();
    // Template mode's Save: the form written over the template file, atomically.
    void saveTemplateInPlace();
    // The form saved as a new template file the user names.
    void saveAsTemplate();
    // Template mode's "Save As...": the form under another template name.
    void saveTemplateAs();
    // OK of edit mode.
    void updateToItem();
    void canceled();
    void targetComboUpdate(const QString& newString);
    void datagToolBar_textChanged(const QString& currentText);
    void grabFavIcon();
    void updateFileTypeIcon();
    void updateWebsiteIcon();
    void redrawTypeIcon();
    void updateWaypointComboBox(int index);
    void onOpenAtThisViewToggled(bool on);
    // Page and named-destination controls: a captured view while "always open
    // at this view" holds, else the user's own values.
    void refreshDocControls();
    void updatePreviewPixmap();
    void generateImage();

    // The label's format, driven by the ribbon on tab 0.
    void setFontBold(bool on);
    void setFontItalic(bool on);
    void setFontUnderline(bool on);
    void setAlignLeft();
    void setAlignHCenter();
    void setAlignRight();
    void setAlignJustify();
    void setAlignTop();
    void setAlignVCenter();
    void setAlignBottom();
    void setFontSize(const QString& text);
    void setFontFamily(const QString& text);

    // On tab 0 these act on the item's label and picture; elsewhere on the field tree.
    void changeDecoration(const QPixmap& picture) override;
    // Sets the item's picture (the settings tab's decoration) and what follows from it.
    void setItemPicture(const QPixmap& picture);
    void clearDecoration() override;
    void changeDecorationSize(int width, int height, bool keepRatio) override;
    void updateProposedDecorationWidth(int width) override;
    void updateProposedDecorationHeight(int height) override;
    void foregroundColorChange(const QColor& colour) override;
    void backgroundColorChange(const QColor& colour) override;
    void searchImageOnline();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void reconfigureUI();
    void finishInit(const QString& targetPath);
    void loadEnvironmentControls(const QString& target, const QHash<QString, QVariant>& settings);
    void openDefinition(const QString& name);
    void enterValueEntryState();
    int currentTab() const;
    void adaptFormToTarget(const QString& type, const QString& path);
    void bindLabelActions(bool on);
    void updateSidebarImageStatus();
    void changeLabelFont(const std::function<void(QFont&)>& change);
    void changeLabelAlignment(int flag, int keptMask);
    // The preview picture: the fit of itemPixmap, reduced to the label's size.
    QPixmap scaledPreview() const;
    // The default values of the definition at `path`, read again only when the file changed.
    QHash<QString, QVariant> definitionDefaults(const QString& path);
    QHash<QString, QVariant> defaults;
    QString defaultsPath;
    QDateTime defaultsStamp;
    qint64 defaultsSize = -1;
    bool hasBoard() const;
    bool renameForNewTitle(const std::shared_ptr<ZItem>& target, ZItem& record, const QString& proposed);
    void saveCopyOf(const ZItem& source);
    bool saveTemplateFile(const QString& caption, const QString& parentRef, const QString& failureTitle);
    // Takes `source`'s values as the stored ones and what the tree shows now as seen.
    void rememberStoredValues(const ZItem& source);
    // `base` with the fields the user changed in the tree replaced by the
    // tree's values (`formValues`, defaults left out) and the rows the user
    // removed from the tree dropped.
    QHash<QString, QVariant> withFormChanges(QHash<QString, QVariant> base, const QHash<QString, QVariant>& formValues,
        const QHash<QString, QVariant>& kept) const;
    // Template mode: the template as it was read, the base of its save.
    std::shared_ptr<ZItem> templateSource;

    std::shared_ptr<ZItem> item;
    ZGraphicsItem* graphicsItem = nullptr;
    QString m_templatePath;
    bool dirtyBaseline = false;
    bool firstShown = false;
    QWidget* labelGround = nullptr;
    bool formGrowthWatched = false;
    bool formGrowthPending = false;
    void watchFormGrowth();
    void scheduleFormGrowth();
    void refreshDefinitions(const QString& current, const QString& path, const QDateTime& before);
    // A save is running: its progress dialog runs events, which must not start another.
    bool saving = false;
    // The tiers of the picture whose pixmap has `m_encodedPixmapKey`, being
    // encoded on the pool.
    void encodePictureLater();
    QFuture<ZItem::EncodedPicture> m_pictureEncode;
    qint64 m_encodedPixmapKey = 0;

    // ---- Item pictures from the target, captures, clipboard and drops
public:
    // How the thumbnail generator's next answer is taken.
    enum class PendingCapture { None, WebPage, EpubCover, MobiCover, YouTubeThumbnail };
    PendingCapture pendingCapture = PendingCapture::None;
    QString pendingCaptureUrl;
    QString pendingDocPath;
    bool pendingMediaCover = false;
    QString pendingMediaPath;
    bool pendingMediaIsAudio = false;
    // The open reader capture window; at most one.
    QPointer<QWidget> epubCaptureWindow;

    void startWebCapture(const QString& url);
    void setGenerateBusy(bool busy);
    QRect parentWindowGeometry() const;
    // 0 use the picture, 1 open the target for a capture, 2 cancel.
    static int askCoverOrSeek(QWidget* parent, const QString& kind, const QPixmap& cover, bool allowSeek);
    // The title the online image search starts with: the Title field's text,
    // else the label, else the target's name in words.
    static QString imageSearchTitle(const QString& title, const QString& label, const QString& target);
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void onThumbnailCaptured(const QPixmap& picture, const QMap<QString, QVariant>& state);
    void onMediaFrameGrabbed(const QPixmap& picture, qint64 positionMs);
    void on3dFrameCaptured(const QImage& image, const QMap<QString, QVariant>& camera);
    void onPlayerFrameCaptured(const QPixmap& picture, qint64 positionMs);
    void onYouTubeFrameCaptured(const QPixmap& picture, qint64 startSec);
    void onEpubFrameCaptured(const QPixmap& picture, const QMap<QString, QVariant>& state);
    void startInteractivePlayerCapture(const QString& path);
    void startInteractiveEpubCapture(const QString& path);
    void startYouTubeCapture(const QString& url);
    void applyThumbnailResult(const QPixmap& picture, const QMap<QString, QVariant>& state);
    void copyImage();
    void pasteImage();
    void saveImage();

private:
    void setUpPictureExchange();
    // A new item picture, through the decoration slot, with the sidebar status.
    void takePicture(const QPixmap& picture);
    void finishReaderCapture();
    void dropOnPreview(QDropEvent* event);
    void showPreviewMenu(const QPoint& globalPos);
    std::function<int()> readerSpineIndex;
    std::function<double()> readerScrollFraction;
    std::function<QPixmap()> readerGrab;
    // ---- end of item pictures
};
