// The DataTag readers over outside bytes: a definition or hierarchy file
// (header, records, links resolved in a scratch definitions folder), the same
// records as a clipboard payload, and a value list.
#include "ZDtgRecords.h"
#include "ZFuzzSupport.h"
#include "ZTestHooks.h"
#include "ZTreeItem.h"
#include "ZTreeModel.h"
#include "ZValueListFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QStandardItem>
#include <QTemporaryDir>

#include <cstdint>

namespace {

ZTreeModel* model = nullptr;

// Files the seed corpus links to, written by our own writers.
void writeLinkTargets(const QString& dtg)
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    auto* a = new ZTreeItem(nullptr);
    a->setData(QStringLiteral("A"), 0, Qt::EditRole);
    a->cell(0).decoration = QPixmap::fromImage(image);
    auto* child = new ZTreeItem(a);
    a->appendChild(child);
    ZDtgRecords::saveFile(dtg + QStringLiteral("/A.dtg"), {a}, false);
    auto* h = new ZTreeItem(nullptr);
    h->appendChild(new ZTreeItem(h));
    h->appendChild(new ZTreeItem(h));
    h->rowId = h->child(1)->fieldUuid;
    ZDtgRecords::saveFile(dtg + QStringLiteral("/H.dtgh"), {h}, true);
    delete a;
    delete h;
    QStandardItem entry(QStringLiteral("Red"));
    ZValueListFile::write(dtg + QStringLiteral("/L.dtl"), {&entry});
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
    writeLinkTargets(root.path() + QStringLiteral("/dtg"));
    static QList<QString> headers{QStringLiteral("Field"), QStringLiteral("Value")};
    model = new ZTreeModel(headers, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);

    for (bool hierarchy : {false, true}) {
        buffer.seek(0);
        QList<ZTreeItem*> rows;
        QString error;
        ZTreeModel::readFileRows(&buffer, hierarchy, &rows, &error);
        qDeleteAll(rows);
    }

    // The clipboard form: records without a header at stream version 19.
    buffer.seek(0);
    QDataStream stream(&buffer);
    stream.setVersion(QDataStream::Qt_5_13);
    const ZTreeModel::RowPairs pairs = model->loadData(0, -1, model->getItem(QModelIndex()), stream);
    for (const auto& pair : pairs)
        delete pair.second;

    buffer.seek(0);
    QList<QStandardItem*> entries;
    ZValueListFile::read(&buffer, &entries);
    qDeleteAll(entries);

    // Each input reads the linked files again.
    ZTestHooks::resetTreeModelStores();
    return 0;
}
