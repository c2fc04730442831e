// The main window's environment files: new, open, save, save as, the
// question before unsaved changes are lost, new windows for other files, the
// background picker, and the window-modified flag.
#include "ZWindow.h"

#include "ZAgentPanel.h"
#include "ZBoardCommands.h"
#include "ZBoardNavigation.h"
#include "ZEnvironmentView.h"
#include "ZItem.h"
#include "ZLogging.h"
#include "ZPrompt.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QUndoStack>

namespace {

QString titleFor(const QString& path)
{
    return QFileInfo(path).completeBaseName() + QStringLiteral("[*]");
}

} // namespace

void ZWindow::newEnvironment()
{
    // Shows itself with a new board in edit mode; this window stays as it is.
    new ZWindow(nullptr, QStringList(), QByteArray(), QByteArray());
}

void ZWindow::openEnvironment()
{
    const QString folder = libraryDir(QStringLiteral("env")).path();
    const QString path
        = ZPrompt::openFileName(this, tr("Open File"), folder, QStringLiteral("Environment Files (*.env)"));
    if (path.isEmpty())
        return;
    qCInfo(lcUI) << "openEnvironment (dialog): selected file:" << path;

    if (raiseWindowShowing(path) || (isWindowModified() && !saveEnvironmentChanges()))
        return;
    openOnBoard(path, false);
}

bool ZWindow::raiseWindowShowing(const QString& path, const char* logText)
{
    ZWindow* other = findByFilename(path);
    if (!other || other == this)
        return false;
    if (logText)
        qCInfo(lcUI) << logText << path;
    other->bringToFront();
    // An empty, untouched window that only asked for the file has no reason to stay.
    if (m_board->isUntitled() && !isWindowModified())
        close();
    return true;
}

bool ZWindow::openEnvironment(const QString& given, bool isImport)
{
    // The board saves relative names into the library's env folder, so a
    // file named relative to the working folder is held by its full path.
    const QString path = given.isEmpty() ? given : QFileInfo(given).absoluteFilePath();
    // A canvas file becomes a new environment of the library, which this
    // window then shows; a failed or stopped import has told the user why.
    if (path.endsWith(QLatin1String(".canvas"), Qt::CaseInsensitive)) {
        // The new board replaces this one's: its unsaved changes are asked about first.
        if (isWindowModified() && !saveEnvironmentChanges())
            return false;
        const QString imported = importCanvasFile(path);
        return !imported.isEmpty() && openEnvironment(imported, true);
    }
    if (!isImport) {
        if (raiseWindowShowing(path, "openEnvironment: already open, raising existing window:"))
            return true;
        if (isWindowModified() && !saveEnvironmentChanges())
            return false;
    }
    qCInfo(lcUI) << "openEnvironment:" << path << "(isImport=" << (isImport ? "true" : "false") << ")";
    return openOnBoard(path, isImport);
}

bool ZWindow::openOnBoard(const QString& path, bool isImport)
{
    ZItem::clearTemplateStore();
    ++m_opensOnBoard;
    const bool opened = m_board->open(path, isImport);
    --m_opensOnBoard;
    if (m_closedWhileOpening) {
        if (m_opensOnBoard == 0)
            deleteLater();
        return false;
    }
    if (opened) {
        finishEnvironmentOpen(path);
        if (m_board->holdsPartialRead()) {
            // After the open, so the board is shown behind the message.
            QTimer::singleShot(0, this, [this, read = m_board->partialRead()] {
                ZPrompt::warning(this, tr("Damaged Environment"), ZEnvironmentView::partialReadMessage(read));
            });
        }
        return true;
    }
    // Given up for an open that came after it: the board shows that one,
    // which told the user whatever there was to tell.
    if (m_board->openError().isEmpty())
        return true;
    // The one message of a failed open: the board only says why.
    ZPrompt::critical(this, tr("Could Not Open Environment"),
        tr("Failed to open \"%1\".\n\n%2").arg(QFileInfo(path).fileName(), m_board->openError()), ZPrompt::Ok);
    return false;
}

void ZWindow::finishEnvironmentOpen(const QString& path)
{
    ZItem::pruneStore(allItemFilenamesInUse());
    setWindowTitle(titleFor(path));
    // A freshly opened environment is never shown as modified, whatever
    // changed before outside the undo stack.
    m_changedOutsideUndo = false;
    m_undoStack->setClean();
    setModifiedQuietly(false);
    m_board->markSaved();
    setBoardEditMode(false);
    if (m_agentPanel)
        m_agentPanel->setActiveEnv(QFileInfo(path).completeBaseName());
}

void ZWindow::openInNewWindow(const QString& path)
{
    if (ZWindow* shown = findByFilename(path)) {
        shown->bringToFront();
        return;
    }
    auto* window = new ZWindow(nullptr, QStringList(), saveGeometry(), saveState(), Start::ExistingEnvironment);
    // A file that cannot be opened was reported; an empty window would only
    // stand in for it.
    if (!window->openEnvironment(path, false)) {
        window->discardUnopened();
        return;
    }
    window->restoreBoardPlace(path);
    window->show();
    window->raise();
    window->activateWindow();
    window->m_board->viewport()->setFocus(Qt::OtherFocusReason);
}

void ZWindow::openLinkedEnvironment(const QString& path, const QHash<QString, QVariant>& waypoint)
{
    // The waypoint is reached at once; a name the environment does not have
    // leaves the view where it is (the take-off view of a fresh open).
    if (ZWindow* shown = findByFilename(path)) {
        shown->raise();
        shown->activateWindow();
        if (shown->m_board->navigationManager())
            shown->m_board->navigationManager()->gotoWaypoint(waypoint, false);
        return;
    }
    auto* window = new ZWindow(nullptr, QStringList(), saveGeometry(), saveState(), Start::ExistingEnvironment);
    if (!window->openEnvironment(path, false)) {
        window->discardUnopened();
        return;
    }
    window->restoreBoardPlace(path);
    window->clearModified();
    // After the open's own first-turn fit to the take-off view.
    QTimer::singleShot(0, window, [window, waypoint] {
        window->show();
        window->raise();
        window->activateWindow();
        window->m_board->viewport()->setFocus(Qt::OtherFocusReason);
        if (window->m_board->navigationManager())
            window->m_board->navigationManager()->gotoWaypoint(waypoint, false);
    });
}

void ZWindow::discardUnopened()
{
    clearModified();
    m_undoStack->clear();
    close();
}

bool ZWindow::saveEnvironment()
{
    // An undo or redo still being applied is finished first: the file holds
    // the board as the undo stack stands, never half of a step.
    ZBoardSteps::finish(m_board);
    // A file read only in part is not replaced: Save asks for a new name.
    if (m_board->isUntitled() || m_board->holdsPartialRead()) {
        if (!m_board->saveAs()) {
            qCInfo(lcUI) << "saveEnvironment (saveAs): cancelled or failed";
            return false;
        }
        setCleanAfterWrite(m_board->fileName());
        qCInfo(lcUI) << "saveEnvironment (saveAs): saved new environment as:" << m_board->fileName();
        return true;
    }
    // A failed write was reported by the board, with its reason, once.
    if (!m_board->save()) {
        qCInfo(lcUI) << "saveEnvironment: save failed for:" << m_board->fileName();
        return false;
    }
    setCleanAfterWrite(QString());
    qCInfo(lcUI) << "saveEnvironment: saved:" << m_board->fileName();
    return true;
}

void ZWindow::saveEnvironmentInBackground()
{
    if (m_board->isUntitled() || m_board->holdsPartialRead()) {
        saveEnvironment();
        return;
    }
    if (!m_board->saveInBackground()) {
        qCInfo(lcUI) << "saveEnvironmentInBackground: nothing to save for:" << m_board->fileName();
        return;
    }
    setCleanAfterWrite(QString());
    qCInfo(lcUI) << "saveEnvironmentInBackground: writing:" << m_board->fileName();
}

void ZWindow::saveAsEnvironment()
{
    ZBoardSteps::finish(m_board);
    if (!m_board->saveAs()) {
        qCInfo(lcUI) << "saveAsEnvironment: cancelled or failed";
        return;
    }
    setCleanAfterWrite(m_board->fileName());
    qCInfo(lcUI) << "saveAsEnvironment: saved as:" << m_board->fileName();
}

void ZWindow::setCleanAfterWrite(const QString& newPath)
{
    m_changedOutsideUndo = false;
    m_undoStack->setClean();
    setModifiedQuietly(false);
    if (!newPath.isEmpty()) {
        setWindowTitle(titleFor(newPath));
        m_board->markSaved();
    }
}

bool ZWindow::saveEnvironmentChanges()
{
    const QString name = QFileInfo(m_board->fileName()).completeBaseName();
    const ZPrompt::Button answer = ZPrompt::question(this, tr("Save Changes?"),
        tr("Do You Want to Save the Changes to '") + name + QStringLiteral("' ?"),
        ZPrompt::Yes | ZPrompt::No | ZPrompt::Cancel, ZPrompt::Yes);
    if (answer == ZPrompt::Yes)
        return saveEnvironment(); // a cancelled or failed save stops the caller
    return answer == ZPrompt::No;
}

void ZWindow::changeBackground()
{
    const QString path = ZPrompt::openFileName(this, QStringLiteral("Open Image"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        QStringLiteral("Image Files (*.png *.jpg *.jpeg *.gif *.bmp *.tif *.webp)"));
    if (path.isEmpty())
        return;
    // A refused picture was reported and changed nothing.
    if (m_board->setBackgroundPixmap(path))
        markChangedOutsideUndo();
}

void ZWindow::markChangedOutsideUndo()
{
    m_changedOutsideUndo = true;
    setModifiedQuietly(true);
}

void ZWindow::updateModifiedFlag()
{
    // Returning to the stack's clean state must not hide a change the stack
    // never held.
    setModifiedQuietly(!m_undoStack->isClean() || m_changedOutsideUndo);
}

void ZWindow::setModifiedQuietly(bool modified)
{
    m_settingModified = true;
    setWindowModified(modified);
    m_settingModified = false;
}

void ZWindow::clearModified()
{
    m_changedOutsideUndo = false;
    setModifiedQuietly(false);
}
