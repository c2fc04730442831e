// Undo and redo of an item editor's save: the item file goes back to the
// bytes it held, under the name it had, and the open boards follow.

#include "ZAtomicFile.h"
#include "ZBoardCommands.h"
#include "ZDataRoot.h"
#include "ZEnvironmentView.h"
#include "ZItem.h"
#include "ZItemRename.h"
#include "ZItemRepository.h"
#include "ZLogging.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>

ZEditItemCommand::ZEditItemCommand(ZEnvironmentView* board, QString oldName, QByteArray oldBytes, QString newName,
    QByteArray newBytes, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Edit Item"), parent)
    , board(board)
    , oldName(std::move(oldName))
    , oldBytes(std::move(oldBytes))
    , newName(std::move(newName))
    , newBytes(std::move(newBytes))
{ }

void ZEditItemCommand::undo()
{
    qCInfo(lcEnv).noquote() << "Undo edit item:" << newName << "->" << oldName;
    apply(newName, oldName, oldBytes);
}

void ZEditItemCommand::redo()
{
    if (firstRedo) {
        firstRedo = false;
        return;
    }
    qCInfo(lcEnv).noquote() << "Edit item:" << oldName << "->" << newName;
    apply(oldName, newName, newBytes);
}

void ZEditItemCommand::apply(const QString& from, const QString& to, const QByteArray& bytes)
{
    if (from != to) {
        const ZItemRename::Result renamed = ZItemRename::renameFiles(from, to);
        if (!renamed.ok) {
            qCWarning(lcEnv).noquote() << "edit item: cannot rename" << from << "to" << to << renamed.error;
            return;
        }
        // Every open board follows, as it followed the editor's rename.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            for (ZEnvironmentView* other : window->findChildren<ZEnvironmentView*>()) {
                if (!other->isOffscreen())
                    other->adoptItemRename(from, to);
            }
        }
    }
    const QString path = libraryFolder(QStringLiteral("itm")).filePath(to + QStringLiteral(".itm"));
    QString error;
    if (!writeFileAtomically(
            path, [&bytes](QIODevice* out) { return out->write(bytes) == bytes.size(); }, &error)) {
        qCWarning(lcEnv).noquote() << "edit item: cannot write" << to << error;
        return;
    }
    if (const std::shared_ptr<ZItem> item = ZItem::peekItemFromStore(to)) {
        item->reload();
        if (board && board->itemIndex())
            board->itemIndex()->upsertItem(item.get());
    }
    if (board) {
        // The graphics showing the item read it again, as after an agent's patch.
        board->refreshAfterAgentCommands(QJsonArray{QJsonObject{{QStringLiteral("verb"), QStringLiteral("patchItem")},
            {QStringLiteral("target"), to}, {QStringLiteral("status"), QStringLiteral("ok")}}});
        board->refreshMiniMap();
    }
}
