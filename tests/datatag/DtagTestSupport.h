#pragma once

// Small builders and whole-tree descriptions shared by the DataTag tests.

#include "ZDataRoot.h"
#include "ZDtgRecords.h"
#include "ZTreeItem.h"
#include "ZTreeModel.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QDataStream>
#include <QImage>
#include <QItemSelectionModel>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QUndoStack>

#include <algorithm>
#include <functional>
#include <memory>

namespace DtagTest {

inline QPixmap picture(int w, int h, QColor color = Qt::red)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h / 2, Qt::blue);
    return QPixmap::fromImage(image);
}

// A parentless row with the given field name (both text and value).
inline ZTreeItem* row(const QString& name, ZTreeItem* parent = nullptr)
{
    auto* item = new ZTreeItem(parent);
    item->setData(name, 0, Qt::EditRole);
    item->setData(name + QStringLiteral(" value"), 1, Qt::EditRole);
    if (parent)
        parent->appendChild(item);
    return item;
}

inline QString dtgFolder()
{
    return libraryFolder(QStringLiteral("dtg")).path();
}

inline QString dtgPath(const QString& bare)
{
    return libraryFolder(QStringLiteral("dtg")).filePath(bare);
}

// Writes the rows as a definition or hierarchy file in the definitions
// folder (our own writer); deletes the rows.
inline bool writeDefinition(const QString& bare, const QList<ZTreeItem*>& rows, bool hierarchy = false)
{
    const bool ok = ZDtgRecords::saveFile(dtgPath(bare), rows, hierarchy);
    qDeleteAll(rows);
    return ok;
}

// A file body of raw records after the header, for records our writer never
// makes (links at chosen places, odd tags).
inline QByteArray withHeader(quint32 magic, const std::function<void(QDataStream&)>& body)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << magic << quint32(1) << quint32(QDataStream::Qt_DefaultCompiledVersion);
    out.setVersion(QDataStream::Qt_DefaultCompiledVersion);
    body(out);
    return bytes;
}

inline QString pictureKey(const QPixmap& pixmap, bool content)
{
    if (pixmap.isNull())
        return QStringLiteral("null");
    if (!content)
        return QString::number(pixmap.cacheKey());
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    const QByteArray bits(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    return QStringLiteral("%1x%2:%3")
        .arg(image.width())
        .arg(image.height())
        .arg(QString::fromLatin1(QCryptographicHash::hash(bits, QCryptographicHash::Sha1).toHex().left(12)));
}

inline QString describeCell(const ZTreeItem::Cell& c, bool pictureContent)
{
    QStringList props;
    for (auto it = c.typeProperties.cbegin(); it != c.typeProperties.cend(); ++it)
        props << it.key() + QLatin1Char('=') + it.value().toString();
    props.sort();
    return QStringList{c.value.typeName() ? QString::fromLatin1(c.value.typeName()) : QStringLiteral("-"),
        c.value.toString(), c.text, c.font.toString(),
        QString::number(c.foreground.style()) + c.foreground.color().name(QColor::HexArgb),
        QString::number(c.background.style()) + c.background.color().name(QColor::HexArgb),
        pictureKey(c.decoration, pictureContent), pictureKey(c.originalImage, pictureContent),
        pictureKey(c.smallDecoration, pictureContent), c.toolTip, c.statusTip, QString::number(c.alignment),
        props.join(QLatin1Char(','))}
        .join(QLatin1Char('|'));
}

// One line per row, in pre-order, with its depth: the whole state of a tree.
inline QStringList describeRows(const QList<ZTreeItem*>& rows, bool pictureContent = false, int depth = 0)
{
    QStringList lines;
    for (const ZTreeItem* r : rows) {
        lines << QStringLiteral("%1 %2 kind=%3 file=%4 id=%5 || %6 || %7")
                     .arg(depth)
                     .arg(r->fieldUuid)
                     .arg(r->linkKind)
                     .arg(r->linkFile, r->rowId, describeCell(r->cell(0), pictureContent),
                         describeCell(r->cell(1), pictureContent));
        lines << describeRows(r->children(), pictureContent, depth + 1);
    }
    return lines;
}

inline QStringList describeModel(ZTreeModel& model, bool pictureContent = false)
{
    return describeRows(model.getItem(QModelIndex())->children(), pictureContent);
}

// The names (Field text) of a tree in pre-order, indented by depth.
inline QStringList names(const QList<ZTreeItem*>& rows, int depth = 0)
{
    QStringList lines;
    for (const ZTreeItem* r : rows) {
        lines << QString(depth * 2, QLatin1Char(' ')) + r->cell(0).text;
        lines << names(r->children(), depth + 1);
    }
    return lines;
}

// The same names as the proxy shows them: proves the model announced every
// change it made.
inline QStringList proxyNames(const QAbstractItemModel& proxy, const QModelIndex& parent = QModelIndex(), int depth = 0)
{
    QStringList lines;
    for (int r = 0; r < proxy.rowCount(parent); ++r) {
        const QModelIndex index = proxy.index(r, 0, parent);
        lines << QString(depth * 2, QLatin1Char(' ')) + index.data().toString();
        lines << proxyNames(proxy, index, depth + 1);
    }
    return lines;
}

// The tree model with its reset open to tests, which build trees by hand.
class TestModel : public ZTreeModel
{
public:
    using ZTreeModel::ZTreeModel;
    void rebuild(const std::function<void(ZTreeItem* root)>& build)
    {
        beginResetModel();
        getItem(QModelIndex())->deleteChildren();
        build(getItem(QModelIndex()));
        endResetModel();
    }
};

// A model as the views set it up: own undo stack, sort proxy (model order),
// selection model on the proxy.
struct Tree
{
    QUndoStack stack;
    QList<QString> headers{QStringLiteral("Field"), QStringLiteral("Value")};
    std::unique_ptr<TestModel> model;
    QSortFilterProxyModel proxy;
    std::unique_ptr<QItemSelectionModel> selection;

    Tree()
        : model(std::make_unique<TestModel>(headers, &stack))
    {
        proxy.setSourceModel(model.get());
        selection = std::make_unique<QItemSelectionModel>(&proxy);
        model->selectionModel = selection.get();
    }
    ~Tree()
    {
        stack.clear();
        selection.reset();
        proxy.setSourceModel(nullptr);
        model.reset();
    }

    ZTreeItem* root() const { return model->getItem(QModelIndex()); }
    QList<ZTreeItem*> top() const { return root()->children(); }

    // Replaces the rows with top-level rows named as given.
    void setTopRows(const QStringList& rowNames)
    {
        model->rebuild([&](ZTreeItem* root) {
            for (const QString& name : rowNames)
                row(name, root);
        });
    }

    QModelIndex viewIndex(ZTreeItem* item, int column = 0) const
    {
        return proxy.mapFromSource(model->indexOf(item, column));
    }
    void select(const QList<ZTreeItem*>& items, bool bothCells = false)
    {
        selection->clearSelection();
        for (ZTreeItem* item : items) {
            selection->select(viewIndex(item, 0), QItemSelectionModel::Select);
            if (bothCells)
                selection->select(viewIndex(item, 1), QItemSelectionModel::Select);
        }
        if (!items.isEmpty())
            selection->setCurrentIndex(viewIndex(items.last(), 0), QItemSelectionModel::NoUpdate);
    }
};

} // namespace DtagTest
