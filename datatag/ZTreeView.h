#pragma once

#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QPixmap>
#include <QString>
#include <QTreeView>
#include <QVariant>

#include <functional>

class QAction;
class QMimeData;
class QUndoStack;
class QUrl;
class ZTreeDelegate;
class ZTreeModel;
class ZTreeSortProxy;

// The widget that shows and edits a DataTag field tree. It owns its tree
// model, a case-insensitive sort proxy between model and view, the delegate
// and a private undo stack (limit 100); every change made through it is an
// undo command on that stack, built from the proxy's selection mapped to the
// model. It also opens and saves definition files, copies and pastes rows,
// values and images, opens links on Control-click and takes drops of rows,
// cells and images. GUI thread only; declares no signals.
class ZTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit ZTreeView(QWidget* parent = nullptr);
    ~ZTreeView() override;

    // The undo and redo actions of the view's stack; the editor windows put
    // them in their menus and tool bars. Owned by the view.
    QAction* undoAction = nullptr;
    QAction* redoAction = nullptr;
    // Double clicks pick the current row and close the view (hierarchy
    // picker).
    bool pickerMode = false;
    // The stack index at the last successful save or replacing open.
    int savedIndex = 0;
    // No file name chosen by the user yet; a successful save clears it.
    bool untitled = true;
    QString fileName;

    ZTreeModel* treeModel() const { return m_model; }
    ZTreeSortProxy* proxyModel() const { return m_proxy; }
    QUndoStack* undoStack() const { return m_undoStack; }
    ZTreeDelegate* treeDelegate() const { return m_delegate; }
    int currentSortOrder() const { return sortOrder; }
    int currentSortedColumn() const { return sortedColumn; }
    bool linkCursorInstalled() const { return linkCursorShown; }

    void setDecoration(const QPixmap& image);
    void setForegroundColor(const QColor& color);
    void setBackgroundColor(const QColor& color);
    void setDecorationSize(int width, int height, bool keepRatio);
    void changeDataType(const QHash<QString, QVariant>& properties);
    // Width over height of the original picture of the cell behind the proxy
    // index; 0 when it has none.
    double decorationRatio(const QModelIndex& index) const;
    // The size of that picture; (-1, -1) for an index without a row.
    QSize rawDecorationSize(const QModelIndex& index) const;
    // The target of the rich-text anchor at the viewport point in a
    // multi-line text cell; empty when there is none.
    QString anchorAtPos(const QModelIndex& index, const QPoint& point) const;
    // Shows the pointing hand over links at the viewport point, and restores
    // the cursor elsewhere (only an override this view installed).
    void checkCursor(QPoint point);
    // The valid indexes of the list whose flags hold ItemIsEditable, in order.
    QList<QModelIndex> editableIndexes(QList<QModelIndex> indexes) const;
    bool droppingOnItself(QDropEvent* event, const QModelIndex& index);
    void relayout();

    // The picture a clipboard or drag payload carries: image data, or one
    // local picture file by suffix; null otherwise. Decoded on the pool, the
    // user's clicks and keys waiting until it comes.
    static QPixmap pixmapFromMimeData(const QMimeData* data);
    // Whether the payload offers such a picture, told without decoding it.
    static bool carriesPicture(const QMimeData* data);

public slots:
    bool save(bool isHierarchy);
    bool saveAs(bool isHierarchy = false);
    bool open(const QString& fname, bool isAppend = false);
    void cutRow();
    void copyRow();
    void copyItem();
    void copyValue();
    void paste();
    void removeRow();
    void setTrainingMode(bool checked);
    void insertRow();
    void insertChild();
    void moveRowUp();
    void moveRowDown();
    void moveRowIn();
    void moveRowOut();
    void setFontBold(bool bold);
    void setFontItalic(bool italic);
    void setFontUnderline(bool underline);
    void setFontSize(const QString& fontSize);
    void setFontFamily(const QString& fontFamily);
    void setAlignLeft();
    void setAlignHCenter();
    void setAlignRight();
    void setAlignJustify();
    void setAlignTop();
    void setAlignVCenter();
    void setAlignBottom();
    void sortColumn(int column);
    void changePageStep();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void updateGeometries() override;
    void startDrag(Qt::DropActions supportedActions) override;

    // The widget a drag came from (the drop event's source). Tests replace
    // it, since synthesised drop events carry none.
    virtual QObject* dropSource(const QDropEvent* event) const;

private:
    void pushFormatting(const QString& text, int role, const std::function<QVariant(const QModelIndex&)>& valueOf);
    void pushRowCommand(int type, const QString& text, bool pushNop);
    void changeAlignment(const QString& text, int keptBits, int addedBits);
    void changeFont(const QString& text, const std::function<void(QFont&)>& change);
    void restoreLinkCursor();
    bool isLinkAt(const QModelIndex& index, const QPoint& point) const;
    void openLink(const QString& url);
    QModelIndex toModel(const QModelIndex& index) const;
    void showFileError(const QString& title, const QString& message);

    bool linkCursorShown = false;
    int sortOrder = 0;
    int sortedColumn = 0;
    QUndoStack* m_undoStack = nullptr;
    ZTreeModel* m_model = nullptr;
    ZTreeSortProxy* m_proxy = nullptr;
    ZTreeDelegate* m_delegate = nullptr;
};
