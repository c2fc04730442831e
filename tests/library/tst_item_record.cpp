// The item record: its fields through a file, the readers' failure paths,
// pictures inside values, the small text helpers and field-level access.
#include "ZDatatagValueEditor.h"
#include "ZDisplayScale.h"
#include "ZFileHeader.h"
#include "ZItem.h"
#include "ZPrompt.h"
#include "ZTestSupport.h"
#include "tst_items_support.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QFile>
#include <QPixmap>
#include <QSettings>
#include <QThread>

#include <cmath>

using namespace ItemTest;

namespace {

// Checks that an item written to a file and read back keeps its values, and what the caller gets
// when a name, header or body cannot be used. The usual path is to fill a ZItem, save it under its
// filename into a scratch directory, load it with loadFromDir and compare the two. fullItem
// supplies a record with many fields set, and readBackWith does the save and load in one step for
// the tests on shared settings. The prompt handler, the quality bias and the stored long edge
// outlive a single test, so the tests that change them put them back at their end. The constant
// here is the key under which the tests store and look up an item's title value.
const QString title = QLatin1String(ZItem::TitleFieldUuid);

// Gives the fields values that differ from those of an empty item, so a field dropped on the way
// through a file shows up as a mismatch. For example, labelPosition is 2 where a new item has 1,
// and the alignment is right and bottom instead of centred.
ZItem fullItem(const QString& name)
{
    ZItem item;
    item.filename = name;
    item.target = QStringLiteral("https://example.org/page");
    item.targetType = QStringLiteral("website/webvideo");
    item.label = QStringLiteral("Label text");
    item.labelFont = QFont(QStringLiteral("Serif"), 21, QFont::Bold, true);
    item.labelForeground = QColor(1, 2, 3);
    item.labelBackground = QColor(200, 100, 50, 128);
    item.labelAlignment = Qt::AlignRight | Qt::AlignBottom;
    item.labelPosition = 2;
    item.lockAspectRatio = true;
    item.datatagFilename = QStringLiteral("films");
    item.templateRef = QStringLiteral("Film");
    item.hasLabel = true;
    item.hasImage = true;
    // A title may be a list of text and picture, so this also sends an image nested inside a value
    // through the file.
    item.datatagValues.insert(title, QVariantList{QStringLiteral("Alpha"), QImage(picture(30, 20))});
    item.datatagValues.insert(QStringLiteral("year"), QVariantList{1999});
    item.datatagValues.insert(
        QStringLiteral("web"), QVariantList{QStringList{QStringLiteral("Name"), QStringLiteral("https://x.org")}});
    item.settings.insert(QStringLiteral("openWithZelmor"), true);
    item.settings.insert(QStringLiteral("mediaStart"), QTime(0, 1, 2, 3));
    // Lists within a list, starting with a null string, check that nesting survives as well as
    // flat values.
    item.settings.insert(QStringLiteral("searchCriteria"),
        QVariantList{QVariantList{QString(), QStringLiteral("Contains"), QStringLiteral("films")}});
    item.image = picture(800, 600);
    item.imageChanged = true;
    return item;
}

} // namespace

TEST(ItemRecord, DefaultsAreThoseOfAnEmptyItem)
{
    const ZItem item;
    // 132 is Qt::AlignVCenter (128) plus Qt::AlignHCenter (4), so the default label is centred
    // both ways.
    EXPECT_EQ(item.labelAlignment.toInt(), 132);
    EXPECT_EQ(item.labelPosition, 1);
    EXPECT_FALSE(item.lockAspectRatio || item.hasImage || item.hasLabel || item.imageChanged);
    EXPECT_FALSE(item.labelForeground.isValid());
    EXPECT_FALSE(item.fileTime.isValid());
    EXPECT_TRUE(item.image.isNull());
}

TEST(ItemRecord, EveryStoredFieldSurvivesAFile)
{
    ZItem item = fullItem(QStringLiteral("allfields"));
    const QString dir = ZTest::scratchDir(QStringLiteral("record"));
    ASSERT_TRUE(item.saveToDir(QDir(dir)));
    const auto loaded = ZItem::loadFromDir(QDir(dir), item.filename);
    // A failed load gives a null pointer, so the test has to stop here before the fields are read
    // through it.
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->filename, item.filename);
    EXPECT_EQ(loaded->target, item.target);
    EXPECT_EQ(loaded->targetType, item.targetType);
    EXPECT_EQ(loaded->label, item.label);
    EXPECT_EQ(loaded->labelFont, item.labelFont);
    EXPECT_EQ(loaded->labelForeground, item.labelForeground);
    EXPECT_EQ(loaded->labelBackground, item.labelBackground);
    EXPECT_EQ(loaded->labelAlignment, item.labelAlignment);
    EXPECT_EQ(loaded->labelPosition, 2);
    EXPECT_TRUE(loaded->lockAspectRatio);
    EXPECT_EQ(loaded->datatagFilename, item.datatagFilename);
    EXPECT_EQ(loaded->templateRef, item.templateRef);
    EXPECT_TRUE(loaded->hasLabel);
    EXPECT_TRUE(loaded->hasImage);
    EXPECT_EQ(loaded->datatagValues, item.datatagValues);
    EXPECT_EQ(loaded->settings, item.settings);
    // The flag was true on the saved item, but a freshly loaded picture counts as unchanged.
    EXPECT_FALSE(loaded->imageChanged);
    // fileTime is taken from the file's modification time and has to match it exactly.
    EXPECT_EQ(loaded->fileTime, QFileInfo(dir + QStringLiteral("/allfields.itm")).lastModified());
}

TEST(ItemRecord, PicturesStoredAsPixmapsComeBackAsImagesOnAnyThread)
{
    ZItem item;
    item.filename = QStringLiteral("pixmaps");
    // The null pixmap at the end checks that an empty picture keeps its place in the list: three
    // elements go in and three must come back, the last as a null QImage.
    item.datatagValues.insert(
        QStringLiteral("cover"), QVariantList{QStringLiteral("x"), QPixmap::fromImage(picture(40, 30)), QPixmap()});
    item.settings.insert(QStringLiteral("customIcon"), QPixmap::fromImage(picture(16, 16)));
    const QString dir = ZTest::scratchDir(QStringLiteral("pixmaps"));
    ASSERT_TRUE(item.saveToDir(QDir(dir)));

    LogRecorder log;
    std::shared_ptr<ZItem> loaded;
    // QPixmap belongs to the GUI thread, while QImage may be used on any thread. Loading on a
    // worker therefore shows whether the stored pixmaps are turned into images without creating a
    // QPixmap there.
    QThread* worker = QThread::create([&] { loaded = ZItem::loadFromDir(QDir(dir), QStringLiteral("pixmaps")); });
    worker->start();
    // The wait also makes it correct to read loaded afterwards, since the worker writes it without
    // a lock.
    ASSERT_TRUE(worker->wait(30000));
    // QThread::create hands ownership of the thread object to the caller.
    delete worker;
    ASSERT_TRUE(loaded);
    const QVariantList cover = loaded->datatagValues.value(QStringLiteral("cover")).toList();
    ASSERT_EQ(cover.size(), 3);
    EXPECT_EQ(cover[1].typeId(), QMetaType::QImage);
    EXPECT_EQ(cover[1].value<QImage>().size(), QSize(40, 30));
    EXPECT_EQ(cover[2].typeId(), QMetaType::QImage);
    EXPECT_TRUE(cover[2].value<QImage>().isNull());
    EXPECT_EQ(loaded->settings.value(QStringLiteral("customIcon")).typeId(), QMetaType::QImage);
    // Qt logs a warning that names QPixmap when one is used off the GUI thread, so a log without
    // that word means none was reported.
    EXPECT_FALSE(log.has(QStringLiteral("QPixmap")));
}

TEST(ItemRecord, ACustomIconThatIsNoPictureIsRemoved)
{
    ZItem item;
    item.filename = QStringLiteral("badicon");
    // A string stands where a picture is expected. The item still loads, and the bad entry alone
    // is dropped while its neighbour "keep" stays.
    item.settings.insert(QStringLiteral("customIcon"), QStringLiteral("not a picture"));
    item.settings.insert(QStringLiteral("keep"), 1);
    const QString dir = ZTest::scratchDir(QStringLiteral("icon"));
    ASSERT_TRUE(item.saveToDir(QDir(dir)));
    const auto loaded = ZItem::loadFromDir(QDir(dir), item.filename);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->settings.contains(QStringLiteral("customIcon")));
    EXPECT_TRUE(loaded->settings.contains(QStringLiteral("keep")));
}

namespace {

// Saves an item named `name` with `settings` (and the same values as its
// DataTag values) into `dir` and reads it back.
std::shared_ptr<ZItem> readBackWith(const QString& dir, const QString& name, const QHash<QString, QVariant>& settings)
{
    ZItem item;
    item.filename = name;
    item.settings = settings;
    item.datatagValues = settings;
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns one. After a failed save the load still runs, and the callers check
    // its result for null.
    EXPECT_TRUE(item.saveToDir(QDir(dir)));
    return ZItem::loadFromDir(QDir(dir), name);
}

} // namespace

TEST(ItemRecord, ItemsReadWithEqualSettingsShareThemAndEachStillChangesOnlyItsOwn)
{
    const QString dir = ZTest::scratchDir(QStringLiteral("sharedsettings"));
    const QHash<QString, QVariant> settings{{QStringLiteral("openWithZelmor"), true},
        {QStringLiteral("inputParameters"), QStringLiteral("--fast")}, {QStringLiteral("volume"), 0.5}};
    const auto first = readBackWith(dir, QStringLiteral("first"), settings);
    const auto second = readBackWith(dir, QStringLiteral("second"), settings);
    ASSERT_TRUE(first && second);
    // isSharedWith asks whether both hashes use the same internal data, which is stricter than
    // being equal. Two separate reads have to end up with one copy between them.
    EXPECT_TRUE(first->settings.isSharedWith(second->settings));
    EXPECT_TRUE(first->datatagValues.isSharedWith(second->datatagValues));

    // Changing a shared QHash first detaches it, so these edits must reach the second item alone.
    second->settings.insert(QStringLiteral("openWithZelmor"), false);
    second->datatagValues.remove(QStringLiteral("volume"));
    EXPECT_EQ(first->settings, settings);
    EXPECT_EQ(first->datatagValues, settings);
    ASSERT_TRUE(second->saveToDir(QDir(dir)));
    // Reading the first file again after the second was changed and saved shows that the edits did
    // not leak into the data handed to later readers.
    const auto third = ZItem::loadFromDir(QDir(dir), QStringLiteral("first"));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->settings, settings);

    // A picture among the settings keeps them the item's own.
    QHash<QString, QVariant> withIcon = settings;
    withIcon.insert(QStringLiteral("customIcon"), picture(8, 8));
    const auto iconA = readBackWith(dir, QStringLiteral("iconA"), withIcon);
    const auto iconB = readBackWith(dir, QStringLiteral("iconB"), withIcon);
    ASSERT_TRUE(iconA && iconB);
    EXPECT_FALSE(iconA->settings.isSharedWith(iconB->settings));
    EXPECT_EQ(iconB->settings.value(QStringLiteral("customIcon")).typeId(), QMetaType::QImage);
}

namespace {

// Holds one pair of values: first is read before second, and second is the one that must come back
// unaltered. The name becomes part of the test's name, so it has to be unique and made of letters,
// digits or underscores.
struct LookAlikeCase
{
    const char* name;
    QVariant first;
    QVariant second;
};

// GoogleTest finds this overload through the argument's type and prints the short name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const LookAlikeCase& c, std::ostream* os)
{
    *os << c.name;
}

class LookAlikeSettings : public ::testing::TestWithParam<LookAlikeCase>
{
};

} // namespace

// Values Qt calls equal that are stored differently: the second item must
// keep what its own file says, type, nullness and bits.
TEST_P(LookAlikeSettings, AreNotTakenFromAnItemReadBefore)
{
    const LookAlikeCase& c = GetParam();
    const QString dir = ZTest::scratchDir(QStringLiteral("lookalike"));
    const QString key = QStringLiteral("value");
    // The order matters: this value has to be read before its look-alike, or there would be
    // nothing to take by mistake.
    const auto first = readBackWith(dir, QStringLiteral("first"), {{key, c.first}});
    const auto second = readBackWith(dir, QStringLiteral("second"), {{key, c.second}});
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->settings.isSharedWith(second->settings));
    // readBackWith stores the same values as settings and as DataTag values, so both hashes are
    // checked.
    for (const QHash<QString, QVariant>* read : {&second->settings, &second->datatagValues}) {
        const QVariant value = read->value(key);
        EXPECT_EQ(value.typeId(), c.second.typeId());
        // A null and an empty QString compare equal, so the comparison at the end of the loop
        // could not tell them apart.
        if (c.second.typeId() == QMetaType::QString) {
            EXPECT_EQ(value.toString().isNull(), c.second.toString().isNull());
        }
        // 0.0 == -0.0 is true, so the sign bit is the part that reveals a swapped value.
        if (c.second.typeId() == QMetaType::Double) {
            EXPECT_EQ(std::signbit(value.toDouble()), std::signbit(c.second.toDouble()));
        }
        EXPECT_EQ(value, c.second);
    }
}

// Each pair runs as its own test, named by the lambda from the case, such as IntAndDouble, where 1
// is read first and 1.0 must still come back as a double.
INSTANTIATE_TEST_SUITE_P(ItemRecord, LookAlikeSettings,
    ::testing::Values(LookAlikeCase{"IntAndDouble", QVariant(1), QVariant(1.0)},
        LookAlikeCase{"BoolAndInt", QVariant(true), QVariant(1)},
        LookAlikeCase{"IntAndUnsigned", QVariant(7), QVariant(7u)},
        LookAlikeCase{"EmptyAndNullText", QVariant(QString(QLatin1String(""))), QVariant(QString())},
        LookAlikeCase{"ZeroAndNegativeZero", QVariant(0.0), QVariant(-0.0)},
        LookAlikeCase{"TextAndNumber", QVariant(QStringLiteral("2")), QVariant(2)}),
    [](const ::testing::TestParamInfo<LookAlikeCase>& info) { return std::string(info.param.name); });

TEST(ItemRecord, TheNameConstructorReadsFromTheItemFolderWithACaseSensitiveSuffix)
{
    ZItem stored;
    stored.filename = QStringLiteral("byname");
    stored.label = QStringLiteral("by name");
    ASSERT_TRUE(stored.saveToFile());

    LogRecorder log;
    // The folder part is dropped and the lower-case suffix removed, leaving "byname", which is
    // then looked up in the item folder where saveToFile put it.
    const ZItem item(QStringLiteral("some/folder/byname.itm"));
    EXPECT_EQ(item.filename, QStringLiteral("byname"));
    EXPECT_EQ(item.label, QStringLiteral("by name"));
    EXPECT_EQ(item.fileTime, QFileInfo(itemPath(QStringLiteral("byname"))).lastModified());
    EXPECT_TRUE(log.has(QStringLiteral("Loaded item: byname datatagTreeValues count: 0")));

    // The handler owns the object from the next line on. The raw pointer is kept just to read the
    // recorded questions, so it must not be used once the handler is replaced.
    auto* prompt = new ZScriptedPrompt;
    ZPrompt::setHandler(std::unique_ptr<ZPrompt::Handler>(prompt));
    // An upper-case suffix is not stripped and stays part of the name, so no stored item matches.
    // The failed load shows in targetType, which becomes "-1".
    const ZItem upper(QStringLiteral("byname.ITM"));
    EXPECT_EQ(upper.filename, QStringLiteral("byname.ITM"));
    EXPECT_EQ(upper.targetType, QStringLiteral("-1"));
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].title, QStringLiteral("Item load error"));
    EXPECT_TRUE(prompt->asked[0].text.startsWith(QStringLiteral("Unable to open file byname.ITM\n")));
    EXPECT_TRUE(log.has(QStringLiteral("Failed to open item file: byname.ITM")));

    // Off the GUI thread there is no one to ask: logged only.
    QThread* worker
        = QThread::create([] { EXPECT_EQ(ZItem(QStringLiteral("absent")).targetType, QStringLiteral("-1")); });
    worker->start();
    ASSERT_TRUE(worker->wait(30000));
    delete worker;
    // The count is still 1 from the earlier failure, so the worker's failure added no question.
    EXPECT_EQ(prompt->asked.size(), 1);
    EXPECT_TRUE(log.has(QStringLiteral("Failed to open item file: absent")));
    ZPrompt::setHandler(nullptr);
}

TEST(ItemRecord, ABodyReadsFromAStreamWhoseHeaderTheCallerConsumed)
{
    ZItem stored = fullItem(QStringLiteral("fromstream"));
    const QString dir = ZTest::scratchDir(QStringLiteral("stream"));
    ASSERT_TRUE(stored.saveToDir(QDir(dir)));
    QFile file(dir + QStringLiteral("/fromstream.itm"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDataStream in(&file);
    // fromStream expects the stream to stand at the first byte after the header. This read both
    // checks the item magic and moves the stream there.
    ASSERT_TRUE(ZFileHeader::read(in, ZFileHeader::MagicItem));
    const ZItem item = ZItem::fromStream(in);
    EXPECT_EQ(item.label, stored.label);
    EXPECT_EQ(item.templateRef, stored.templateRef);
    // The saved picture was 800 x 600. What comes back is the display size, whose long edge is 400
    // by default: 800 halves to 400 and 600 to 300.
    EXPECT_EQ(item.image.size(), QSize(400, 300));
    // The name and time belong to the file rather than to the body, so an item read from a bare
    // stream has neither.
    EXPECT_TRUE(item.filename.isEmpty());
    EXPECT_FALSE(item.fileTime.isValid());
}

TEST(ItemRecord, NamesThatLeaveTheItemFolderAreNotRead)
{
    // A real item file just outside the item folder.
    ZItem outside;
    outside.filename = QStringLiteral("outside");
    outside.label = QStringLiteral("outside");
    // The file has to exist at the place "../outside" leads to; otherwise the loads below would
    // fail simply because nothing is there.
    ASSERT_TRUE(outside.saveToDir(QDir(ZTest::dataRoot())));

    auto* prompt = new ZScriptedPrompt;
    ZPrompt::setHandler(std::unique_ptr<ZPrompt::Handler>(prompt));
    const ZItem item(QStringLiteral("../outside"));
    EXPECT_EQ(item.targetType, QStringLiteral("-1"));
    EXPECT_TRUE(item.label.isEmpty());
    ZPrompt::setHandler(nullptr);

    // The same name is tried through each way of reading: the constructor above, then loadFromDir,
    // loadTier and reload. Each has to refuse it by itself.
    EXPECT_FALSE(ZItem::loadFromDir(QDir(itemFolder()), QStringLiteral("../outside")));
    ZItem probe;
    probe.filename = QStringLiteral("../outside");
    EXPECT_TRUE(probe.loadTier(1).isNull());
    probe.reload();
    EXPECT_TRUE(probe.label.isEmpty());
}

TEST(ItemRecord, LoadFromDirRefusesOtherFilesAndReportsMissingOnes)
{
    const QString dir = ZTest::scratchDir(QStringLiteral("notitem"));
    // The length is given because the data contains zero bytes: without it QByteArray would stop
    // at the first one and write 4 bytes instead of 12. The suffix is that of an item, so the
    // refusal has to come from the content.
    ASSERT_TRUE(ZTest::writeAll(dir + QStringLiteral("/board.itm"), QByteArray("ZENV\0\0\0\7\0\0\0\x14", 12)));
    LogRecorder log;
    EXPECT_FALSE(ZItem::loadFromDir(QDir(dir), QStringLiteral("board")));
    EXPECT_TRUE(log.has(QStringLiteral("loadFromDir: not an item file board")));
    EXPECT_FALSE(ZItem::loadFromDir(QDir(dir), QStringLiteral("absent")));
    EXPECT_TRUE(log.has(QStringLiteral("loadFromDir: failed to open absent")));
}

TEST(ItemRecord, ADamagedBodyLeavesTheFieldsAfterTheDamageEmpty)
{
    ZItem item = fullItem(QStringLiteral("damagedbody"));
    item.image = QImage();
    const QString dir = ZTest::scratchDir(QStringLiteral("damaged"));
    ASSERT_TRUE(item.saveToDir(QDir(dir)));
    QByteArray bytes = ZTest::readAll(dir + QStringLiteral("/damagedbody.itm"));
    // The value hash claims two billion entries.
    QByteArray filmsUtf16;
    // QDataStream writes strings as big-endian UTF-16 by default, so each letter becomes a zero
    // byte followed by its code: "films" is searched for as 10 bytes, beginning 00 66 00 69.
    for (QChar c : QStringLiteral("films"))
        filmsUtf16 += QByteArray(1, '\0') + char(c.unicode());
    // The word also occurs in the search criteria among the settings. The first match is the one
    // wanted, because datatagFilename is stored ahead of them.
    const qsizetype at = bytes.indexOf(filmsUtf16);
    // indexOf gives -1 when nothing is found, and the replacement below would then hit the wrong
    // bytes.
    ASSERT_GT(at, 0);
    // The four bytes after the name are the entry count of the value hash, here set to 0x7fffffff,
    // or 2147483647. Four bytes replace four, so everything behind them keeps its position.
    bytes.replace(at + filmsUtf16.size(), 4, QByteArray("\x7f\xff\xff\xff", 4));
    ASSERT_TRUE(ZTest::writeAll(dir + QStringLiteral("/damagedbody.itm"), bytes));

    const auto loaded = ZItem::loadFromDir(QDir(dir), item.filename);
    // Damage in the body is not a failed load: the caller gets an item holding what was read
    // before the damage, with the later fields at their empty values.
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->label, item.label);
    EXPECT_EQ(loaded->datatagFilename, QStringLiteral("films"));
    EXPECT_TRUE(loaded->datatagValues.isEmpty());
    EXPECT_TRUE(loaded->settings.isEmpty());
    EXPECT_TRUE(loaded->templateRef.isEmpty());
    EXPECT_FALSE(loaded->hasImage);

    // Cut short inside the label: everything after it is empty.
    ASSERT_TRUE(ZTest::writeAll(dir + QStringLiteral("/damagedbody.itm"), bytes.left(150)));
    const auto cut = ZItem::loadFromDir(QDir(dir), item.filename);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->datatagFilename.isEmpty());
    EXPECT_TRUE(cut->image.isNull());
}

TEST(ItemRecord, DisplayNameAndPathVariableFields)
{
    ZItem item;
    item.datatagValues.insert(title, QVariantList{QStringLiteral("Alpha")});
    item.label = QStringLiteral("hidden label");
    item.targetType = QStringLiteral("file");
    // The label is set, but hasLabel is still false, so the brackets stay empty. Turning the flag
    // on below is enough to make the same text appear.
    EXPECT_EQ(item.displayName(), QStringLiteral("Alpha () [file]"));
    item.hasLabel = true;
    EXPECT_EQ(item.displayName(), QStringLiteral("Alpha (hidden label) [file]"));

    item.target = QStringLiteral("${MEDIA}/film.mkv");
    EXPECT_EQ(item.pathVarFields(), QStringList{item.target});
    // Input parameters that contain a path variable are listed after the target, with their full
    // text rather than the variable alone.
    item.settings.insert(QStringLiteral("inputParameters"), QStringLiteral("--config ${CONF}/a"));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(item.pathVarFields(), (QStringList{item.target, QStringLiteral("--config ${CONF}/a")}));
}

TEST(ItemRecord, ABareTitleIsItsWholeTextThoughQtGivesItAListOfCharacters)
{
    // On this Qt a bare text converts to a list of its characters, so its
    // list form's first element would be "B", and an empty text to nothing.
    const QVariantList chars = QVariant(QStringLiteral("Bare")).toList();
    ASSERT_EQ(chars.size(), 4);
    EXPECT_EQ(chars.first().toString(), QStringLiteral("B"));
    EXPECT_TRUE(QVariant(QString()).toList().isEmpty());

    ZItem item;
    item.datatagValues.insert(title, QStringLiteral("Bare"));
    // A value stored as plain text has to be taken whole, and the list form used just when the
    // value really is a list. An empty list or a missing title gives an empty result.
    EXPECT_EQ(itemTitleValue(item), QStringLiteral("Bare"));
    item.datatagValues.insert(title, QVariantList{QStringLiteral("Listed"), QImage()});
    EXPECT_EQ(itemTitleValue(item), QStringLiteral("Listed"));
    item.datatagValues.insert(title, QVariantList{});
    EXPECT_TRUE(itemTitleValue(item).isEmpty());
    item.datatagValues.remove(title);
    EXPECT_TRUE(itemTitleValue(item).isEmpty());
}

TEST(ItemRecord, FieldValuesByItemAndByPath)
{
    ZItem item;
    // Bare values are wrapped in a one-element list when stored, so 1 becomes {1}. getFieldValue
    // undoes this and returns the element itself, or an invalid QVariant when the field is absent.
    ZDatatagValueEditor::setFieldValues(item, {{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringLiteral("two")}});
    EXPECT_EQ(item.datatagValues.value(QStringLiteral("a")), QVariant(QVariantList{1}));
    EXPECT_EQ(ZDatatagValueEditor::getFieldValue(item, QStringLiteral("b")), QVariant(QStringLiteral("two")));
    EXPECT_FALSE(ZDatatagValueEditor::getFieldValue(item, QStringLiteral("missing")).isValid());
    ZDatatagValueEditor::editItem(item, [](ZItem& i) { i.label = QStringLiteral("edited"); });
    EXPECT_EQ(item.label, QStringLiteral("edited"));

    // Through a file: the stored pictures stay as they were.
    ZItem withPicture;
    withPicture.filename = QStringLiteral("bypath");
    withPicture.image = picture(1000, 500);
    withPicture.imageChanged = true;
    const QString dir = ZTest::scratchDir(QStringLiteral("bypath"));
    ASSERT_TRUE(withPicture.saveToDir(QDir(dir)));
    const QString path = dir + QStringLiteral("/bypath.itm");
    const QByteArray before = ZTest::readAll(path);
    ASSERT_TRUE(ZDatatagValueEditor::setFieldValue(path, title, QStringLiteral("Gamma")));
    EXPECT_EQ(ZDatatagValueEditor::getFieldValue(path, title), QVariant(QStringLiteral("Gamma")));
    const QByteArray after = ZTest::readAll(path);
    // Setting a title by path rewrites the file, but the bytes of all four picture tiers must be
    // identical. Encoding them again could alter the pictures a little with each edit.
    for (int tier = 0; tier < 4; ++tier)
        EXPECT_EQ(tierBytes(after, tier), tierBytes(before, tier)) << tier;

    // A file it cannot read is left alone.
    const QByteArray junk("not an item at all");
    ASSERT_TRUE(ZTest::writeAll(path, junk));
    // The call has to report failure and leave the bytes as they are, since saving an empty item
    // over an unreadable file would destroy its content.
    EXPECT_FALSE(ZDatatagValueEditor::setFieldValue(path, title, QStringLiteral("Delta")));
    EXPECT_EQ(ZTest::readAll(path), junk);
    EXPECT_TRUE(ZDatatagValueEditor::loadItemFromPath(path).datatagValues.isEmpty());
}

TEST(DisplayScale, TheQualityBiasIsOneSharedNumberStartingAtOne)
{
    // The function returns a reference, so an assignment through it changes the number that later
    // calls see.
    double& bias = ZDisplayScale::qualityBiasRef();
    EXPECT_DOUBLE_EQ(bias, 1.0);
    bias = 2.5;
    EXPECT_DOUBLE_EQ(ZDisplayScale::qualityBiasRef(), 2.5);
    // The bias is shared by the whole process, so it goes back to 1.0 for the tests that follow.
    bias = 1.0;
}

TEST(DisplayScale, TheDisplayTierLongEdgeComesFromTheSettings)
{
    QSettings settings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor"));
    // A value left in the store by an earlier run would hide the built-in default of 400.
    settings.remove(QStringLiteral("display/defaultItemLongEdge"));
    EXPECT_EQ(defaultItemLongEdge(), 400);
    // Zero is raised to 1, so a picture is never scaled to an edge of no length.
    settings.setValue(QStringLiteral("display/defaultItemLongEdge"), 0);
    EXPECT_EQ(defaultItemLongEdge(), 1);
    settings.setValue(QStringLiteral("display/defaultItemLongEdge"), 300);
    EXPECT_EQ(defaultItemLongEdge(), 300);

    ZItem item;
    item.filename = QStringLiteral("longedge");
    item.image = picture(1024, 512);
    item.imageChanged = true;
    const QString dir = ZTest::scratchDir(QStringLiteral("longedge"));
    ASSERT_TRUE(item.saveToDir(QDir(dir)));
    // The 1024 x 512 picture is twice as wide as high. With a long edge of 300, tier 1 is 300 x
    // 150, and tier 2 has twice that edge, 600 x 300.
    EXPECT_EQ(item.loadTier(1, QDir(dir)).size(), QSize(300, 150));
    EXPECT_EQ(item.loadTier(2, QDir(dir)).size(), QSize(600, 300));
    // Removing the key restores the default of 400, on which the 400 x 300 expected by the stream
    // test depends.
    settings.remove(QStringLiteral("display/defaultItemLongEdge"));
}
