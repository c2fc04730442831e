// The board and the item index: opening it, bringing it up to date at start,
// the Refresh Database and Remove Unused Items commands, and the records of
// which items the open environment places.
#include "ZEnvironmentView.h"

#include "ZDataRoot.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZItemRepository.h"
#include "ZLogging.h"
#include "ZProgressDialog.h"
#include "ZPrompt.h"
#include "ZUnusedItemsDialog.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsScene>
#include <QLocale>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

constexpr int ReconcileDialogDelayMs = 500;

const QString& connectionName()
{
    // Every board of the process shares this one SQLite connection.
    static const QString name = QStringLiteral("zelmor_main");
    return name;
}

const QString& removeUnusedTitle()
{
    static const QString title = QStringLiteral("Remove Unused Items");
    return title;
}

} // namespace

ZEnvironmentView::ShownItemsHook& ZEnvironmentView::shownItemsHook()
{
    static ShownItemsHook hook;
    return hook;
}

void ZEnvironmentView::setShownItemsHook(ShownItemsHook hook)
{
    shownItemsHook() = std::move(hook);
}

QSet<QString> ZEnvironmentView::shownItems() const
{
    QSet<QString> names;
    if (const ShownItemsHook& hook = shownItemsHook())
        names = hook();
    // This board's own items count even where no window layer lists it.
    if (scene()) {
        const QList<ZGraphicsItem*> all = placed->allGraphicsTopmostFirst();
        for (const ZGraphicsItem* graphic : all) {
            if (graphic->item())
                names.insert(graphic->item()->filename);
        }
    }
    return names;
}

bool ZEnvironmentView::initDb()
{
    m_itemIndex = new ZItemRepository(connectionName(), this);
    connect(m_itemIndex, &ZItemRepository::errorOccurred, this, &ZEnvironmentView::reportIndexError);
    m_itemIndex->setShownItemsProvider([this] { return shownItems(); });
    // The search executor takes the index once item search is on the board.
    const QString path = ZItemRepository::libraryIndexPath();
    qCInfo(lcEnv).noquote() << "initDb: opening database at" << path;
    return m_itemIndex->open(path);
}

void ZEnvironmentView::reportIndexError(const QString& message)
{
    qCCritical(lcEnv).noquote() << "Database error:" << message;
    ZPrompt::warning(nullptr, QStringLiteral("Database Error"), message, ZPrompt::Ok);
}

void ZEnvironmentView::scheduleIndexReconcile()
{
    QTimer::singleShot(0, this, &ZEnvironmentView::startIndexReconcile);
}

void ZEnvironmentView::startIndexReconcile()
{
    // The open's progress dialog lets timers run while it loads the items;
    // reconciling in there would only make the first picture of the board
    // wait for the index. open() starts it when it is done.
    if (loadingPlacements) {
        reconcileDeferred = true;
        return;
    }
    runIndexPass(IndexPass::Reconcile, tr("Updating index..."), ReconcileDialogDelayMs, {});
}

void ZEnvironmentView::runIndexPass(
    IndexPass pass, const QString& text, int minimumDurationMs, std::function<void()> done)
{
    if (!m_itemIndex) {
        if (done)
            done();
        return;
    }
    if (m_itemIndex->isPassActive()) {
        // One pass at a time on a board: this one follows the pass under way.
        auto follow = std::make_shared<QMetaObject::Connection>();
        *follow = connect(
            m_itemIndex, &ZItemRepository::passFinished, this, [this, follow, pass, text, minimumDurationMs, done] {
                disconnect(*follow);
                runIndexPass(pass, text, minimumDurationMs, done);
            });
        return;
    }

    // The pass runs in slices from the event loop, so the window keeps
    // painting and other windows (the welcome of a first start) answer; the
    // window-modal dialog keeps input away from this window meanwhile. Its
    // Cancel stops indexing items: what is indexed stays and is searched,
    // and the next start indexes the rest.
    auto* dialog = new ZProgressDialog(text, tr("Cancel"), 0, 0, this);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setUpdatesRunEvents(false);
    dialog->setMinimumDuration(minimumDurationMs);
    const QPointer<ZProgressDialog> guard(dialog);
    const QPointer<ZItemRepository> index(m_itemIndex);
    connect(dialog, &ZProgressDialog::canceled, this, [index] {
        if (index)
            index->stopPassItems();
    });
    const QMetaObject::Connection progress = connect(
        m_itemIndex, &ZItemRepository::progressUpdated, dialog, [dialog](int value, int maximum, const QString& label) {
            dialog->setMaximum(maximum);
            dialog->setValue(value);
            const QLocale locale;
            dialog->setLabelText(maximum > 0 && value < maximum
                    ? label + QLatin1Char('\n') + tr("%1 of %2").arg(locale.toString(value), locale.toString(maximum))
                    : label);
        });
    auto finished = std::make_shared<QMetaObject::Connection>();
    const auto finish = [this, guard, progress, finished, done] {
        disconnect(progress);
        disconnect(*finished);
        if (guard)
            guard->deleteLater();
        if (m_itemIndex && m_itemIndex->passStopped()) {
            const QLocale locale;
            ZPrompt::information(this, tr("Index"),
                tr("Indexing was stopped: %1 of %2 items are in the index, and searches find those. The other items "
                   "are indexed the next time Zelmor starts.")
                    .arg(
                        locale.toString(m_itemIndex->passItemsDone()), locale.toString(m_itemIndex->passItemsMeant())));
        }
        if (done)
            done();
    };
    *finished = connect(m_itemIndex, &ZItemRepository::passFinished, this, finish);
    const bool started = pass == IndexPass::Reconcile ? m_itemIndex->startReconcile() : m_itemIndex->startFullRebuild();
    if (!started)
        finish();
    else if (minimumDurationMs == 0)
        dialog->setValue(0); // shows at once
}

void ZEnvironmentView::refreshDb()
{
    if (!m_itemIndex)
        return;
    const ZPrompt::Button answer = ZPrompt::question(this, tr("Refresh Database"),
        tr("This will rebuild the entire database from files on disk. This may take a while.\n\nContinue?"),
        ZPrompt::Yes | ZPrompt::Cancel, ZPrompt::Yes);
    if (answer != ZPrompt::Yes)
        return;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    runIndexPass(IndexPass::FullRebuild, tr("Refreshing Database..."), 0, [this] {
        QApplication::restoreOverrideCursor();
        // A stopped refresh has said what it left.
        if (!m_itemIndex || !m_itemIndex->passStopped())
            ZPrompt::information(this, tr("Refresh Database"), tr("Refresh Complete"));
    });
}

void ZEnvironmentView::cleanItemsDb()
{
    if (!m_itemIndex)
        return;
    const QList<QString> names = m_itemIndex->unusedItemFilenames();
    if (names.isEmpty()) {
        ZPrompt::information(this, removeUnusedTitle(), QStringLiteral("No unused items found."));
        return;
    }
    ZUnusedItemsDialog dialog(names, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList checked = dialog.checkedNames();
    if (checked.isEmpty())
        return;

    // The index deletes only item files of safe names and data files that
    // lie directly in itm/data, and skips what a window shows or an
    // environment places by now.
    const ZItemRepository::Removal removal = m_itemIndex->deleteUnusedItems(checked);
    const QDir itemFolder = libraryDir(QStringLiteral("itm"));
    int removed = 0;
    for (const QString& name : removal.removedItems) {
        ZItem::removeItemFromStore(name);
        // An item file that could not be deleted is not counted as removed.
        if (!removal.failedFiles.contains(itemFolder.filePath(name + QStringLiteral(".itm"))))
            ++removed;
    }
    qCInfo(lcEnv).noquote() << "cleanItemsDb: removed" << removed << "items and" << removal.deletedDataFiles.size()
                            << "data files";
    ZPrompt::information(this, removeUnusedTitle(), QStringLiteral("Removed %1 item(s).").arg(removed));
}

void ZEnvironmentView::insertItemDbEnv(const QString& filename)
{
    if (m_itemIndex)
        m_itemIndex->addItemToEnv(filename, m_fileName);
}

void ZEnvironmentView::removeItemDbEnv(const QString& filename)
{
    // The board counts its graphics per item file as they enter and leave
    // the scene, so this costs the same on any board size.
    if (m_itemIndex && placed->count(filename) == 0)
        m_itemIndex->removeItemFromEnv(filename, m_fileName);
}

void ZEnvironmentView::recordPlacedInIndex(const QString& itemFilename, const QString& envPath)
{
    if (!m_itemIndex)
        return;
    // An imported file is new to the index, which records items only under
    // environments it knows; unknown, its items would count as unused.
    if (m_itemIndex->envKey(envPath).isEmpty())
        m_itemIndex->registerEnvironmentLater(envPath);
    m_itemIndex->addItemToEnv(itemFilename, envPath);
}

void ZEnvironmentView::registerSavedInIndex(const QString& envPath, const QSet<QString>& items)
{
    if (m_itemIndex)
        m_itemIndex->recordEnvironmentItemsLater(envPath, items);
}
