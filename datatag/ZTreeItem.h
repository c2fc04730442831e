#pragma once

#include <QBrush>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QVariant>

class QDataStream;
class ZDtgStreamReader;

// One row of a DataTag field tree: the Field cell (column 0) and the Value
// cell (column 1), with the field's UUID and its link to another definition
// file. A row owns its children; its parent pointer is not owned. Plain
// objects used on the GUI thread only (cells hold pixmaps).
class ZTreeItem
{
public:
    enum Role {
        ValueTypeRole = 266,
        SmallDecorationRole = 267,
        LinkFileRole = 268,
        LinkKindRole = 269,
        FieldUuidRole = 270,
        RowIdRole = 271,
    };

    // The last rendition of a picture for the screen, made from the cell's
    // original picture; never written to files.
    struct DisplayCache
    {
        QPixmap pixmap;
        qint64 sourceKey = 0;
        double dpr = 0.0;
        QSize size;
    };

    struct Cell
    {
        Cell();

        QVariant value;
        QString text;
        QFont font;
        QBrush foreground;
        QBrush background;
        QPixmap decoration;
        QPixmap originalImage;
        QPixmap smallDecoration;
        QString toolTip;
        QString statusTip;
        qint32 alignment = 129;
        QVariantHash typeProperties;
        DisplayCache decorationCache;
        DisplayCache smallDecorationCache;
    };

    // A new row with a fresh field UUID; it is not added to the parent's
    // children (the caller inserts it).
    explicit ZTreeItem(ZTreeItem* parent);
    // Deletes the whole subtree.
    ~ZTreeItem();
    ZTreeItem(const ZTreeItem&) = delete;
    ZTreeItem& operator=(const ZTreeItem&) = delete;

    QVariant data(int role, int column) const;
    // Stores the value for the role; false for the row roles (268 to 271,
    // which are stored all the same), for unknown roles and other columns.
    bool setData(const QVariant& value, int column, int role);
    void formatDisplayText(int column);
    // The picture of role 1 or 267 rendered for screens of the given device
    // pixel ratio (0 or less: the screens' own ratio times the quality bias).
    QPixmap displayDecoration(int role, int column, double dpr);
    // Copies both cells and the row fields; with deep, appends copies of the
    // source's children too (existing children are kept).
    void copyItemDataFrom(const ZTreeItem* source, bool deep);
    // Gives up the children without deleting them; the caller keeps them.
    void detachChildren();

    const QList<ZTreeItem*>& children() const { return m_children; }
    int childCount() const { return int(m_children.size()); }
    ZTreeItem* child(int row) const;
    ZTreeItem* parentItem() const { return m_parent; }
    void setParentItem(ZTreeItem* parent) { m_parent = parent; }
    // The position among the parent's children; 0 without parent, -1 when
    // the parent no longer lists this row.
    int row() const;
    int indexOfChild(const ZTreeItem* child) const;
    // Inserts (position clamped to the children) and sets the parent.
    void insertChild(int position, ZTreeItem* child);
    void appendChild(ZTreeItem* child);
    // Takes the row out of the children without deleting it; its parent
    // pointer still names this row.
    bool removeChild(ZTreeItem* child);
    // Deletes every child and empties the list.
    void deleteChildren();

    // The row record (both cells, link kind, link file, UUID, row ID).
    void writeRecord(QDataStream& stream) const;
    // Reads a row record; on damaged input returns false and leaves the row
    // as it was. Fills the small decorations and clears the display caches.
    bool readRecord(ZDtgStreamReader& reader);

    Cell& cell(int column) { return m_cells[column == 1 ? 1 : 0]; }
    const Cell& cell(int column) const { return m_cells[column == 1 ? 1 : 0]; }

    // 0: part of the tree itself; 1: from a linked definition file; 2: a
    // hierarchy-link row.
    qint32 linkKind = 0;
    // Set on the first row a link produced only.
    QString linkFile;
    QString fieldUuid;
    // On a hierarchy-link row, the UUID of the chosen entry.
    QString rowId;

private:
    QList<ZTreeItem*> m_children;
    ZTreeItem* m_parent = nullptr;
    Cell m_cells[2];
};

// The row record of the DataTag files and clipboard (cells, link fields,
// UUID, row ID). Reading overwrites the row's cells and row fields (not its
// children or parent), fills the small decorations, and is bounded: damaged
// input marks the stream corrupt and leaves the row as it was.
QDataStream& operator<<(QDataStream& stream, const ZTreeItem& item);
QDataStream& operator>>(QDataStream& stream, ZTreeItem& item);
QDataStream& operator<<(QDataStream& stream, const ZTreeItem* item);
QDataStream& operator>>(QDataStream& stream, ZTreeItem* item);

// The three pictures of a cell: [original, decoration, small decoration].
QVariantList treeItemDecorations(const ZTreeItem* item, int column);

// The source scaled to `size` logical pixels at the device pixel ratio (0 or
// less: the screens' own ratio times the quality bias); null for a null
// source or an empty size.
QPixmap hiDpiScaled(const QPixmap& source, const QSize& size, Qt::AspectRatioMode mode, double dpr);

// The largest device pixel ratio of the screens (at least 1), raised by the
// display quality bias when that makes it larger.
double screenRenderRatio();
