// The DataTag tree view: construction, files, header sorting, and the row
// and formatting commands. Clipboard and events live beside it.
#include "ZTreeView.h"

#include "ZDataRoot.h"
#include "ZDtgRecords.h"
#include "ZLogging.h"
#include "ZPrompt.h"
#include "ZTreeDelegate.h"
#include "ZTreeItem.h"
#include "ZTreeModel.h"
#include "ZTreeModelMime.h"
#include "ZUndoCellCommands.h"
#include "ZUndoRowCommands.h"

#include "ZIconUtils.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QScrollBar>
#include <QUndoStack>

namespace {

constexpr int UndoLimit = 100;
constexpr int MinimumSectionSize = 80;
constexpr int PageStepDivisor = 5;

// Qt's alignment bits kept by the horizontal and the vertical commands.
constexpr int VerticalBits = 0x1E0;
constexpr int HorizontalBits = 0x1F;

// The kind of a file follows from its suffix when it is read back, so the
// magic written follows it too.
bool isHierarchyFileName(const QString& path)
{
    return QFileInfo(path).suffix().toLower() != QLatin1String("dtg");
}

} // namespace

ZTreeView::ZTreeView(QWidget* parent)
    : QTreeView(parent)
{
    fileName = tr("Untitled");
    sortOrder = Qt::AscendingOrder;
    sortedColumn = 0;

    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_MouseTracking);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);

    m_undoStack = new QUndoStack(this);
    QList<QString> headers{tr("Field"), tr("Value")};
    m_model = new ZTreeModel(headers, m_undoStack, this);
    connect(m_model, &ZTreeModel::fileError, this, &ZTreeView::showFileError);

    m_proxy = new ZTreeSortProxy(this);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->setDynamicSortFilter(false);
    m_proxy->setSourceModel(m_model);
    setModel(m_proxy);
    m_model->selectionModel = selectionModel();

    resizeColumnToContents(0);
    resizeColumnToContents(1);
    selectionModel()->setCurrentIndex(m_proxy->index(0, 0), QItemSelectionModel::ClearAndSelect);

    m_undoStack->setUndoLimit(UndoLimit);
    undoAction = m_undoStack->createUndoAction(this, tr("&Undo"));
    undoAction->setShortcuts(QKeySequence::Undo);
    redoAction = m_undoStack->createRedoAction(this, tr("&Redo"));
    redoAction->setShortcuts(QKeySequence::Redo);

    m_delegate = new ZTreeDelegate(this, m_undoStack);
    setItemDelegate(m_delegate);
    savedIndex = m_undoStack->index();

    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setMinimumSectionSize(MinimumSectionSize);
    connect(header(), &QHeaderView::sectionClicked, this, &ZTreeView::sortColumn);
    connect(header(), &QHeaderView::sectionResized, this, &ZTreeView::relayout);

    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &ZTreeView::changePageStep, Qt::QueuedConnection);

    undoAction->setIcon(ZIconUtils::loadSvgIcon(QStringLiteral("undo")));
    redoAction->setIcon(ZIconUtils::loadSvgIcon(QStringLiteral("redo")));
}

ZTreeView::~ZTreeView()
{
    restoreLinkCursor();
    // The commands name rows of the model; they go first, while the rows
    // they do not own are still in the tree.
    m_undoStack->clear();
}

QModelIndex ZTreeView::toModel(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    if (index.model() == m_model)
        return index;
    return m_proxy->mapToSource(index);
}

void ZTreeView::showFileError(const QString& title, const QString& message)
{
    ZPrompt::information(window(), title, message, ZPrompt::Ok);
}

void ZTreeView::relayout()
{
    // Row heights follow the column widths; the rows are laid out again once
    // the header has settled.
    scheduleDelayedItemsLayout();
}

void ZTreeView::changePageStep()
{
    verticalScrollBar()->setPageStep(viewport()->height() / PageStepDivisor);
}

void ZTreeView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    QTreeView::scrollTo(index, hint);
    changePageStep();
}

void ZTreeView::updateGeometries()
{
    QTreeView::updateGeometries();
    changePageStep();
}

void ZTreeView::setTrainingMode(bool checked)
{
    m_delegate->trainingMode = checked;
    emit model()->layoutChanged();
}

// --- Files ---

bool ZTreeView::open(const QString& fname, bool isAppend)
{
    if (fname.isEmpty())
        return false;
    if (!isAppend) {
        // The arriving rows are not selected one by one: each selection laid
        // the whole tree out again, so opening grew with the square of the
        // rows. The opened tree starts on its first cell either way.
        QItemSelectionModel* selection = m_model->selectionModel;
        m_model->selectionModel = nullptr;
        m_model->openFile(fname, 0, -1, QModelIndex(), false);
        m_model->selectionModel = selection;
        m_undoStack->clear();
        savedIndex = m_undoStack->index();
        fileName = fname;
        header()->setSortIndicatorShown(false);
        m_proxy->sort(-1);
        // Inserting the rows selected each of them; a freshly opened tree
        // starts, as a new one does, on its first cell alone.
        selectionModel()->setCurrentIndex(m_proxy->index(0, 0), QItemSelectionModel::ClearAndSelect);
    } else {
        // The file goes right after the current row, in the model's order.
        const QModelIndex current = toModel(selectionModel()->currentIndex());
        if (current.isValid())
            m_model->openFile(fname, current.row() + 1, -1, current.siblingAtColumn(0), true);
        else
            m_model->openFile(fname, 0, -1, QModelIndex(), true);
    }
    resizeColumnToContents(0);
    resizeColumnToContents(1);
    return true;
}

bool ZTreeView::save(bool isHierarchy)
{
    if (fileName.isEmpty()) {
        ZPrompt::information(this, tr("Filename is Empty!"), tr("Filename is Empty!"), ZPrompt::Ok);
        return false;
    }
    // The top-level rows in the order shown, each with its subtree in the
    // model's order.
    QList<ZTreeItem*> rows;
    for (int i = 0;; ++i) {
        const QModelIndex source = m_proxy->mapToSource(m_proxy->index(i, 0));
        if (!source.isValid())
            break;
        rows.append(m_model->getItem(source));
    }
    const bool hierarchy = isHierarchyFileName(fileName);
    if (hierarchy != isHierarchy) {
        qCInfo(lcDtag).noquote() << "save:" << fileName << "written as a" << (hierarchy ? "hierarchy" : "definition")
                                 << "to match its suffix";
    }
    QString error;
    if (!ZDtgRecords::saveFile(fileName, rows, hierarchy, &error)) {
        ZPrompt::information(this, tr("Unable to save file: ") + fileName, error, ZPrompt::Ok);
        return false;
    }
    untitled = false;
    savedIndex = m_undoStack->index();
    ZTreeModel::removeStoredFilename(fileName, hierarchy);
    return true;
}

bool ZTreeView::saveAs(bool isHierarchy)
{
    QDir folder = libraryFolder(QStringLiteral("dtg"));
    if (!folder.exists())
        folder.mkpath(QStringLiteral("."));
    const QString filter = isHierarchy ? tr("Data Tag Hierarchy Files (*.dtgh)") : tr("Data Tag Files (*.dtg)");
    const QString chosen = ZPrompt::saveFileName(this, tr("Save File"), folder.path(), filter);
    if (chosen.isEmpty())
        return false;
    const QString previous = fileName;
    fileName = chosen;
    const bool saved = save(isHierarchy);
    if (!saved)
        fileName = previous;
    return saved;
}

// --- Sorting ---

void ZTreeView::sortColumn(int column)
{
    QHeaderView* head = header();
    if (column != sortedColumn || !head->isSortIndicatorShown()) {
        sortedColumn = column;
        sortOrder = Qt::AscendingOrder;
        head->setSortIndicator(column, Qt::AscendingOrder);
        head->setSortIndicatorShown(true);
        m_proxy->sort(column, Qt::AscendingOrder);
    } else if (sortOrder == Qt::AscendingOrder) {
        sortOrder = Qt::DescendingOrder;
        m_proxy->sort(column, Qt::DescendingOrder);
        head->setSortIndicator(column, Qt::DescendingOrder);
    } else {
        // Back to the model's own order, shown without an indicator.
        head->setSortIndicatorShown(false);
        m_proxy->sort(-1);
    }
}

// --- Row commands ---

void ZTreeView::pushRowCommand(int type, const QString& text, bool pushNop)
{
    auto* command = new ZUndoRowCommands(m_proxy, m_model, undoFlags::UndoRowType(type), selectionModel());
    if (!pushNop && command->text() == QLatin1String("nop")) {
        delete command;
        return;
    }
    command->setText(text);
    m_undoStack->push(command);
}

void ZTreeView::insertRow()
{
    pushRowCommand(undoFlags::InsertRow, tr("Insert Row"), true);
}

void ZTreeView::insertChild()
{
    pushRowCommand(undoFlags::InsertChild, tr("Insert Child"), false);
}

void ZTreeView::removeRow()
{
    // Pushed even when nothing qualifies, as an entry that changes nothing.
    m_undoStack->push(makeRemoveRowsCommand(m_proxy, m_model, selectionModel(), tr("Remove Row")));
}

void ZTreeView::moveRowUp()
{
    pushRowCommand(undoFlags::MoveRowsUp, tr("Move Row Up"), false);
}

void ZTreeView::moveRowDown()
{
    pushRowCommand(undoFlags::MoveRowsDown, tr("Move Row Down"), false);
}

void ZTreeView::moveRowIn()
{
    pushRowCommand(undoFlags::MoveRowsIn, tr("Move Row In"), false);
}

void ZTreeView::moveRowOut()
{
    pushRowCommand(undoFlags::MoveRowsOut, tr("Move Row Out"), false);
}

// --- Formatting commands ---

QList<QModelIndex> ZTreeView::editableIndexes(QList<QModelIndex> indexes) const
{
    QList<QModelIndex> editable;
    for (const QModelIndex& index : indexes) {
        if (index.isValid() && (index.flags() & Qt::ItemIsEditable))
            editable.append(index);
    }
    return editable;
}

void ZTreeView::pushFormatting(
    const QString& text, int role, const std::function<QVariant(const QModelIndex&)>& valueOf)
{
    const QList<QModelIndex> cells = editableIndexes(selectedIndexes());
    if (cells.isEmpty())
        return;
    m_undoStack->beginMacro(text);
    for (const QModelIndex& cell : cells)
        m_undoStack->push(new ZUndoSetDataCommand(toModel(cell), role, valueOf(cell), m_model));
    m_undoStack->endMacro();
}

void ZTreeView::changeFont(const QString& text, const std::function<void(QFont&)>& change)
{
    pushFormatting(text, Qt::FontRole, [&](const QModelIndex& cell) {
        // Each cell keeps its own font apart from the one property changed.
        const QVariant current = cell.data(Qt::FontRole);
        QFont font = current.typeId() == QMetaType::QFont ? current.value<QFont>() : QFont();
        change(font);
        return QVariant(font);
    });
}

void ZTreeView::setFontBold(bool bold)
{
    changeFont(tr("Bold ") + (bold ? tr("On") : tr("Off")),
        [bold](QFont& font) { font.setWeight(QFont::Weight(bold ? 700 : 400)); });
}

void ZTreeView::setFontItalic(bool italic)
{
    changeFont(tr("Italic ") + (italic ? tr("On") : tr("Off")),
        [italic](QFont& font) { font.setStyle(italic ? QFont::StyleItalic : QFont::StyleNormal); });
}

void ZTreeView::setFontUnderline(bool underline)
{
    changeFont(tr("Underline ") + (underline ? tr("On") : tr("Off")),
        [underline](QFont& font) { font.setUnderline(underline); });
}

void ZTreeView::setFontSize(const QString& fontSize)
{
    const double size = fontSize.toDouble();
    changeFont(tr("Change FontSize"), [size](QFont& font) {
        // A text that is no number gives 0, which no font takes: the size
        // stays (asking Qt would only warn).
        if (size > 0)
            font.setPointSizeF(size);
    });
}

void ZTreeView::setFontFamily(const QString& fontFamily)
{
    changeFont(tr("Change Font Name"), [&fontFamily](QFont& font) { font.setFamily(fontFamily); });
}

void ZTreeView::changeAlignment(const QString& text, int keptBits, int addedBits)
{
    pushFormatting(text, Qt::TextAlignmentRole, [=](const QModelIndex& cell) {
        const int current = cell.data(Qt::TextAlignmentRole).toInt();
        return QVariant((current & keptBits) | addedBits);
    });
}

void ZTreeView::setAlignLeft()
{
    changeAlignment(tr("Align Left"), VerticalBits, Qt::AlignLeft);
}

void ZTreeView::setAlignHCenter()
{
    changeAlignment(tr("Align Horizontal Center"), VerticalBits, Qt::AlignHCenter);
}

void ZTreeView::setAlignRight()
{
    changeAlignment(tr("Align Right"), VerticalBits, Qt::AlignRight);
}

void ZTreeView::setAlignJustify()
{
    changeAlignment(tr("Align Justify"), VerticalBits, Qt::AlignJustify);
}

void ZTreeView::setAlignTop()
{
    changeAlignment(tr("Align Top"), HorizontalBits, Qt::AlignTop);
}

void ZTreeView::setAlignVCenter()
{
    changeAlignment(tr("Align Vertical Center"), HorizontalBits, Qt::AlignVCenter);
}

void ZTreeView::setAlignBottom()
{
    changeAlignment(tr("Align Bottom"), HorizontalBits, Qt::AlignBottom);
}

void ZTreeView::setForegroundColor(const QColor& color)
{
    const QBrush brush(color, Qt::SolidPattern);
    pushFormatting(
        tr("Change Foreground Color"), Qt::ForegroundRole, [&](const QModelIndex&) { return QVariant(brush); });
}

void ZTreeView::setBackgroundColor(const QColor& color)
{
    const QBrush brush(color, Qt::SolidPattern);
    pushFormatting(
        tr("Change Background Color"), Qt::BackgroundRole, [&](const QModelIndex&) { return QVariant(brush); });
}

void ZTreeView::changeDataType(const QHash<QString, QVariant>& properties)
{
    // A value type belongs to a value: a field name selected with it keeps
    // its text (typed as a date it would show as one).
    QList<QModelIndex> cells = editableIndexes(selectedIndexes());
    cells.removeIf([](const QModelIndex& cell) { return cell.column() != 1; });
    if (cells.isEmpty())
        return;
    const QVariant value(properties);
    m_undoStack->beginMacro(tr("Change Value Data Type"));
    for (const QModelIndex& cell : cells)
        m_undoStack->push(new ZUndoSetDataCommand(toModel(cell), ZTreeItem::ValueTypeRole, value, m_model));
    m_undoStack->endMacro();
}

void ZTreeView::setDecoration(const QPixmap& image)
{
    const QList<QModelIndex> cells = editableIndexes(selectedIndexes());
    if (cells.isEmpty())
        return;
    m_undoStack->beginMacro(tr("Change Decoration Image"));
    for (const QModelIndex& cell : cells)
        m_undoStack->push(new ZUndoImageCommand(toModel(cell), image, m_model));
    m_undoStack->endMacro();
}

void ZTreeView::setDecorationSize(int width, int height, bool keepRatio)
{
    const QList<QModelIndex> cells = editableIndexes(selectedIndexes());
    if (cells.isEmpty())
        return;
    auto* command = new ZUndoImageResizeCommand(toModel(cells.first()), QSize(width, height), keepRatio, m_model);
    command->setText(tr("Change Decoration Size"));
    m_undoStack->push(command);
}

double ZTreeView::decorationRatio(const QModelIndex& index) const
{
    const QSize size = rawDecorationSize(index);
    if (size.width() <= 0 || size.height() <= 0)
        return 0.0;
    return double(size.width()) / double(size.height());
}

QSize ZTreeView::rawDecorationSize(const QModelIndex& index) const
{
    const QModelIndex source = toModel(index);
    if (!source.isValid() || !source.internalPointer())
        return QSize(-1, -1);
    return m_model->getItem(source)->cell(source.column()).originalImage.size();
}

// The view's meta-object is compiled here rather than with the folder's
// other meta-objects, so programs that use only the model and rows do not
// link the view (and the look library its icons come from).
#include "moc_ZTreeView.cpp"
