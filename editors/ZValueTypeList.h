#pragma once

#include <QHash>
#include <QListView>
#include <QPixmap>

#include <functional>

class QAction;
class QSortFilterProxyModel;
class QStandardItem;
class QUndoStack;
class ZStandardItemModel;
class ZValueTypeListDelegate;

// The view in which a value list (.dtl) is edited: rows, formatting,
// decorations, clipboard and drops, each change one step on the list's own
// undo stack (limit 100). It owns the stack, the model, a case-insensitive
// sort proxy (its model) and the delegate. Files are read and written
// through ZValueListFile only: a damaged file changes nothing, a failed
// save keeps the old file. GUI thread only; declares no signals.
class ZValueTypeList : public QListView
{
    Q_OBJECT

public:
    explicit ZValueTypeList(QWidget* parent = nullptr);

    void setForegroundColor(const QColor& colour);
    void setBackgroundColor(const QColor& colour);
    void clearColors();
    void setDecoration(const QPixmap& image);
    void setDecorationSize(int width, int height, bool flag);
    // Width over height of the shown decoration of the row at a view index;
    // 0 without one.
    double decorationRatio(const QModelIndex& index) const;

    ZStandardItemModel* listModel() const { return m_model; }
    QSortFilterProxyModel* proxyModel() const { return m_proxy; }
    ZValueTypeListDelegate* listDelegate() const { return m_delegate; }
    // The model's rows behind the selection, in selection order; the current
    // row when nothing is selected; {nullptr} without either.
    QList<QStandardItem*> selectedRows() const;

    QAction* undoAction = nullptr;
    QAction* redoAction = nullptr;
    bool untitled = true;
    bool modified = false;
    QString fileName;
    int savedIndex = 0;
    QUndoStack* undoStack = nullptr;

public slots:
    void setTrainingMode(bool on);
    bool save();
    bool saveAs();
    bool open(const QString& fileName);
    void cutRow();
    void copyRow();
    void paste();
    void insertRow();
    void removeRow();
    void moveRowUp();
    void moveRowDown();
    void setFontBold(bool on);
    void setFontItalic(bool on);
    void setFontUnderline(bool on);
    void setFontSize(const QString& size);
    void setFontFamily(const QString& family);
    void setAlignLeft();
    void setAlignHCenter();
    void setAlignRight();
    void setAlignJustify();
    void setAlignTop();
    void setAlignVCenter();
    void setAlignBottom();

protected:
    void dropEvent(QDropEvent* event) override;
    // The widget a drag came from; tests replace it, since synthesised drop
    // events carry none.
    virtual QObject* dropSource(const QDropEvent* event) const;

private:
    void pushPerRow(const QString& text, const std::function<void(QStandardItem*)>& push);
    void changeFont(const QString& text, int kind, const std::function<void(QFont&)>& change);
    void changeAlignment(const QString& text, int kept, int added);
    void pushRowCommand(int kind, const QString& text, bool keepNop);

    ZStandardItemModel* m_model = nullptr;
    QSortFilterProxyModel* m_proxy = nullptr;
    ZValueTypeListDelegate* m_delegate = nullptr;
    bool m_dropFromSelf = false;
    // Source images this view made from a row's decoration when opening:
    // not part of the file, so saving leaves them out again.
    QHash<const QStandardItem*, qint64> m_derivedSources;
};
