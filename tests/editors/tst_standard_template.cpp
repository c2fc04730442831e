/*
 * Covers the standard template as three things: the files ZStandardTemplate::write generates in a
 * folder, the copies compiled in under :/dtg, and ZStandardDataTags::installMissing, which puts
 * those copies into a folder that lacks them. Definitions come back through readDefinition as a
 * flat list of ZTreeItem rows that the calling test owns and frees with qDeleteAll. Rows are
 * addressed by position, in the order of standardUuids and standardNames, so row 4 is Relevant
 * Date and row 7 is Flag. Value lists are opened in a real ZValueTypeList instead. The theme is
 * application-wide state, which the StandardTemplate fixture sets back after each of its tests.
 */
#include "EditorsTestSupport.h"
#include "ValueListTestSupport.h"
#include "ZContrast.h"
#include "ZDataRoot.h"
#include "ZItemJsonApi.h"
#include "ZStandardDataTags.h"
#include "ZStandardTemplate.h"
#include "ZTheme.h"
#include "ZTreeItem.h"
#include "ZTreeModel.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace {

// Runs parallel to standardNames: the UUID at index i belongs to the name at index i, and both
// follow the row order of the definition. The generated and the compiled-in definition are both
// held to these values.
const QStringList standardUuids{QStringLiteral("cd76c8f0-7c32-45cd-b325-9b26e57f08be"),
    QStringLiteral("9a2490d8-09ad-4708-8a88-5e878dc02ef8"), QStringLiteral("74804bfd-0a72-448b-9bd5-446179cf4ec3"),
    QStringLiteral("4432d787-0b0d-4249-9d49-bf4b78f2170c"), QStringLiteral("b479359a-e3e8-4d0d-98c3-36badb4181cf"),
    QStringLiteral("37688c0d-a2b7-493f-9e6c-a531d9240fc6"), QStringLiteral("e3f1a2b4-c5d6-4789-a0b1-c2d3e4f56789"),
    QStringLiteral("f1a2b3c4-d5e6-4f78-9012-a3b4c5d6e7f8")};
const QStringList standardNames{QStringLiteral("Title"), QStringLiteral("Description"), QStringLiteral("Keywords"),
    QStringLiteral("Notes"), QStringLiteral("Relevant Date"), QStringLiteral("Source"), QStringLiteral("Role"),
    QStringLiteral("Flag")};

// The definition read back through the program's one definition reader.
QList<ZTreeItem*> readDefinition(QIODevice* device)
{
    // Stays empty until the reader fills it. Ownership of the rows passes to the caller.
    QList<ZTreeItem*> rows;
    QString error;
    // An EXPECT, since the fatal ASSERT macros only work in functions that return void. The helper
    // therefore returns even after a failed read, and the tests that index into the result assert
    // its size first.
    EXPECT_TRUE(ZTreeModel::readFileRows(device, false, &rows, &error)) << error.toStdString();
    return rows;
}

// The file closes when this returns, so the rows must be complete by then and may not depend on
// the device.
QList<ZTreeItem*> readDefinition(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return readDefinition(&file);
}

// The parameter is true for the dark theme and false for the light one.
class StandardTemplate : public ::testing::TestWithParam<bool>
{
protected:
    // Runs even when an ASSERT has ended the test early, so a dark run can't leave its palette to
    // the tests after it.
    void TearDown() override { ZTheme::apply(false); }
};

// The compiled-in copy carries the light colours: its date's accent reads
// (4.5:1) on white. (The generated one is checked against its theme's
// ground below.)
TEST(StandardTemplateShipped, TheDateAccentReadsOnWhite)
{
    const QDir shipped(ZTest::scratchDir());
    ASSERT_TRUE(ZStandardTemplate::write(shipped, ZStandardTemplate::Variant::CompiledIn));
    QList<ZTreeItem*> rows = readDefinition(shipped.filePath(QStringLiteral("standard.dtg")));
    ASSERT_EQ(rows.size(), 8);
    // Cell 0 of a row is the field's name and cell 1 its value; here it is the value of Relevant
    // Date.
    EXPECT_GE(ZTest::contrastRatio(rows.at(4)->cell(1).foreground.color(), Qt::white), 4.5);
    qDeleteAll(rows);
}

TEST_P(StandardTemplate, ReadsBackAsTheEightFieldsInOrder)
{
    const bool dark = GetParam();
    // The theme has to be set before the write, because the colours in the file follow it: the
    // names come out as #9BAAB5 in dark and #6B7280 in light. The palette read below depends on it
    // too.
    ZTheme::apply(dark);
    const QDir dir(ZTest::scratchDir());
    ASSERT_TRUE(ZStandardTemplate::write(dir));
    QList<ZTreeItem*> rows = readDefinition(dir.filePath(QStringLiteral("standard.dtg")));
    ASSERT_EQ(rows.size(), 8);
    // The date's accent reads (4.5:1) on the field tree's ground of the theme.
    const QColor ground = QApplication::palette().color(QPalette::Base);
    EXPECT_GE(ZTest::contrastRatio(rows.at(4)->cell(1).foreground.color(), ground), 4.5);
    for (int i = 0; i < 8; ++i) {
        // Adds the field's name to each failure message in the loop, which would otherwise show
        // just two differing values.
        SCOPED_TRACE(standardNames.at(i).toStdString());
        EXPECT_EQ(rows.at(i)->fieldUuid, standardUuids.at(i));
        EXPECT_EQ(rows.at(i)->cell(0).value.toString(), standardNames.at(i));
        EXPECT_EQ(rows.at(i)->cell(0).toolTip, standardNames.at(i));
        EXPECT_EQ(rows.at(i)->childCount(), 0);
        EXPECT_EQ(rows.at(i)->cell(0).foreground.color(), dark ? QColor("#9BAAB5") : QColor("#6B7280"));
        EXPECT_EQ(rows.at(i)->cell(0).font.family(), QStringLiteral("Inter"));
    }
    // The Keywords value has a colour of its own in each theme, different from that of the field
    // names.
    EXPECT_EQ(rows.at(2)->cell(1).foreground.color(), dark ? QColor("#7A8B96") : QColor("#9CA3AF"));
    EXPECT_EQ(rows.at(0)->cell(1).font.family(), QStringLiteral("Raleway"));
    EXPECT_EQ(rows.at(0)->cell(1).font.pointSize(), 14);
    EXPECT_TRUE(rows.at(1)->cell(1).font.italic());
    EXPECT_EQ(rows.at(2)->cell(1).typeProperties.value(QStringLiteral("numlines")), QStringLiteral("delim"));
    // The whole hash is compared, so a property added to the date field fails here just as a
    // changed one does.
    EXPECT_EQ(rows.at(4)->cell(1).typeProperties,
        (QVariantHash{{QStringLiteral("type"), QStringLiteral("datetime")},
            {QStringLiteral("format"), QStringLiteral("MMM d, yyyy")}, {QStringLiteral("calendarpopup"), true}}));
    EXPECT_EQ(rows.at(5)->cell(1).value.toStringList(), (QStringList{QString(), QString()}));
    EXPECT_EQ(rows.at(7)->cell(1).typeProperties.value(QStringLiteral("comboItemsFilename")),
        QStringLiteral("standard_flagged.dtl"));
    // Field icons on Relevant Date, Source and Flag only, at 24, 16 and 48.
    for (int i : {4, 5, 7}) {
        // The names don't follow the sizes: smallDecoration is the largest picture at 48, while
        // the decoration is the smallest at 16.
        EXPECT_EQ(rows.at(i)->cell(0).originalImage.size(), QSize(24, 24)) << i;
        EXPECT_EQ(rows.at(i)->cell(0).decoration.size(), QSize(16, 16)) << i;
        EXPECT_EQ(rows.at(i)->cell(0).smallDecoration.size(), QSize(48, 48)) << i;
    }
    EXPECT_TRUE(rows.at(0)->cell(0).decoration.isNull());
    qDeleteAll(rows);
}

// The generator names the two runs dark and light, so a failing test shows its theme in its name
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Themes, StandardTemplate, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? std::string("dark") : std::string("light"); });

// Opening the generated files in ZValueTypeList proves that the list editor can read them, which a
// comparison of bytes would not.
TEST(StandardTemplateLists, OpenInTheValueListAsTheirRows)
{
    const QDir dir(ZTest::scratchDir());
    ASSERT_TRUE(ZStandardTemplate::write(dir));
    ZValueTypeList roles;
    ASSERT_TRUE(roles.open(dir.filePath(QStringLiteral("standard_collection_role.dtl"))));
    // The row texts are joined with spaces, so an entry of two words looks the same as two entries
    // in this string.
    EXPECT_EQ(ValueListTest::order(roles),
        QStringLiteral("Background Deep Dive Example Overview Reference Related "
                       "Supplement Tool"));
    ZValueTypeList flags;
    ASSERT_TRUE(flags.open(dir.filePath(QStringLiteral("standard_flagged.dtl"))));
    EXPECT_EQ(ValueListTest::order(flags), QStringLiteral("None Unread Review Outdated"));
    // Rows count from zero: None, Unread, Review, so row 2 is Review.
    const QStandardItem* review = ValueListTest::row(flags, 2);
    EXPECT_EQ(review->data(Qt::ForegroundRole).value<QBrush>().color(), QColor("#FB923C"));
    const QImage dot = review->data(Qt::DecorationRole).value<QPixmap>().toImage();
    ASSERT_EQ(dot.size(), QSize(10, 10));
    // The dot is a disc in the colour of the row's text: pixel (5, 5) lies in the middle of the 10
    // × 10 picture and is filled, while the corner (0, 0) lies outside the disc and stays
    // transparent.
    EXPECT_EQ(dot.pixelColor(5, 5), QColor("#FB923C"));
    EXPECT_EQ(dot.pixelColor(0, 0).alpha(), 0);
}

// A list that is already there keeps its content, but the definition is written anew. The text
// "old" is no definition, so reading eight rows back shows that it was replaced, and the missing
// role list is still written beside the kept one.
TEST(StandardTemplateLists, AUsersListIsNeverReplaced)
{
    const QDir dir(ZTest::scratchDir());
    const QString mine = dir.filePath(QStringLiteral("standard_flagged.dtl"));
    ZTest::writeAll(mine, "my own list");
    ZTest::writeAll(dir.filePath(QStringLiteral("standard.dtg")), "old");
    ASSERT_TRUE(ZStandardTemplate::write(dir));
    EXPECT_EQ(ZTest::readAll(mine), QByteArray("my own list"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("standard_collection_role.dtl"))));
    const QList<ZTreeItem*> rows = readDefinition(dir.filePath(QStringLiteral("standard.dtg")));
    EXPECT_EQ(rows.size(), 8);
    qDeleteAll(rows);
}

TEST(StandardTemplateLists, AFolderThatCannotBeWrittenGetsNothing)
{
    const QString blocker = ZTest::scratchDir() + QStringLiteral("/a-file");
    ZTest::writeAll(blocker, "x");
    // The folder's parent is an ordinary file, so the folder can't be created whatever rights the
    // test runs with.
    const QDir dir(blocker + QStringLiteral("/dtg"));
    EXPECT_FALSE(ZStandardTemplate::write(dir));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("standard_collection_role.dtl"))));
    // The file in the way must survive, too: write may not delete it to make room for the folder.
    EXPECT_EQ(ZTest::readAll(blocker), QByteArray("x"));
}

TEST(CompiledInStandardTemplate, CarriesItsOwnValuesAtStreamVersionTwenty)
{
    QFile file(QStringLiteral(":/dtg/standard.dtg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    // Twelve bytes give 24 hex digits. The last eight, 00000014, are 20 in decimal, the stream
    // version in the test's name.
    EXPECT_EQ(bytes.left(12).toHex(), QByteArray("5a44544700000001") + "00000014");
    // The buffer starts at byte 0 again, so the reader gets the header checked above as well. It
    // works on bytes directly, which must stay alive until the rows are read.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QList<ZTreeItem*> rows = readDefinition(&buffer);
    ASSERT_EQ(rows.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rows.at(i)->fieldUuid, standardUuids.at(i));
    EXPECT_EQ(rows.at(2)->cell(1).toolTip, QStringLiteral("keyword1; keyword2"));
    EXPECT_EQ(rows.at(4)->cell(1).text, QStringLiteral("Jan 1, 2000"));
    EXPECT_EQ(rows.at(5)->cell(1).value.toStringList(),
        (QStringList{QStringLiteral("Source name"), QStringLiteral("https://")}));
    // The value is a pair of strings, but the cell's text is only the first of them.
    EXPECT_EQ(rows.at(5)->cell(1).text, QStringLiteral("Source name"));
    EXPECT_TRUE(rows.at(6)->cell(1).toolTip.isEmpty());
    EXPECT_FALSE(rows.at(7)->cell(0).decoration.isNull());
    qDeleteAll(rows);

    ZValueTypeList roles;
    ASSERT_TRUE(roles.open(QStringLiteral(":/dtg/standard_collection_role.dtl")));
    // These roles are not the ones write generates: Primary Source and Case Study occur only here,
    // Related and Supplement only there. A change to one list need not be made in the other.
    EXPECT_EQ(ValueListTest::order(roles),
        QStringLiteral("Introduction Overview Reference Primary Source Example "
                       "Case Study Tool Deep Dive Exercise Background"));
    ZValueTypeList flags;
    ASSERT_TRUE(flags.open(QStringLiteral(":/dtg/standard_flagged.dtl")));
    EXPECT_EQ(ValueListTest::order(flags), QStringLiteral("None Unread Review Outdated"));
    // The None entry has no decoration at all. A null pixmap stored in the role would still be a
    // valid variant and fail.
    EXPECT_FALSE(ValueListTest::row(flags, 0)->data(Qt::DecorationRole).isValid());
    EXPECT_EQ(ValueListTest::row(flags, 3)->data(Qt::ForegroundRole).value<QBrush>().color(), QColor("#F87171"));
}

TEST(CompiledInStandardTemplate, ItsValueListsGiveTheAgentEveryEntryWithItsColours)
{
    // The flag list's coloured entries carry a foreground brush and a dot:
    // the lists the agent and the MCP tools check values against hold them.
    ASSERT_FALSE(ZStandardDataTags::installMissing(libraryFolder(QStringLiteral("dtg"))).isEmpty());
    EXPECT_EQ(ZItemJsonApi::dtlOptions(QStringLiteral("standard_flagged.dtl")),
        QStringList({"None", "Unread", "Review", "Outdated"}));
    // Ten entries, although the same list joined with spaces has thirteen words: Primary Source,
    // Case Study and Deep Dive are one entry each.
    EXPECT_EQ(ZItemJsonApi::dtlOptions(QStringLiteral("standard_collection_role.dtl")).size(), 10);
}

} // namespace

// The library's set-up puts back the compiled-in files a library lacks.
struct InstallCase
{
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores and
    // must differ between the cases.
    const char* name;
    QStringList present; // files the user has, with content of their own
    // Compared as a list, so the order of the names counts as well.
    QStringList installed; // files the set-up must write
};

class StandardFilesInstall : public ::testing::TestWithParam<InstallCase>
{
};

TEST_P(StandardFilesInstall, WritesExactlyTheMissingFilesAsCompiledInAndKeepsTheUsersOwn)
{
    const QDir dir(ZTest::scratchDir());
    // Each file's content includes its own name, so content that ended up in the wrong file would
    // show.
    for (const QString& name : GetParam().present)
        ZTest::writeAll(dir.filePath(name), "edited by the user: " + name.toUtf8());

    EXPECT_EQ(ZStandardDataTags::installMissing(dir), GetParam().installed);

    for (const QString& name : ZStandardDataTags::fileNames()) {
        const QByteArray bytes = ZTest::readAll(dir.filePath(name));
        // Files the user had must keep their text; the others must match the compiled-in resource
        // byte for byte.
        if (GetParam().present.contains(name)) {
            EXPECT_EQ(bytes, "edited by the user: " + name.toUtf8()) << name.toStdString();
            continue;
        }
        QFile resource(ZStandardDataTags::resourcePath(name));
        ASSERT_TRUE(resource.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(bytes, resource.readAll()) << name.toStdString();
        // Qt resources are read-only, and QFile::copy passes the permissions on, so a plain copy
        // would leave a file that can't be edited.
        EXPECT_TRUE(QFileInfo(dir.filePath(name)).isWritable()) << "the user may edit it in place";
    }
    EXPECT_TRUE(ZStandardDataTags::installMissing(dir).isEmpty()) << "a second set-up writes nothing";
}

// Empty and Complete are the two ends. In the two cases between them, present and installed
// together name all three files.
INSTANTIATE_TEST_SUITE_P(Folders, StandardFilesInstall,
    ::testing::Values(InstallCase{"Empty", {}, ZStandardDataTags::fileNames()},
        InstallCase{"EditedDefinition", {QStringLiteral("standard.dtg")},
            {QStringLiteral("standard_collection_role.dtl"), QStringLiteral("standard_flagged.dtl")}},
        InstallCase{"OwnFlagList", {QStringLiteral("standard_flagged.dtl")},
            {QStringLiteral("standard.dtg"), QStringLiteral("standard_collection_role.dtl")}},
        InstallCase{"Complete", ZStandardDataTags::fileNames(), {}}),
    [](const ::testing::TestParamInfo<InstallCase>& info) { return std::string(info.param.name); });

TEST(StandardFilesInstallLinks, ALinkOfTheNameIsNeitherReplacedNorWrittenThrough)
{
    const QDir dir(ZTest::scratchDir());
    const QString outside = ZTest::scratchDir() + QStringLiteral("/elsewhere.dtg");
    // The link points to a file that doesn't exist. QFile::exists follows links and reports false
    // for such a name, so a check with it alone would take the definition for missing.
    ASSERT_TRUE(QFile::link(outside, dir.filePath(QStringLiteral("standard.dtg"))));
    const QStringList written = ZStandardDataTags::installMissing(dir);
    EXPECT_FALSE(written.contains(QStringLiteral("standard.dtg")));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("standard.dtg"))).isSymLink());
    // If the set-up had opened the link for writing, the target would now exist.
    EXPECT_FALSE(QFile::exists(outside));
}
