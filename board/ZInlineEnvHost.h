#pragma once

#include "ZNavigationStructs.h"

#include <QGraphicsItem>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class ZGraphicsItem;
class ZItem;

// Shows a linked environment inside the item graphic of an environment item
// (target type "file", an ".env" target, setting envDisplayMode "inline"):
// its background scaled into the item and its items as live, clickable child
// graphics, or one flat picture of it in edit mode. An environment that an
// ancestor graphic already shows is not shown again inside itself: that
// child keeps its item picture. A value member of its graphic; GUI thread only.
//
// Boards inside boards are built within two bounds, whatever the files
// hold: a board nested MaxDepth graphics deep, or one whose items would take
// the graphics built inside one board's inline environments past
// MaxInnerGraphics, keeps its item picture (its tool tip says why).
class ZInlineEnvHost
{
public:
    static constexpr int MaxDepth = 4;
    static constexpr int MaxInnerGraphics = 2000;

    explicit ZInlineEnvHost(ZGraphicsItem* owner);

    bool isInlineEnv() const;
    // Placements in the linked environment file; 0 when it cannot be read.
    int countItems() const;
    // Deletes the live children and forgets the linked navigation.
    void clear();
    // Switches between the flat picture and live children; `perItem` (may
    // be empty) is called after each child is added.
    void setFlatMode(bool on, std::function<void()> perItem);
    // Loads the live children; `perItem` as above. Nothing in flat mode.
    void load(std::function<void()> perItem);
    // The item's editor opens over a flat picture: flat mode ends, and the
    // item's own picture, read and scaled to `display` on the pool, takes
    // the flat picture's place when it comes (unless the host was cleared
    // or changed its picture meanwhile). Nothing outside flat mode.
    void leaveFlatForEditor(const QSize& display);

    // How many graphics this one stands inside.
    int depth() const;

    // The linked environment file as an absolute path; empty when none.
    QString linkedPath() const;

    // Owned: deleted by clear().
    QList<QGraphicsItem*> children;
    // (item file name, label or file name) per placement, in file order.
    QList<std::pair<QString, QString>> entries;
    QHash<QString, ZWaypointStruct> routes;
    QHash<QString, ZPlaylistStruct> playlists;
    // Item pixels per pixel of the linked background; 1 when nothing is loaded.
    double scaleF = 1.0;
    bool flat = false;
    QPixmap flatPixmap;
    QList<std::shared_ptr<ZItem>> keptItems;
    // An ancestor already shows the linked environment: show the item's picture.
    bool suppressed = false;

    ZGraphicsItem* owner() const { return m_owner; }

private:
    // The graphic shows `pixmap` as its picture, without badge.
    void showPicture(const QPixmap& pixmap, const QImage& lodSource);
    // Whether an ancestor graphic already shows the linked file.
    bool shownByAncestor() const;
    // Stops showing the linked environment and shows the item's own picture.
    void suppress(const QString& reason = QString());
    // Why the linked environment cannot be built here without passing a
    // bound; empty when it can.
    QString boundReason() const;
    // Tells the board's lists that what this host shows changed.
    void notifyBoard();

    ZGraphicsItem* m_owner; // not owned
    // Moves on each time what the host shows is cleared; a background read
    // for an earlier load, or for a host gone, is dropped.
    std::shared_ptr<quint64> m_backgroundTicket = std::make_shared<quint64>(0);
};
