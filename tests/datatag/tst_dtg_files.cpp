/*
 * Writes small definition files into the folder behind dtgPath, loads them through a tree model
 * and compares the resulting rows, links and error reports. Well-formed files come from
 * writeDefinition; those with special records, counts or damage are streamed by hand behind a
 * header. The model keeps what it has read in static stores, so the fixture empties these before a
 * test and collects the model's error signal while it runs. A change to the record layout has to
 * be repeated in the hand-written records.
 */
#include "DtagTestSupport.h"
#include "ZDtgRecords.h"
#include "ZFileHeader.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"
#include "ZTreeModel.h"
#include "ZValueListFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QStandardItem>

#include <sys/stat.h>

using namespace DtagTest;

namespace {

// Fixture with one model per test. Its raw helpers bypass the writer, which lets a test store
// child counts that disagree with the rows that follow.
class DefinitionFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The stores are reached through static calls and outlive a test's model. Names such as
        // B.dtg recur between tests, and some tests check that a name is absent, so leftovers
        // could change their outcome.
        ZTestHooks::resetTreeModelStores();
        // Reports are kept in the order of emission, so tests can check their number and sequence.
        // The model is also the context object, which ends the connection when the model is
        // destroyed.
        QObject::connect(tree.model.get(), &ZTreeModel::fileError, tree.model.get(),
            [this](const QString& title, const QString& message) {
                errors.append({title, message});
            });
    }

    // Row 0 under an invalid index means the top level. With false at the end the rows belong to
    // the opened file itself; true brings them in as a link. A second call replaces the rows of
    // the first, which the test with ping.dtg relies on.
    void open(const QString& name) { tree.model->openFile(name, 0, -1, QModelIndex(), false); }

    // A row is stored as tag, child count, column and item. The count is written as given,
    // unchecked: it tells the reader how many of the next rows to hang below this one.
    static void rowRecord(QDataStream& out, const QString& name, int children, int column = 0)
    {
        ZTreeItem item(nullptr);
        item.setData(name, 0, Qt::EditRole);
        out << qint32(ZDtgRecords::RowRecord) << qint32(children) << qint32(column) << item;
    }
    // A link holds just its tag and the other file's name, without a child count, so the number of
    // rows it stands for is known only once that file is read.
    static void linkRecord(QDataStream& out, const QString& name, bool hierarchy = false)
    {
        out << qint32(hierarchy ? ZDtgRecords::HierarchyLink : ZDtgRecords::DefinitionLink) << name;
    }
    // Puts the header, with the magic picked by the flag, before the records that body streams.
    // The result tells whether the write worked; callers assert it so that they never go on to
    // open a file that was not written.
    static bool writeRaw(const QString& bare, const std::function<void(QDataStream&)>& body, bool hierarchy = false)
    {
        return ZTest::writeAll(
            dtgPath(bare), withHeader(hierarchy ? ZFileHeader::MagicHierarchy : ZFileHeader::MagicDataTag, body));
    }

    Tree tree;
    QList<std::pair<QString, QString>> errors;
};

// Two linked rows, the first with a child.
void writeLinkedDefinition(const QString& bare)
{
    ZTreeItem* b1 = row(QStringLiteral("b1"));
    row(QStringLiteral("b1c"), b1);
    // b1c travels with its parent, so the list names just the two top rows. A failing ASSERT
    // leaves only this helper; the calling test carries on.
    ASSERT_TRUE(writeDefinition(bare, {b1, row(QStringLiteral("b2"))}));
}

} // namespace

// Compares descriptions of the rows before writing and after reading, so a described field that is
// lost on the way shows as a difference. To cover a new stored field, set it on one of these rows
// and make sure the description includes it.
TEST_F(DefinitionFiles, ATreeWrittenByOurWriterReadsBackIdentical)
{
    ZTreeItem* first = row(QStringLiteral("Title"));
    first->cell(0).font = QFont(QStringLiteral("Inter"), 14, QFont::Bold, true);
    first->cell(0).foreground = QBrush(QColor(12, 34, 56));
    first->cell(0).background = QBrush(QColor(200, 100, 50, 128));
    first->cell(0).decoration = picture(100, 50);
    first->cell(0).originalImage = picture(400, 200, Qt::green);
    // Reading derives a small picture from the decoration, so the source row gets one too: 100 by
    // 50 fitted into 48 by 48 with its ratio kept gives 48 by 24.
    first->cell(0).smallDecoration
        = first->cell(0).decoration.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    first->cell(0).toolTip = QStringLiteral("tip");
    first->cell(0).statusTip = QStringLiteral("status");
    first->cell(0).alignment = int(Qt::AlignRight | Qt::AlignTop);
    first->setData(QVariantHash{{QStringLiteral("type"), QStringLiteral("number")},
                       {QStringLiteral("display"), QStringLiteral("ratio")}, {QStringLiteral("max"), 10.0}},
        1, ZTreeItem::ValueTypeRole);
    first->setData(3, 1, Qt::EditRole);
    ZTreeItem* web = row(QStringLiteral("Link"), first);
    web->setData(QVariantHash{{QStringLiteral("type"), QStringLiteral("web")}}, 1, ZTreeItem::ValueTypeRole);
    web->setData(QStringList{QStringLiteral("Home"), QStringLiteral("https://example.org")}, 1, Qt::EditRole);
    ZTreeItem* dated = row(QStringLiteral("When"), first);
    dated->setData(QVariantHash{{QStringLiteral("type"), QStringLiteral("datetime")},
                       {QStringLiteral("format"), QStringLiteral("yyyy")}, {QStringLiteral("calendarpopup"), true}},
        1, ZTreeItem::ValueTypeRole);
    dated->setData(QDateTime(QDate(2022, 5, 6), QTime(7, 8)), 1, Qt::EditRole);
    dated->rowId = QStringLiteral("kept-id");
    ZTreeItem* second = row(QStringLiteral("Notes"));
    second->cell(1).background = QBrush(Qt::NoBrush);

    // Taken before the write, with the same flag as the later describeModel call. These tests use
    // no source row after handing it to writeDefinition; keep that order in new ones.
    const QStringList expected = describeRows({first, second}, true);
    ASSERT_TRUE(writeDefinition(QStringLiteral("roundtrip.dtg"), {first, second}));

    open(QStringLiteral("roundtrip.dtg"));
    EXPECT_EQ(describeModel(*tree.model, true), expected);
    EXPECT_TRUE(errors.isEmpty());
    const ZTreeItem* readFirst = tree.top().at(0);
    // Types are checked on their own, because different types can share a text: the 3 set above
    // must come back as an int, not as a string.
    EXPECT_EQ(readFirst->cell(1).value.typeId(), QMetaType::Int);
    EXPECT_EQ(readFirst->child(0)->cell(1).value.typeId(), QMetaType::QStringList);
    EXPECT_EQ(readFirst->child(1)->cell(1).value.typeId(), QMetaType::QDateTime);
}

TEST_F(DefinitionFiles, TheFileStartsWithTheHeaderAndWholeRowsAtColumnZero)
{
    ASSERT_TRUE(writeDefinition(QStringLiteral("header.dtg"), {row(QStringLiteral("a"))}));
    ASSERT_TRUE(writeDefinition(QStringLiteral("header.dtgh"), {row(QStringLiteral("a"))}, true));
    const QByteArray dtg = ZTest::readAll(dtgPath(QStringLiteral("header.dtg")));
    // 24 bytes make 48 hex digits, 40 in the first literal and 8 in the second; the first eight,
    // 5a445447, spell ZDTG. With literal bytes, a change made to writer and reader alike still
    // fails here.
    EXPECT_EQ(dtg.left(24).toHex(), QByteArray("5a44544700000001000000140000000000000000") + "00000000");
    EXPECT_EQ(ZTest::readAll(dtgPath(QStringLiteral("header.dtgh"))).left(4), QByteArray("ZDTH"));
}

TEST_F(DefinitionFiles, ATopLevelLinkComesFirstWithConsecutiveRowNumbers)
{
    writeLinkedDefinition(QStringLiteral("B.dtg"));
    ASSERT_TRUE(writeRaw(QStringLiteral("top.dtg"), [](QDataStream& out) {
        linkRecord(out, QStringLiteral("B.dtg"));
        rowRecord(out, QStringLiteral("plain"), 0);
    }));
    // Starting at 5 shows that numbering begins at the given row: b1 and b2 from the link get 5
    // and 6, plain gets 7. The child b1c has no pair of its own and is reached through b1.
    const ZTreeModel::RowPairs pairs = tree.model->decodeFile(QStringLiteral("top.dtg"), 5, -1, tree.root(), false);
    ASSERT_EQ(pairs.size(), 3);
    EXPECT_EQ(pairs[0].first, 5);
    EXPECT_EQ(pairs[1].first, 6);
    EXPECT_EQ(pairs[2].first, 7);
    QList<ZTreeItem*> rows;
    for (const auto& pair : pairs) {
        EXPECT_EQ(pair.second->parentItem(), tree.root());
        rows.append(pair.second);
    }
    EXPECT_EQ(names(rows), (QStringList{"b1", "  b1c", "b2", "plain"}));
    // Only the first row of a linked group carries the file name, while the link kind is set on
    // the whole group, children included. Kind 1 marks a definition link, 0 a row of the file
    // itself.
    EXPECT_EQ(rows[0]->linkFile, QStringLiteral("B.dtg"));
    EXPECT_TRUE(rows[1]->linkFile.isEmpty());
    EXPECT_EQ(rows[0]->linkKind, 1);
    EXPECT_EQ(rows[0]->child(0)->linkKind, 1);
    EXPECT_EQ(rows[1]->linkKind, 1);
    EXPECT_EQ(rows[2]->linkKind, 0);
    // The decoded rows are not put into the model here, so the test deletes them itself.
    qDeleteAll(rows);
}

TEST_F(DefinitionFiles, ALinkBelowTheTopSitsBetweenItsSiblings)
{
    writeLinkedDefinition(QStringLiteral("B.dtg"));
    ASSERT_TRUE(writeRaw(QStringLiteral("nested.dtg"), [](QDataStream& out) {
        rowRecord(out, QStringLiteral("P"), 4); // c1, the two linked rows, c2
        rowRecord(out, QStringLiteral("c1"), 0);
        linkRecord(out, QStringLiteral("B.dtg"));
        rowRecord(out, QStringLiteral("c2"), 0);
        // The four children of P are used up by now, so this row returns to the top level. The
        // linked b1c did not count towards P, since it arrives below b1.
        rowRecord(out, QStringLiteral("after"), 0);
    }));
    open(QStringLiteral("nested.dtg"));
    EXPECT_EQ(names(tree.top()), (QStringList{"P", "  c1", "  b1", "    b1c", "  b2", "  c2", "after"}));
    EXPECT_EQ(proxyNames(tree.proxy), names(tree.top()));
}

TEST_F(DefinitionFiles, ALinkedFileThatShrankKeepsLaterRecordsUnderAnOpenParent)
{
    ASSERT_TRUE(writeDefinition(QStringLiteral("shrunk.dtg"), {row(QStringLiteral("only"))}));
    ASSERT_TRUE(writeRaw(QStringLiteral("counts.dtg"), [](QDataStream& out) {
        rowRecord(out, QStringLiteral("P"), 3); // written when the link gave two rows
        linkRecord(out, QStringLiteral("shrunk.dtg"));
        rowRecord(out, QStringLiteral("c"), 0);
        // The count of 3 is filled by only, c and this row, which therefore lands below P. With
        // two linked rows, c would have been the third and this one a top row.
        rowRecord(out, QStringLiteral("next"), 0);
    }));
    open(QStringLiteral("counts.dtg"));
    // Nothing is lost; the count is used up by the next record.
    EXPECT_EQ(names(tree.top()), (QStringList{"P", "  only", "  c", "  next"}));
}

TEST_F(DefinitionFiles, SavingLinkedRowsWritesOneLinkRecord)
{
    ASSERT_TRUE(writeDefinition(
        QStringLiteral("three.dtg"), {row(QStringLiteral("x")), row(QStringLiteral("y")), row(QStringLiteral("z"))}));
    tree.model->openFile(QStringLiteral("three.dtg"), 0, -1, QModelIndex(), true);
    ASSERT_EQ(names(tree.top()), (QStringList{"x", "y", "z", "New Data"}));
    ASSERT_TRUE(ZDtgRecords::saveFile(dtgPath(QStringLiteral("withlink.dtg")), tree.top(), false));

    QFile file(dtgPath(QStringLiteral("withlink.dtg")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<ZTreeItem*> rows;
    QString error;
    // Reading follows the link into three.dtg, so the names alone do not prove that a link was
    // saved. The kinds and the file name on the first row point to it, and the deletion below
    // settles it.
    ASSERT_TRUE(ZTreeModel::readFileRows(&file, false, &rows, &error)) << error.toStdString();
    EXPECT_EQ(names(rows), (QStringList{"x", "y", "z", "New Data"}));
    EXPECT_EQ(rows[0]->linkFile, QStringLiteral("three.dtg"));
    EXPECT_TRUE(rows[1]->linkFile.isEmpty() && rows[2]->linkFile.isEmpty());
    EXPECT_EQ(rows[0]->linkKind + rows[1]->linkKind + rows[2]->linkKind, 3);
    EXPECT_EQ(rows[3]->linkKind, 0);
    qDeleteAll(rows);

    // The linked rows live only in their own file.
    ZTreeModel::removeStoredFilename(QStringLiteral("three.dtg"), false);
    // The name leaves the store before the file is deleted, so the next read cannot find the rows
    // in memory. That x, y and z are then gone while New Data stays shows that the saved file
    // holds a link and no copies.
    ASSERT_TRUE(QFile::remove(dtgPath(QStringLiteral("three.dtg"))));
    // The same QFile was read through once and has to be rewound. readFileRows replaces the
    // deleted pointers still in the list, as the single expected name shows.
    file.seek(0);
    ASSERT_TRUE(ZTreeModel::readFileRows(&file, false, &rows, &error));
    EXPECT_EQ(names(rows), QStringList{"New Data"});
    qDeleteAll(rows);
}

TEST_F(DefinitionFiles, AHierarchyLinkShowsTheChosenEntry)
{
    ZTreeItem* colour = row(QStringLiteral("Colour"));
    ZTreeItem* red = row(QStringLiteral("Red"), colour);
    row(QStringLiteral("Dark red"), red);
    row(QStringLiteral("Green"), colour);
    ZTreeItem* blue = row(QStringLiteral("Blue"), colour);
    const QString blueUuid = blue->fieldUuid;
    const QString redUuid = red->fieldUuid;
    // A hierarchy's top row keeps the uuid of its chosen entry in rowId. The link shows that
    // entry's text in column 1 and has the same uuid, here that of Blue.
    colour->rowId = blueUuid;
    // A link uses only the first top row of a hierarchy, so this one must not appear.
    ZTreeItem* unused = row(QStringLiteral("unused second top row"));
    ASSERT_TRUE(writeDefinition(QStringLiteral("colours.dtgh"), {colour, unused}, true));
    // No rowId is set here, so the first child, Small, counts as chosen.
    ZTreeItem* noChoice = row(QStringLiteral("Size"));
    row(QStringLiteral("Small"), noChoice);
    const QString smallUuid = noChoice->child(0)->fieldUuid;
    ASSERT_TRUE(writeDefinition(QStringLiteral("sizes.dtgh"), {noChoice}, true));
    ASSERT_TRUE(writeDefinition(QStringLiteral("empty.dtgh"), {row(QStringLiteral("Nothing"))}, true));

    ASSERT_TRUE(writeRaw(QStringLiteral("uses.dtg"), [](QDataStream& out) {
        linkRecord(out, QStringLiteral("colours.dtgh"), true);
        linkRecord(out, QStringLiteral("sizes.dtgh"), true);
        linkRecord(out, QStringLiteral("empty.dtgh"), true);
    }));
    open(QStringLiteral("uses.dtg"));
    ASSERT_EQ(names(tree.top()), (QStringList{"Colour", "Size", "Nothing"}));
    const ZTreeItem* link = tree.top().at(0);
    EXPECT_EQ(link->linkKind, 2);
    EXPECT_EQ(link->linkFile, QStringLiteral("colours.dtgh"));
    EXPECT_EQ(link->cell(1).text, QStringLiteral("Blue"));
    EXPECT_EQ(link->rowId, blueUuid);
    EXPECT_NE(link->rowId, redUuid);

    const ZTreeItem* sizes = tree.top().at(1);
    EXPECT_EQ(sizes->cell(1).text, QStringLiteral("Small"));
    EXPECT_EQ(sizes->rowId, smallUuid);
    // A hierarchy without entries shows nothing chosen and keeps its row ID.
    const ZTreeItem* empty = tree.top().at(2);
    EXPECT_EQ(empty->cell(1).text, QStringLiteral("Nothing value"));
    EXPECT_TRUE(empty->rowId.isEmpty());
    // The hierarchies are kept apart from the definitions, under their bare names.
    for (const char* name : {"colours.dtgh", "sizes.dtgh", "empty.dtgh"}) {
        EXPECT_TRUE(ZTreeModel::hierarchyStore().contains(QLatin1String(name))) << name;
        EXPECT_FALSE(ZTreeModel::treeStore().contains(QLatin1String(name))) << name;
    }
}

TEST_F(DefinitionFiles, ANameWithAFolderIsReadFromTheDefinitionsFolder)
{
    writeLinkedDefinition(QStringLiteral("B.dtg"));
    // The folder is dropped, and B.dtg is looked up in the definitions folder and stored under
    // that bare name. Two paths with the same last part therefore mean the same definition.
    open(QStringLiteral("/somewhere/else/B.dtg"));
    EXPECT_EQ(names(tree.top()), (QStringList{"b1", "  b1c", "b2"}));
    EXPECT_TRUE(ZTreeModel::treeStore().contains(QStringLiteral("B.dtg")));
}

TEST_F(DefinitionFiles, UnknownTagsAreSkipped)
{
    ASSERT_TRUE(writeRaw(QStringLiteral("tags.dtg"), [](QDataStream& out) {
        // Only the four bytes of the tag are stepped over; the next record begins right behind
        // them. The -3 below checks a negative tag at the end of the data.
        out << qint32(7);
        rowRecord(out, QStringLiteral("after seven"), 0);
        out << qint32(-3);
    }));
    open(QStringLiteral("tags.dtg"));
    EXPECT_EQ(names(tree.top()), QStringList{"after seven"});
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(DefinitionFiles, ReadingFillsTheSmallDecoration)
{
    ZTreeItem* pictured = row(QStringLiteral("pictured"));
    pictured->cell(0).decoration = picture(200, 100);
    ASSERT_TRUE(writeDefinition(QStringLiteral("small.dtg"), {pictured, row(QStringLiteral("plain"))}));
    open(QStringLiteral("small.dtg"));
    // 200 by 100 fitted into 48 by 48 becomes 48 by 24. Cells without a decoration keep a null
    // small picture.
    EXPECT_EQ(tree.top().at(0)->cell(0).smallDecoration.size(), QSize(48, 24));
    EXPECT_TRUE(tree.top().at(0)->cell(1).smallDecoration.isNull());
    EXPECT_TRUE(tree.top().at(1)->cell(0).smallDecoration.isNull());
}

// Repeats are found across files too: ping opens pong, whose link back to ping gives no rows.
// Records behind a cut link, such as s2, are still read, and the cut is not reported as an error.
TEST_F(DefinitionFiles, AFileThatLinksItselfIsCutAtTheFirstRepeat)
{
    ASSERT_TRUE(writeRaw(QStringLiteral("self.dtg"), [](QDataStream& out) {
        rowRecord(out, QStringLiteral("s1"), 0);
        linkRecord(out, QStringLiteral("self.dtg"));
        rowRecord(out, QStringLiteral("s2"), 0);
    }));
    ASSERT_TRUE(writeRaw(QStringLiteral("ping.dtg"), [](QDataStream& out) {
        rowRecord(out, QStringLiteral("ping"), 0);
        linkRecord(out, QStringLiteral("pong.dtg"));
    }));
    ASSERT_TRUE(writeRaw(QStringLiteral("pong.dtg"), [](QDataStream& out) {
        rowRecord(out, QStringLiteral("pong"), 0);
        linkRecord(out, QStringLiteral("ping.dtg"));
    }));
    open(QStringLiteral("self.dtg"));
    EXPECT_EQ(names(tree.top()), (QStringList{"s1", "s2"}));
    open(QStringLiteral("ping.dtg"));
    EXPECT_EQ(names(tree.top()), (QStringList{"ping", "pong"}));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(DefinitionFiles, ALongChainOfLinksIsCut)
{
    // Eight files more than the limit, so the last link, to a name never written, is not reached.
    // Each file adds one top row and chain0 counts as the first level, which leaves exactly
    // MaxLinkDepth rows.
    const int files = ZTreeModel::MaxLinkDepth + 8;
    for (int i = 0; i < files; ++i) {
        ASSERT_TRUE(writeRaw(QStringLiteral("chain%1.dtg").arg(i), [i](QDataStream& out) {
            rowRecord(out, QStringLiteral("r%1").arg(i), 0);
            linkRecord(out, QStringLiteral("chain%1.dtg").arg(i + 1));
        }));
    }
    open(QStringLiteral("chain0.dtg"));
    EXPECT_EQ(tree.top().size(), ZTreeModel::MaxLinkDepth);
}

TEST_F(DefinitionFiles, AMissingFileIsReportedWithTheNote)
{
    open(QStringLiteral("missing.dtg"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].first, QStringLiteral("Unable to open file missing.dtg"));
    EXPECT_EQ(
        errors[0].second, QStringLiteral("No such file or directory\nNote: All datags must be in the same folder"));
    EXPECT_TRUE(tree.top().isEmpty());
    EXPECT_EQ(tree.stack.count(), 1); // the empty insertion is still one step
}

TEST_F(DefinitionFiles, AMissingOrRefusedLinkLeavesTheOtherRecords)
{
    ASSERT_TRUE(writeRaw(QStringLiteral("badlinks.dtg"), [](QDataStream& out) {
        rowRecord(out, QStringLiteral("a"), 0);
        linkRecord(out, QStringLiteral("gone.dtg"));
        // The links name an absent file, a parent folder and a null string. Each is reported, in
        // record order, and gives no rows; reading then goes on with b.
        linkRecord(out, QStringLiteral(".."));
        linkRecord(out, QString());
        rowRecord(out, QStringLiteral("b"), 0);
    }));
    open(QStringLiteral("badlinks.dtg"));
    EXPECT_EQ(names(tree.top()), (QStringList{"a", "b"}));
    ASSERT_EQ(errors.size(), 3);
    EXPECT_EQ(errors[0].first, QStringLiteral("Unable to open file gone.dtg"));
    EXPECT_EQ(errors[1].first, QStringLiteral("Unable to open file .."));
}

struct DamageCase
{
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // A function, so the bytes are built when the test runs and not while gtest registers the
    // cases.
    std::function<QByteArray()> bytes;
};

// Joins the fixture with a damage case, so a damaged file takes the same path through open and
// error collection as an intact one.
class DamagedFile : public DefinitionFiles, public ::testing::WithParamInterface<DamageCase>
{
};

// A damaged definition gives no rows at all (never a tree cut short that a
// save would then make permanent) and is reported.
TEST_P(DamagedFile, IsRefusedAndReported)
{
    ASSERT_TRUE(ZTest::writeAll(dtgPath(QStringLiteral("damaged.dtg")), GetParam().bytes()));
    open(QStringLiteral("damaged.dtg"));
    EXPECT_TRUE(tree.top().isEmpty());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].first, QStringLiteral("Unable to open file damaged.dtg"));
    EXPECT_FALSE(ZTreeModel::treeStore().contains(QStringLiteral("damaged.dtg")));
}

// An intact file with two childless rows; the three zeros before each item are tag, child count
// and column, as in rowRecord.
QByteArray twoRows()
{
    return withHeader(ZFileHeader::MagicDataTag, [](QDataStream& out) {
        ZTreeItem a(nullptr);
        ZTreeItem b(nullptr);
        out << qint32(0) << qint32(0) << qint32(0) << a << qint32(0) << qint32(0) << qint32(0) << b;
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedFile,
    ::testing::Values(DamageCase{"truncated", [] { return twoRows().chopped(30); }},
        DamageCase{"wrongMagic",
            [] {
                QByteArray bytes = twoRows();
                bytes[3] = 'L';
                return bytes;
            }},
        DamageCase{"negativeChildCount",
            [] {
                return withHeader(ZFileHeader::MagicDataTag, [](QDataStream& out) {
                    ZTreeItem a(nullptr);
                    out << qint32(0) << qint32(-1) << qint32(0) << a;
                });
            }},
        DamageCase{"nestedTooDeeply",
            [] {
                return withHeader(ZFileHeader::MagicDataTag, [](QDataStream& out) {
                    ZTreeItem a(nullptr);
                    // The loop includes the limit and so writes one row more than MaxRowDepth.
                    // Each claims one child, which puts the next row one level deeper.
                    for (int i = 0; i <= ZTreeModel::MaxRowDepth; ++i)
                        out << qint32(0) << qint32(1) << qint32(0) << a;
                });
            }},
        DamageCase{"headerOnlyHalf", [] { return QByteArray("ZDTG\0\0", 6); }}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST_F(DefinitionFiles, AComboFieldLoadsItsValueList)
{
    QStandardItem red(QStringLiteral("Red"));
    red.setData(picture(96, 64), Qt::DecorationRole);
    QStandardItem green(QStringLiteral("Green"));
    ASSERT_TRUE(ZValueListFile::write(dtgPath(QStringLiteral("colours.dtl")), {&red, &green}));
    ZTreeItem* combo = row(QStringLiteral("Colour"));
    combo->setData(QVariantHash{{QStringLiteral("type"), QStringLiteral("combo")},
                       {QStringLiteral("comboItemsFilename"), QStringLiteral("colours.dtl")}},
        1, ZTreeItem::ValueTypeRole);
    ZTreeItem* missing = row(QStringLiteral("Size"));
    missing->setData(QVariantHash{{QStringLiteral("type"), QStringLiteral("combo")},
                         {QStringLiteral("comboItemsFilename"), QStringLiteral("sizes.dtl")}},
        1, ZTreeItem::ValueTypeRole);
    ASSERT_TRUE(writeDefinition(QStringLiteral("combo.dtg"), {combo, missing}));

    open(QStringLiteral("combo.dtg"));
    // Value lists are stored under their full path, unlike definitions, which are stored under
    // bare names.
    const QString listPath = dtgPath(QStringLiteral("colours.dtl"));
    ASSERT_TRUE(ZTreeModel::listStore().contains(listPath));
    const QList<QStandardItem*> entries = ZTreeModel::listStore().value(listPath);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Red"));
    EXPECT_EQ(entries[0]->data(ZTreeItem::SmallDecorationRole).value<QPixmap>().size(), QSize(48, 32));
    EXPECT_FALSE(entries[1]->data(ZTreeItem::SmallDecorationRole).isValid());
    // The one report is for sizes.dtl, which was never written. Its message is compared only up to
    // the path and the three spaces; what follows is left open.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].first, QStringLiteral("Unable to open file"));
    EXPECT_TRUE(errors[0].second.startsWith(
        QStringLiteral("Unable to open file: ") + dtgPath(QStringLiteral("sizes.dtl")) + QStringLiteral("   ")));
}

TEST_F(DefinitionFiles, APipeNamedByAFileIsNeverWaitedOn)
{
    const QString pipe = ZTest::scratchDir(QStringLiteral("pipe")) + QStringLiteral("/list.dtl");
    // Opening a pipe for reading normally blocks until a writer appears, and none does here, so a
    // reader that ignored the file type would hang the run. One pipe is named as a value list, the
    // other is opened as a definition.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dtgPath(QStringLiteral("pipe.dtg"))).constData(), 0600), 0);
    ZTreeItem* combo = row(QStringLiteral("Colour"));
    combo->setData(
        QVariantHash{{QStringLiteral("type"), QStringLiteral("combo")}, {QStringLiteral("comboItemsFilename"), pipe}},
        1, ZTreeItem::ValueTypeRole);
    ASSERT_TRUE(writeDefinition(QStringLiteral("pipes.dtg"), {combo}));
    open(QStringLiteral("pipes.dtg"));
    open(QStringLiteral("pipe.dtg"));
    EXPECT_TRUE(tree.top().isEmpty());
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].second.endsWith(QStringLiteral("Not a regular file")));
    EXPECT_EQ(errors[1].first, QStringLiteral("Unable to open file pipe.dtg"));
    // mkfifo fails on an existing name, so a pipe left in the definitions folder could break a
    // repeated run.
    QFile::remove(dtgPath(QStringLiteral("pipe.dtg")));
}

TEST_F(DefinitionFiles, ARowWhoseFontLostItsFamiliesStillSaves)
{
    ZTreeItem* item = row(QStringLiteral("font"));
    // Qt's own font writer cannot cope with an empty family list, so saving has to handle it, for
    // a cell's font as well as for one nested in a value. The main check is that writeDefinition
    // returns at all.
    item->cell(0).font.setFamilies({});
    // A font held as the row's value, as a font field keeps it, too.
    QFont bare;
    bare.setFamilies({});
    item->cell(1).value = QVariantList{QVariant(bare)};
    ASSERT_TRUE(writeDefinition(QStringLiteral("nofamily.dtg"), {item}));
    open(QStringLiteral("nofamily.dtg"));
    EXPECT_EQ(names(tree.top()), QStringList{"font"});
}
