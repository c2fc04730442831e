// The DataTag step of a rebuild: the fields of the definition files and the
// values of the hierarchy files, read through a working tree model.
#include "ZItemRepository.h"

#include "ZDataRoot.h"
#include "ZIndexPass.h"
#include "ZTreeItem.h"
#include "ZTreeModel.h"

#include <QSqlQuery>
#include <QUndoStack>

#include <memory>

namespace {

// The tree model of one rebuild with its own undo stack; both live for the
// DataTag step only. Rows that decodeFile hands back are not in the root's
// children, so they are deleted here once indexed.
struct DataTagWork
{
    // Declared ahead of the model so that it is destroyed after it: members go in reverse order,
    // and the model is handed a raw pointer to this stack.
    std::unique_ptr<QUndoStack> undoStack;
    std::unique_ptr<ZTreeModel> model;

    ZTreeItem* root() const { return model->getItem(QModelIndex()); }

    // Empties the tree (no view shows this model, so there is nobody to tell)
    // and decodes the file by its path, which always reads the disk.
    QList<ZTreeItem*> decode(const QString& path)
    {
        // Rows of the file before may still hang under the root, so pointers from an earlier
        // decode must not be used past this call.
        root()->deleteChildren();
        QList<ZTreeItem*> rows;
        for (const auto& [row, item] : model->decodeFile(path, 0, -1, root(), false))
            rows.append(item);
        return rows;
    }

    // Call it after the last use of the rows. A row that is a child of the root is left to the
    // tree, since deleting it here as well would free it twice.
    void release(const QList<ZTreeItem*>& rows)
    {
        for (ZTreeItem* row : rows) {
            if (root()->indexOfChild(row) < 0)
                delete row;
        }
    }
};

// A missing key gives a typed null, which is bound as SQL NULL. A key that is present keeps its
// value, even an empty string.
QVariant nullIfAbsent(const QVariantHash& properties, const QString& key)
{
    const auto it = properties.constFind(key);
    return it == properties.cend() ? QVariant(QMetaType(QMetaType::QString)) : it.value();
}

QVariant blobOrNull(const QByteArray& bytes)
{
    return bytes.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(bytes);
}

} // namespace

// Queues a single task. The folder is listed only when that task runs, and both the repository and
// the pass must still exist then, as they are captured by pointer and by reference.
void ZItemRepository::queueRebuildDataTags(ZIndexPass& pass, PassTasks& out)
{
    out.push_back([this, &pass] {
        auto batch = pass.openBatch(database());
        recreateTables({QStringLiteral("datag_fields"), QStringLiteral("hierarchy_values")});

        // Shared because each task below holds a copy: the struct itself cannot be copied, as its
        // members are unique pointers.
        auto work = std::make_shared<DataTagWork>();
        work->undoStack = std::make_unique<QUndoStack>();
        QList<QString> headers{tr("Field"), tr("Value")};
        work->model = std::make_unique<ZTreeModel>(headers, work->undoStack.get(), nullptr);
        // An error is reported but stops nothing: the file's task goes on with whatever rows it
        // got back.
        connect(work->model.get(), &ZTreeModel::fileError, this, [this](const QString& title, const QString& message) {
            emit errorOccurred(title + QStringLiteral(": ") + message);
        });

        const QDir folder = libraryFolder(QStringLiteral("dtg"));
        // The pattern must match the whole name, so a .dtgh file is not listed here too.
        const QStringList definitions = folder.entryList({QStringLiteral("*.dtg")}, QDir::Files, QDir::NoSort);
        const QStringList hierarchies = folder.entryList({QStringLiteral("*.dtgh")}, QDir::Files, QDir::NoSort);
        const int total = int(definitions.size() + hierarchies.size());

        PassTasks tasks;
        int done = 0;
        for (const QString& file : definitions) {
            // The count is captured by value, so each task keeps its own number. With 3
            // definitions and 2 hierarchies, total is 5: the definitions report 0 to 2, the
            // hierarchies 3 and 4, the closing task 5.
            tasks.push_back([this, work, done, total, path = folder.filePath(file)] {
                emit progressUpdated(done, total, tr("Rebuilding data tags...") + m_progressSuffix);
                const QList<ZTreeItem*> rows = work->decode(path);
                QSqlQuery insert(database());
                insert.prepare(QStringLiteral("INSERT OR REPLACE INTO datag_fields(uid, field, decoration, treetype, "
                                              "valuetype, numlines) VALUES(?, ?, ?, ?, ?, ?)"));
                // All six places are bound again for each row, so no value carries over from the
                // row before.
                for (ZTreeItem* row : rows) {
                    const QVariantHash properties = row->data(ZTreeItem::ValueTypeRole, 1).toHash();
                    insert.bindValue(0, row->data(ZTreeItem::FieldUuidRole, 0));
                    insert.bindValue(1, row->data(Qt::DisplayRole, 0));
                    insert.bindValue(2, blobOrNull(pixmapToBlob(treeItemDecorations(row, 0))));
                    insert.bindValue(3, row->data(ZTreeItem::LinkKindRole, 0));
                    insert.bindValue(4, nullIfAbsent(properties, QStringLiteral("type")));
                    insert.bindValue(5, nullIfAbsent(properties, QStringLiteral("numlines")));
                    insert.exec();
                }
                work->release(rows);
            });
            ++done;
        }
        for (const QString& file : hierarchies) {
            tasks.push_back([this, work, done, total, path = folder.filePath(file)] {
                emit progressUpdated(done, total, tr("Rebuilding data tags...") + m_progressSuffix);
                const QList<ZTreeItem*> rows = work->decode(path);
                // An empty list has no first row to take, and nothing to release.
                if (rows.isEmpty())
                    return;
                QSqlDatabase db = database();
                QSqlQuery field(db);
                field.prepare(QStringLiteral(
                    "INSERT OR REPLACE INTO datag_fields(uid, field, decoration, treetype) VALUES(?, ?, ?, ?)"));
                // The first row is the hierarchy's field, the others its values: 4 rows give one
                // datag_fields row and three hierarchy_values rows.
                ZTreeItem* first = rows.first();
                field.addBindValue(first->data(ZTreeItem::FieldUuidRole, 0));
                field.addBindValue(first->data(Qt::DisplayRole, 0));
                field.addBindValue(blobOrNull(pixmapToBlob(treeItemDecorations(first, 0))));
                field.addBindValue(first->data(ZTreeItem::LinkKindRole, 0));
                field.exec();
                QSqlQuery value(db);
                value.prepare(
                    QStringLiteral("INSERT OR REPLACE INTO hierarchy_values(uid, value, decoration) VALUES(?, ?, ?)"));
                for (qsizetype i = 1; i < rows.size(); ++i) {
                    value.bindValue(0, rows.at(i)->data(ZTreeItem::FieldUuidRole, 0));
                    value.bindValue(1, rows.at(i)->data(Qt::DisplayRole, 0));
                    value.bindValue(2, blobOrNull(pixmapToBlob(treeItemDecorations(rows.at(i), 0))));
                    value.exec();
                }
                work->release(rows);
            });
            ++done;
        }
        // Mutable, because it resets its own captured copies. With no files at all it is the only
        // task, and the recreated tables stay empty.
        tasks.push_back([this, total, work, batch]() mutable {
            emit progressUpdated(total, total, tr("Done"));
            work.reset();
            batch.reset();
        });
        // Put at the front, so the files are indexed before the steps already waiting in the pass.
        pass.prepend(std::move(tasks));
    });
}
