// Writes the seed corpora of the fuzz targets with the program's own
// writers: item files with and without pictures and with each picture tier
// stored alone, path-variable files, and DataTag drag payloads of both
// accepted formats. Run by the fuzz build: zm_fuzz_seeds <output folder>.
#include "ZFileHeader.h"
#include "ZItem.h"
#include "ZPathVariables.h"
#include "ZTreeItem.h"
#include "ZTreeModel.h"

#include <QBuffer>
#include <QDataStream>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPainter>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QUndoStack>

#include <array>
#include <cstdio>
#include <memory>

namespace {

bool ok = true;

void check(bool done, const QString& what)
{
    if (!done) {
        std::fprintf(stderr, "zm_fuzz_seeds: could not write %s\n", qPrintable(what));
        ok = false;
    }
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    check(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(), path);
}

QImage picture(QSize size, bool alpha)
{
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? QColor(0, 0, 0, 0) : QColor(Qt::white));
    QPainter painter(&image);
    painter.setBrush(QColor(200, 60, 30, alpha ? 160 : 255));
    painter.drawEllipse(QRect(QPoint(0, 0), size).adjusted(2, 2, -2, -2));
    return image;
}

// An item with every record field in use.
ZItem richItem()
{
    ZItem item;
    item.targetType = QStringLiteral("file");
    item.target = QStringLiteral("${DOCUMENTS}/notes/plan.pdf");
    item.label = QStringLiteral("Plan");
    item.hasLabel = true;
    item.labelFont = QFont(QStringLiteral("DejaVu Sans"), 13, QFont::Bold);
    item.labelForeground = Qt::black;
    item.labelBackground = QColor(255, 255, 0, 128);
    item.labelAlignment = Qt::AlignLeft | Qt::AlignTop;
    item.labelPosition = 2;
    item.lockAspectRatio = true;
    item.datatagFilename = QStringLiteral("Documents.dtg");
    item.datatagValues.insert(QLatin1String(ZItem::TitleFieldUuid), QVariantList{QStringLiteral("Plan")});
    item.datatagValues.insert(QStringLiteral("0b4c7d52-1111-4e0e-9a55-3c1f9c3f0a01"), 42);
    item.datatagValues.insert(QStringLiteral("0b4c7d52-2222-4e0e-9a55-3c1f9c3f0a02"), QDate(2024, 5, 17));
    item.datatagValues.insert(QStringLiteral("0b4c7d52-3333-4e0e-9a55-3c1f9c3f0a03"),
        QVariantList{QStringLiteral("Red"), QImage(picture(QSize(8, 8), false))});
    item.settings.insert(QStringLiteral("isLink"), true);
    item.settings.insert(QStringLiteral("inputParameters"), QStringLiteral("--page 3"));
    item.settings.insert(QStringLiteral("customIcon"), picture(QSize(16, 16), true));
    return item;
}

// The item with the header of `formatVersion` and the given raw tiers (null:
// the tiers the writer encodes from the item's picture).
QByteArray itemBytes(const ZItem& item, quint32 formatVersion, const QByteArray* rawTiers)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream stream(&buffer);
    ZFileHeader::write(stream, ZFileHeader::MagicItem, formatVersion);
    item.saveTiered(stream, rawTiers);
    check(stream.status() == QDataStream::Ok, QStringLiteral("an item record"));
    return bytes;
}

void writeItems(const QDir& out, const QDir& scratch)
{
    ZItem plain = richItem();
    writeBytes(out.filePath(QStringLiteral("no-picture.itm")), itemBytes(plain, ZItem::FormatVersion, nullptr));
    writeBytes(out.filePath(QStringLiteral("format-2.itm")), itemBytes(plain, 2, nullptr));

    // A template that names itself: the chain reader must end.
    ZItem looped = plain;
    looped.templateRef = QStringLiteral("fuzz");
    writeBytes(out.filePath(QStringLiteral("self-template.itm")), itemBytes(looped, ZItem::FormatVersion, nullptr));

    ZItem opaque;
    opaque.targetType = QStringLiteral("none");
    opaque.hasImage = true;
    opaque.image = picture(QSize(300, 180), false);
    writeBytes(out.filePath(QStringLiteral("opaque.itm")), itemBytes(opaque, ZItem::FormatVersion, nullptr));

    ZItem clear;
    clear.targetType = QStringLiteral("url");
    clear.target = QStringLiteral("https://example.org/");
    clear.hasImage = true;
    clear.image = picture(QSize(40, 30), true);
    writeBytes(out.filePath(QStringLiteral("alpha.itm")), itemBytes(clear, ZItem::FormatVersion, nullptr));

    // Each tier stored alone, as a copy of tiers another file held leaves
    // it: the tiers of a saved item, read back raw.
    ZItem small = opaque;
    small.filename = QStringLiteral("small");
    small.image = picture(QSize(64, 40), false);
    small.imageChanged = true;
    std::array<QByteArray, ZItem::TierCount> tiers;
    check(small.saveToDir(scratch) && small.loadRawTierBytes(tiers.data(), scratch), QStringLiteral("picture tiers"));
    for (int tier = 0; tier < ZItem::TierCount; ++tier) {
        std::array<QByteArray, ZItem::TierCount> one;
        one[size_t(tier)] = tiers[size_t(tier)];
        writeBytes(out.filePath(QStringLiteral("tier-%1-only.itm").arg(tier)),
            itemBytes(opaque, ZItem::FormatVersion, one.data()));
    }
}

void writePathVariables(const QDir& out, const QDir& scratch)
{
    const QString path = scratch.filePath(QStringLiteral("pathVariables.json"));
    {
        ZPathVariables registry(path);
        registry.setVariables({{QStringLiteral("DOCUMENTS"), QStringLiteral("/home/me/Documents")},
            {QStringLiteral("SHARE"), QStringLiteral("//server/media")},
            {QStringLiteral("NESTED"), QStringLiteral("${DOCUMENTS}/inner")}});
        check(registry.save(), path);
    }
    QFile written(path);
    check(written.open(QIODevice::ReadOnly), path);
    writeBytes(out.filePath(QStringLiteral("list.json")), written.readAll());
    // The older form the reader still converts: one object of name -> path.
    const QJsonObject legacy{{QStringLiteral("MOVIES"), QStringLiteral("/media/films")},
        {QStringLiteral("MUSIC"), QStringLiteral("C:\\Music")}};
    writeBytes(out.filePath(QStringLiteral("legacy-object.json")), QJsonDocument(legacy).toJson());
}

void writeDragPayloads(const QDir& out)
{
    QUndoStack stack;
    QList<QString> headers{QStringLiteral("Field"), QStringLiteral("Value")};
    ZTreeModel model(headers, &stack);
    {
        // Value-list entries as the editor's list view drags them.
        QStandardItemModel list;
        list.appendRow(new QStandardItem(QStringLiteral("Red")));
        auto* pictured = new QStandardItem(QStringLiteral("Green"));
        pictured->setData(QPixmap::fromImage(picture(QSize(10, 10), true)), Qt::DecorationRole);
        pictured->setForeground(Qt::darkGreen);
        pictured->setToolTip(QStringLiteral("grass"));
        list.appendRow(pictured);
        const std::unique_ptr<QMimeData> entries(list.mimeData({list.index(0, 0), list.index(1, 0)}));
        const QByteArray listBytes = entries->data(QLatin1String(ZTreeModel::StandardItemMimeType));
        writeBytes(out.filePath(QStringLiteral("value-entries.bin")), listBytes);
        // The entries dropped into the tree, then dragged out as DataTag rows.
        check(model.dropMimeData(entries.get(), Qt::CopyAction, -1, 0, QModelIndex()), QStringLiteral("a drop"));
        check(model.dropMimeData(entries.get(), Qt::CopyAction, -1, 1, model.index(0, 0)), QStringLiteral("a drop"));
    }
    const QModelIndex first = model.index(0, 0);
    const QModelIndexList whole{first, model.index(0, 1), model.index(1, 0), model.index(1, 1)};
    const std::unique_ptr<QMimeData> dragged(model.mimeData(whole));
    check(dragged != nullptr, QStringLiteral("a drag"));
    if (dragged)
        writeBytes(out.filePath(QStringLiteral("rows.bin")), dragged->data(QLatin1String(ZTreeModel::DataTagMimeType)));
    const std::unique_ptr<QMimeData> valueCell(model.mimeData({model.index(1, 1)}));
    if (valueCell)
        writeBytes(out.filePath(QStringLiteral("value-cell.bin")),
            valueCell->data(QLatin1String(ZTreeModel::DataTagMimeType)));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    qputenv("ZELMOR_DATA_DIR", root.path().toUtf8());
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zm_fuzz_seeds <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const char* folder : {"item", "pathvars", "dtag_drop"}) {
        QDir(out.filePath(QLatin1String(folder))).removeRecursively();
        out.mkpath(QLatin1String(folder));
    }
    writeItems(QDir(out.filePath(QStringLiteral("item"))), QDir(root.path()));
    writePathVariables(QDir(out.filePath(QStringLiteral("pathvars"))), QDir(root.path()));
    writeDragPayloads(QDir(out.filePath(QStringLiteral("dtag_drop"))));
    return ok ? 0 : 1;
}
