// The DataTag drop and paste over arbitrary bytes, as the model takes them
// from a drag or the clipboard: the bytes as DataTag rows and as value-list
// entries, each dropped as a copy, as a move of the selected rows and in the
// value-replacing mode, then undone and redone.
#include "ZDtgRecords.h"
#include "ZFuzzSupport.h"
#include "ZTestHooks.h"
#include "ZTreeItem.h"
#include "ZTreeModel.h"

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUndoStack>

#include <cstdint>

namespace {

// The rows every input is dropped on: "a" with a child, and "b".
QMimeData* baseRows = nullptr;

QMimeData* makeBaseRows()
{
    ZTreeItem a(nullptr);
    a.setData(QStringLiteral("a"), 0, Qt::EditRole);
    auto* child = new ZTreeItem(&a);
    child->setData(QStringLiteral("a1"), 0, Qt::EditRole);
    a.appendChild(child);
    ZTreeItem b(nullptr);
    b.setData(QStringLiteral("b"), 0, Qt::EditRole);
    b.setData(QStringLiteral("b value"), 1, Qt::EditRole);
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(ZTreeModel::PayloadStreamVersion);
    ZDtgRecords::write(stream, {{&a, -1}, {&b, -1}});
    auto* rows = new QMimeData;
    rows->setData(QLatin1String(ZTreeModel::DataTagMimeType), bytes);
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    zmSilenceQtMessages();
    static QTemporaryDir root;
    qputenv("ZELMOR_DATA_DIR", root.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    QDir(root.path()).mkpath(QStringLiteral("dtg"));
    baseRows = makeBaseRows();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const char* format : {ZTreeModel::DataTagMimeType, ZTreeModel::StandardItemMimeType}) {
        QMimeData payload;
        payload.setData(QLatin1String(format), bytes);
        for (int mode = 0; mode < 3; ++mode) {
            QUndoStack stack;
            QList<QString> headers{QStringLiteral("Field"), QStringLiteral("Value")};
            ZTreeModel model(headers, &stack);
            QItemSelectionModel selection(&model);
            model.selectionModel = &selection;
            model.undoStack = nullptr;
            model.dropMimeData(baseRows, Qt::CopyAction, -1, -1, QModelIndex());
            model.undoStack = &stack;
            // Into "a"; in the value-replacing mode, onto the value of "b".
            const QModelIndex target = mode == 2 ? model.index(1, 1) : model.index(0, 0);
            if (mode == 1 && model.rowCount() > 0)
                selection.select(model.index(model.rowCount() - 1, 0), QItemSelectionModel::Select);
            model.replaceOnDrop = mode == 2;
            const Qt::DropAction action = mode == 1 ? Qt::MoveAction : Qt::CopyAction;
            (void)model.dropMimeData(&payload, action, -1, mode == 2 ? 1 : -1, target);
            (void)model.dropMimeData(&payload, action, 0, -1, QModelIndex());
            while (stack.canUndo())
                stack.undo();
            while (stack.canRedo())
                stack.redo();
        }
    }
    ZTestHooks::resetTreeModelStores();
    return 0;
}
