#pragma once

#include "ZInlineEnvHost.h"
#include "ZLabelItem.h"
#include "ZLodManager.h"

#include <QColor>
#include <QCursor>
#include <QGraphicsItemGroup>
#include <QGraphicsPixmapItem>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QSet>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

class QGraphicsSceneContextMenuEvent;
class QGraphicsSceneMouseEvent;
class ZPlacedGraphics;
class ZResizeHandles;
class ZEnvironmentView;
class ZGraphicsItem;
class ZItem;
namespace ZTemplateDialogSeam {
struct Choice;
}

// The picture child of a graphic: a pixmap item that keeps its bounds. The
// scene's index and drawing ask thousands of graphics for them each frame at
// an overview, and reading them from the pixmap each time costs more than
// drawing the small pictures. Set the picture, offset, place and transform
// through this type, which also keeps the graphic's resize handles on the
// picture.
//
// While it has no children of its own the picture stays hidden, out of the
// item tree and the scene, and its graphic draws it, in the same place and
// the same way: the scene then finds, sorts and walks one childless item per
// graphic instead of a parent and its child. Once it is given a child it
// joins its graphic as a child, shows and draws itself; leaveGraphicIfBare
// takes it out again. The graphic owns it either way, and draws the resize
// handles over it either way.
class ZPictureItem : public QGraphicsPixmapItem
{
public:
    explicit ZPictureItem(ZGraphicsItem* graphic);
    // The graphic the picture belongs to, whether or not it is its child.
    ZGraphicsItem* graphic() const { return m_graphic; }
    // Takes a picture that holds no children out of the item tree again.
    void leaveGraphicIfBare();
    void setPixmap(const QPixmap& pixmap)
    {
        QGraphicsPixmapItem::setPixmap(pixmap);
        m_pixmap = pixmap;
        keepBounds();
        changed();
    }
    void setOffset(const QPointF& offset)
    {
        QGraphicsPixmapItem::setOffset(offset);
        keepBounds();
        changed();
    }
    void setPos(const QPointF& place);
    void setPos(qreal x, qreal y) { setPos(QPointF(x, y)); }
    void setTransform(const QTransform& transform)
    {
        QGraphicsPixmapItem::setTransform(transform);
        refitHandles();
        changed();
    }
    void setTransformationMode(Qt::TransformationMode mode)
    {
        QGraphicsPixmapItem::setTransformationMode(mode);
        changed();
    }
    // A band or area query that plainly holds or misses the picture is
    // answered without clipping its outline against it.
    bool collidesWithPath(const QPainterPath& path, Qt::ItemSelectionMode mode) const override;
    QRectF boundingRect() const override
    {
        // A selectable pixmap item's bounds take half a pen's width more on each side.
        return (flags() & ItemIsSelectable) ? m_bounds.adjusted(-0.5, -0.5, 0.5, 0.5) : m_bounds;
    }
    // The picture shown, read without the copy the pixmap item's getter makes.
    const QPixmap& pixmap() const { return m_pixmap; }
    // Whether the graphic draws the picture (it is hidden, without children;
    // out of the item tree unless a child left it).
    bool drawnByGraphic() const { return !isVisibleTo(parentItem()); }

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    void keepBounds()
    {
        const QPixmap& shown = pixmap();
        m_bounds = shown.isNull() ? QRectF() : QRectF(offset(), shown.deviceIndependentSize());
        refitHandles();
    }
    // Lays the graphic's resize handles out again on the picture as it is now.
    void refitHandles();
    // Tells the graphic how it draws the picture now and repaints it there.
    void changed();
    // Hands the graphic what its paint() reads to draw the picture.
    void keepDrawing() const;
    // Puts the picture into its graphic's item tree (and so its scene).
    void joinGraphic();
    ZGraphicsItem* m_graphic;
    QRectF m_bounds;
    QPixmap m_pixmap;
};

// The graphic of one placed item on a board: the item's picture at the
// placement's size, a target-type badge over its top-left corner, the label
// beside it with a halo or a background, the selection glow and, in edit
// mode, a warning badge for undefined path variables. It holds the shared
// item of the item store, never a copy. Owned by the scene (or its parent
// graphic) once added; GUI thread only.
//
// Every board graphic carries `true` under item data key 0; code finds board
// graphics among scene items by that key. type() stays that of a group (10).
class ZGraphicsItem : public QGraphicsItemGroup
{
public:
    // Units of the margin around picture and label in which the glow is
    // drawn; part of the bounds only while the glow shows.
    static constexpr int GlowMargin = 200;
    // Width of the badge in graphic units.
    static constexpr int BadgeWidth = 48;
    // Graphics narrower than this many screen pixels hide label and badge.
    static constexpr int DetailMinScreenWidth = 48;
    // Longest side of the cached label picture, in pixels.
    static constexpr int LabelCacheMaxPixels = 2048;
    static constexpr int HaloAlpha = 140;
    static QColor selectionColor() { return QColor(32, 164, 243); }
    // The display size a picture of `stored` size takes without a size of
    // its own: long side `longEdge`, short side in proportion. Any thread.
    static QSize defaultDisplaySize(const QSize& stored, int longEdge);

    // `view` is the board (not owned; null outside a board). An item whose
    // file could not be read (target type "-1") gives an empty graphic.
    ZGraphicsItem(
        std::shared_ptr<ZItem> item, double zoom, ZEnvironmentView* view, QGraphicsItemGroup* parent = nullptr);
    ~ZGraphicsItem() override;

    // ---- What the graphic shows, read by the board, its lists and panels.
    // The shared item of the item store; null for a graphic without one.
    const std::shared_ptr<ZItem>& item() const { return m_item; }
    // The board the graphic is on (not owned); null outside a board.
    ZEnvironmentView* board() const { return m_view; }
    // The graphic is edited: its board is in edit mode and it is not inside
    // another graphic. Without a board, never.
    bool editing() const;
    // The picture child (see ZPictureItem); null without picture. Changed
    // only through the graphic's operations, which keep the level of detail,
    // the handles and the drawing in step with it.
    const ZPictureItem* pictureItem() const { return m_pictureItem; }
    // The label child; null without label.
    const ZLabelItem* labelItem() const { return m_labelItem; }
    // The target-type badge child; null without badge.
    const QGraphicsPixmapItem* badgeItem() const { return m_badgeItem; }
    // The resize handles, drawn and hit as part of the graphic; null without handles.
    const ZResizeHandles* sizeHandles() const { return m_sizeHandles; }
    // Size in graphic units at which the picture is shown (the placement's
    // size); invalid before the graphic was given one.
    QSize displaySize() const { return m_displaySize; }
    // The URL the item's target resolves to on this board; empty when none.
    const QUrl& targetUrl() const { return m_targetUrl; }
    // The level of detail of the picture.
    const ZLodManager& lod() const { return m_lod; }
    // The linked environment shown inside the graphic, when it shows one.
    const ZInlineEnvHost& inlineEnv() const { return m_inlineHost; }
    // The item names a path variable without value here (see setPathVarWarning).
    bool pathVarWarning() const { return m_pathVarWarning; }
    // The picture shown is a stand-in made while the board opened its file,
    // and no display picture has been shown since.
    bool standInShown() const { return m_standInShown; }
    // Label and badge are shown: the graphic is wide enough on screen.
    bool labelDetailShown() const { return m_labelDetailVisible; }
    // The colour of the halo drawn around the label's text; invalid when the
    // label has a background box instead, or there is no label.
    QColor haloColour() const { return m_labelItem && m_haloEnabled ? m_haloColor : QColor(); }
    // The picture of the label drawn while the board moves (see setLabelCacheActive).
    struct LabelCache
    {
        QPixmap picture;
        // Its top-left corner and size in graphic units.
        QPointF origin;
        QSizeF size;
        // Its pixels per graphic unit.
        double scale = 0;
        // Drawn in place of the live label.
        bool active = false;
    };
    const LabelCache& labelCache() const { return m_labelCache; }

    void setPathVarWarning(bool on);
    // A move or resize press starts or ends; the glow hides meanwhile, and
    // the bounds follow it.
    void setPressed(bool on);
    // Whether the selection glow is drawn: selected and not pressed.
    bool glowShown() const { return isSelected() && !m_pressed; }

    // Refreshes target URL, picture, badge, label and halo from the item.
    void updateFromItem();
    // Shows the board's stand-in for the item's display picture, `stored`
    // its size, at `display` size, without decoding the picture; the level
    // of detail scales the proper picture once the graphic is in view.
    void showStandIn(const QSize& stored, const QSize& display);
    // Takes the placement's size: the picture (or a stand-in for it, while
    // one is shown) or an inline environment's background is shown at
    // `size`; nothing for an invalid size.
    void takePlacementSize(const QSize& size);
    // Replaces a stand-in by the display picture at the display size;
    // nothing when no stand-in is shown.
    void showDisplayPicture();
    // Shows `picture` in place of the picture shown, scaled to cover the
    // display size: only the sharpness changes (a tier or a scaled picture
    // of the level of detail).
    void showDetail(const QPixmap& picture);
    // After the item editor saved: refreshes from the item, then drops the
    // label the editor hides and the picture it hides or the item lacks, and
    // gives the handles back in edit mode.
    void refreshAfterEdit(bool showLabel, bool showImage);
    // Re-reads the item from its file, then refreshes.
    void reloadItem();
    // Refreshes every other board graphic of the scene that shows the same item.
    void redrawOtherCopies();
    // Places badge and label and drops the label cache.
    void layoutLabelAndBadge();
    // Places and wraps the label beside the picture.
    void setTextPos();
    // Wraps the label as it lies beside a picture `width` wide (negative:
    // no picture); while the board opens a file, by sharing its layout of
    // the label there.
    void layOutLabel(int width);
    // `image` smoothly scaled to `size`, made once for each picture and size
    // and then shared: the copies of one item inside boards inside boards
    // show the same picture at the same size many times. GUI thread only.
    static QPixmap scaledPicture(const QImage& image, QSize size);
    // Moves to `pos`; a valid `size` other than the shown one shows the picture at that size.
    void applyPlacement(QPointF pos, QSize size);
    // Shows `pixmap` at its own size, which becomes the display size.
    void applyResizePixmap(const QPixmap& pixmap);
    // The picture resizes are scaled from.
    QPixmap getResizeSourcePixmap() const;
    // The picture's rectangle in graphic units; null without picture.
    QRectF pictureRect() const;
    // The picture's bounds in graphic units as it is drawn (place, transform
    // and pixmap), in or out of the item tree; null without picture.
    QRectF pictureBounds() const;
    // The label's rectangle in graphic units; null without label.
    QRectF labelRect() const;
    // The bounds of shape() (picture and label rectangles) in graphic units,
    // without building the path.
    QRectF shapeBounds() const;
    // Holds only the narrowest picture the level of detail ever shows, still
    // covering the display size, until a pass finds the graphic in view.
    void showLowestDetail();
    void refreshHalo();
    // Makes, replaces or drops the target-type badge from the item.
    void updateBadge();
    void updateSizeChange();

    // One level-of-detail pass at the view's zoom.
    void updateLod(double zoom, bool flushFirst, bool labelMotion);
    // Hides label and badge of a graphic too small on screen.
    void applyDetailCulling(double zoom);
    // Switches between the live label and the cached label picture.
    void setLabelCacheActive(bool active, double zoom);
    void refreshLabelCache(double zoom);
    void invalidateLabelCache();

    bool isInlineEnv() const { return m_inlineHost.isInlineEnv(); }
    void setInlineFlatMode(bool flat, std::function<void()> done);
    // Builds the linked environment's graphics afresh from its file; nothing
    // in flat mode or for a graphic that shows no linked environment.
    void reloadInlineEnv();
    // Deletes the linked environment's graphics and forgets its navigation
    // until the next reload.
    void clearInlineEnv();

protected:
    // The inline host lays the linked background out as the graphic's picture.
    friend class ZInlineEnvHost;
    friend class ZPictureItem;
    friend class ZTestHooks;

public:
    // The item's texts that may hold path-variable references.
    QStringList pathVarFields() const;
    // Replaces each "${old}" by "${new}" (case-sensitive) in the item's target
    // and its "inputParameters" setting and saves the item; true when the item
    // changed and was saved. A failed save puts the old texts back (logged).
    bool applyVariableRenames(const QList<std::pair<QString, QString>>& renames);

    // Flies the board to this graphic so that it is shown at its natural
    // size, centred and selected; nothing outside a board.
    void zoomTo();

    // ---- Editing on the board: handles, presses, the item menu, z-order.
    // Makes the graphic movable and gives it its eight resize handles.
    void addSizeCursors();
    // Removes the handles and makes the graphic unmovable.
    void removeSizeCursors();
    // Puts the handles on the picture's corners and edge midpoints, at
    // their screen size for the board's zoom.
    void repositionSizeCursors();
    // Index of the handle under a scene point; -1 when none.
    int handleUnderScenePos(const QPointF& scenePos) const;
    // Opens the target (the item editor in edit mode); refused with the
    // board's pill when a path variable the item uses has no value here.
    void activate();
    // Opens the item editor window on the item; `newItem` starts it modified
    // and saves the item as a new one.
    void modifyItem(bool newItem);
    void restoreInlineFlatAfterDialog();
    // Restack directly above the next overlapping graphic above, or directly
    // below the next one below; nothing at the top or bottom.
    void bringForward();
    void sendBackward();
    // The board graphics whose scene rectangles meet this one's, topmost first, itself included.
    QList<ZGraphicsItem*> overlappingItems() const;
    // Stacks this graphic directly beneath `sibling` when it stands above
    // it, as QGraphicsItem does, and keeps the board's stacking list in
    // step; between two board graphics by stacking value (see ZPlacedGraphics).
    void stackBefore(const QGraphicsItem* sibling);
    // Scales as QGraphicsItem does and tells the board the graphic's footprint changed.
    void setScale(qreal factor);
    // Applies a template through the template dialog and saves the item. A
    // template picture taken over is read on the thread pool first; the
    // template is applied when it is there, if the graphic is still on its
    // board.
    void applyTemplateInteractive(const QString& templateName);

    // Takes a graphic without parent off the board while it stays in the
    // scene, hidden: it and the graphics inside it leave the board's record
    // and lose the board mark (item data key 0), so that no list, query,
    // save, pick, drawing or walk of the scene's board graphics meets them.
    // The selection it and its inner graphics had waits for returnToBoard().
    void leaveBoard();
    // Shows the graphic again and gives it and its inner graphics back to
    // the board as entering the scene does, with the selection it left with.
    void returnToBoard();
    // This graphic, or a graphic it is inside, is off the board.
    bool isOffBoard() const;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    // Over a handle the size cursor of its direction shows.
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

public:
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    // A band or area query that plainly holds or misses the picture and
    // label is answered without clipping their outline against it.
    // A click's pick on a resize disc beside the picture finds the graphic
    // too; a band over a disc alone does not.
    bool collidesWithPath(const QPainterPath& path, Qt::ItemSelectionMode mode) const override;
    bool contains(const QPointF& point) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    // The template's values (and `picture`, when the dialog took it over)
    // applied to the item, which is saved.
    void finishApplyTemplate(const QString& templateName, const std::shared_ptr<ZItem>& tmpl,
        const ZTemplateDialogSeam::Choice& choice, const QImage& picture);
    // The level of detail brings this graphic's pictures, scaled on the
    // pool: it is on a board on screen, shows the item's own picture (no
    // inline environment) and is not flat.
    bool takesPictureFromPool() const;
    // The item's picture when showing it decodes nothing here: always for a
    // graphic the pool does not serve, else when it is held, cached or
    // missing.
    std::optional<QImage> pictureAtHand() const;
    // Shows the item's picture (`picture` its size, told without decoding)
    // at `display` size by the level of detail: the picture shown meanwhile,
    // or a placeholder without one, is stretched over that size until the
    // pool's arrives. A graphic deleted meanwhile is not reached.
    void showPictureFromPool(const QSize& display, const QSize& picture);

    // The members the scene's lookups and drawing read of every graphic in
    // view come first, together: a frame of an overview reads them of tens
    // of thousands of graphics, and each cache line more of each costs.

    // Owned; a child only while it holds children of its own (see
    // ZPictureItem); null without picture.
    ZPictureItem* m_pictureItem = nullptr;
    // The picture's place in the graphic, kept by the picture: the bounds
    // read it thousands of times a frame.
    QPointF m_picturePlace;
    // Child; null without label. A graphic that open() makes keeps its
    // label without document until the label is drawn (see ZLabelItem).
    ZLabelItem* m_labelItem = nullptr;
    QSize m_displaySize = QSize(-1, -1);
    bool m_pathVarWarning = false;
    // How paint() draws the picture while the picture is hidden (see
    // ZPictureItem), kept by the picture, so that the drawing reads nothing
    // of the picture item: its transform from the picture to the graphic
    // (the picture's transform, then its place), pixmap, offset and mode.
    struct PictureDrawing
    {
        QTransform toGraphic;
        QPixmap pixmap;
        QPointF offset;
        bool byGraphic = false;
        bool smooth = false;
    };
    PictureDrawing m_pictureDrawing;
    ZInlineEnvHost m_inlineHost;
    QPixmap m_badgePixmap;
    bool m_pressed = false;
    std::shared_ptr<ZItem> m_item;
    ZEnvironmentView* m_view;
    QColor m_labelBackground;
    QColor m_haloColor;
    bool m_haloEnabled = false;
    QUrl m_targetUrl;
    QGraphicsPixmapItem* m_badgeItem = nullptr; // child; null without badge
    LabelCache m_labelCache;
    bool m_labelDetailVisible = true;
    ZLodManager m_lod;
    bool m_standInShown = false;
    ZResizeHandles* m_sizeHandles = nullptr; // owned; null without handles
    // The selection change under way already told the scene the bounds change.
    bool m_boundsPrepared = false;
    // The graphic's own cursor while a handle's size cursor shows instead.
    std::optional<QCursor> m_cursorBeforeHandle;
    QList<QGraphicsItem*> m_selectionSnapshot;
    // A Shift press toggled the selection; the drag that follows moves nothing.
    bool m_shiftToggle = false;
    // The board's record of the graphics in its scene, which this graphic
    // keeps up to date.
    std::weak_ptr<ZPlacedGraphics> m_placedRecord;

    // Editing: the board's record of the scene's graphics, the handle drag, the item menus.
    void forgetPlacement();
    // Enters the board's record of the scene it is in, when that is its
    // board's and it is on the board.
    void joinBoard();
    bool m_offBoard = false;
    bool m_visibleOnLeave = true;
    bool m_selectedOnLeave = false;
    // The inner graphics selected when the graphic left the board, compared and never followed.
    QSet<const QGraphicsItem*> m_innerSelectedOnLeave;
    // Tells the board's record that the graphic's footprint on the board changed.
    void noteGeometryChanged();
    void resizeByHandle(int handle, QGraphicsSceneMouseEvent* event);
    // Lays the handles out on the picture as it is now, telling the scene
    // first when their bounds change.
    void layOutHandles();
    // Shows the size cursor of the handle under `scenePos`, or the
    // graphic's own cursor off the handles.
    void showHandleCursorAt(const QPointF& scenePos);
    // Whether the graphic paints anything besides the glow.
    bool paintsBesidesGlow() const;
    void itemMenu(QGraphicsSceneContextMenuEvent* event);
    void viewModeMenu(QGraphicsSceneContextMenuEvent* event);
    void applySelectionRule();

    // Whether the graphic paints anything: its picture while the picture
    // child is hidden, a label, its glow or the warning badge.
    bool paintsOwnContents() const;
    // A graphic that paints nothing of its own is skipped by the scene's
    // drawing; most graphics of an overview are such.
    void refreshOwnContents();
    // Keeps the children out of the scene's index while the graphic's shape
    // holds them all (its picture drawn by itself, label, a badge on the
    // picture): the scene's queries then meet one entry per graphic and reach
    // the children through it. Any other child, or a picture holding handles,
    // puts them back. `joining` and `leaving` name a child being added or
    // removed at the call.
    void refreshChildContainment(const QGraphicsItem* joining = nullptr, const QGraphicsItem* leaving = nullptr);
    // The graphic's scale times that of a parent group (an inline child).
    double effectiveScale() const;
    // Draws the label's halo passes with the label's top-left corner at `origin`.
    void paintHalo(QPainter* painter, QPointF origin) const;
    // Draws the hidden picture as it draws itself, from pictureDrawing alone.
    void paintPicture(QPainter* painter) const;
    void paintGlow(QPainter* painter) const;
    void paintPathVarWarning(QPainter* painter) const;
    // The board's setting; false without board.
    bool smoothTextZoom() const;
};
