// Cut, copy, paste and delete of board items. The clipboard holds the
// placement records of the copied items in view pixels, so a paste keeps
// their on-screen sizes and arrangement whatever the zoom, and the items'
// own files, so that a paste into another library brings the items rather
// than whatever that library holds under their names.
#include "ZEnvironmentView.h"

#include "ZAtomicFile.h"
#include "ZBoardCommands.h"
#include "ZClipboardPayload.h"
#include "ZFileHeader.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZPathUtils.h"
#include "ZPrompt.h"
#include "ZTargetResolve.h"

#include <QClipboard>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QMimeData>
#include <QScopeGuard>
#include <QElapsedTimer>
#include <QSet>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>

namespace {

// The longest a paste makes or places graphics before the event loop turns.
constexpr qint64 PasteSliceMs = 30;
// How soon a paste waiting for the pictures read ahead looks again.
constexpr int PasteWaitMs = 2;

// The selected board graphics' placement records in view pixels from the
// selection's top-left corner, bottom-most first; `copied` gets the graphics.
QList<ZItemPlacement> selectionPlacements(const ZEnvironmentView* board, QList<ZGraphicsItem*>* copied)
{
    QList<ZItemPlacement> placements;
    const QList<QGraphicsItem*> selected = board->scene()->selectedItems();
    if (selected.isEmpty())
        return placements;
    QPointF topLeft = selected.first()->pos();
    for (const QGraphicsItem* item : selected) {
        topLeft.setX(std::min(topLeft.x(), item->pos().x()));
        topLeft.setY(std::min(topLeft.y(), item->pos().y()));
    }
    const QTransform toView = board->viewportTransform();
    const QPointF origin = toView.map(topLeft);
    const QSet<QGraphicsItem*> chosen(selected.cbegin(), selected.cend());
    const QList<ZGraphicsItem*> all = board->placedGraphics()->allGraphicsTopmostFirst();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        ZGraphicsItem* graphic = *it;
        if (!chosen.contains(graphic) || !graphic->item())
            continue;
        ZItemPlacement placement;
        placement.filename = graphic->item()->filename;
        placement.scale = graphic->scale() * board->currentScale();
        placement.size = graphic->pictureItem() ? graphic->displaySize() : QSize(-1, -1);
        placement.pos = toView.map(graphic->pos()) - origin;
        placements.append(placement);
        if (copied)
            copied->append(graphic);
    }
    return placements;
}

// The library a board's items belong to, as a clipboard payload names it.
QString thisLibrary()
{
    const QDir root = libraryDir(QString());
    const QString canonical = root.canonicalPath();
    return canonical.isEmpty() ? root.absolutePath() : canonical;
}

// At most `budget` bytes of a regular file; false when it is larger, is no
// regular file or does not read.
bool readWithin(const QString& path, qint64& budget, QByteArray* bytes)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > budget)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    if (bytes->size() != info.size())
        return false;
    budget -= bytes->size();
    return true;
}

// The item files of the placed items and the data files they open, each
// once, within the carried bytes' bound.
ZClipboardPayload::CarriedFiles carriedFiles(const QList<ZItemPlacement>& placements)
{
    ZClipboardPayload::CarriedFiles files;
    files.library = thisLibrary();
    const QDir items = libraryDir(QStringLiteral("itm"));
    const QDir data = libraryDir(QStringLiteral("itm/data"));
    qint64 budget = ZClipboardPayload::MaxCarriedBytes;
    QSet<QString> seen;
    QSet<QString> seenData;
    for (const ZItemPlacement& placement : placements) {
        const QString name = placement.filename;
        if (seen.contains(name) || !ZPathUtils::isSafeFileName(name))
            continue;
        seen.insert(name);
        QByteArray bytes;
        if (!readWithin(items.filePath(name + QStringLiteral(".itm")), budget, &bytes))
            continue;
        files.items.append({name, bytes});
        const std::shared_ptr<ZItem> item = ZItem::peekItemFromStore(name);
        if (!item)
            continue;
        const QString dataFile = ZTargetResolve::dataFileName(item->target, item->targetType, item->settings);
        if (dataFile.isEmpty() || seenData.contains(dataFile) || !ZPathUtils::isSafeFileName(dataFile))
            continue;
        seenData.insert(dataFile);
        if (readWithin(data.filePath(dataFile), budget, &bytes))
            files.dataFiles.append({dataFile, bytes});
    }
    return files;
}

// The copied items' files are read only when a paste asks for them: a copy
// within the library never needs them, and a large selection's files are
// many megabytes. A paste in this program is one into its own library.
class CarriedMimeData : public QMimeData
{
public:
    explicit CarriedMimeData(const QList<ZItemPlacement>& placements)
        : m_placements(placements)
    {
        setData(ZClipboardPayload::mimeType(), ZClipboardPayload::write(placements));
    }

    QStringList formats() const override { return QMimeData::formats() << ZClipboardPayload::filesMimeType(); }

    bool hasFormat(const QString& mimeType) const override
    {
        return mimeType == ZClipboardPayload::filesMimeType() || QMimeData::hasFormat(mimeType);
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (mimeType != ZClipboardPayload::filesMimeType())
            return QMimeData::retrieveData(mimeType, type);
        if (m_files.isNull())
            m_files = ZClipboardPayload::writeFiles(carriedFiles(m_placements));
        return m_files;
    }

private:
    const QList<ZItemPlacement> m_placements;
    mutable QByteArray m_files;
};

void putOnClipboard(const QList<ZItemPlacement>& placements)
{
    QGuiApplication::clipboard()->setMimeData(new CarriedMimeData(placements), QClipboard::Clipboard);
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    return writeFileAtomically(path, [&bytes](QIODevice* out) { return out->write(bytes) == bytes.size(); });
}

// Whether `bytes` read whole as an item file (they come from another
// process): header, record and tier table, read by the item reader before
// anything reaches the library.
bool isItemFile(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    const auto versions = ZFileHeader::read(stream, ZFileHeader::MagicItem);
    if (!versions)
        return false;
    ZItem item;
    item.readStreamV2(stream, versions->formatVersion);
    return stream.status() == QDataStream::Ok && item.targetType != QLatin1String("-1");
}

// What a paste from another library does with the items it carries: each
// item this library holds as the same file is used as it is; one it lacks
// is written into it, with the data file it opens; one whose name this
// library gives to another item is a clash, settled for all at once as an
// import settles them (keep both, use mine, replace mine). The placements
// are renamed to the items written. False when the user cancelled: nothing
// was written then. `notBrought` gets the names that could not come.
bool bringItems(QWidget* parent, QList<ZItemPlacement>& placements, const ZClipboardPayload::CarriedFiles& files,
    QStringList* notBrought)
{
    const QDir items = libraryDir(QStringLiteral("itm"));
    const QDir data = libraryDir(QStringLiteral("itm/data"));
    QHash<QString, QByteArray> carried;
    for (const auto& [name, bytes] : files.items)
        carried.insert(name, bytes);
    QHash<QString, QByteArray> carriedData;
    for (const auto& [name, bytes] : files.dataFiles)
        carriedData.insert(name, bytes);

    enum Fate { UseMine, Write, Clash, Cannot };
    QHash<QString, Fate> fates;
    QHash<QString, QString> dataOf;
    QStringList clashes;
    for (const ZItemPlacement& placement : std::as_const(placements)) {
        const QString& name = placement.filename;
        if (fates.contains(name))
            continue;
        const auto bytes = carried.constFind(name);
        const QString local = items.filePath(name + QStringLiteral(".itm"));
        if (bytes == carried.cend()) {
            fates.insert(name, Cannot);
        } else if (!QFileInfo::exists(local)) {
            fates.insert(name, Write);
        } else {
            fates.insert(name, fileBytes(local) == *bytes ? UseMine : Clash);
        }
        if (fates.value(name) == Clash)
            clashes.append(name);
    }

    enum Choice { KeepBoth = 0, KeepMine = 1, ReplaceMine = 2 };
    int choice = KeepMine;
    if (!clashes.isEmpty()) {
        ZPrompt::ChoiceRequest request;
        request.kind = ZPrompt::Kind::Question;
        request.parent = parent;
        request.title = QStringLiteral("Paste");
        request.text
            = QStringLiteral("This library already has other items named %1.").arg(clashes.join(QStringLiteral(", ")));
        request.informativeText = QStringLiteral(
            "Keep both pastes the copied items under new names; Use mine places this library's items; Replace mine "
            "overwrites them with the copied ones.");
        request.buttons = {QStringLiteral("Keep both"), QStringLiteral("Use mine"), QStringLiteral("Replace mine")};
        request.defaultIndex = 0;
        choice = ZPrompt::choice(request);
        if (choice < 0)
            return false;
    }

    QHash<QString, QString> renamed;
    QSet<QString> written;
    for (auto it = fates.cbegin(); it != fates.cend(); ++it) {
        const QString& name = it.key();
        Fate fate = it.value();
        if (fate == Clash)
            fate = choice == KeepMine ? UseMine : Write;
        if (fate == UseMine)
            continue;
        if (fate == Cannot) {
            notBrought->append(name);
            continue;
        }
        QString target = name;
        if (it.value() == Clash && choice == KeepBoth) {
            for (int n = 2;; ++n) {
                target = ZPathUtils::numberedFileName(name, n);
                if (!QFileInfo::exists(items.filePath(target + QStringLiteral(".itm"))) && !written.contains(target))
                    break;
            }
        }
        const QByteArray& bytes = carried[name];
        if (!ZPathUtils::isSafeFileName(target) || !isItemFile(bytes)
            || !writeBytes(items.filePath(target + QStringLiteral(".itm")), bytes)) {
            notBrought->append(name);
            continue;
        }
        written.insert(target);
        // A replaced item is shown as it is now wherever it is placed.
        if (const std::shared_ptr<ZItem> stored = ZItem::peekItemFromStore(target))
            stored->reload();
        if (target != name)
            renamed.insert(name, target);
        // The data file it opens comes too, unless this library keeps one
        // of that name already.
        const std::shared_ptr<ZItem> item = ZItem::getItemFromStore(target);
        const QString dataFile
            = item ? ZTargetResolve::dataFileName(item->target, item->targetType, item->settings) : QString();
        if (!dataFile.isEmpty() && carriedData.contains(dataFile) && ZPathUtils::isSafeFileName(dataFile)
            && !QFileInfo::exists(data.filePath(dataFile)))
            writeBytes(data.filePath(dataFile), carriedData.value(dataFile));
    }
    QList<ZItemPlacement> kept;
    for (ZItemPlacement placement : std::as_const(placements)) {
        if (notBrought->contains(placement.filename))
            continue;
        placement.filename = renamed.value(placement.filename, placement.filename);
        kept.append(placement);
    }
    placements = kept;
    return true;
}

} // namespace

void ZEnvironmentView::copyItems()
{
    if (scene()->selectedItems().isEmpty())
        return;
    putOnClipboard(selectionPlacements(this, nullptr));
}

void ZEnvironmentView::cutItems()
{
    if (scene()->selectedItems().isEmpty())
        return;
    QList<ZGraphicsItem*> copied;
    const QList<ZItemPlacement> placements = selectionPlacements(this, &copied);
    // The children of an inline environment belong to its host, not to this
    // board's file: they are copied but never taken out of the scene.
    QList<ZGraphicsItem*> cut;
    for (ZGraphicsItem* graphic : std::as_const(copied)) {
        if (!graphic->parentItem())
            cut.append(graphic);
    }
    if (!cut.isEmpty() && m_undoStack) {
        auto* command = new ZDeleteCommand(this, cut);
        command->setText(QStringLiteral("Cut Item(s)"));
        m_undoStack->push(command);
    }
    putOnClipboard(placements);
}

// A paste under way: its graphics are made, then placed on the board, a
// slice at a time; the graphics made and not yet placed are its own.
struct ZEnvironmentView::PasteBuild
{
    std::shared_ptr<SceneItemsBuild> making;
    QList<ZItemPlacement> placed;
    QStringList notPasted;
    // Once made, in placement order, which is their stacking order.
    QList<ZGraphicsItem*> graphics;
    qsizetype placedCount = 0;

    ~PasteBuild()
    {
        for (qsizetype i = placedCount; i < graphics.size(); ++i)
            delete graphics.at(i);
    }
};

void ZEnvironmentView::pasteItems()
{
    // Every paste asked is told done, the one that finds nothing to paste too.
    bool started = false;
    const auto tellUnstarted = qScopeGuard([&] {
        if (!started)
            emit pasteDone();
    });
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasFormat(ZClipboardPayload::mimeType()))
        return;
    QList<ZItemPlacement> placements = ZClipboardPayload::read(data->data(ZClipboardPayload::mimeType()));
    if (placements.isEmpty())
        return;
    // From another library: the items themselves come, never what this
    // library holds under their names.
    QStringList notPasted;
    ZClipboardPayload::CarriedFiles files;
    if (!dynamic_cast<const CarriedMimeData*>(data) && data->hasFormat(ZClipboardPayload::filesMimeType())
        && ZClipboardPayload::readFiles(data->data(ZClipboardPayload::filesMimeType()), &files)
        && files.library != thisLibrary() && !bringItems(this, placements, files, &notPasted))
        return;
    // Copies keep the size they had on screen, at the paste position plus
    // their offset from the first copied item, wherever the view stands.
    QList<ZItemPlacement> placed = placements;
    for (ZItemPlacement& placement : placed) {
        if (m_currentScale > 0)
            placement.scale /= m_currentScale;
        const QPoint offset(qRound(placement.pos.x()), qRound(placement.pos.y()));
        placement.pos = mapToScene(m_pendingAddPos + offset);
    }
    auto paste = std::make_shared<PasteBuild>();
    // Made as an opened board makes its graphics: what a copy shows too
    // small to need its display picture is drawn from the smallest tier,
    // read ahead on a pool; a copy in view shows a stand-in until the level
    // of detail scales its picture on the pool.
    paste->making = startSceneItems(placed, true);
    paste->placed = placed;
    paste->notPasted = notPasted;
    m_pastes.append(paste);
    started = true;
    if (m_pastes.size() == 1)
        continuePastes();
}

void ZEnvironmentView::queuePasteSlice(int delayMs)
{
    if (m_pasteSliceQueued)
        return;
    m_pasteSliceQueued = true;
    QTimer::singleShot(delayMs, this, [this] {
        m_pasteSliceQueued = false;
        continuePastes();
    });
}

void ZEnvironmentView::continuePastes()
{
    // A prompt a finished paste shows runs the event loop: the slice queued
    // meanwhile waits for this one to end.
    if (m_pasteSliceRunning)
        return;
    m_pasteSliceRunning = true;
    const qint64 budget = boardSliceMs(PasteSliceMs);
    QElapsedTimer slice;
    slice.start();
    bool waiting = false;
    // Each slice goes at least one step further, however short the budget.
    for (bool first = true; !m_pastes.isEmpty() && (first || slice.elapsed() < budget); first = false) {
        const std::shared_ptr<PasteBuild> paste = m_pastes.first();
        if (paste->making) {
            const int left = int(budget - slice.elapsed());
            const SliceEnd end = continueSceneItems(*paste->making, std::max(0, left), false);
            if (end != SliceEnd::Done) {
                // Out of time, or the pictures read ahead are not at hand yet.
                waiting = end == SliceEnd::Waiting;
                break;
            }
            const std::vector<ZGraphicsItem*> made = takeSceneItems(*paste->making);
            paste->making.reset();
            for (qsizetype i = 0; i < paste->placed.size(); ++i) {
                if (ZGraphicsItem* graphic = made.at(size_t(i)))
                    paste->graphics.append(graphic);
                else if (!paste->notPasted.contains(paste->placed.at(i).filename))
                    paste->notPasted.append(paste->placed.at(i).filename);
            }
            continue;
        }
        if (paste->placedCount < paste->graphics.size()) {
            const QRectF inView = mapToScene(viewport()->rect()).boundingRect();
            do {
                ZGraphicsItem* graphic = paste->graphics.at(paste->placedCount++);
                // Edit mode may have changed since the graphic was made.
                applyModeFlags(graphic);
                graphic->setCursor(m_editMode ? Qt::SizeAllCursor : Qt::PointingHandCursor);
                scene()->addItem(graphic);
                if (graphic->standInShown() && graphic->sceneBoundingRect().intersects(inView))
                    queueLodRefresh(graphic);
            } while (paste->placedCount < paste->graphics.size() && slice.elapsed() < budget);
            continue;
        }
        m_pastes.removeFirst();
        // A copy deleted or cut while the paste went on belongs to that step.
        QList<ZGraphicsItem*> graphics;
        graphics.reserve(paste->graphics.size());
        for (ZGraphicsItem* graphic : std::as_const(paste->graphics)) {
            if (graphic->scene() == scene() && !graphic->isOffBoard())
                graphics.append(graphic);
        }
        paste->graphics.clear();
        // A paste that made nothing changes nothing: no command, no change mark.
        if (!graphics.isEmpty()) {
            if (m_undoStack) {
                m_undoStack->push(new ZPasteCommand(this, graphics));
            } else {
                for (ZGraphicsItem* graphic : std::as_const(graphics))
                    delete graphic;
            }
        }
        if (!paste->notPasted.isEmpty()) {
            ZPrompt::warning(this, QStringLiteral("Paste"),
                QStringLiteral("Not pasted: %1. The clipboard names these items without carrying them, and this "
                               "library holds no such item.")
                    .arg(paste->notPasted.join(QStringLiteral(", "))));
        }
        // Done once its step has put the copies on the board and selected them.
        ZBoardSteps::whenApplied(this, [this] { emit pasteDone(); });
    }
    m_pasteSliceRunning = false;
    if (!m_pastes.isEmpty())
        queuePasteSlice(waiting ? PasteWaitMs : 0);
}

void ZEnvironmentView::cancelPastes()
{
    // The graphics already placed go with the scene they are in.
    m_pastes.clear();
}

void ZEnvironmentView::pasteAtCenter()
{
    m_pendingAddPos = QPoint(qRound(width() / 2.0), qRound(height() / 2.0));
    pasteItems();
}

void ZEnvironmentView::deleteSelected()
{
    if (!m_editMode || !m_undoStack)
        return;
    QList<ZGraphicsItem*> graphics;
    const QList<QGraphicsItem*> selected = scene()->selectedItems();
    for (QGraphicsItem* item : selected) {
        if (!item->data(0).toBool() || item->parentItem())
            continue;
        if (auto* graphic = dynamic_cast<ZGraphicsItem*>(item))
            graphics.append(graphic);
    }
    if (!graphics.isEmpty())
        m_undoStack->push(new ZDeleteCommand(this, graphics));
}
