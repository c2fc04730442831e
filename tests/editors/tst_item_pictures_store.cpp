// Item files that carry pictures: the item picture's tiers and DataTag
// pictures, which are stored in the QPixmap stream form whoever writes them.
#include "ItemPictureFixture.h"
#include "ZFileHeader.h"
#include "ZItem.h"
#include "ZStoredValueReader.h"
#include "ZStoredValueWriter.h"
#include "ZTreeView.h"

#include <QBuffer>
#include <QClipboard>
#include <QDataStream>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QThread>

using namespace ItemPictureTest;
using namespace PictureTest;

namespace {

// What a reader that knows only Qt's own stream operators finds in an item
// file: the decodable tiers and the type of every DataTag picture.
struct ItemFileReport
{
    // Stays false when the header can't be read. The counts below are then still zero, so a zero
    // in undecodableTiers means something only together with headerRead or a check that tiers were
    // found.
    bool headerRead = false;
    int tiers = 0;
    int undecodableTiers = 0;
    QList<int> pictureTypes;
};

// Descends into lists at any depth but not into maps, so a picture inside a QVariantMap is not
// counted. A null picture still counts, since the type alone decides.
void collectPictures(const QVariant& value, QList<int>* types)
{
    const int type = value.typeId();
    if (type == QMetaType::QImage || type == QMetaType::QPixmap || type == QMetaType::QBitmap)
        types->append(type);
    if (type == QMetaType::QVariantList) {
        for (const QVariant& element : value.toList())
            collectPictures(element, types);
    }
}

// Walks the file in its stored order: header, tier table, item fields, value hash. QDataStream
// keeps no field names, so the reads here must follow the order and types of the writer exactly. A
// failed header returns the empty report at once.
ItemFileReport readIndependently(const QString& path)
{
    ItemFileReport report;
    const QByteArray bytes = ZTest::readAll(path);
    QDataStream stream(bytes);
    const auto versions = ZFileHeader::read(stream, ZFileHeader::MagicItem);
    if (!versions)
        return report;
    report.headerRead = true;
    // The table holds one offset and length pair for each tier, interleaved, and all pairs come
    // before the first item field.
    qint64 offsets[ZItem::TierCount] = {};
    qint64 lengths[ZItem::TierCount] = {};
    for (int i = 0; i < ZItem::TierCount; ++i)
        stream >> offsets[i] >> lengths[i];
    QString type, target, label, definition;
    QFont font;
    QColor foreground, background;
    // The widths matter: a qint32 takes four bytes from the stream and a qint8 one. Another
    // integer type here would shift every field that follows.
    qint32 alignment = 0, position = 0;
    qint8 lock = 0;
    QHash<QString, QVariant> values;
    stream >> type >> target >> label >> font >> foreground >> background >> alignment >> position >> lock >> definition
        >> values;
    // A layout mismatch tends to surface here as a stream error. It is an EXPECT because ASSERT
    // macros can't be used in a function that returns a value.
    EXPECT_EQ(stream.status(), QDataStream::Ok);
    for (const QVariant& value : values)
        collectPictures(value, &report.pictureTypes);
    // Offsets count from the start of the file, header included, which is why the slice is taken
    // from the whole byte array. A tier at offset 500 with length 200 is bytes 500 to 699. A
    // length of zero or less marks an absent tier and is not an error.
    for (int i = 0; i < ZItem::TierCount; ++i) {
        if (lengths[i] <= 0)
            continue;
        ++report.tiers;
        if (QImage::fromData(bytes.mid(offsets[i], lengths[i])).isNull())
            ++report.undecodableTiers;
    }
    return report;
}

// Keeps a saved item file as <test>/itm/<its name> for review.
void keepForReview(const QString& path)
{
    ZTest::keepFile(path, ZTest::currentTestName() + QStringLiteral("/itm/") + QFileInfo(path).fileName());
}

// Both sides of a byte comparison go through here, so they share one stream version. Qt encodes
// some types differently between versions, and the comparison would then fail for that reason
// alone.
QByteArray written(const std::function<void(QDataStream&)>& write)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(ZFileHeader::writtenStreamVersion());
    write(stream);
    return bytes;
}

class ItemPictureStore : public PictureFixture
{
protected:
    static QDir itemDir() { return libraryFolder(QStringLiteral("itm")); }
};

TEST_F(ItemPictureStore, PicturesAreWrittenInThePixmapFormByteForByteAsQtWritesAPixmap)
{
    // The hash covers a picture in a list, an invalid value, plain text, a picture nested in a map
    // and a null picture.
    const QImage opaque = sample(24, 12);
    const QHash<QString, QVariant> asImages{
        {QStringLiteral("a"), QVariantList{QStringLiteral("text"), opaque, opaque.scaled(12, 6), QVariant()}},
        {QStringLiteral("b"), QStringLiteral("plain")},
        {QStringLiteral("c"), QVariantMap{{QStringLiteral("nested"), opaque}}},
        {QStringLiteral("d"), QImage()},
    };
    // Starts as a copy and replaces values under existing keys, so both hashes iterate in the same
    // order. Two hashes filled separately could list their entries differently, and equal content
    // would not give equal bytes.
    QHash<QString, QVariant> asPixmaps = asImages;
    asPixmaps[QStringLiteral("a")] = QVariantList{
        QStringLiteral("text"), QPixmap::fromImage(opaque), QPixmap::fromImage(opaque.scaled(12, 6)), QVariant()};
    asPixmaps[QStringLiteral("c")] = QVariantMap{{QStringLiteral("nested"), QPixmap::fromImage(opaque)}};
    asPixmaps[QStringLiteral("d")] = QPixmap();

    const QByteArray ours = written([&](QDataStream& s) { ZStoredValueWriter::writeVariantHash(s, asImages); });
    const QByteArray qts = written([&](QDataStream& s) { s << asPixmaps; });
    EXPECT_EQ(ours, qts);

    // Values without pictures are Qt's own encoding.
    const QHash<QString, QVariant> plain{{QStringLiteral("n"), 4}, {QStringLiteral("l"), QVariantList{1, "x"}}};
    EXPECT_EQ(written([&](QDataStream& s) { ZStoredValueWriter::writeVariantHash(s, plain); }),
        written([&](QDataStream& s) { s << plain; }));

    // The bounded reader takes the pixmap form back as images, on any thread.
    QHash<QString, QVariant> back;
    // The lambda works on ours and back by reference. That holds because wait() below blocks until
    // it has finished, so the two threads don't touch them at the same time.
    QThread* worker = QThread::create([&] {
        QDataStream in(ours);
        in.setVersion(ZFileHeader::writtenStreamVersion());
        back = ZStoredValueReader::readVariantHash(in);
    });
    worker->start();
    worker->wait();
    delete worker;
    ASSERT_EQ(back.size(), 4);
    const QVariantList list = back.value(QStringLiteral("a")).toList();
    // The invalid QVariant at the end of the list must survive as an element, which makes four.
    // The assertion also guards the index below.
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[1].typeId(), QMetaType::QImage);
    // QImage comparison takes the pixel format into account, so the image read back is brought to
    // RGB32 before it is compared.
    EXPECT_EQ(list[1].value<QImage>().convertToFormat(QImage::Format_RGB32), opaque);
}

TEST_F(ItemPictureStore, ItemsSavedByTheEditorAndTheLibraryKeepPixmapFormPicturesAndValidTiers)
{
    // 1. A new item whose picture came from the clipboard.
    ZNewItemMainWindow editor(nullptr);
    // The spy must be connected before the OK click, because it records only what is emitted after
    // its construction.
    QSignalSpy added(&editor, &ZNewItemMainWindow::addNewItem);
    ItemEditorTest::setValueOf(editor, QStringLiteral("Title"), QStringLiteral("Harbour"));
    QGuiApplication::clipboard()->setImage(sample(800, 600));
    editor.pasteImage();
    editor.okButton->click();
    ASSERT_EQ(added.size(), 1);
    const auto item = added.at(0).at(0).value<std::shared_ptr<ZItem>>();
    const QString itemPath = itemDir().filePath(item->filename + QStringLiteral(".itm"));
    ItemFileReport report = readIndependently(itemPath);
    EXPECT_TRUE(report.headerRead);
    // At least one tier is required first, as a file without tiers would also report none
    // undecodable.
    EXPECT_GE(report.tiers, 1);
    EXPECT_EQ(report.undecodableTiers, 0);
    keepForReview(itemPath);

    // 2. The same item with a DataTag decoration on its Title, saved by the library.
    auto decorated = std::make_shared<ZItem>(*item);
    // The pictures go in as QImage. The copy keeps the item's filename, so this save replaces the
    // file of step 1 and itemPath now leads to the decorated item.
    const QImage badge = sample(64, 64);
    decorated->datatagValues.insert(QString::fromLatin1(ZItem::TitleFieldUuid),
        QVariantList{QStringLiteral("Harbour"), badge, badge.scaled(32, 32), badge.scaled(48, 48)});
    ASSERT_TRUE(decorated->saveToDir(itemDir()));
    report = readIndependently(itemPath);
    EXPECT_GE(report.pictureTypes.size(), 3);
    // Every picture found must be a QPixmap. The minimum of three, for the badge and its two
    // scaled copies, keeps an empty list from passing.
    EXPECT_EQ(report.pictureTypes.count(QMetaType::QPixmap), report.pictureTypes.size());
    EXPECT_EQ(report.undecodableTiers, 0);
    keepForReview(itemPath);

    // 3. Loaded and saved again by the library alone.
    ZItem::clearItemStore();
    const auto reread = ZItem::loadFromDir(itemDir(), item->filename);
    ASSERT_NE(reread, nullptr);
    const QString copyName = item->filename + QStringLiteral("_again");
    // A new name sends the second save to a file of its own, so the report below can't be reading
    // what step 2 wrote.
    reread->filename = copyName;
    ASSERT_TRUE(reread->saveToDir(itemDir()));
    const QString againPath = itemDir().filePath(copyName + QStringLiteral(".itm"));
    report = readIndependently(againPath);
    EXPECT_GE(report.pictureTypes.size(), 3);
    EXPECT_EQ(report.pictureTypes.count(QMetaType::QPixmap), report.pictureTypes.size());
    EXPECT_GE(report.tiers, 1);
    EXPECT_EQ(report.undecodableTiers, 0);
    keepForReview(againPath);
}

} // namespace
