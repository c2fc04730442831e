// Reading definition, hierarchy and value-list files into the process-wide
// caches, and the record stream they share with the clipboard.
#include "ZTreeModel.h"

#include "ZDataRoot.h"
#include "ZDtgRecords.h"
#include "ZDtgStreamReader.h"
#include "ZFileHeader.h"
#include "ZLogging.h"
#include "ZPathUtils.h"
#include "ZTestHooks.h"
#include "ZTreeItem.h"
#include "ZValueListFile.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QStandardItem>

namespace {

using RowPairs = ZTreeModel::RowPairs;
using ErrorList = QList<std::pair<QString, QString>>;

struct Stores
{
    QHash<QString, QList<ZTreeItem*>> tree;
    QHash<QString, QList<ZTreeItem*>> hierarchy;
    QHash<QString, QList<QStandardItem*>> lists;
    // Bare file name -> the bare names of every file its cached rows came
    // from through links, directly or through others.
    QHash<QString, QSet<QString>> linkedFrom;

    // The one instance is a function static, so this runs at process exit and frees whatever rows
    // and entries are still cached.
    ~Stores() { clear(); }
    void clear()
    {
        for (const auto& rows : std::as_const(tree))
            qDeleteAll(rows);
        for (const auto& rows : std::as_const(hierarchy))
            qDeleteAll(rows);
        for (const auto& entries : std::as_const(lists))
            qDeleteAll(entries);
        // The maps still hold pointers to the deleted objects at this point. They have to be
        // emptied because the same Stores object stays in use after
        // ZTestHooks::resetTreeModelStores.
        tree.clear();
        hierarchy.clear();
        lists.clear();
        linkedFrom.clear();
    }
};

Stores& stores()
{
    static Stores s;
    return s;
}

// One read, with the files being read (outermost first) to cut link loops,
// the errors to report, and the files that links reached.
struct ReadContext
{
    QStringList chain;
    ErrorList errors;
    QSet<QString> linked;
};

QString tr(const char* text)
{
    return QCoreApplication::translate("ZTreeModel", text);
}

// Drops any folder part. The result is the key under which readStored files rows and links, and
// the form in which names are compared in the link chain.
QString bareName(const QString& name)
{
    return QFileInfo(name).fileName();
}

// Only the suffix decides, in either case: "a.b.DTG" is a definition, while a name with another
// suffix or none is treated as a hierarchy.
bool isDefinitionName(const QString& name)
{
    return QFileInfo(name).suffix().toLower() == QLatin1String("dtg");
}

QString openErrorTitle(const QString& bare)
{
    return QStringLiteral("Unable to open file ") + bare;
}

QString openErrorMessage(const QString& reason)
{
    return reason + QStringLiteral("\nNote: All datags must be in the same folder");
}

void dropCached(const QString& bare, bool hierarchy)
{
    auto& store = hierarchy ? stores().hierarchy : stores().tree;
    const auto it = store.find(bare);
    if (it == store.end())
        return;
    // The map holds plain pointers, so erasing the entry alone would leak the rows. Lists that
    // callers got from readStored point to these same rows and are dangling afterwards.
    qDeleteAll(*it);
    store.erase(it);
}

// Overwrites the kind through the whole subtree, including kinds set by links nested inside the
// file. The drag code treats a row with a kind but an empty linkFile as the inside of a linked
// subtree and leaves it out of a move.
void markLinked(ZTreeItem* row, qint32 kind)
{
    row->linkKind = kind;
    for (ZTreeItem* child : row->children())
        markLinked(child, kind);
}

// The one row a hierarchy link stands for: the file's first row without its
// children, showing the chosen entry in its Value cell.
ZTreeItem* hierarchyLinkRow(const ZTreeItem* first, ZTreeItem* parent)
{
    auto* row = new ZTreeItem(parent);
    row->copyItemDataFrom(first, false);
    // The search starts at the first row itself and goes down through its children, so an entry at
    // any depth can be the chosen one.
    const ZTreeItem* chosen
        = first->rowId.isEmpty() ? nullptr : ZTreeModel::findItemByID({const_cast<ZTreeItem*>(first)}, first->rowId);
    if (chosen) {
        row->cell(1) = chosen->cell(0);
    } else if (const ZTreeItem* entry = first->child(0)) {
        // Reached when no entry was chosen or the chosen id is no longer in the file. The first
        // child then stands in, and its id is stored so that the row names the entry it shows.
        // Without children the Value cell stays as copied.
        row->cell(1) = entry->cell(0);
        row->rowId = entry->fieldUuid;
    }
    return row;
}

// Loads one value list unless it is cached already. A failed read stores nothing, so the next row
// that names the same list tries the file again and adds another error.
void ensureList(const QString& name, ReadContext& ctx)
{
    if (name.isEmpty())
        return;
    QString path = name;
    if (QFileInfo(name).isRelative()) {
        if (!ZPathUtils::isSafeFileName(name)) {
            qCWarning(lcDtag).noquote() << "loadListFile: refused the name" << name;
            ctx.errors.append({QStringLiteral("Unable to open file"),
                QStringLiteral("Unable to open file: ") + name + QStringLiteral("   ")
                    + tr("The name is not a valid file name.")});
            return;
        }
        // The store is keyed by this resolved path, not by the relative name, so anyone looking up
        // a list has to build the same path.
        path = libraryFolder(QStringLiteral("dtg")).filePath(name);
    }
    if (stores().lists.contains(path))
        return;
    QList<QStandardItem*> entries;
    QString error;
    if (!ZValueListFile::readFile(path, &entries, &error)) {
        qCWarning(lcDtag).noquote() << "loadListFile: unable to open" << path << error;
        ctx.errors.append({QStringLiteral("Unable to open file"),
            QStringLiteral("Unable to open file: ") + path + QStringLiteral("   ") + error});
        return;
    }
    for (QStandardItem* entry : std::as_const(entries)) {
        const QVariant decoration = entry->data(Qt::DecorationRole);
        // The decoration may arrive as an image or as a pixmap; anything else gives a null pixmap
        // and the entry gets no small picture. Scaling keeps the proportions within 48 by 48 and
        // also enlarges: 96x48 and 24x12 both become 48x24.
        const QPixmap picture = decoration.typeId() == QMetaType::QImage
            ? QPixmap::fromImage(decoration.value<QImage>())
            : decoration.value<QPixmap>();
        if (!picture.isNull())
            entry->setData(
                picture.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation), ZTreeItem::SmallDecorationRole);
    }
    stores().lists.insert(path, entries);
}

// Runs for each row as it is read, so the lists of its combo cells are requested before the row is
// placed. A list that fails to load adds an error but does not stop the read.
void loadComboLists(const ZTreeItem* row, ReadContext& ctx)
{
    for (int column = 0; column < 2; ++column) {
        const QVariantHash& props = row->cell(column).typeProperties;
        if (props.value(QStringLiteral("type")).toString() == QLatin1String("combo"))
            ensureList(props.value(QStringLiteral("comboItemsFilename")).toString(), ctx);
    }
}

// Declared ahead because reading is recursive: readStored calls readDevice, that calls
// readRecords, a link record there calls decodeNamed, and that comes back to readStored for the
// linked file.
std::optional<QList<ZTreeItem*>> readStored(const QString& name, bool hierarchy, ReadContext& ctx);

RowPairs decodeNamed(const QString& name, int row, ZTreeItem* parent, bool link, ReadContext& ctx)
{
    const bool hierarchy = !isDefinitionName(name);
    const auto cached = readStored(name, hierarchy, ctx);
    if (!cached)
        return {};
    RowPairs pairs;
    // A linked hierarchy shrinks to one row showing the chosen entry, and an empty one gives no
    // row. Opened directly, a hierarchy is copied whole like a definition. Either way the caller
    // gets copies, never the cached rows.
    if (hierarchy && link) {
        if (!cached->isEmpty())
            pairs.append({row, hierarchyLinkRow(cached->first(), parent)});
    } else {
        pairs = ZTreeModel::copyTree(*cached, row, parent);
    }
    if (link && !pairs.isEmpty()) {
        // Only the first row carries the file name, while the loop below marks the rows of the
        // whole link with its kind.
        pairs.first().second->linkFile = bareName(name);
        for (const auto& pair : std::as_const(pairs))
            markLinked(pair.second, hierarchy ? 2 : 1);
    }
    return pairs;
}

// Reads records until the end of the stream. Rows are read iteratively: a
// row with children becomes the parent of the records that follow until its
// count is used up. With a replace column (0 or 1), each top-level record's
// cell goes into a holder row under `parent` and its subtree is dropped.
RowPairs readRecords(
    QDataStream& stream, int row, int replaceColumn, ZTreeItem* parent, ReadContext& ctx, QString* damage)
{
    struct Frame
    {
        ZTreeItem* parent;
        // Children still expected under this parent. It is signed because a linked file may bring
        // more rows than were left, which takes it below zero.
        qint64 remaining;
        int position;
    };
    ZDtgStreamReader reader(stream);
    QList<Frame> frames;
    RowPairs pairs;
    // Runs parallel to pairs: the column each top-level record was written for, with -1 for a
    // whole row or a linked one. The replace step at the end picks its source cell by it.
    QList<int> recordColumns;
    int rowNumber = row;

    auto place = [&](ZTreeItem* item, int column) {
        if (frames.isEmpty()) {
            pairs.append({rowNumber++, item});
            recordColumns.append(column);
        } else {
            Frame& frame = frames.last();
            frame.parent->insertChild(frame.position++, item);
            --frame.remaining;
        }
    };
    // A loop, because one row can complete several levels. With A holding only B and B holding
    // only C, A's count reaches 0 when B is placed, but A stays open below B; placing C then
    // closes both.
    auto closeFrames = [&] {
        while (!frames.isEmpty() && frames.last().remaining <= 0)
            frames.removeLast();
    };
    auto currentParent = [&] { return frames.isEmpty() ? parent : frames.last().parent; };

    while (!reader.atEnd()) {
        const qint32 tag = reader.readInt32();
        if (!reader.ok())
            break;
        if (tag == ZDtgRecords::RowRecord) {
            const qint32 count = reader.readInt32();
            const qint32 column = reader.readInt32();
            if (!reader.ok())
                break;
            if (count < 0) {
                reader.fail(tr("a row has a negative number of children"));
                break;
            }
            // The parent is set here, but the row enters the parent's children only in place().
            // Until then nothing else refers to it, so a failed readRecord must delete it
            // directly.
            auto* item = new ZTreeItem(currentParent());
            if (!item->readRecord(reader)) {
                delete item;
                break;
            }
            loadComboLists(item, ctx);
            // Placed before the depth check, so a refusal there needs no delete of its own: the
            // row already belongs to the rows that are discarded below.
            place(item, column);
            if (count > 0) {
                if (frames.size() >= ZTreeModel::MaxRowDepth) {
                    reader.fail(tr("rows are nested too deeply"));
                    break;
                }
                // Example: A with count 2, B with 1, then C and D with 0. A opens a frame, B goes
                // in at position 0 and opens its own, C fills B and closes it, and D lands in A at
                // position 1 and closes A.
                frames.append({item, count, 0});
            } else {
                closeFrames();
            }
        } else if (tag == ZDtgRecords::DefinitionLink || tag == ZDtgRecords::HierarchyLink) {
            const QString name = reader.readString();
            if (!reader.ok())
                break;
            ZTreeItem* linkParent = currentParent();
            const RowPairs linked = decodeNamed(name, 0, linkParent, true, ctx);
            for (const auto& pair : linked) {
                if (frames.isEmpty()) {
                    place(pair.second, -1);
                } else {
                    Frame& frame = frames.last();
                    // Inserted without place(), which would lower the remaining count too; the
                    // whole link is subtracted once below.
                    frame.parent->insertChild(frame.position++, pair.second);
                }
            }
            // The linked rows count toward the parent's children; when the
            // file now gives another number, the count runs out early or late
            // and the following records stay under the nearest open parent.
            if (!frames.isEmpty()) {
                // With 3 children expected and a link giving 2 rows, 1 is left for the next
                // record. A link that was cut or failed gives 0 rows and leaves the count as it
                // was.
                frames.last().remaining -= linked.size();
                closeFrames();
            }
        }
        // Any other tag is skipped; the next value is read as a new tag.
    }

    if (!reader.ok()) {
        // A damaged stream yields nothing at all, not even the top-level rows that were complete
        // before the damage.
        for (const auto& pair : std::as_const(pairs))
            delete pair.second;
        if (damage)
            *damage = reader.error();
        return {};
    }
    if (replaceColumn == 0 || replaceColumn == 1) {
        for (qsizetype i = 0; i < pairs.size(); ++i) {
            ZTreeItem* read = pairs[i].second;
            // A record written for a single cell supplies that cell even if the target is the
            // other column: one written for column 0 and dropped on column 1 fills the holder's
            // cell 1 from its cell 0. A whole-row record supplies the target column.
            const int source = recordColumns[i] == 0 || recordColumns[i] == 1 ? recordColumns[i] : replaceColumn;
            auto* holder = new ZTreeItem(parent);
            holder->cell(replaceColumn) = read->cell(source);
            delete read;
            // In this mode the first member of the pair is the column to replace, not a row
            // number.
            pairs[i] = {replaceColumn, holder};
        }
    }
    return pairs;
}

bool readDevice(QIODevice* device, bool hierarchy, QList<ZTreeItem*>* rows, QString* error, ReadContext& ctx)
{
    // Emptied first, so that each failure below leaves the caller with no rows.
    rows->clear();
    QDataStream stream(device);
    if (!ZFileHeader::read(stream, hierarchy ? ZFileHeader::MagicHierarchy : ZFileHeader::MagicDataTag)) {
        *error = hierarchy ? tr("The file is not a DataTag hierarchy.") : tr("The file is not a DataTag definition.");
        return false;
    }
    QString damage;
    // Whole rows without a parent, since they will belong to the cache or to the caller and not to
    // a tree.
    const RowPairs pairs = readRecords(stream, 0, -1, nullptr, ctx, &damage);
    if (!damage.isEmpty()) {
        *error = tr("The file is damaged: %1.").arg(damage);
        return false;
    }
    for (const auto& pair : pairs)
        rows->append(pair.second);
    return true;
}

std::optional<QList<ZTreeItem*>> readStored(const QString& name, bool hierarchy, ReadContext& ctx)
{
    Stores& s = stores();
    auto& store = hierarchy ? s.hierarchy : s.tree;
    if (const auto it = store.constFind(name); it != store.constEnd()) {
        // A hit must report its links too. The file now being read depends on this one and on
        // everything it reached, and has to be dropped when any of them is removed.
        ctx.linked.insert(name);
        ctx.linked.unite(s.linkedFrom.value(name));
        return *it;
    }

    const QString bare = bareName(name);
    if (!ZPathUtils::isSafeFileName(bare)) {
        qCWarning(lcDtag).noquote() << "decodeFile: refused the name" << name;
        ctx.errors.append({openErrorTitle(bare), openErrorMessage(tr("The name is not a valid file name."))});
        return std::nullopt;
    }
    // A file that links itself, directly or through others, is cut at the
    // first repeat; deep chains of distinct files are cut too.
    if (ctx.chain.contains(bare)) {
        qCWarning(lcDtag).noquote() << "decodeFile: link loop cut at" << bare << "linked from" << ctx.chain.last();
        return std::nullopt;
    }
    // A cut, here or at a loop, is only logged: no error is added, and the file holding the link
    // goes on loading without those rows.
    if (ctx.chain.size() >= ZTreeModel::MaxLinkDepth) {
        qCWarning(lcDtag).noquote() << "decodeFile: links nested too deeply, cut at" << bare;
        return std::nullopt;
    }

    const QString path = libraryFolder(QStringLiteral("dtg")).filePath(bare);
    QFile file(path);
    // A device or pipe in the folder could block the reader for ever.
    const QFileInfo info(path);
    // A missing file passes on purpose, so that open() fails and supplies the system's own reason
    // for the message.
    const bool regular = !info.exists() || info.isFile();
    if (!regular || !file.open(QIODevice::ReadOnly)) {
        const QString reason = regular ? file.errorString() : tr("Not a regular file");
        qCWarning(lcDtag).noquote() << "decodeFile: unable to open" << name << reason;
        ctx.errors.append({openErrorTitle(bare), openErrorMessage(reason)});
        return std::nullopt;
    }

    ctx.chain.append(bare);
    // Set aside so that only files reached from this one are collected during its read. If A links
    // B and B links C, then B ends up with {C} and A with {B, C}.
    const QSet<QString> outerLinked = std::exchange(ctx.linked, {});
    QList<ZTreeItem*> rows;
    QString error;
    const bool read = readDevice(&file, hierarchy, &rows, &error, ctx);
    const QSet<QString> ownLinks = std::exchange(ctx.linked, outerLinked);
    // Must come before the failure return. A name left in the chain would make a later link to the
    // same file look like a loop.
    ctx.chain.removeLast();
    if (!read) {
        qCWarning(lcDtag).noquote() << "decodeFile: unable to read" << name << error;
        ctx.errors.append({openErrorTitle(bare), error});
        return std::nullopt;
    }
    qCInfo(lcDtag).noquote() << "decodeFile: loaded" << rows.size() << "items from" << name;

    // Inserting over an existing key would replace the list without deleting its rows.
    dropCached(bare, hierarchy);
    store.insert(bare, rows);
    s.linkedFrom.insert(bare, ownLinks);
    ctx.linked.insert(bare);
    ctx.linked.unite(ownLinks);
    return rows;
}

} // namespace

QHash<QString, QList<ZTreeItem*>>& ZTreeModel::treeStore()
{
    return stores().tree;
}

QHash<QString, QList<ZTreeItem*>>& ZTreeModel::hierarchyStore()
{
    return stores().hierarchy;
}

QHash<QString, QList<QStandardItem*>>& ZTreeModel::listStore()
{
    return stores().lists;
}

void ZTestHooks::resetTreeModelStores()
{
    // Row and entry pointers taken from the stores earlier are dangling after this.
    stores().clear();
}

void ZTreeModel::emitErrors(const QList<std::pair<QString, QString>>& errors)
{
    for (const auto& [title, message] : errors)
        emit fileError(title, message);
}

ZTreeModel::RowPairs ZTreeModel::decodeFile(QString name, int row, int column, ZTreeItem* parent, bool link)
{
    qCInfo(lcDtag).noquote() << "decodeFile:" << name << "treeType:" << (isDefinitionName(name) ? 1 : 2);
    ReadContext ctx;
    RowPairs pairs = decodeNamed(name, row, parent, link, ctx);
    // In the value-replacing mode each produced row hands its cell to a
    // holder under the row to change; the root (the headers) is never one.
    if (replaceOnDrop && (column == 0 || column == 1) && parent && parent != rootItem) {
        // As in readRecords, the pair's number becomes the column to replace. Here the cell is
        // always taken from that same column.
        for (auto& pair : pairs) {
            auto* holder = new ZTreeItem(parent);
            holder->cell(column) = pair.second->cell(column);
            delete pair.second;
            pair = {column, holder};
        }
    }
    // Errors are collected during the read and signalled only now, when the rows are complete.
    // Rows may be returned along with errors, for example when only a linked file failed.
    emitErrors(ctx.errors);
    return pairs;
}

ZTreeModel::RowPairs ZTreeModel::decodeFile(QString name, int row, int column, const QModelIndex& parent, bool link)
{
    return decodeFile(name, row, column, getItem(parent), link);
}

ZTreeModel::RowPairs ZTreeModel::loadData(int row, int column, ZTreeItem* parent, QDataStream& stream)
{
    ReadContext ctx;
    QString damage;
    const bool replacing = replaceOnDrop && (column == 0 || column == 1) && parent && parent != rootItem;
    RowPairs pairs = readRecords(stream, row, replacing ? column : -1, parent, ctx, &damage);
    // Damage is logged without a fileError signal; the signals below cover only the linked files
    // and value lists met on the way.
    if (!damage.isEmpty())
        qCWarning(lcDtag).noquote() << "loadData: refused damaged rows:" << damage;
    emitErrors(ctx.errors);
    return pairs;
}

void ZTreeModel::loadListFile(QString name)
{
    ReadContext ctx;
    ensureList(name, ctx);
    emitErrors(ctx.errors);
}

void ZTreeModel::removeStoredFilename(const QString& name, bool hierarchy)
{
    Stores& s = stores();
    const QString bare = bareName(name);
    dropCached(bare, hierarchy);
    s.linkedFrom.remove(bare);
    // Files whose cached rows include this one's through links hold its old
    // rows; they are read again too.
    const QStringList keys = s.linkedFrom.keys();
    // Works on a copy of the keys because entries are removed inside the loop. One pass is enough,
    // as each set already includes files reached through other files.
    for (const QString& key : keys) {
        if (!s.linkedFrom.value(key).contains(bare))
            continue;
        dropCached(key, !isDefinitionName(key));
        s.linkedFrom.remove(key);
    }
}

std::optional<QList<ZTreeItem*>> ZTreeModel::cachedFile(
    const QString& name, bool hierarchy, QString* errorTitle, QString* errorMessage)
{
    ReadContext ctx;
    const auto rows = readStored(name, hierarchy, ctx);
    if (!rows && !ctx.errors.isEmpty()) {
        if (errorTitle)
            *errorTitle = ctx.errors.last().first;
        if (errorMessage)
            *errorMessage = ctx.errors.last().second;
    }
    return rows;
}

bool ZTreeModel::readFileRows(QIODevice* device, bool hierarchy, QList<ZTreeItem*>* rows, QString* error)
{
    ReadContext ctx;
    QString reason;
    // Failures of linked files or value lists stay in the context and do not make the read fail.
    // On success the error text is overwritten with an empty one.
    const bool read = readDevice(device, hierarchy, rows, &reason, ctx);
    if (error)
        *error = reason;
    return read;
}

ZTreeModel::RowPairs ZTreeModel::copyTree(const QList<ZTreeItem*>& rows, int row, ZTreeItem* parent)
{
    RowPairs pairs;
    pairs.reserve(rows.size());
    for (const ZTreeItem* source : rows) {
        auto* copy = new ZTreeItem(parent);
        copy->copyItemDataFrom(source, true);
        // Numbers run on from the given row: three rows from 5 get 5, 6 and 7.
        pairs.append({row++, copy});
    }
    return pairs;
}

QList<ZTreeItem*> ZTreeModel::copyTree(const RowPairs& pairs)
{
    QList<ZTreeItem*> copies;
    copies.reserve(pairs.size());
    for (const auto& pair : pairs) {
        auto* copy = new ZTreeItem(nullptr);
        copy->copyItemDataFrom(pair.second, true);
        copies.append(copy);
    }
    return copies;
}

ZTreeItem* ZTreeModel::findItemByID(const QList<ZTreeItem*>& rows, const QString& uuid)
{
    // Depth first, each row before its children, so with duplicate ids the first in display order
    // of the unsorted tree wins. Null when no row matches.
    for (ZTreeItem* row : rows) {
        if (row->fieldUuid == uuid)
            return row;
        if (ZTreeItem* found = findItemByID(row->children(), uuid))
            return found;
    }
    return nullptr;
}
