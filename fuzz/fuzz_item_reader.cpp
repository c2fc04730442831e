// The item file reader over arbitrary bytes: header, record, DataTag values
// and pictures read from memory; the same bytes as an item file and as a
// template in the library, read through the item and template stores, each
// picture tier on its own, the raw tiers a save copies, and the template
// chain the file names.
#include "ZDataRoot.h"
#include "ZFileHeader.h"
#include "ZFuzzSupport.h"
#include "ZItem.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <array>
#include <cstdint>

namespace {

// The name the input is stored under, in the item folder and as a template.
const QString Name = QStringLiteral("fuzz");

bool store(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

void readThroughTheStores(const QByteArray& bytes)
{
    ZItem::clearItemStore();
    ZItem::clearTemplateStore();
    const QString file = Name + QStringLiteral(".itm");
    if (!store(libraryFolder(QStringLiteral("itm")).filePath(file), bytes)
        || !store(ZItem::templateDir().filePath(file), bytes))
        return;

    if (const std::shared_ptr<ZItem> item = ZItem::getItemFromStore(Name)) {
        for (int tier = 0; tier < ZItem::TierCount; ++tier)
            (void)item->loadTier(tier);
        (void)item->fullImage();
        std::array<QByteArray, ZItem::TierCount> tiers;
        (void)item->loadRawTierBytes(tiers.data());
        (void)item->effectiveImage();
        (void)item->effectiveDatatagValues();
        (void)item->displayName();
        (void)item->pathVarFields();
    }
    (void)ZItem::templateChain(Name, 0);
    (void)ZItem::templateChainHasImage(Name);
    (void)ZItem::templateChainFullImage(Name);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    zmSilenceQtMessages();
    static QTemporaryDir root;
    qputenv("ZELMOR_DATA_DIR", root.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts and pictures need a GUI application; it lives as long as the
    // process.
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        // The file as the item reader takes it: header, then the record at
        // the header's format version.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QDataStream stream(&buffer);
        if (const auto versions = ZFileHeader::read(stream, ZFileHeader::MagicItem))
            (void)ZItem::fromStream(stream, versions->formatVersion);
    }
    {
        // The record alone, at each format version's field set.
        for (unsigned version : {2U, ZItem::FormatVersion}) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            QDataStream stream(&buffer);
            (void)ZItem::fromStream(stream, version);
        }
    }
    readThroughTheStores(bytes);
    return 0;
}
