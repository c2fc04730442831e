// Adding items to the board: the board's background menu, the four ways to
// add an item, items from dropped data, placing a new graphic, and the
// capture of a web page into the library.
#include "ZEnvironmentView.h"

#include "ZAtomicFile.h"
#include "ZBackgroundItem.h"
#include "ZBoardCommands.h"
#include "ZBoardNavigation.h"
#include "ZClipboardPayload.h"
#include "ZGraphicsItem.h"
#include "ZIconUtils.h"
#include "ZItem.h"
#include "ZItemRepository.h"
#include "ZLogging.h"
#include "ZNewItemMainWindow.h"
#include "ZPathUtils.h"
#include "ZPrompt.h"
#include "ZWebProfile.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace {

constexpr int EditorWidth = 1000;
constexpr int EditorHeight = 600;
constexpr int TemplateDialogMinWidth = 320;

// The item file the user chose, copied into the library's item folder unless
// one of that name is there already (which is used unchanged); the item name,
// empty when the choice cannot name an item.
QString adoptItemFile(QWidget* parent)
{
    // The same folder is both where the dialog opens and where the copy goes, so a file picked in
    // it is found by the existence test below and nothing is copied.
    const QDir folder = libraryDir(QStringLiteral("itm"));
    const QString chosen = ZPrompt::openFileName(
        parent, QStringLiteral("Open File"), folder.absolutePath(), QStringLiteral("Item Files (*.itm)"));
    if (chosen.isEmpty())
        return QString();
    const QFileInfo info(chosen);
    const QString name = info.completeBaseName();
    // Both forms are checked because each is used on its own: the base name is the key callers
    // pass to the item store, the full name becomes part of the destination path. Only the last
    // suffix is cut, so "lamp.v2.itm" gives the name "lamp.v2".
    if (!ZPathUtils::isSafeFileName(name) || !ZPathUtils::isSafeFileName(info.fileName()))
        return QString();
    // The test goes by file name, not by content: choosing a "lamp.itm" from elsewhere while the
    // library has its own "lamp.itm" places the library's item.
    if (!folder.exists(info.fileName())) {
        QFile source(chosen);
        const bool copied = source.open(QIODevice::ReadOnly)
            && writeFileAtomically(folder.filePath(info.fileName()), [&source](QIODevice* device) {
                   // readAll gives back an empty array on failure as well as for an empty file, so
                   // the error state tells the two apart. Returning false for a read error or a
                   // short write makes the copy count as failed.
                   const QByteArray bytes = source.readAll();
                   return source.error() == QFileDevice::NoError && device->write(bytes) == bytes.size();
               });
        if (!copied)
            ZPrompt::warning(nullptr, QStringLiteral("Open Item Error"),
                QStringLiteral("File could not be opened. Make sure it isn't open in another application"));
    }
    // The name is returned after a failed copy too, so callers must test the item the store gives
    // them for null.
    return name;
}

// Shows an editor window at least 1000 x 600, as large as its settings need,
// centred on where it first appeared.
void showCentred(ZNewItemMainWindow* editor)
{
    editor->showCentredAt(QSize(EditorWidth, EditorHeight));
}

} // namespace

// ---------------------------------------------------------------- menus

void ZEnvironmentView::addItemsContextMenu(QMenu* menu, QPoint pos, bool withPaste)
{
    connect(menu->addAction(ZIconUtils::loadSvgIcon(QStringLiteral("note_add")), QStringLiteral("New Item...")),
        &QAction::triggered, this, &ZEnvironmentView::addNewItem);
    connect(menu->addAction(ZIconUtils::loadSvgIcon(QStringLiteral("folder_open")), QStringLiteral("Add Existing...")),
        &QAction::triggered, this, &ZEnvironmentView::addExistingItem);
    connect(menu->addAction(ZIconUtils::loadSvgIcon(QStringLiteral("add_box")), QStringLiteral("Copy from Item...")),
        &QAction::triggered, this, &ZEnvironmentView::addNewItemCopy);
    connect(menu->addAction(
                ZIconUtils::loadSvgIcon(QStringLiteral("add_circle")), QStringLiteral("Create from Template...")),
        &QAction::triggered, this, &ZEnvironmentView::addNewItemFromTemplate);
    if (withPaste)
        addPasteItemAction(menu);
    // Kept in viewport pixels and set before the caller runs the menu, since the actions take no
    // position of their own: makeZGraphicsItem and pasteItems read it when they place something.
    m_pendingAddPos = pos;
}

void ZEnvironmentView::addPasteItemAction(QMenu* menu)
{
    QAction* paste = menu->addAction(ZIconUtils::loadSvgIcon(QStringLiteral("content_paste")), QStringLiteral("Paste"));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // Only the presence of the format is asked for, once, while the menu is built. The records
    // themselves are read in pasteItems, which checks the clipboard again because it may have
    // changed by then.
    paste->setEnabled(data && data->hasFormat(ZClipboardPayload::mimeType()));
    connect(paste, &QAction::triggered, this, &ZEnvironmentView::pasteItems);
}

void ZEnvironmentView::setWindowActions(
    QAction* navigationPanel, QAction* agentPanel, QAction* sidePanels, QAction* fullScreen)
{
    // The order is fixed: boardContextMenu picks entries by index, 0 to 2 for the panel group and
    // 3 for full screen.
    m_windowActions = {navigationPanel, agentPanel, sidePanels, fullScreen};
}

void ZEnvironmentView::boardContextMenu(QContextMenuEvent* event)
{
    // This is an exact comparison, so Ctrl+Shift does not count as Ctrl alone.
    const bool onlyControl = event->modifiers() == Qt::ControlModifier;
    // itemAt returns the topmost item, so a graphic lying over the background makes this false,
    // and so does a board without a background item. Both cases go to QGraphicsView, which passes
    // the event on to the scene's items.
    const bool onBackground = m_backgroundItem && itemAt(event->pos()) == m_backgroundItem;
    if (m_editMode) {
        if (onlyControl || !onBackground) {
            QGraphicsView::contextMenuEvent(event);
            return;
        }
        QMenu menu(this);
        addItemsContextMenu(&menu, event->pos(), true);
        if (m_navigationManager)
            m_navigationManager->addWaypointsPlaylistsMenu(&menu);
        menu.exec(event->globalPos());
        event->accept();
        return;
    }
    if (onlyControl || !onBackground) {
        QGraphicsView::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    menu.addSeparator();
    // The size test covers a board whose setWindowActions has not been called, and the null test
    // an action that was not supplied; either way the menu just gets shorter.
    for (int i = 0; i < 3 && i < m_windowActions.size(); ++i) {
        if (m_windowActions.at(i))
            menu.addAction(m_windowActions.at(i));
    }
    menu.addSeparator();
    if (m_windowActions.size() > 3 && m_windowActions.at(3))
        menu.addAction(m_windowActions.at(3));
    if (m_navigationManager)
        m_navigationManager->addWaypointsPlaylistsMenu(&menu);
    // This menu has no add entries of its own, but the position is still recorded, so a later
    // pasteItems that sets no other position lands where the user clicked.
    m_pendingAddPos = event->pos();
    menu.exec(event->globalPos());
    event->accept();
}

// ---------------------------------------------------------------- placing graphics

ZGraphicsItem* ZEnvironmentView::makeZGraphicsItem(std::shared_ptr<ZItem> item)
{
    // The graphic is returned outside any scene; the caller has to hand it to a command or to the
    // scene.
    auto* graphic = new ZGraphicsItem(std::move(item), m_currentScale, this);
    graphic->setFlag(QGraphicsItem::ItemIsSelectable);
    graphic->setFlag(QGraphicsItem::ItemIsFocusable);
    applyModeFlags(graphic);
    graphic->setCursor(m_editMode ? Qt::SizeAllCursor : Qt::PointingHandCursor);
    // The viewport point is mapped now, not when the user clicked, so scrolling or zooming while
    // an editor is open changes the scene point. For example, with the scene origin at the
    // viewport's corner and a scale of 2, a click at (400, 300) gives (200, 150).
    graphic->setPos(mapToScene(m_pendingAddPos));
    return graphic;
}

ZGraphicsItem* ZEnvironmentView::itemAddedWithUndo(std::shared_ptr<ZItem> item, const QString& undoText)
{
    ZGraphicsItem* graphic = makeZGraphicsItem(item);
    qCDebug(lcEnv).noquote() << "itemAddedWithUndo:" << (item ? item->filename : QString()) << "pos=" << graphic->pos();
    // QUndoStack::push takes the command over and runs its redo at once, so the graphic is not
    // added to the scene here as well. Without a stack it goes in directly and cannot be undone.
    if (m_undoStack)
        m_undoStack->push(new ZAddItemCommand(this, graphic, undoText));
    else
        scene()->addItem(graphic);
    return graphic;
}

void ZEnvironmentView::itemAdded(std::shared_ptr<ZItem> item)
{
    ZGraphicsItem* graphic = makeZGraphicsItem(item);
    scene()->addItem(graphic);
    // This path bypasses the undo stack, so the steps around the insertion are done by hand here:
    // recording the file name, redrawing the mini map and marking the board as changed.
    insertItemDbEnv(item ? item->filename : QString());
    qCDebug(lcEnv).noquote() << "itemAdded:" << (item ? item->filename : QString()) << "pos=" << graphic->pos();
    refreshMiniMap();
    markChangedOutsideUndo();
}

// ---------------------------------------------------------------- the four ways to add

void ZEnvironmentView::openItemEditor(ZNewItemMainWindow* editor, const QString& undoText)
{
    viewport()->setCursor(Qt::ArrowCursor);
    // Undoes the wait cursor the caller set before building the editor. Override cursors stack, so
    // a caller must set exactly one before coming here; a second would stay after the editor
    // opens.
    QApplication::restoreOverrideCursor();
    showCentred(editor);
    connectItemEditor(editor);
    const QPointer<ZEnvironmentView> board = this;
    // Nothing reaches the board until the editor emits this signal, and each emission with an item
    // places another graphic. With the board as context object, Qt drops the connection when the
    // board is destroyed.
    connect(editor, &ZNewItemMainWindow::addNewItem, this, [board, undoText](std::shared_ptr<ZItem> item) {
        if (board && item)
            board->itemAddedWithUndo(item, undoText);
    });
}

void ZEnvironmentView::addNewItem()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* editor = new ZNewItemMainWindow(window());
    editor->setBoardGround(backgroundGround(), true);
    openItemEditor(editor, QStringLiteral("Add New Item"));
}

void ZEnvironmentView::addNewItemFromMimeData(const QMimeData* data)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The mime data of a drop belongs to the drop event, so whatever the editor needs from it has
    // to be taken before dropEvent returns.
    auto* editor = new ZNewItemMainWindow(window(), data);
    editor->setBoardGround(backgroundGround(), true);
    openItemEditor(editor, QStringLiteral("Add New Item"));
}

void ZEnvironmentView::addExistingItem()
{
    const QString name = adoptItemFile(this);
    if (name.isEmpty())
        return;
    // No editor is involved: the stored item itself is placed, not a copy. A null from the store,
    // as after a file that could not be adopted, leaves the board unchanged.
    if (std::shared_ptr<ZItem> item = ZItem::getItemFromStore(name))
        itemAddedWithUndo(item, QStringLiteral("Add Existing Item"));
}

void ZEnvironmentView::addNewItemCopy()
{
    const QString name = adoptItemFile(this);
    if (name.isEmpty())
        return;
    const std::shared_ptr<ZItem> source = ZItem::getItemFromStore(name);
    if (!source)
        return;
    // The copy stays off the board until the editor has saved it as a new
    // item: cancelling the editor leaves the board, the undo stack and the
    // source's file as they were.
    auto copy = std::make_shared<ZItem>(*source);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* editor = new ZNewItemMainWindow(copy, nullptr, window());
    editor->setObjectName(QStringLiteral("ZNewItemMainWindow"));
    editor->setDirtyBaseline(true);
    editor->isNewItem = true;
    openItemEditor(editor, QStringLiteral("Copy from Item"));
    // Connected after openItemEditor has made its own connection to the same signal. Qt calls
    // direct connections in the order they were made, so the new graphic is already placed when
    // the size cursors are removed.
    connect(editor, &ZNewItemMainWindow::addNewItem, this, [this] { removeAllSizeCursors(); });
}

void ZEnvironmentView::addNewItemFromTemplate()
{
    QDir folder = ZItem::templateDir();
    // mkpath(".") creates the template folder itself with any missing parents, so the path named
    // in the message below is one the user can open.
    if (!folder.exists())
        folder.mkpath(QStringLiteral("."));
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.itm")}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        ZPrompt::information(this, QStringLiteral("No Templates"),
            QStringLiteral("No templates found in:\n%1\n\nCreate a template first via \"Save as Template\" when "
                           "editing an item.")
                .arg(folder.absolutePath()));
        return;
    }

    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Create Item from Template"));
    dialog.setMinimumWidth(TemplateDialogMinWidth);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Select a template:"), &dialog));
    auto* list = new QListWidget(&dialog);
    for (const QFileInfo& file : files)
        list->addItem(file.completeBaseName());
    // The list has at least one row here, since the empty case returned above, so pressing Enter
    // at once creates from the first template by name.
    list->setCurrentRow(0);
    layout->addWidget(list);
    auto* buttons = new QHBoxLayout;
    auto* edit = new QPushButton(QStringLiteral("Edit Template"), &dialog);
    auto* create = new QPushButton(QStringLiteral("Create Item from Template"), &dialog);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    create->setDefault(true);
    buttons->addWidget(edit);
    buttons->addStretch();
    buttons->addWidget(create);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // The dialog's result carries the choice: 1 creates an item, 2 edits the template, and 0,
    // which is QDialog::Rejected, covers Cancel, Escape and closing the window.
    connect(create, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(1); });
    connect(list, &QListWidget::itemDoubleClicked, &dialog, [&dialog] { dialog.done(1); });
    connect(edit, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(2); });
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);

    const int choice = dialog.exec();
    if (choice == QDialog::Rejected || !list->currentItem())
        return;
    // Rebuilds the file name from the shown text, which lost only its last suffix: "lamp.v2"
    // becomes "lamp.v2.itm" again.
    const QString path = folder.filePath(list->currentItem()->text() + QStringLiteral(".itm"));
    if (choice == 2) {
        // The template file itself is opened and addNewItem is not connected, so editing a
        // template puts nothing on this board.
        showCentred(new ZNewItemMainWindow(path, window()));
        return;
    }
    const QPointer<ZEnvironmentView> board = this;
    // The zero delay lets this function return and destroy the dialog before the editor is built.
    // The path is captured by value because the list it came from is gone by then.
    QTimer::singleShot(0, this, [board, path] {
        if (!board)
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        auto* editor = new ZNewItemMainWindow(board->window());
        editor->loadFromTemplate(path);
        editor->setBoardGround(board->backgroundGround(), false);
        board->openItemEditor(editor, QStringLiteral("Create from Template"));
    });
}

void ZEnvironmentView::addNewItemAtCenter()
{
    // No click supplies a position here, so the middle of the view is used, and it must be set
    // before the add starts. qRound rounds halves up, so a width of 801 gives 401.
    m_pendingAddPos = QPoint(qRound(width() / 2.0), qRound(height() / 2.0));
    addNewItem();
}

void ZEnvironmentView::addExistingItemAtCenter()
{
    m_pendingAddPos = QPoint(qRound(width() / 2.0), qRound(height() / 2.0));
    addExistingItem();
}

void ZEnvironmentView::addNewItemCopyAtCenter()
{
    m_pendingAddPos = QPoint(qRound(width() / 2.0), qRound(height() / 2.0));
    addNewItemCopy();
}

void ZEnvironmentView::addNewItemFromTemplateAtCenter()
{
    m_pendingAddPos = QPoint(qRound(width() / 2.0), qRound(height() / 2.0));
    addNewItemFromTemplate();
}

// ---------------------------------------------------------------- drops

void ZEnvironmentView::dropEvent(QDropEvent* event)
{
    // Recorded before the drop is judged, so a refused drop moves the pending position too.
    m_pendingAddPos = event->position().toPoint();
    const QMimeData* data = event->mimeData();
    const bool windowsFileName
        = data->hasText() && data->hasFormat(QStringLiteral("application/x-qt-windows-mime;value=\"FileName\""));
    // A file manager's text/uri-list alone is refused: only pictures and
    // the file-name format make an item.
    if (windowsFileName || data->hasImage()) {
        addNewItemFromMimeData(data);
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

// ---------------------------------------------------------------- web page capture

void ZEnvironmentView::captureWebPage(const QUrl& url, const QString& name)
{
    // The name becomes part of a path below, so it is checked first. Refusing it before the wait
    // cursor is set leaves nothing to restore, and the log takes at most 80 characters of it.
    if (!ZPathUtils::isSafeFileName(name)) {
        qCWarning(lcEnv).noquote() << "captureWebPage: unsafe item file name refused:" << name.left(80);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString target = libraryDir(QStringLiteral("itm/data")).absoluteFilePath(name + QStringLiteral(".mhtml"));
    QWebEngineProfile* profile = ZWebProfile::instance();
    auto* page = new QWebEnginePage(profile, this);
    // The page is the context object of this and the inner connections, so deleting it ends them
    // all. The wait cursor is restored on a failed load here, or otherwise when the download
    // finishes.
    connect(page, &QWebEnginePage::loadFinished, page, [page, profile, target](bool ok) {
        if (!ok) {
            QApplication::restoreOverrideCursor();
            page->deleteLater();
            return;
        }
        // The profile reports downloads of every page using it, so the handler accepts only a page
        // save started by this page. It has to be connected before save is called, because save is
        // what triggers the signal.
        connect(profile, &QWebEngineProfile::downloadRequested, page, [page](QWebEngineDownloadRequest* download) {
            if (!download->isSavePageDownload() || download->page() != page)
                return;
            // Qt cancels a download request that no handler accepts.
            download->accept();
            connect(download, &QWebEngineDownloadRequest::isFinishedChanged, page, [page, download] {
                // The signal only says that the state changed. A finished download may also be a
                // cancelled or interrupted one, so the cursor and the page are released without
                // the file being certain to exist.
                if (!download->isFinished())
                    return;
                QApplication::restoreOverrideCursor();
                // Deletion is deferred because this code runs inside a signal handler bound to the
                // page.
                page->deleteLater();
            });
        });
        page->save(target, QWebEngineDownloadRequest::MimeHtmlSaveFormat);
    });
    page->load(url);
}

QString ZEnvironmentView::generateItemName(ZItem* item)
{
    return item ? item->displayName() : QString();
}
