#pragma once

#include "ZDatatagEditorMainWindow.h"
#include "ZNavigationStructs.h"
#include "ZTreeDelegate.h"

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
class ZFaviconFetcher;
class ZGraphicsItem;
class ZItem;
class ZMediaFrameGrabber;
class ZNewItemSettingsWidget;
class ZSearchBuilderWidget;
class ZThumbnailGenerator;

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
    bool isDirty() const { return isWindowModified(); }

    std::shared_ptr<ZItem> editedItem() const { return item; }
    ZGraphicsItem* graphic() const { return graphicsItem; }
    QString templatePath() const { return m_templatePath; }

    // Fills the window from `source`.
    void updateFromItem(const ZItem& source);
    // Copies the form into `record`; false (after the warning) when label and
    // picture are both missing outside template mode.
    bool populateItemFromUI(ZItem* record);

    // The save path: a new item from the form, or the form into the edited item.
    bool commitNewItem();
    bool commitEdits();
    // The common save sequence for `target`; false when a step stopped it.
    bool updateToItem(std::shared_ptr<ZItem> target);
    // The file name proposed from the title and the target type.
    QString generateFilename() const;
    // Appends the keywords typed since the last save to the keyword file.
    void updateKeywords();
    // Set while a 3D capture is applied, so the picture change keeps its capture state.
    bool applying3dCapture = false;
    // Files above this size are copied into the library only when confirmed.
    static constexpr qint64 LargeTargetBytes = 104857600;

    QHash<QString, QVariant> extractTreeValuesDisplay(ZTreeView* view) const;
    QHash<QString, QVariant> extractTreeFields(ZTreeView* view) const;
    QList<int> extractTreeRowHeights(ZTreeView* view) const;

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
    // Template mode: the template the edited template itself inherits from.
    QString templateParentRef;
    QHash<QString, ZWaypointStruct> envRoutes;
    QHash<QString, QVariant> carriedValues;
    QAction* saveAsTemplateAction = nullptr;
    ZFaviconFetcher* faviconFetcher = nullptr;
    ZThumbnailGenerator* thumbnailGenerator = nullptr;
    ZMediaFrameGrabber* frameGrabber = nullptr;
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

public slots:
    void tabIndexChanged(int index);
    void saveItem();
    // "Save as...": a copy of the edited item under a name the user gives.
    void saveAsItemCopy();
    // Template mode's Save: the form written over the template file, atomically.
    void saveTemplateInPlace();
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
    void updatePreviewPixmap();
    void generateImage();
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
    void updateItemLabelActions();

    std::shared_ptr<ZItem> item;
    ZGraphicsItem* graphicsItem = nullptr;
    QString m_templatePath;
    bool dirtyBaseline = false;
    bool firstShown = false;
    // A save is running: its progress dialog runs events, which must not start another.
    bool saving = false;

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
