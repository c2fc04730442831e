#include "ZSearchExecutor.h"

#include "ZIndexItemRows.h"
#include "ZItem.h"
#include "ZItemRepository.h"
#include "ZLogging.h"
#include "ZPathUtils.h"
#include "ZPathVariables.h"
#include "ZPictureReader.h"
#include "ZPrompt.h"
#include "ZSearchFieldScan.h"
#include "ZSearchPanel.h"
#include "ZTestHooks.h"
#include "ZTreeModel.h"
#include "ZTreeView.h"

#include <QAbstractTableModel>
#include <QBasicTimer>
#include <QCoreApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QMutex>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QThreadPool>
#include <QTimer>
#include <QTimerEvent>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <numeric>

namespace {

constexpr int PictureEdge = 150;
constexpr int MaxColumnWidth = 400;

QPixmap pixmapOf(const QVariant& bytes)
{
    if (bytes.isNull())
        return QPixmap();
    return QPixmap::fromImage(ZPictureReader::readBytes(bytes.toByteArray()).image);
}

void databaseError(QWidget* parent, const QString& error)
{
    ZPrompt::warning(parent, QStringLiteral("Database Error"), error);
}

// Opens the item's definition in the tree (through the definition cache, so
// each definition is read once however many hits use it). Definition names
// come from the index and must name a file in the definitions folder.
void openDefinition(ZTreeView* tree, const QString& definition)
{
    const QString file = definition + QStringLiteral(".dtg");
    if (definition.isEmpty() || !ZPathUtils::isSafeFileName(file))
        return;
    tree->open(file);
}

ZTreeView* resultTree()
{
    auto* tree = new ZTreeView;
    tree->treeModel()->structureEditable = false;
    tree->treeModel()->valuesEditable = false;
    return tree;
}

// A result's values show whole in the grid: the tree is never lower than
// its rows (up to a screenful, the grid scrolls) nor narrower than its Field
// column with room for values beside it.
constexpr int MaxResultTreeHeight = 480;
// Room for the grid's scroll bar and the dock's frame.
constexpr int LeastValueWidth = 140;

int rowsHeight(ZTreeView* tree, bool laidOut)
{
    int height = 0;
    const QAbstractItemModel* model = tree->model();
    for (QModelIndex index = model->index(0, 0); index.isValid() && height < MaxResultTreeHeight;
         index = tree->indexBelow(index)) {
        if (laidOut) {
            height += tree->visualRect(index).height();
            continue;
        }
        int row = 0;
        for (int column = 0; column < model->columnCount(index.parent()); ++column)
            row = std::max(row, tree->sizeHintForIndex(index.siblingAtColumn(column)).height());
        height += row;
    }
    return height;
}

void fitResultTree(ZTreeView* tree, bool laidOut)
{
    int height = tree->header()->sizeHint().height() + 2 * tree->frameWidth() + rowsHeight(tree, laidOut);
    // Values wider than the cell put a scroll bar under the rows.
    if (const QScrollBar* bar = tree->horizontalScrollBar(); bar->isVisibleTo(tree))
        height += bar->sizeHint().height();
    // Exactly that tall: a taller tree would pad its row with empty space
    // and take other room than the stand-in that held its place.
    const int least = std::min(height, MaxResultTreeHeight);
    if (tree->minimumHeight() != least || tree->maximumHeight() != least)
        tree->setFixedHeight(least);
    const int width = tree->columnWidth(0) + LeastValueWidth + 2 * tree->frameWidth();
    if (tree->minimumWidth() != width)
        tree->setMinimumWidth(width);
}

// Rows take their final heights (wrapped values, the shown fonts) only once
// the tree is laid out on screen, and the width it gets there decides its
// horizontal scroll bar: the tree is fitted again then.
class ResultTreeFitter : public QObject
{
public:
    explicit ResultTreeFitter(ZTreeView* tree)
        : QObject(tree)
        , m_tree(tree)
    {
        tree->installEventFilter(this);
        tree->horizontalScrollBar()->installEventFilter(this);
        // A column resized after the tree was shown wraps its values again
        // in a later layout pass; rows grown taller then give the tree a
        // scroll range of its own, and the tree is fitted to them again.
        connect(tree->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { fitResultTree(m_tree, true); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool tree = watched == m_tree && (event->type() == QEvent::Show || event->type() == QEvent::Resize);
        const bool bar = watched == m_tree->horizontalScrollBar()
            && (event->type() == QEvent::Show || event->type() == QEvent::Hide);
        if (tree || bar)
            fitResultTree(m_tree, true);
        return false;
    }

private:
    ZTreeView* m_tree;
};

// A hit's tree, its definition filled with the hit's values and fitted to
// show them whole.
ZTreeView* makeResultTree(const QString& definition, const QHash<QString, QVariant>& values)
{
    ZTreeView* tree = resultTree();
    openDefinition(tree, definition);
    tree->treeModel()->insertItemData(values);
    tree->expandAll();
    tree->resizeColumnToContents(0);
    fitResultTree(tree, false);
    new ResultTreeFitter(tree);
    return tree;
}

// The cell of a hit whose tree is not made yet: it keeps what the tree will
// show and holds the room such a tree takes.
class PendingResultTree : public QWidget
{
public:
    PendingResultTree(QString definition_, QHash<QString, QVariant> values_)
        : definition(std::move(definition_))
        , values(std::move(values_))
    { }

    QString definition;
    QHash<QString, QVariant> values;
    // Whether the rest of the row (number, picture, label) is made and
    // `values` read from the item; else the stand-in holds the row's room.
    bool rowMade = true;
};

// The widget that holds a grid's rows. A layout adds its rows' heights up
// to QLAYOUTSIZE_MAX only (half a million pixels, a few thousand hits) and
// squeezes every row to share that: each tree would be cut to its first row
// with a scroll bar of its own. Past that the grid counts its height itself,
// and the layout, given the room, lays each row out at its own height.
class ResultGridContainer : public QWidget
{
public:
    // The grid's height at a width, counted row by row.
    std::function<int(int width)> fullHeight;

    int heightForWidth(int width) const override
    {
        const int laidOut = QWidget::heightForWidth(width);
        if (laidOut < QLAYOUTSIZE_MAX || !fullHeight)
            return laidOut;
        return std::min(QWIDGETSIZE_MAX, std::max(laidOut, fullHeight(width)));
    }
};

// Rows past these are made only when they scroll into view: a search can
// find thousands of items, and a row and tree for each would hold the
// program busy for minutes and take gigabytes nobody looks at.
constexpr qsizetype EagerGridRows = 500;

// One hit of a grid as the index lists it. The picture of a hit past the
// rows made at once is read again when its row is made, not held meanwhile.
struct GridHit
{
    QString label;
    QVariant picture;
    QString definition;
    QString fileName;
    bool pictureLater = false;
};

// The widgets of a grid row beside its tree and the values for the tree.
struct GridRow
{
    QList<QWidget*> widgets;
    QHash<QString, QVariant> values;
};

// Puts the number, picture and label of the hit in grid row `row`.
using GridRowMaker = std::function<GridRow(int row, const GridHit& hit)>;

// Makes the rows and trees of a grid's hits. A row's widgets cost little
// but read the hit's item file; making and laying out a tree is most of a
// grid's cost. So the rows of the first few hundred hits are made at once,
// the trees that fill the first screen with them, and their other trees
// while the event loop is idle; the rows past those, and their trees, only
// when they scroll into view, holding the room of a row until then. A grid
// of many hits shows at once, its scroll bar spans them all, and every row
// it shows is the row it would have been with everything made up front.
// Owned by the grid's scroll area.
class ResultGridMaker : public QObject
{
public:
    ResultGridMaker(QScrollArea* area, ResultGridContainer* container, QGridLayout* layout, int screenHeight,
        QList<GridHit> hits, GridRowMaker rows)
        : QObject(area)
        , m_area(area)
        , m_layout(layout)
        , m_budget(screenHeight)
        , m_hits(std::move(hits))
        , m_rows(std::move(rows))
    {
        m_cells.resize(m_hits.size(), nullptr);
        m_besides.resize(m_hits.size());
        m_container = container;
        container->fullHeight = [this](int width) { return fullHeight(width); };
        for (qsizetype cell = 0; cell < m_hits.size(); ++cell) {
            if (cell < EagerGridRows)
                makeRow(cell);
            else
                holdRow(cell);
        }
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { makeShown(); });
        area->viewport()->installEventFilter(this);
    }

    ~ResultGridMaker() override
    {
        if (m_container)
            m_container->fullHeight = nullptr;
    }

    // The hits made later open and refresh their items under the new name.
    void renamed(const QString& oldName, const QString& newName)
    {
        for (GridHit& hit : m_hits) {
            if (hit.fileName == oldName)
                hit.fileName = newName;
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A taller view shows rows that were not in view.
        if (watched == m_area->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            QTimer::singleShot(0, this, [this] { makeShown(); });
        return false;
    }

    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() != m_idle.timerId())
            return QObject::timerEvent(event);
        makeShown();
        // Then from the top down, for a slice of time each turn so that
        // input and painting go on in between. The row at the top of the
        // view stays where it is on screen while rows above it are made.
        const Anchor anchor = anchorOfView();
        m_making = true;
        QElapsedTimer slice;
        slice.start();
        // Laying the grid out after a slice costs what all its rows cost, so
        // a slice makes trees for at least twice as long: with thousands of
        // hits the layouts would otherwise take far more time than the trees.
        const qint64 sliceMs = std::max<qint64>(IdleSliceMs, 2 * m_settleMs);
        while (idleWork() && slice.elapsed() < sliceMs)
            make(0);
        QElapsedTimer settling;
        settling.start();
        settle();
        m_settleMs = settling.elapsed();
        if (anchor.cell >= 0) {
            const int moved = topOf(anchor.cell) - anchor.y;
            if (moved != 0)
                m_area->verticalScrollBar()->setValue(m_area->verticalScrollBar()->value() + moved);
        }
        m_making = false;
        if (!idleWork())
            m_idle.stop();
        makeShown();
    }

private:
    static constexpr int IdleSliceMs = 16;

    bool idleWork() const { return !m_pending.isEmpty() && m_pending.first() < EagerGridRows; }

    // Grid row 0 holds the column titles.
    static int rowOf(qsizetype cell) { return int(cell) + 1; }

    // The room of a stand-in: the mean of the trees made at first.
    int standInHeight() const { return m_made ? m_treesHeight / m_made : 0; }

    void addStandIn(qsizetype cell, PendingResultTree* standIn)
    {
        standIn->setMinimumWidth(m_widest);
        standIn->setFixedHeight(standInHeight());
        // A stand-in holds room and shows nothing: hidden, it keeps its room
        // in the grid and costs neither a polish nor a paint, which for
        // thousands of hits would be most of the time the grid takes.
        QSizePolicy policy = standIn->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        standIn->setSizePolicy(policy);
        standIn->hide();
        m_pending.insert(std::lower_bound(m_pending.begin(), m_pending.end(), cell), cell);
        if (!m_idle.isActive() && idleWork())
            m_idle.start(0, this);
        m_layout->addWidget(standIn, rowOf(cell), 3);
        m_cells[cell] = standIn;
    }

    // Holds the room of the hit's row with a stand-in, the rest of the row
    // made with its tree.
    void holdRow(qsizetype cell)
    {
        auto* standIn = new PendingResultTree(m_hits.at(cell).definition, {});
        standIn->rowMade = false;
        addStandIn(cell, standIn);
    }

    // Makes the row of the hit `cell` with its tree, while the first screen
    // is not full, else with a stand-in for it.
    void makeRow(qsizetype cell)
    {
        GridRow row = m_rows(rowOf(cell), m_hits.at(cell));
        m_besides[cell] = std::move(row.widgets);
        const QString& definition = m_hits.at(cell).definition;
        if (m_madeHeight >= m_budget)
            return addStandIn(cell, new PendingResultTree(definition, row.values));
        ZTreeView* tree = makeResultTree(definition, row.values);
        m_treesHeight += tree->minimumHeight();
        m_madeHeight += tree->minimumHeight() + std::max(0, m_layout->verticalSpacing());
        m_widest = std::max(m_widest, tree->minimumWidth());
        ++m_made;
        m_layout->addWidget(tree, rowOf(cell), 3);
        m_cells[cell] = tree;
    }

    struct Anchor
    {
        qsizetype cell = -1;
        int y = 0;
    };

    bool shown() const { return m_area->viewport()->isVisible(); }

    // The top of the cell `at` of `cells`, in the viewport.
    int topOf(qsizetype at) const { return m_cells.at(at)->mapTo(m_area->viewport(), QPoint()).y(); }
    int bottomOf(qsizetype at) const { return topOf(at) + m_cells.at(at)->height(); }

    // The first cell that reaches into the view and its place there.
    Anchor anchorOfView() const
    {
        if (!shown())
            return {};
        qsizetype low = 0, high = m_cells.size();
        while (low < high) {
            const qsizetype mid = (low + high) / 2;
            if (bottomOf(mid) <= 0)
                low = mid + 1;
            else
                high = mid;
        }
        return low < m_cells.size() ? Anchor{low, topOf(low)} : Anchor{};
    }

    // Replaces the stand-in at `at` of the pending list by its tree, shown
    // in the stand-in's place. The layout is off meanwhile: showing a child
    // lays out its parent, and the grid is laid out once per batch instead.
    void make(qsizetype at)
    {
        m_layout->setEnabled(false);
        const qsizetype cell = m_pending.takeAt(at);
        auto* pending = static_cast<PendingResultTree*>(m_cells.at(cell));
        const bool shownGrid = pending->parentWidget() && pending->parentWidget()->isVisible();
        if (!pending->rowMade) {
            GridRow row = m_rows(rowOf(cell), m_hits.at(cell));
            pending->values = std::move(row.values);
            pending->rowMade = true;
            for (QWidget* widget : row.widgets) {
                if (shownGrid)
                    widget->show();
            }
            m_besides[cell] = std::move(row.widgets);
        }
        ZTreeView* tree = makeResultTree(pending->definition, pending->values);
        tree->setParent(pending->parentWidget());
        tree->setGeometry(pending->geometry());
        if (shownGrid)
            tree->show();
        delete m_layout->replaceWidget(pending, tree);
        delete pending;
        m_cells[cell] = tree;
    }

    // Once shown, the first trees have their laid-out heights, which can
    // differ from the estimate they were made with: the stand-ins and the
    // rows not made yet take the room such trees take, so that a row keeps
    // its height when its tree is made.
    void calibrate()
    {
        m_calibrated = true;
        int trees = 0;
        qint64 height = 0;
        for (const QWidget* cell : std::as_const(m_cells)) {
            if (const auto* tree = qobject_cast<const ZTreeView*>(cell)) {
                height += tree->height();
                ++trees;
            }
        }
        if (!trees || int(height / trees) == standInHeight())
            return;
        m_treesHeight = int(height * m_made / trees);
        m_layout->setEnabled(false);
        for (const qsizetype cell : std::as_const(m_pending))
            m_cells.at(cell)->setFixedHeight(standInHeight());
        settle();
    }

    // The grid takes its new heights now, so that the next look at it sees
    // the rows where they will be painted.
    void settle()
    {
        m_layout->setEnabled(true);
        if (!shown())
            return;
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(m_area, &request);
        m_layout->activate();
    }

    // Makes the rows and trees in view before they are painted; made trees
    // move the rows below them, so until every row in view has its tree.
    void makeShown()
    {
        if (m_making || !shown())
            return;
        m_making = true;
        if (!m_calibrated)
            calibrate();
        const int height = m_area->viewport()->height();
        for (;;) {
            // Stand-ins go down the grid in the pending list's order.
            const auto above = std::partition_point(
                m_pending.cbegin(), m_pending.cend(), [this](qsizetype cell) { return bottomOf(cell) <= 0; });
            qsizetype first = above - m_pending.cbegin();
            qsizetype last = first;
            while (last < m_pending.size() && topOf(m_pending.at(last)) < height)
                ++last;
            if (last == first)
                break;
            for (; last > first; --last)
                make(first);
            settle();
        }
        m_making = false;
    }

    // The height of the grid at `width` as its layout would give it with
    // room for every row: each row as tall as its tallest widget (the
    // label wrapped to its column), the spacing between rows and the
    // margins.
    int fullHeight(int width) const
    {
        const QMargins margins = m_layout->contentsMargins();
        const int spacing = std::max(0, m_layout->verticalSpacing());
        // Labels wrap to their column, as wide as the first row's label.
        const QList<QWidget*> first = m_besides.value(0);
        const int labelWidth = first.size() > 2 && first.at(2)->width() > 0 ? first.at(2)->width() : width / 4;
        qint64 height = margins.top() + margins.bottom();
        if (QLayoutItem* titles = m_layout->itemAtPosition(0, 3))
            height += titles->sizeHint().height();
        for (qsizetype cell = 0; cell < m_cells.size(); ++cell) {
            int row = m_cells.at(cell)->minimumHeight();
            for (const QWidget* widget : m_besides.at(cell)) {
                row = std::max(row,
                    widget->hasHeightForWidth() ? widget->heightForWidth(labelWidth) : widget->sizeHint().height());
            }
            height += row + spacing;
        }
        return int(std::min<qint64>(height, QWIDGETSIZE_MAX));
    }

    QScrollArea* m_area;
    QPointer<ResultGridContainer> m_container;
    QGridLayout* m_layout;
    int m_budget;
    QList<GridHit> m_hits;
    GridRowMaker m_rows;
    // The tree or stand-in of each hit's row, in the rows' order.
    QList<QWidget*> m_cells;
    // The number, picture and label of each made row.
    QList<QList<QWidget*>> m_besides;
    // The cells still stand-ins, in order.
    QList<qsizetype> m_pending;
    QBasicTimer m_idle;
    // How long the last idle slice's layout took.
    qint64 m_settleMs = 0;
    // The heights of the trees made at first, with and without spacing.
    int m_madeHeight = 0;
    int m_treesHeight = 0;
    int m_made = 0;
    int m_widest = 0;
    bool m_making = false;
    bool m_calibrated = false;
};

// What a result table's cells answer beside what they show.
constexpr int ItemKeyRole = Qt::UserRole + 1; // the item column: the item's key in the index
constexpr int DecorationBytesRole = Qt::UserRole + 2; // a value cell: its stored decoration, not yet shown
// Value decorations repeat (a list's icons): each is decoded once.
constexpr int MaxCachedDecorations = 256;

// Decoded at the size of the result cell, never larger; smaller pictures
// are shown as they are.
QImage decodedPicture(const QByteArray& bytes)
{
    return ZPictureReader::readBytes(bytes, {.fitEdge = PictureEdge}).image;
}

// One hit of a table: its item and, per shown column, the value and its
// stored decoration.
struct TableHit
{
    QString fileName;
    QString label;
    QVariant key;
    QList<std::pair<int, std::pair<QString, QVariant>>> values;
};

// The hits of a result table as the index gave them, answering each cell
// only when the view asks for it: a search of tens of thousands of hits
// shows as soon as its hits are read, and a cell costs nothing until it
// scrolls into view. Column 0 is the item (its label, picture and file
// name), the others the shown fields; a field the hit has no value of has
// no cell. Rows may be sorted by any column; a hit keeps its number (its
// place in the hits as found) however the rows are sorted.
class ResultTableModel : public QAbstractTableModel
{
public:
    ResultTableModel(QStringList headers, QList<TableHit> hits, QObject* parent)
        : QAbstractTableModel(parent)
        , m_headers(std::move(headers))
        , m_hits(std::move(hits))
    {
        m_order.resize(m_hits.size());
        std::iota(m_order.begin(), m_order.end(), 0);
        m_rowOf = m_order;
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_order.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_headers.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_order.size())
            return QVariant();
        const int hit = m_order.at(index.row());
        const TableHit& found = m_hits.at(hit);
        if (index.column() == 0) {
            switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
                return found.label;
            case Qt::UserRole:
                return found.fileName;
            case ItemKeyRole:
                return found.key;
            case Qt::DecorationRole:
                return shownPicture(hit, 0);
            default:
                return QVariant();
            }
        }
        const auto* value = valueOf(found, index.column());
        if (!value)
            return QVariant();
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return value->first;
        case DecorationBytesRole:
            return value->second.isNull() || value->second.toByteArray().isEmpty() ? QVariant() : value->second;
        case Qt::DecorationRole:
            return shownPicture(hit, index.column());
        default:
            return QVariant();
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
            return m_headers.at(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    // Results are read, never edited in place.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    // By the column's texts as they compare code by code, rows without a
    // value in it last; rows that compare equal keep their order.
    void sort(int column, Qt::SortOrder order) override
    {
        if (column < 0 || column >= m_headers.size())
            return;
        const auto textOf = [this, column](int hit) -> const QString* {
            const TableHit& found = m_hits.at(hit);
            if (column == 0)
                return &found.label;
            const auto* value = valueOf(found, column);
            return value ? &value->first : nullptr;
        };
        QList<int> valued;
        QList<int> empty;
        for (const int hit : std::as_const(m_order))
            (textOf(hit) ? valued : empty).append(hit);
        std::stable_sort(valued.begin(), valued.end(), [&](int a, int b) {
            const int compared = textOf(a)->compare(*textOf(b));
            return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
        });
        QList<int> sorted = valued + empty;
        if (sorted == m_order)
            return;
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        QList<int> hitsBefore;
        for (const QModelIndex& index : before)
            hitsBefore.append(m_order.value(index.row(), -1));
        m_order = std::move(sorted);
        for (qsizetype row = 0; row < m_order.size(); ++row)
            m_rowOf[m_order.at(row)] = int(row);
        QModelIndexList after;
        for (qsizetype i = 0; i < before.size(); ++i) {
            const int hit = hitsBefore.at(i);
            after.append(hit < 0 ? QModelIndex() : index(m_rowOf.at(hit), before.at(i).column()));
        }
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    int hitAt(int row) const { return m_order.value(row, -1); }
    int rowOfHit(int hit) const { return m_rowOf.value(hit, -1); }
    QVariant keyOf(int hit) const { return m_hits.at(hit).key; }
    const QString& fileNameOf(int hit) const { return m_hits.at(hit).fileName; }

    // The picture shown in a cell of the hit; none lets go of it.
    void setPicture(int hit, int column, const QPixmap& picture)
    {
        const quint64 at = cellKey(hit, column);
        if (picture.isNull())
            m_shown.remove(at);
        else
            m_shown.insert(at, picture);
        // A stored decoration is shown once: what replaces it stays.
        if (column > 0) {
            if (auto* value = valueOf(m_hits[hit], column))
                value->second = QVariant();
        }
        const QModelIndex cell = index(m_rowOf.at(hit), column);
        emit dataChanged(cell, cell, {Qt::DecorationRole});
    }

    // The hit shows `label` and, per column, the text and picture given;
    // a column missing from `values` has no cell.
    void setHit(int hit, const QString& label, const QHash<int, std::pair<QString, QPixmap>>& values)
    {
        TableHit& found = m_hits[hit];
        found.label = label;
        found.values.clear();
        for (int column = 1; column < m_headers.size(); ++column) {
            m_shown.remove(cellKey(hit, column));
            const auto value = values.constFind(column);
            if (value == values.constEnd())
                continue;
            found.values.append({column, {value->first, QVariant()}});
            if (!value->second.isNull())
                m_shown.insert(cellKey(hit, column), value->second);
        }
        const int row = m_rowOf.at(hit);
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }

    // The hits of the item `oldName` open and refresh it as `newName`.
    void renamed(const QString& oldName, const QString& newName)
    {
        for (TableHit& hit : m_hits) {
            if (hit.fileName == oldName)
                hit.fileName = newName;
        }
    }

private:
    static quint64 cellKey(int hit, int column) { return (quint64(quint32(hit)) << 16) | quint16(column); }

    QVariant shownPicture(int hit, int column) const
    {
        const auto shown = m_shown.constFind(cellKey(hit, column));
        return shown == m_shown.constEnd() ? QVariant() : QVariant(*shown);
    }

    using Value = std::pair<QString, QVariant>;
    static Value* valueOf(TableHit& hit, int column)
    {
        for (auto& [at, value] : hit.values) {
            if (at == column)
                return &value;
        }
        return nullptr;
    }
    static const Value* valueOf(const TableHit& hit, int column)
    {
        return valueOf(const_cast<TableHit&>(hit), column);
    }

    QStringList m_headers;
    QList<TableHit> m_hits;
    // The hit each row shows, and the row of each hit.
    QList<int> m_order;
    QList<int> m_rowOf;
    // The pictures shown, by hit and column.
    QHash<quint64, QPixmap> m_shown;
};

ResultTableModel* resultModelOf(QTableView* table)
{
    return table ? dynamic_cast<ResultTableModel*>(table->model()) : nullptr;
}

// What is dear in a result table waits for the rows the view shows: their
// pictures, read from the index and decoded on the pool, their value
// decorations, and their heights, which wrap every text of the row. The
// pictures of rows far out of view are let go again, so what the table
// holds follows what it shows rather than how many hits there are. The
// table's properties "resultPicturesRead" and "resultRowsSized" count the
// pictures decoded and the rows sized so far.
class ResultTableFiller : public QObject
{
public:
    ResultTableFiller(QTableView* table, ResultTableModel* model, ZItemRepository* repository, int screenHeight)
        : QObject(table)
        , m_table(table)
        , m_model(model)
        , m_repository(repository)
        , m_screenHeight(screenHeight)
    {
        QScrollBar* bar = table->verticalScrollBar();
        connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
            m_atEnd = value > 0 && value == bar->maximum();
            schedule();
        });
        connect(bar, &QScrollBar::rangeChanged, this, [this] { keepPlace(); });
        connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
            // Wider or narrower columns wrap the texts anew.
            ++m_generation;
            schedule();
        });
        connect(model, &QAbstractItemModel::layoutChanged, this, &ResultTableFiller::schedule);
        table->viewport()->installEventFilter(this);
    }

    // The rows a screen can show from the top.
    int firstScreenRows() const
    {
        return std::min(m_model->rowCount(), m_screenHeight / leastRowHeight() + 1);
    }

    // The pictures of the rows a screen can show from the top, decoded at
    // once: the columns are sized from what these rows show.
    void readFirstScreen()
    {
        const int rows = firstScreenRows();
        for (int row = 0; row < rows; ++row) {
            readPicture(row, true);
            showDecorations(row);
        }
    }

    // Sizes the rows in view and reads the pictures of those and of a
    // screenful either side; lets go of the pictures further away.
    void fill()
    {
        m_scheduled = false;
        const int count = m_model->rowCount();
        if (count == 0)
            return;
        // A sized row may be taller or shorter: the rows in view change.
        // A view at the end stays there, and the current cell, when in view,
        // stays in view.
        // The view's range follows the new heights a turn later (see the
        // range handler).
        const QModelIndex current = m_table->currentIndex();
        m_keepCurrent = current.isValid() && m_table->viewport()->rect().intersects(m_table->visualRect(current));
        for (int pass = 0; pass < 4; ++pass) {
            const auto [first, last] = shownRows();
            bool changed = false;
            for (int row = first; row <= last; ++row)
                changed = sizeRow(row) || changed;
            keepPlace();
            if (!changed)
                break;
        }
        const auto [first, last] = shownRows();
        const int span = last - first + 1;
        const int from = std::max(0, first - span);
        const int to = std::min(count - 1, last + span);
        for (int row = from; row <= to; ++row) {
            readPicture(row, false);
            showDecorations(row);
        }
        letGoOutside(from, to);
    }

    // The hit's picture was set from the item itself; its row is sized
    // again.
    void adopt(int hit, bool pictured)
    {
        m_reading.remove(hit);
        m_read.insert(hit);
        m_sized.remove(hit);
        if (pictured && !m_pictured.contains(hit))
            m_pictured.append(hit);
        schedule();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            schedule();
        return QObject::eventFilter(watched, event);
    }

private:
    void schedule()
    {
        if (m_scheduled)
            return;
        m_scheduled = true;
        QTimer::singleShot(0, this, [this] { fill(); });
    }

    // Rows sized in view grow or shrink: a view at the end stays there,
    // and the current cell, when it was in view, stays in view.
    void keepPlace()
    {
        QScrollBar* bar = m_table->verticalScrollBar();
        if (m_atEnd)
            bar->setValue(bar->maximum());
        else if (m_keepCurrent && m_table->currentIndex().isValid())
            m_table->scrollTo(m_table->currentIndex());
    }

    int leastRowHeight() const { return std::max(1, m_table->verticalHeader()->defaultSectionSize()); }

    // The rows in view; a table not yet shown takes a screen's height.
    std::pair<int, int> shownRows() const
    {
        const int height = m_table->isVisible() ? m_table->viewport()->height() : m_screenHeight;
        int first = m_table->rowAt(0);
        int last = m_table->rowAt(std::max(0, height - 1));
        if (first < 0)
            first = 0;
        if (last < 0)
            last = std::min(m_model->rowCount(), first + height / leastRowHeight() + 1) - 1;
        return {first, std::max(first, last)};
    }

    bool sizeRow(int row)
    {
        const int hit = m_model->hitAt(row);
        if (hit < 0)
            return false;
        int& generation = m_sized[hit];
        if (generation == m_generation)
            return false;
        generation = m_generation;
        const int before = m_table->rowHeight(row);
        m_table->resizeRowToContents(row);
        count("resultRowsSized");
        return m_table->rowHeight(row) != before;
    }

    void count(const char* name) { m_table->setProperty(name, m_table->property(name).toInt() + 1); }

    QByteArray storedPicture(const QVariant& key) const
    {
        if (!m_repository || !key.isValid())
            return QByteArray();
        QSqlQuery query(m_repository->database());
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT image FROM items WHERE item_key=?"));
        query.addBindValue(key);
        if (!query.exec() || !query.next())
            return QByteArray();
        return query.value(0).toByteArray();
    }

    void readPicture(int row, bool now)
    {
        const int hit = m_model->hitAt(row);
        if (hit < 0 || m_read.contains(hit) || m_reading.contains(hit))
            return;
        const QByteArray bytes = storedPicture(m_model->keyOf(hit));
        if (bytes.isEmpty()) {
            m_read.insert(hit);
            return;
        }
        m_reading.insert(hit);
        if (now) {
            pictureRead(hit, decodedPicture(bytes));
            return;
        }
        QPointer<ResultTableFiller> self(this);
        QThreadPool::globalInstance()->start([self, hit, bytes] {
            const QImage image = decodedPicture(bytes);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, hit, image] {
                    if (self)
                        self->pictureRead(hit, image);
                },
                Qt::QueuedConnection);
        });
    }

    void pictureRead(int hit, const QImage& image)
    {
        // A picture the item itself gave meanwhile stays.
        if (!m_reading.remove(hit))
            return;
        m_read.insert(hit);
        count("resultPicturesRead");
        if (image.isNull())
            return;
        m_model->setPicture(hit, 0, QPixmap::fromImage(image));
        m_pictured.append(hit);
        // The row is sized again with its picture.
        if (m_sized.remove(hit))
            schedule();
    }

    void showDecorations(int row)
    {
        const int hit = m_model->hitAt(row);
        for (int column = 1; column < m_model->columnCount(); ++column) {
            const QVariant stored = m_model->index(row, column).data(DecorationBytesRole);
            if (!stored.isValid())
                continue;
            const QByteArray bytes = stored.toByteArray();
            auto found = m_decorations.constFind(bytes);
            if (found == m_decorations.constEnd()) {
                if (m_decorations.size() >= MaxCachedDecorations)
                    m_decorations.clear();
                found = m_decorations.insert(bytes, QPixmap::fromImage(decodedPicture(bytes)));
            }
            m_model->setPicture(hit, column, *found);
        }
    }

    // Keeps the pictures of rows `from` to `to`, and a few more besides.
    void letGoOutside(int from, int to)
    {
        const int keep = std::max(3 * (to - from + 1), 120);
        if (m_pictured.size() <= keep)
            return;
        QList<int> kept;
        for (const int hit : std::as_const(m_pictured)) {
            const int row = m_model->rowOfHit(hit);
            if (row >= from && row <= to) {
                kept.append(hit);
                continue;
            }
            m_model->setPicture(hit, 0, QPixmap());
            m_read.remove(hit);
        }
        m_pictured = kept;
    }

    QTableView* m_table;
    ResultTableModel* m_model;
    QPointer<ZItemRepository> m_repository;
    const int m_screenHeight;
    // Hits whose picture was read (or that have none), being read, and
    // shown with one, in the order they were shown.
    QSet<int> m_read;
    QSet<int> m_reading;
    QList<int> m_pictured;
    // The column widths each hit's row was last sized for.
    QHash<int, int> m_sized;
    int m_generation = 1;
    QHash<QByteArray, QPixmap> m_decorations;
    bool m_scheduled = false;
    bool m_atEnd = false;
    bool m_keepCurrent = false;
};

ResultTableFiller* fillerOf(QTableView* table)
{
    for (QObject* child : table->children()) {
        if (auto* filler = dynamic_cast<ResultTableFiller*>(child))
            return filler;
    }
    return nullptr;
}

// The connection's SQLite handle; null for another driver.
sqlite3* handleOf(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// The threads searches run on: one, never expiring, so that it keeps its
// read connection between searches. A search stopped makes room for the
// next within a moment.
QThreadPool& searchPool()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        made->setExpiryTimeout(-1);
        return made;
    }();
    return *pool;
}

QMutex gateLock;
std::function<void()>& workerGate()
{
    static std::function<void()> gate;
    return gate;
}

} // namespace

void ZTestHooks::setSearchWorkerStarting(std::function<void()> gate)
{
    QMutexLocker locker(&gateLock);
    workerGate() = std::move(gate);
}

// A search's hits as the index hands them over, before any widget is made;
// read the same way on the index's own connection and on the worker's.
struct ZSearchHits
{
    QList<GridHit> grid;
    QList<TableHit> table;
    // The table's column titles: the field names, their UUIDs where the
    // index names none.
    QStringList headers;
    QStringList errors;
    // The search as the worker prepared it, on its own connection.
    PreparedSearch prepared;
    // The worker could not open a connection: the search is prepared and
    // run again on the index's own.
    bool noReader = false;
};

// What the executor and its worker share of one search: the flag that stops
// it, read by the statement's progress handler on the worker.
struct ZSearchRun
{
    std::atomic<bool> cancelled{false};
};

namespace {

// SQLite asks between steps of a statement; non-zero interrupts it.
int stopWhenCancelled(void* run)
{
    return static_cast<ZSearchRun*>(run)->cancelled.load() ? 1 : 0;
}

// Reads the hits of the grid or the table from the connection: the hits
// past the filters and without the search item, in the index's order.
// Stops early once `cancelled` is set (the caller then drops them).
ZSearchHits readHits(const QSqlDatabase& db, const PreparedSearch& prepared, bool grid, const QStringList& display,
    const QString& searchItemFileName, const std::atomic<bool>* cancelled)
{
    const auto stopped = [cancelled] { return cancelled && cancelled->load(); };
    ZSearchHits hits;
    if (grid) {
        QSqlQuery query(db);
        if (!ZSearchExecutorBase::execStatement(query, ZSearchExecutorBase::gridStatement(prepared)))
            hits.errors.append(query.lastError().text());
        while (query.isActive() && !stopped() && query.next()) {
            const QString fileName = query.value(3).toString();
            if (!searchItemFileName.isEmpty() && searchItemFileName == fileName)
                continue;
            if (!ZSearchExecutorBase::rowPasses(prepared, query.value(4).toString(), query.value(5).toString()))
                continue;
            const bool later = hits.grid.size() >= EagerGridRows;
            hits.grid.append({query.value(0).toString(), later ? QVariant() : query.value(1), query.value(2).toString(),
                fileName, later});
        }
        return hits;
    }

    hits.headers = display;
    {
        QSqlQuery names(db);
        if (ZSearchExecutorBase::execStatement(names, ZSearchExecutorBase::fieldNameStatement(display))) {
            while (names.next()) {
                const int at = int(display.indexOf(names.value(0).toString()));
                if (at >= 0)
                    hits.headers[at] = names.value(1).toString();
            }
        } else {
            hits.errors.append(names.lastError().text());
        }
    }
    QSqlQuery query(db);
    if (!ZSearchExecutorBase::execStatement(query, ZSearchExecutorBase::tableStatement(prepared)))
        hits.errors.append(query.lastError().text());
    // Rows by item: each value lands in its item's row whatever order the
    // database hands the values in.
    QHash<QString, qsizetype> hitOf;
    while (query.isActive() && !stopped() && query.next()) {
        const QString fileName = query.value(0).toString();
        if (!searchItemFileName.isEmpty() && searchItemFileName == fileName)
            continue;
        if (!ZSearchExecutorBase::rowPasses(prepared, query.value(7).toString(), query.value(8).toString()))
            continue;
        auto found = hitOf.constFind(fileName);
        if (found == hitOf.constEnd()) {
            hits.table.append({fileName, query.value(1).toString(), query.value(2), {}});
            found = hitOf.insert(fileName, hits.table.size() - 1);
        }
        const int l = int(display.indexOf(query.value(5).toString()));
        if (l < 0)
            continue;
        hits.table[*found].values.append({l + 1, {query.value(3).toString(), query.value(4)}});
    }
    query.finish();
    return hits;
}

} // namespace

ZSearchExecutor::ZSearchExecutor(ZItemRepository* repository_, QObject* parent)
    : QObject(parent)
    , ZSearchExecutorBase(repository_)
    , m_targetUrl([](ZItem* item) {
        return item ? QUrl::fromUserInput(ZPathVariables::instance()->substitute(item->target)) : QUrl();
    })
{ }

ZSearchExecutor::~ZSearchExecutor()
{
    cancelSearch();
}

void ZSearchExecutor::setTargetUrlResolver(TargetUrlResolver resolver)
{
    if (resolver)
        m_targetUrl = std::move(resolver);
}

void ZSearchExecutor::setSearchDock(QDockWidget* dock)
{
    if (m_dock)
        m_dock->removeEventFilter(this);
    m_dock = dock;
    // A dock closed stops the search it waits for.
    if (dock)
        dock->installEventFilter(this);
}

void ZSearchExecutor::setSearchPanel(ZSearchPanel* panel)
{
    m_panel = panel;
}

ZSearchPanel* ZSearchExecutor::searchPanel() const
{
    return m_panel;
}

void ZSearchExecutor::executeSearch(const QHash<QString, QVariant>& settings, const QString& environment,
    QWidget* parent, QObject* eventFilterObject, const QString& searchItemFileName)
{
    qCInfo(lcEnv).noquote() << "ZSearchExecutor::executeSearch" << environment;
    // A new search supersedes the one under way, which then stops.
    cancelSearch();
    editMode = false;

    QString title;
    if (!searchItemFileName.isEmpty()) {
        if (const auto item = ZItem::peekItemFromStore(searchItemFileName))
            title = item->label;
        if (m_panel)
            m_panel->setBuilderVisible(false);
    }
    Showing showing;
    showing.display = settings.value(QStringLiteral("searchDisplay")).toStringList();
    showing.title = title;
    showing.parent = parent;
    showing.eventFilterObject = eventFilterObject;
    showing.searchItemFileName = searchItemFileName;
    showing.index = repository;
    showing.grid = settings.value(QStringLiteral("isSearchDisplayTree")).toBool();
    // On the worker the search is prepared too: a walk of a field's values
    // for a "does not contain" takes as long as the search itself.
    if (m_background && repository && startInBackground(showing, settings, environment))
        return;
    showing.prepared = prepareSearch(settings, environment);
    if (!preparedToRun(showing.prepared, parent))
        return;
    showHits(showing,
        readHits(repository->database(), showing.prepared, showing.grid, showing.display, searchItemFileName, nullptr));
}

bool ZSearchExecutor::preparedToRun(const PreparedSearch& prepared, QWidget* parent)
{
    if (prepared.status == PreparedSearch::ScopeNotIndexed) {
        ZPrompt::warning(parent, QStringLiteral("Search Error"),
            QStringLiteral("Cannot search on an environment that isn't saved. Save the environment and try again. If "
                           "the environment is saved, the database may need a refresh."));
        return false;
    }
    if (prepared.status == PreparedSearch::CriteriaDamaged) {
        ZPrompt::warning(parent, tr("Search Criteria Damaged"),
            tr("This search item's stored criteria are damaged and cannot be run.\n\nOpen the item in the editor "
               "(Ctrl+E, then double-click it) and re-save its criteria on the Search Criteria tab."));
        return false;
    }
    if (!repository) {
        // The board opens its index before any search can run; without one
        // there is nothing to search.
        ZPrompt::warning(parent, QStringLiteral("Search Error"), tr("The item database is not open."));
        return false;
    }
    return true;
}

bool ZSearchExecutor::startInBackground(
    const Showing& showing, const QHash<QString, QVariant>& settings, const QString& environment)
{
    const QString path = repository->databasePath();
    if (path.isEmpty() || path == QLatin1String(":memory:"))
        return false;
    // What this connection holds uncommitted (the user's edits joined to
    // the background's open window) is committed for the worker to see; a
    // pass's transaction, which only this connection sees until it ends,
    // keeps the search here.
    if (!repository->commitForReaders())
        return false;

    auto run = std::make_shared<ZSearchRun>();
    m_run = run;
    m_showing = std::make_unique<Showing>(showing);
    m_showing->settings = settings;
    m_showing->environment = environment;
    // A closed index stops the search that reads it.
    m_runIndexGone = connect(repository, &QObject::destroyed, this, [this] { cancelSearch(); });
    if (m_panel)
        m_panel->beginSearch();
    QPointer<ZSearchExecutor> self(this);
    searchPool().start([self, run, path, settings, environment, grid = showing.grid, display = showing.display,
                           skip = showing.searchItemFileName] {
        std::function<void()> gate;
        {
            QMutexLocker locker(&gateLock);
            gate = workerGate();
        }
        if (gate)
            gate();
        ZSearchHits hits;
        if (!run->cancelled.load()) {
            if (ZItemRepository* reader = ZItemRepository::readerOnThisThread(path)) {
                const QSqlDatabase db = reader->database();
                sqlite3* handle = handleOf(db);
                // A search stopped meanwhile ends within a few thousand
                // steps of its statement, wherever it is.
                if (handle)
                    sqlite3_progress_handler(handle, 1000, &stopWhenCancelled, run.get());
                // Prepared on this connection as the window's would: both
                // read what the window's connection has committed.
                const PreparedSearch prepared = ZSearchExecutorBase(reader).prepareSearch(settings, environment);
                if (prepared.status == PreparedSearch::Ready && !run->cancelled.load())
                    hits = readHits(db, prepared, grid, display, skip, &run->cancelled);
                hits.prepared = prepared;
                if (handle)
                    sqlite3_progress_handler(handle, 0, nullptr, nullptr);
            } else {
                hits.noReader = true;
            }
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, run, hits = std::move(hits)] {
                if (self)
                    self->backgroundDone(run, hits);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void ZSearchExecutor::backgroundDone(const std::shared_ptr<ZSearchRun>& run, const ZSearchHits& hits)
{
    // A search superseded or stopped never shows what it found.
    if (run != m_run || run->cancelled.load() || !m_showing)
        return;
    const std::unique_ptr<Showing> showing = std::move(m_showing);
    m_run.reset();
    disconnect(m_runIndexGone);
    if (showing->index != repository || !repository) {
        if (m_panel)
            m_panel->endSearch();
        return;
    }
    showing->prepared = hits.noReader ? prepareSearch(showing->settings, showing->environment) : hits.prepared;
    if (!preparedToRun(showing->prepared, showing->parent)) {
        if (m_panel)
            m_panel->endSearch();
    } else if (hits.noReader) {
        showHits(*showing,
            readHits(repository->database(), showing->prepared, showing->grid, showing->display,
                showing->searchItemFileName, nullptr));
    } else {
        showHits(*showing, hits);
    }
    emit searchFinished();
}

bool ZSearchExecutor::isSearching() const
{
    return m_run != nullptr;
}

void ZSearchExecutor::cancelSearch()
{
    if (!m_run)
        return;
    m_run->cancelled.store(true);
    m_run.reset();
    m_showing.reset();
    disconnect(m_runIndexGone);
    if (m_panel)
        m_panel->endSearch();
}

void ZSearchExecutor::closeReaders()
{
    cancelSearch();
    // A pool's threads end once their work is done, each destroying its
    // thread's reader as it goes.
    searchPool().waitForDone();
    ZSearchFieldScan::closeReaders();
}

void ZSearchExecutor::showHits(const Showing& showing, const ZSearchHits& hits)
{
    for (const QString& error : hits.errors)
        databaseError(showing.parent, error);
    if (showing.grid) {
        QWidget* grid = buildGrid(hits, showing.parent, showing.eventFilterObject);
        showResultsInDock(grid, showing.title);
        m_resultsWindow = grid;
        m_rememberedInGrid = true;
    } else {
        QWidget* table = buildTable(showing.display, hits, showing.parent);
        m_resultsWindow = table;
        m_rememberedInGrid = false;
        // Columns are sized once the table has its place.
        showResultsInDock(table, showing.title);
        auto* widget = static_cast<QTableView*>(table);
        // From what the first screen of rows shows, as a view sizes them
        // when asked: the columns of tens of thousands of hits are not made
        // wider by a long value far down nobody has seen.
        ResultTableFiller* filler = fillerOf(widget);
        widget->horizontalHeader()->setResizeContentsPrecision(filler ? std::max(1, filler->firstScreenRows()) : 1);
        widget->resizeColumnsToContents();
        for (int c = 0; c < widget->model()->columnCount(); ++c) {
            if (widget->columnWidth(c) > MaxColumnWidth)
                widget->setColumnWidth(c, MaxColumnWidth);
        }
        // Rows are sized as they come into view.
        if (filler)
            filler->fill();
        // New results start at their first column.
        widget->horizontalScrollBar()->setValue(0);
    }
    m_rememberedRow = -1;
    qCInfo(lcEnv).noquote() << "ZSearchExecutor: showing" << (showing.grid ? hits.grid.size() : hits.table.size())
                            << "hits";
}

QWidget* ZSearchExecutor::buildGrid(const ZSearchHits& found, QWidget* parent, QObject* eventFilterObject)
{
    auto* scrollArea = new QScrollArea;
    scrollArea->setWidgetResizable(true);
    auto* container = new ResultGridContainer;
    auto* layout = new QGridLayout(container);
    scrollArea->setWidget(container);

    layout->addWidget(new QLabel(QStringLiteral("Image")), 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Label")), 0, 2);
    layout->addWidget(new QLabel(QStringLiteral("Datags")), 0, 3);
    layout->setColumnStretch(3, 1);
    // The hits as the index lists them: rows are made from them at once or
    // later.
    QList<GridHit> hits = found.grid;
    const int n = int(hits.size());

    QPointer<ZSearchExecutor> self(this);
    QPointer<QObject> filter(eventFilterObject);
    const GridRowMaker makeRow = [layout, self, filter](int row, const GridHit& hit) {
        auto* number = new QLabel(QString::number(row));
        layout->addWidget(number, row, 0, Qt::AlignTop);
        QVariant bytes = hit.picture;
        if (hit.pictureLater && self && self->repository) {
            QSqlQuery stored(self->repository->database());
            stored.prepare(QStringLiteral("SELECT image FROM items WHERE filename=?"));
            stored.addBindValue(hit.fileName);
            if (stored.exec() && stored.next())
                bytes = stored.value(0);
        }
        auto* picture = new QLabel;
        picture->setPixmap(pixmapOf(bytes));
        layout->addWidget(picture, row, 1, Qt::AlignTop);
        auto* label = new QLabel(hit.label);
        label->setWordWrap(true);
        layout->addWidget(label, row, 2, Qt::AlignTop);

        ZItem item(hit.fileName);
        for (QLabel* target : {picture, label}) {
            if (self)
                self->setLabelProperties(target, &item);
            target->setProperty("row", row);
            if (filter)
                target->installEventFilter(filter);
        }
        return GridRow{{number, picture, label}, item.datatagValues};
    };
    // A dock is never taller than its screen: the trees of the hits past
    // the first screenful wait until they are seen.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    new ResultGridMaker(
        scrollArea, container, layout, screen ? screen->availableGeometry().height() : 1080, std::move(hits), makeRow);
    layout->setRowStretch(n + 1, 1);
    return scrollArea;
}

void ZSearchExecutor::setLabelProperties(QWidget* label, ZItem* item)
{
    label->setProperty("settingsHash", item->settings);
    label->setProperty("targetUrl", m_targetUrl(item));
    label->setProperty("targetType", item->targetType);
    label->setProperty("itemFilename", item->filename);
}

QWidget* ZSearchExecutor::buildTable(const QStringList& display, const ZSearchHits& found, QWidget* parent)
{
    auto* table = new QTableView;
    table->setWordWrap(true);
    table->setIconSize(QSize(PictureEdge, PictureEdge));
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setProperty("searchDisplay", display);
    table->horizontalHeader()->setStretchLastSection(false);

    QStringList headers = found.headers;
    headers.prepend(QStringLiteral("Item"));
    auto* model = new ResultTableModel(headers, found.table, table);
    table->setModel(model);

    table->viewport()->installEventFilter(this);
    connect(table, &QTableView::doubleClicked, this,
        [this, table](const QModelIndex& index) { onTableCellDoubleClicked(table, index.row(), index.column()); });
    // The hits come in the index's order; a click on a column's title
    // sorts them by it.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table->setSortingEnabled(true);
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    auto* filler
        = new ResultTableFiller(table, model, repository, screen ? screen->availableGeometry().height() : 1080);
    filler->readFirstScreen();
    return table;
}

bool ZSearchExecutor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_dock) {
        if (event->type() == QEvent::Close)
            cancelSearch();
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseButtonPress)
        m_clickModifiers = static_cast<QMouseEvent*>(event)->modifiers();
    return QObject::eventFilter(watched, event);
}

void ZSearchExecutor::showResultsInDock(QWidget* window, const QString& title)
{
    const QString windowTitle
        = title.isEmpty() ? QStringLiteral("Search Results") : QStringLiteral("Search Results (%1)").arg(title);
    const auto raiseDock = [this, &windowTitle] {
        m_dock->setWindowTitle(windowTitle);
        // Clears the frame the board draws around the dock in edit mode.
        m_dock->setStyleSheet(QString());
        m_dock->show();
        m_dock->raise();
    };
    if (m_panel) {
        window->setWindowTitle(windowTitle);
        m_panel->setResultsWidget(window);
        if (m_dock)
            raiseDock();
    } else if (m_dock) {
        window->setWindowTitle(windowTitle);
        m_dock->setWidget(window);
        raiseDock();
    } else {
        window->setWindowTitle(windowTitle);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowFlag(Qt::Window);
        window->show();
    }
}

void ZSearchExecutor::onTableCellDoubleClicked(QTableView* table, int row, int column)
{
    if (!table || column != 0)
        return;
    const QModelIndex cell = table->model() ? table->model()->index(row, 0) : QModelIndex();
    if (!cell.isValid())
        return;
    const QString fileName = cell.data(Qt::UserRole).toString();
    const Qt::KeyboardModifiers modifiers = m_clickModifiers | QGuiApplication::keyboardModifiers();
    m_clickModifiers = Qt::NoModifier;
    if (editMode) {
        m_rememberedRow = row;
        m_rememberedInGrid = false;
        m_resultsWindow = table;
        emit modifyItemInScene(fileName, true);
    } else if (modifiers & Qt::ShiftModifier) {
        emit zoomToItemInScene(fileName);
    } else {
        emit executeTarget(ZItem::getItemFromStore(fileName));
    }
}

void ZSearchExecutor::onGridItemActivated(int row, QWidget* widget, const QString& fileName)
{
    m_rememberedRow = row;
    m_rememberedInGrid = true;
    m_resultsWindow = widget;
    emit modifyItemInScene(fileName, true);
}

void ZSearchExecutor::onSearchWindowClosed()
{
    m_resultsWindow = nullptr;
}

void ZSearchExecutor::updateSearchWindowItem(ZItem* item)
{
    if (!item || !m_resultsWindow || m_rememberedRow < 0)
        return;
    if (m_rememberedInGrid)
        refreshGridRow(item);
    else if (auto* table = qobject_cast<QTableView*>(m_resultsWindow.data()))
        refreshTableRow(table, item);
}

void ZSearchExecutor::refreshGridRow(ZItem* item)
{
    QWidget* container = m_resultsWindow->parentWidget();
    auto* layout = container ? qobject_cast<QGridLayout*>(container->layout()) : nullptr;
    if (!layout)
        return;
    const auto at = [layout, this](int column) -> QWidget* {
        QLayoutItem* cell = layout->itemAtPosition(m_rememberedRow, column);
        return cell ? cell->widget() : nullptr;
    };
    auto* label = qobject_cast<QLabel*>(at(2));
    if (!label || label->property("itemFilename").toString() != item->filename)
        return;
    label->setText(item->label);
    auto* picture = qobject_cast<QLabel*>(at(1));
    if (picture) {
        const auto shown = [](QLabel* target, const QImage& image) {
            target->setPixmap(image.isNull() ? QPixmap()
                                             : QPixmap::fromImage(image.scaled(PictureEdge, PictureEdge,
                                                 Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        };
        if (const std::optional<QImage> atHand = item->effectiveImageAtHand()) {
            shown(picture, *atHand);
        } else {
            // The picture is read on the pool; the row keeps its old one until
            // then, and a row gone, showing another item or asked again
            // meanwhile is left alone.
            std::shared_ptr<const ZItem> held = ZItem::getItemFromStore(item->filename);
            if (held.get() != item)
                held = std::make_shared<const ZItem>(*item);
            static quint64 asked = 0;
            const quint64 ticket = ++asked;
            picture->setProperty("pictureTicket", ticket);
            QPointer<QLabel> target(picture);
            QPointer<QLabel> named(label);
            const QString filename = item->filename;
            QThreadPool::globalInstance()->start([held, target, named, filename, ticket, shown] {
                const QImage image = held->effectiveImage();
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [target, named, filename, ticket, image, shown] {
                        if (target && named && named->property("itemFilename").toString() == filename
                            && target->property("pictureTicket").toULongLong() == ticket)
                            shown(target, image);
                    },
                    Qt::QueuedConnection);
            });
        }
    }
    if (auto* tree = qobject_cast<ZTreeView*>(at(3))) {
        openDefinition(tree, item->datatagFilename);
        tree->treeModel()->insertItemData(item->effectiveDatatagValues());
        tree->expandAll();
        fitResultTree(tree, tree->isVisible());
    } else if (auto* pending = dynamic_cast<PendingResultTree*>(at(3))) {
        // The tree is made with the saved values when its row shows.
        pending->definition = item->datatagFilename;
        pending->values = item->effectiveDatatagValues();
    }
    for (QWidget* target : {static_cast<QWidget*>(picture), static_cast<QWidget*>(label)}) {
        if (target)
            setLabelProperties(target, item);
    }
}

void ZSearchExecutor::refreshTableRow(QTableView* table, ZItem* item)
{
    ResultTableModel* model = resultModelOf(table);
    const int hit = model ? model->hitAt(m_rememberedRow) : -1;
    if (hit < 0 || model->fileNameOf(hit) != item->filename)
        return;
    // The row shows the saved item as a new search would: the same label,
    // texts and pictures the index keeps for it.
    const ZIndexItemRow stored = ZIndexItemRow::fromItem(*item, false);
    const QStringList display = table->property("searchDisplay").toStringList();
    QHash<int, std::pair<QString, QPixmap>> values;
    for (int i = 0; i < display.size(); ++i) {
        const auto value = std::find_if(stored.values.cbegin(), stored.values.cend(),
            [&](const ZIndexItemRow::Value& v) { return v.fieldUuid == display.at(i); });
        // A value removed has no cell.
        if (value == stored.values.cend())
            continue;
        const QPixmap decoration = value->decoration.isNull()
            ? QPixmap()
            : QPixmap::fromImage(decodedPicture(value->decoration));
        values.insert(i + 1, {value->text, decoration});
    }
    model->setHit(hit, stored.label, values);
    // The row's picture is made on the pool from a copy of the item as
    // saved (an inherited picture may have to be decoded); the row keeps the
    // picture it shows until it comes. A table gone by then, a row showing
    // another item, or a later refresh of the row leaves it unused.
    const QByteArray ticketName = "rowPictureTicket" + QByteArray::number(hit);
    const qulonglong ticket = table->property(ticketName.constData()).toULongLong() + 1;
    table->setProperty(ticketName.constData(), ticket);
    QThreadPool::globalInstance()->start(
        [view = QPointer<QTableView>(table), held = std::make_shared<const ZItem>(*item), hit, ticket, ticketName] {
            const QByteArray bytes = ZIndexItemRow::pictureOf(*held);
            const QImage image = bytes.isEmpty() ? QImage() : decodedPicture(bytes);
            const QString filename = held->filename;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [view, hit, ticket, ticketName, filename, image] {
                    ResultTableModel* model = view ? resultModelOf(view) : nullptr;
                    if (!model || model->fileNameOf(hit) != filename
                        || view->property(ticketName.constData()).toULongLong() != ticket)
                        return;
                    model->setPicture(hit, 0, image.isNull() ? QPixmap() : QPixmap::fromImage(image));
                    if (auto* filler = fillerOf(view))
                        filler->adopt(hit, !image.isNull());
                },
                Qt::QueuedConnection);
        });
    // Sorted rows take the new texts' places.
    if (table->isSortingEnabled()) {
        const QHeaderView* header = table->horizontalHeader();
        model->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
    }
}

void ZSearchExecutor::itemRenamed(const QString& oldName, const QString& newName)
{
    if (!m_resultsWindow || oldName.isEmpty() || newName.isEmpty())
        return;
    // Every widget of a result carries its item's file name: a table's
    // first cells, a grid's picture and label.
    if (auto* table = qobject_cast<QTableView*>(m_resultsWindow.data())) {
        if (ResultTableModel* model = resultModelOf(table))
            model->renamed(oldName, newName);
        return;
    }
    for (QWidget* widget : m_resultsWindow->findChildren<QWidget*>()) {
        if (widget->property("itemFilename").toString() == oldName)
            widget->setProperty("itemFilename", newName);
    }
    for (QObject* child : m_resultsWindow->children()) {
        if (auto* grid = dynamic_cast<ResultGridMaker*>(child))
            grid->renamed(oldName, newName);
    }
}
