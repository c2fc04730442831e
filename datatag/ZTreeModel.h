#pragma once

#include <QAbstractItemModel>
#include <QDataStream>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QIODevice;
class QMimeData;
class QItemSelectionModel;
class QSortFilterProxyModel;
class QStandardItem;
class QUndoStack;
class ZTreeItem;
class ZUndoRowCommands;

// The item model over a DataTag field tree (columns Field and Value). It
// reads definition, hierarchy and value-list files into process-wide caches,
// loads a file into the tree as one undoable step, and fills or clears the
// Value column from an item's stored values. GUI thread only; the model owns
// its rows, the undo stack and selection model are not owned.
class ZTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    using RowPairs = QList<std::pair<int, ZTreeItem*>>;

    static constexpr const char* DataTagMimeType = "application/x-ZelmorDataTag";
    static constexpr const char* StandardItemMimeType = "application/x-qstandarditemmodeldatalist";
    // The stream version of the DataTag payload on the clipboard and in drags.
    static constexpr int PayloadStreamVersion = QDataStream::Qt_5_13;
    // Chains of links between files longer than this are cut.
    static constexpr int MaxLinkDepth = 32;
    // Rows nested deeper than this in one stream are refused as damaged.
    static constexpr int MaxRowDepth = 256;

    ZTreeModel(QList<QString>& headers, QUndoStack* undoStack, QObject* parent = nullptr);
    ~ZTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(
        int section, Qt::Orientation orientation, const QVariant& value, int role = Qt::EditRole) override;
    QStringList mimeTypes() const override;
    // A new payload for the indexes (the caller owns it), or null when
    // nothing is left to drag once rows below other listed rows are dropped.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    // Takes a drop or paste of DataTag rows or value-list entries at (row,
    // column) under `parent` as one undo step; false for a null payload,
    // another action than copy or move, or a payload of neither format
    // (nothing then changes).
    bool dropMimeData(
        const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    bool insertColumns(int column, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeColumns(int column, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The index's row; the invisible root row for an invalid index.
    ZTreeItem* getItem(const QModelIndex& index) const;
    // The column-0 index of the row's parent; invalid when that is the root.
    QModelIndex getParentIndex(ZTreeItem* item) const;
    // The index of a row of this tree in the given column; invalid for the
    // root, null and rows not (or no longer) in their parent's children.
    QModelIndex indexOf(ZTreeItem* item, int column) const;

    // Writes the records for the indexes; a row named by both cells is
    // written once as a whole row (column -1) at the place of its second
    // index.
    void encodeData(const QModelIndexList& indexes, QDataStream& stream) const;
    // Reads records under the parent's row and pushes the insert or replace
    // command; always true (damaged data is refused and inserts nothing).
    bool decodeData(int row, int column, const QModelIndex& parent, QDataStream& stream);
    // A new row under the parent's row (not inserted) whose cell `column`
    // takes the entry's text, picture, colours, font, tips and alignment.
    ZTreeItem* standardItem2treeItem(const QStandardItem* item, int column, const QModelIndex& parent) const;

    // Opens a definition (.dtg) or hierarchy file by name through the caches;
    // the new rows have `parent` as parent but are not yet its children.
    RowPairs decodeFile(QString name, int row, int column, ZTreeItem* parent, bool link);
    RowPairs decodeFile(QString name, int row, int column, const QModelIndex& parent, bool link);
    // Reads records to the end of the stream. Damaged data gives no rows and
    // leaves the stream's status set.
    RowPairs loadData(int row, int column, ZTreeItem* parent, QDataStream& stream);
    // Makes sure the value list is in the list store.
    void loadListFile(QString name);
    // Loads a file into the tree as one undo command on `undoStack`.
    void openFile(const QString& name, int row, int column, const QModelIndex& parent, bool append);

    void insertItemData(const QHash<QString, QVariant>& values);
    void clearItemValues();
    // Deletes every row (and clears the undo stack, whose commands name them).
    void removeAllRows();
    void insertRows_fromCopy(const QList<ZTreeItem*>& rows, QSortFilterProxyModel* proxy);

    // Deep copies of the rows under `parent`, numbered from `row`.
    static RowPairs copyTree(const QList<ZTreeItem*>& rows, int row, ZTreeItem* parent);
    // Deep copies of the pairs' rows without parent.
    static QList<ZTreeItem*> copyTree(const RowPairs& pairs);
    static ZTreeItem* findItemByID(const QList<ZTreeItem*>& rows, const QString& uuid);

    // Drops a cached definition or hierarchy by its bare file name, with
    // every cached file that links it, so the next use reads the disk.
    static void removeStoredFilename(const QString& name, bool hierarchy);

    // The one reader of definition and hierarchy files: the cached top-level
    // rows of the file (read from the definitions folder on a miss), or none
    // with the error texts set. The rows belong to the cache and stay valid
    // until that file is read again or removed; callers copy what they keep.
    static std::optional<QList<ZTreeItem*>> cachedFile(
        const QString& name, bool hierarchy, QString* errorTitle = nullptr, QString* errorMessage = nullptr);
    // Reads a whole definition or hierarchy file from a device: header and
    // records, links resolved through the caches. The caller owns the rows.
    static bool readFileRows(QIODevice* device, bool hierarchy, QList<ZTreeItem*>* rows, QString* error);

    // The process-wide caches (rows and entries never deleted while cached).
    static QHash<QString, QList<ZTreeItem*>>& treeStore();
    static QHash<QString, QList<ZTreeItem*>>& hierarchyStore();
    static QHash<QString, QList<QStandardItem*>>& listStore();

    bool structureEditable = true;
    bool valuesEditable = false;
    bool replaceOnDrop = false;
    QSet<QString> pendingKeywords;
    ZTreeItem* dragItem = nullptr;
    QItemSelectionModel* selectionModel = nullptr;
    QUndoStack* undoStack = nullptr;

signals:
    void fileError(const QString& title, const QString& message);

private:
    friend class ZUndoRowCommands;

    void emitErrors(const QList<std::pair<QString, QString>>& errors);
    void visitRows(ZTreeItem* row, const std::function<void(ZTreeItem*)>& visit);
    void insertHierarchyValue(ZTreeItem* row, const QString& entryUuid);

    ZTreeItem* rootItem = nullptr;
};
