#pragma once

#include <QList>
#include <QString>
#include <QStyledItemDelegate>

#include <utility>

class QComboBox;
class QDialog;
class QItemEditorFactory;
class QStandardItemModel;
class QTextDocument;
class QUndoStack;
class TextEdit;
class ZTreeItem;

// The item delegate of every DataTag tree: each Value cell gets the editor
// its value type asks for (value-list combo, number entry in thousands,
// millions or billions, date, web link, hierarchy picker, keywords with
// completion, the rich-text window), edits become commands on the tree's undo
// stack, and cells are painted as they are read: wrapped rich text, hints in
// empty cells, star ratings, progress bars and sliders. Owned by its view;
// GUI thread only.
class ZTreeDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The stack is not owned.
    ZTreeDelegate(QObject* parent, QUndoStack* undoStack);
    ~ZTreeDelegate() override;

    // Font override for painting and measuring (empty / 0 or less: none).
    QString fontFamily;
    int pointSize = 0;
    // Set by ZTreeView::setTrainingMode: cells are shown plainly while on.
    bool trainingMode = false;

    QUndoStack* undoStack() const { return m_undoStack; }

    bool eventFilter(QObject* object, QEvent* event) override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(
        QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    // The cell's text colour `colour` as drawn: moved until it reads at body
    // text contrast on the cell's background, or without one on the base,
    // alternate base and window colours of `palette`.
    static QColor shownColour(const QColor& colour, const QModelIndex& index, const QPalette& palette);

    // The cell's font, text and base colours on the editor.
    void configEditor(QWidget* editor, const QModelIndex& index) const;
    // The web-link dialog (modal, not shown yet).
    QDialog* webEdit(QWidget* parent, QString name, QString url) const;
    // A rich-text window holding the HTML, sized to its content.
    TextEdit* textEdit(QWidget* parent, const QString& html) const;
    QComboBox* createComboBoxEditor(QWidget* parent, const QItemEditorFactory& factory, bool named) const;
    // Fills the combo from the cell's value list; the item model belongs to
    // the combo.
    std::pair<QComboBox*, QStandardItemModel*> setComboBoxEditorData(QWidget* combo, const QModelIndex& index) const;
    void setComboBoxEditorModel(QComboBox* combo, QStandardItemModel* model) const;
    // The cached top-level rows of a hierarchy file, read through the tree
    // model's reader on a miss; none (after telling the user) when it cannot
    // be read.
    QList<ZTreeItem*> decodeHierarchyFile(const QString& path) const;

    // The width text is laid out in for the cell; 0 when unknown.
    int getTextWidth(const QStyleOptionViewItem& option, const QModelIndex& index, bool noFallback) const;
    // The one document set-up that painting and measuring share.
    static void setupDocument(QTextDocument& document, const QString& text, int width, bool html);
    // An empty value cell with a tooltip shows the tooltip as a grey hint.
    bool isShowingHint(const QModelIndex& index) const;

    // The keyword file's lines without blanks and repeats, in file order.
    static QStringList keywords();
    // A ";"-separated value as stored: parts trimmed, empty parts dropped, and
    // nothing at all when a part begins with "[".
    static QString normalizedKeywords(const QString& text);

    // Limits of a number field without "min" or "max" on that side.
    static constexpr double UnboundedNumber = 999999999.0;

public slots:
    void accept();
    void updateComboBox(int index);

private:
    void applyFontOverride(QStyleOptionViewItem& option) const;
    // getTextWidth for an option already filled in.
    int textWidthOf(QStyleOptionViewItem option, const QModelIndex& index, bool noFallback) const;
    QStyleOptionViewItem plainOption(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintVisualAid(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // The standard item size of a cell (QStyledItemDelegate::sizeHint).
    QSize standardSize(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // The style's size for an option already filled in.
    QSize itemSize(const QStyleOptionViewItem& option) const;
    // The laid-out size of a value text (ideal width, height), rounded up.
    QSize textSize(const QString& text, const QFont& font, int width, bool html) const;
    // The width of the text rectangle of an option already filled in.
    int textRectWidth(const QStyleOptionViewItem& option) const;
    // The key of what decides an item's layout in the style, but its text.
    QString lookKey(const QStyleOptionViewItem& option) const;
    bool handleComboPopupEvent(QObject* object, QEvent* event);
    void toggleComboSort(QComboBox* combo);

    QUndoStack* m_undoStack = nullptr;
    // The key of the font measured last: fonts repeat from cell to cell.
    QString fontKey(const QFont& font) const;
    mutable QFont m_keyedFont;
    mutable QString m_fontKey;
};
