// The DataTag tree view's input: links under Control, keys, the read-only
// context menu, the picker's double click, and drag and drop.
#include "ZTreeView.h"

#include "ZDatagValues.h"
#include "ZLogging.h"
#include "ZTestHooks.h"
#include "ZTreeItem.h"
#include "ZTreeModel.h"
#include "ZTreeModelMime.h"
#include "ZUndoRowCommands.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextCursor>
#include <QTextDocument>
#include <QUndoStack>
#include <QUrl>

namespace {

// The static is created on first use and handed out by reference, so the test hook can assign to
// it. While it is empty, openLink() uses the desktop.
std::function<void(const QUrl&)>& urlOpener()
{
    static std::function<void(const QUrl&)> opener;
    return opener;
}

// Links come from item files, web metadata, imported archives and the
// agent; only web and mail links go to the desktop, never a local file or
// program that the desktop would run.
bool isOpenableScheme(const QString& scheme)
{
    // The comparison is case-sensitive, so openLink() lowers the scheme first. An empty scheme is
    // refused.
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

QVariantHash typePropertiesOf(const QModelIndex& index)
{
    // An invalid index or a missing role gives an empty hash, so typeOf() returns an empty string
    // that matches no type.
    return index.data(ZTreeItem::ValueTypeRole).toHash();
}

QString typeOf(const QModelIndex& index)
{
    return typePropertiesOf(index).value(QStringLiteral("type")).toString();
}

bool isMultiLineText(const QModelIndex& index)
{
    const QVariantHash props = typePropertiesOf(index);
    return props.value(QStringLiteral("type")).toString() == QLatin1String("text")
        && props.value(QStringLiteral("numlines")).toString() == QLatin1String("multiple");
}

} // namespace

// The opener sees only links that passed the scheme check in openLink(). Setting an empty function
// brings the desktop back.
void ZTestHooks::setTreeViewUrlOpener(std::function<void(const QUrl&)> opener)
{
    urlOpener() = std::move(opener);
}

// The drag handlers get the source here, not from the event directly. It is null for a drag from
// another application, which therefore counts as coming from elsewhere.
QObject* ZTreeView::dropSource(const QDropEvent* event) const
{
    return event->source();
}

// --- Links ---

QString ZTreeView::anchorAtPos(const QModelIndex& index, const QPoint& point) const
{
    // The view knows cells, not the text inside them, so the cell's text is laid out again here
    // and hit-tested. The point is in viewport coordinates, as visualRect() is. An empty result
    // means no link.
    if (!index.isValid() || !isMultiLineText(index))
        return QString();
    const QString text = index.data(Qt::DisplayRole).toString();
    // Text without a "<" can hold no tag. Leaving here avoids building a document on each mouse
    // move over plain text.
    if (text.isEmpty() || !text.contains(QLatin1Char('<')))
        return QString();

    QTextDocument document;
    document.setHtml(text);

    // The style computes the text rectangle from this option. The decoration has to be described
    // too, because a picture in the cell changes where the text starts.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.widget = this;
    option.text = text;
    option.features = QStyleOptionViewItem::HasDisplay;
    const QPixmap decoration = index.data(Qt::DecorationRole).value<QPixmap>();
    if (!decoration.isNull()) {
        option.features |= QStyleOptionViewItem::HasDecoration;
        // Layout works in device-independent units: a pixmap 200 pixels wide with a ratio of 2
        // takes 100.
        option.decorationSize = (decoration.deviceIndependentSize()).toSize();
    }
    const QRect textRect = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);

    const qreal margin = document.documentMargin();
    // The lower bound of 1 keeps the width positive, as a negative one would switch off line
    // breaking. With an ideal width of 120 and a margin of 4 the width becomes 118.
    document.setTextWidth(qMax(document.idealWidth() - margin / 2, qreal(1)));
    // Moves the point into the document's coordinates. With the text rectangle at (50, 20) and a
    // margin of 4, the point (60, 30) becomes (11, 14).
    const QPointF at(point.x() - textRect.left() + 1, point.y() - textRect.top() + margin);
    // A fuzzy hit takes the nearest text position, so the point need not lie exactly on a glyph.
    const int position = document.documentLayout()->hitTest(at, Qt::FuzzyHit);
    if (position < 0)
        return QString();
    QTextCursor cursor(&document);
    cursor.setPosition(position);
    return cursor.charFormat().stringProperty(QTextFormat::AnchorHref);
}

bool ZTreeView::isLinkAt(const QModelIndex& index, const QPoint& point) const
{
    // A web value is a link over its whole cell, other text only where an anchor lies under the
    // point.
    return typeOf(index) == QLatin1String("web") || !anchorAtPos(index, point).isEmpty();
}

void ZTreeView::restoreLinkCursor()
{
    // Override cursors form a stack shared by the whole application. The flag pairs one restore
    // with one set, so repeated calls here never pop a cursor that somebody else pushed.
    if (!linkCursorShown)
        return;
    linkCursorShown = false;
    QGuiApplication::restoreOverrideCursor();
}

void ZTreeView::checkCursor(QPoint point)
{
    const QModelIndex index = indexAt(point);
    if (index.isValid() && isLinkAt(index, point)) {
        // Pushed once per stay on links: several moves over a link must not stack several cursors,
        // since restoreLinkCursor() takes off just one.
        if (!linkCursorShown)
            QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
        linkCursorShown = true;
        return;
    }
    restoreLinkCursor();
}

void ZTreeView::openLink(const QString& url)
{
    // The scheme is tested on the completed address, not on the raw text: "example.com" becomes an
    // http address and passes, while an absolute file path becomes a file address and is refused.
    const QUrl target = QUrl::fromUserInput(url, QString());
    if (!target.isValid() || !isOpenableScheme(target.scheme().toLower())) {
        qCWarning(lcDtag).noquote() << "openLink: not opened, only web and mail links are:" << zmLogSafeUrl(target);
        return;
    }
    if (urlOpener())
        urlOpener()(target);
    else
        QDesktopServices::openUrl(target);
}

// --- Mouse, hover and keys ---

bool ZTreeView::event(QEvent* event)
{
    if (event->type() == QEvent::HoverMove) {
        auto* hover = static_cast<QHoverEvent*>(event);
        // The hover position is relative to the view, but checkCursor() wants viewport
        // coordinates, which differ by the header and frame. The modifiers are queried afresh, so
        // the answer does not depend on key events having reached this application.
        if (QGuiApplication::queryKeyboardModifiers() == Qt::ControlModifier)
            checkCursor(viewport()->mapFrom(this, hover->position().toPoint()));
        else
            restoreLinkCursor();
    } else if (event->type() == QEvent::Leave) {
        // The override applies to all windows, so it must not outlast the pointer's stay here.
        restoreLinkCursor();
    }
    return QTreeView::event(event);
}

void ZTreeView::mousePressEvent(QMouseEvent* event)
{
    QTreeView::mousePressEvent(event);
}

void ZTreeView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier)
        checkCursor(event->position().toPoint());
    QTreeView::mouseMoveEvent(event);
}

void ZTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        const QPoint position = event->position().toPoint();
        const QModelIndex index = indexAt(position);
        if (index.isValid()) {
            // A web cell gives its stored value, not the displayed text; other cells give the
            // anchor under the pointer.
            const QString url = typeOf(index) == QLatin1String("web") ? webValueUrl(index.data(Qt::EditRole))
                                                                      : anchorAtPos(index, position);
            if (!url.isEmpty()) {
                openLink(url);
                // An opened link ends the handling, so the base class does not see this release.
                // Without a link, a Control click goes on as usual.
                return;
            }
        }
    }
    QTreeView::mouseReleaseEvent(event);
}

void ZTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (pickerMode) {
        // Set before close(), so the choice can already be read while the view is closing.
        setProperty("isSelected", true);
        close();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void ZTreeView::keyPressEvent(QKeyEvent* event)
{
    // Pressing Control with the mouse at rest must show the link cursor at once. A key event has
    // no position, so the pointer's own is used.
    if (event->key() == Qt::Key_Control)
        checkCursor(viewport()->mapFromGlobal(QCursor::pos()));
    // With a fixed structure, Copy takes the value of the current cell. Otherwise the key goes to
    // the base class.
    if (event->matches(QKeySequence::Copy) && !treeModel()->structureEditable) {
        copyValue();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void ZTreeView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control)
        restoreLinkCursor();
    QTreeView::keyReleaseEvent(event);
}

void ZTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    if (treeModel()->structureEditable) {
        // Left to the parent, as a scroll area does.
        QAbstractScrollArea::contextMenuEvent(event);
        return;
    }
    // exec() returns only when the menu has closed, so a local menu lives long enough for its
    // action to reach copyValue().
    QMenu menu;
    QAction* copy = menu.addAction(tr("Copy Value"));
    copy->setShortcut(QKeySequence::Copy);
    connect(copy, &QAction::triggered, this, &ZTreeView::copyValue);
    menu.exec(event->globalPos());
}

// --- Drag and drop ---

void ZTreeView::startDrag(Qt::DropActions supportedActions)
{
    const QModelIndexList selected = selectedIndexes();
    // Must be set before the base call, which runs the drag up to the drop. Only a single selected
    // cell is remembered, for the column swap in dropEvent(); with two or more the pointer is
    // null.
    treeModel()->dragItem = selected.size() == 1 ? treeModel()->getItem(toModel(selected.first())) : nullptr;
    QTreeView::startDrag(supportedActions);
}

bool ZTreeView::droppingOnItself(QDropEvent* event, const QModelIndex& index)
{
    // Only a move can be a drop on itself; a copy into the dragged branch returns false below.
    const bool moving = event->dropAction() == Qt::MoveAction || dragDropMode() == QAbstractItemView::InternalMove;
    if (dropSource(event) != this || !(event->possibleActions() & Qt::MoveAction) || !moving)
        return false;
    const QModelIndexList selected = selectedIndexes();
    // Walks from the target up to the root. If A is selected and the pointer is over C inside B
    // inside A, the third step finds A, so a branch is not moved into itself.
    for (QModelIndex up = index; up.isValid(); up = up.parent()) {
        if (selected.contains(up))
            return true;
    }
    return false;
}

void ZTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    const bool fromElsewhere = dropSource(event) != this;
    // Pictures are accepted here without asking the base class, whose answer depends on the
    // formats the model lists. At least one kind of editing must be allowed.
    if (fromElsewhere && (treeModel()->structureEditable || treeModel()->valuesEditable)
        && carriesPicture(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QTreeView::dragEnterEvent(event);
}

void ZTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    const bool fromHere = dropSource(event) == this;
    if (!fromHere && carriesPicture(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    // Starts out refused; the branches below accept again, and the base class has its say at the
    // end.
    event->ignore();
    const QModelIndex index = indexAt(event->position().toPoint());
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    if (droppingOnItself(event, index)) {
        event->setDropAction(Qt::IgnoreAction);
        // Control and Alt are tested before Shift, so Control with Shift shows a copy.
        event->accept();
    } else if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else if (modifiers & Qt::ShiftModifier) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        // Without modifiers, rows move inside this view and are copied from elsewhere. Accepting
        // is left to the base class.
        event->setDropAction(fromHere ? Qt::MoveAction : Qt::CopyAction);
    }
    QTreeView::dragMoveEvent(event);
}

void ZTreeView::dropEvent(QDropEvent* event)
{
    QObject* source = dropSource(event);
    const bool fromHere = source == this;
    const QPoint position = event->position().toPoint();

    if (!fromHere && carriesPicture(event->mimeData())) {
        const QPointer<ZTreeView> self(this);
        const QPixmap picture = pixmapFromMimeData(event->mimeData());
        // The view may have been deleted while the picture was read, so this test comes before any
        // use of a member.
        if (!self)
            return;
        if (!picture.isNull()) {
            const QModelIndex index = indexAt(position);
            if (index.isValid()) {
                // setDecoration() takes no index, so the value cell of the row under the pointer
                // is made current first.
                selectionModel()->setCurrentIndex(index.siblingAtColumn(1), QItemSelectionModel::ClearAndSelect);
                setDecoration(picture);
            }
            event->setDropAction(Qt::CopyAction);
            event->accept();
            return;
        }
    }

    ZTreeModel* tree = treeModel();
    if (fromHere && tree->dragItem) {
        const QModelIndex under = toModel(indexAt(position));
        // Dropping a single dragged cell on its own row, in either column, swaps the row's two
        // columns instead of moving it. getItem() needs an index of the tree model, hence
        // toModel() above.
        if (under.isValid() && tree->getItem(under) == tree->dragItem) {
            auto* swap = new ZUndoRowCommands(proxyModel(), tree, undoFlags::SwapColumns, selectionModel());
            swap->setText(tr("Swap Column"));
            undoStack()->push(swap);
            event->accept();
            tree->dragItem = nullptr;
            return;
        }
    }

    if (!fromHere)
        event->setDropAction(Qt::CopyAction);
    // paste() reads the same flag, and copyItem() may have left it set. Clearing it here means
    // that only Alt makes this drop replace.
    tree->replaceOnDrop = false;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers == Qt::ShiftModifier) {
        event->setDropAction(Qt::MoveAction);
    } else if (modifiers == Qt::ControlModifier) {
        event->setDropAction(Qt::CopyAction);
    } else if (modifiers == Qt::AltModifier) {
        event->setDropAction(Qt::CopyAction);
        tree->replaceOnDrop = true;
    }

    // Taken after the modifiers, because they decide: a drop from elsewhere starts as a copy, and
    // only Shift alone turns it into a move. It is remembered since the action is overwritten
    // next.
    const bool moveFromElsewhere = !fromHere && event->dropAction() == Qt::MoveAction;
    // A move from another view is taken here as a copy: the tree model's
    // move removes the rows selected in this view, which are not the ones
    // dragged. The source removes its rows itself, below.
    if (moveFromElsewhere)
        event->setDropAction(Qt::CopyAction);
    QTreeView::dropEvent(event);

    if (moveFromElsewhere && event->isAccepted()) {
        const QMimeData* data = event->mimeData();
        // Only once this tree has taken the rows do they leave the source,
        // each source as its own undoable step.
        if (data->hasFormat(QString::fromLatin1(ZTreeModel::DataTagMimeType))) {
            if (auto* sourceView = qobject_cast<ZTreeView*>(source))
                sourceView->removeRow();
        } else if (data->hasFormat(QString::fromLatin1(ZTreeModel::StandardItemMimeType)) && source) {
            // The editor's value list lives in a layer above this one.
            QMetaObject::invokeMethod(source, "removeRow");
        }
        // The source has removed its rows; reporting a copy keeps its view
        // from removing rows once more.
        event->setDropAction(Qt::CopyAction);
    }
}
