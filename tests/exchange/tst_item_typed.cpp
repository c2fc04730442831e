// Patching items that hold a value of every stored type, written by our
// writer and by Qt's own data stream through PyQt6: a patch changes what it
// names and nothing else, type included; a named value takes the type its
// field holds, and one that does not fit is refused with nothing written.
#include "ZStoredValueReader.h"
#include "ZTypedItems.h"
#include "tst_exchange_fixtures.h"

#include <gtest/gtest.h>

using namespace ExchangeTest;
using ItemTest::itemPath;

namespace {

// Names who writes the fixture file. The instantiation at the end runs each TypedPatch test once
// per value, so a new value needs its own branch in SetUp() and its own name in the suffix lambda.
enum class Writer { Ours, PyQt6 };

// Gives a test a freshly written item file, the exact bytes of it (before) and the item loaded
// from it (stored). Tests patch the file on disk and measure the outcome against these two, so a
// test that needs a changed item works on a copy. Loops over cases put before back on disk to
// start each successful patch from the same state.
class TypedPatch : public ::testing::TestWithParam<Writer>
{
protected:
    // GoogleTest skips the test body when an ASSERT fails here, so a body can count on a file that
    // was written and read back with the expected number of values.
    void SetUp() override
    {
        // Registered defaults outlive a test, and a test stopped by a failed ASSERT does not reach
        // its own clearing call. Registering an empty map keeps such leftovers from lending types
        // to fields in the next test.
        ZItemJsonApi::registerDtgDefaults(QStringLiteral("standard"), {});
        // With the old file gone, a writer that produces nothing cannot pass on the strength of a
        // file left by an earlier test.
        QFile::remove(itemPath(QStringLiteral("typed")));
        if (GetParam() == Writer::Ours) {
            ASSERT_TRUE(writeItem(TypedItems::typedItem(QStringLiteral("typed"))));
        } else {
            // The returned text describes what went wrong; an empty one means the file was
            // written.
            const QString problem = TypedItems::writeWithPyQt6(
                libraryFolder(QStringLiteral("itm")).absolutePath(), {QStringLiteral("typed")});
            ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        }
        // The raw bytes restore the file between cases and also prove that a refused patch left
        // the file as it was, byte for byte.
        before = ZTest::readAll(itemPath(QStringLiteral("typed")));
        stored = ZItemJsonApi::loadZItemByName(QStringLiteral("typed"));
        // A value lost in reading would be missing from stored and from each later load alike, and
        // comparing those two would not show it. Counting against the source list does.
        ASSERT_EQ(stored.datatagValues.size(), TypedItems::values().size());
    }
    // Loads the item by name at each call. A test that compares two states must therefore keep the
    // first result in a variable before it patches.
    ZItem now() const { return ZItemJsonApi::loadZItemByName(QStringLiteral("typed")); }

    QByteArray before;
    ZItem stored;
};

// Turns a list of differences into something EXPECT_EQ can print. An empty list joins to "", so
// comparing with "" passes when nothing differs and otherwise shows one difference per line.
std::string text(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

// A DataTag value without the list around it.
QVariant ItemTestPlain(const QVariant& value)
{
    // The check is for exactly QVariantList, so a QStringList passes through whole instead of
    // being cut to its first text. A list holding one date gives that date, and an empty list
    // gives an invalid QVariant.
    return value.typeId() == QMetaType::QVariantList ? value.toList().value(0) : value;
}

} // namespace

// The other tests take stored as their reference, so this one ties it to the item as built in
// memory. The last argument of differences() names the keys that are allowed to differ, here
// labelFont.
TEST_P(TypedPatch, TheFixtureReadsBackAsWritten)
{
    // Both writers give the same item: every value with its own type, the
    // template reference a null string.
    EXPECT_EQ(text(TypedItems::differences(TypedItems::typedItem(QStringLiteral("typed")), stored, {"labelFont"})), "");
    // isNull() is stricter than isEmpty(): a reader that turned the null reference into an empty
    // text would pass the second and fail here.
    EXPECT_TRUE(stored.templateRef.isNull());
}

TEST_P(TypedPatch, APatchChangesOnlyWhatItNames)
{
    // Each row pairs a patch with the keys it may change. Two rows expect less than they name:
    // imageWidth is patched but not listed, so no difference in it may be reported, and an empty
    // templateRef must leave the item exactly as it was.
    const struct
    {
        const char* patch;
        // Keys are spelled as typedState() spells them: "value:" and the field's key for a DataTag
        // value, "setting:" and the name for a setting, the bare name for the rest.
        QStringList changed;
    } cases[] = {
        {R"({"datatagValues":{"cd76c8f0-7c32-45cd-b325-9b26e57f08be":"Only the title"}})",
            {"value:cd76c8f0-7c32-45cd-b325-9b26e57f08be"}},
        {R"({"label":"Only the label"})", {"label"}},
        {R"({"settings":{"volume":0.25}})", {"setting:volume"}},
        {R"({"hasLabel":false,"imageWidth":400})", {"hasLabel"}},
        {R"({"templateRef":""})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.patch);
        // Without this the rows would build on one another, and the label row would start from the
        // title changed by the row before it.
        ASSERT_TRUE(ZTest::writeAll(itemPath(QStringLiteral("typed")), before));
        const ZItem start = now();
        QString error;
        ASSERT_TRUE(ZItemJsonApi::patchItem(
            QStringLiteral("typed"), QJsonDocument::fromJson(QByteArray(c.patch)).object(), &error))
            << error.toStdString();
        const ZItem after = now();
        EXPECT_EQ(text(TypedItems::differences(start, after, c.changed)), "");
        // differences() leaves the listed keys out, so a patch that did nothing at all would pass
        // the check above. Here each listed key must really have a new state.
        for (const QString& key : c.changed)
            EXPECT_NE(TypedItems::typedState(start).value(key), TypedItems::typedState(after).value(key))
                << key.toStdString();
    }
    // The last row patched templateRef with "", so the file on disk now shows whether that turned
    // the null reference into an empty one.
    EXPECT_TRUE(now().templateRef.isNull());
}

TEST_P(TypedPatch, ATemplatePatchKeepsEveryValueItDoesNotName)
{
    ZItem item = stored;
    // saveToDir() is given a folder and no name, so the copy needs its own file name to be found
    // as "typed-template" below.
    item.filename = QStringLiteral("typed-template");
    ASSERT_TRUE(item.saveToDir(ZItem::templateDir()));
    ASSERT_TRUE(ZItemJsonApi::patchTemplate(QStringLiteral("typed-template"), {{"label", "Template label"}}));
    const ZItem after = ZItemJsonApi::loadTemplateByName(QStringLiteral("typed-template"));
    // The comparison is with the item as first loaded, so it covers both steps: saving the copy as
    // a template and patching it.
    EXPECT_EQ(text(TypedItems::differences(stored, after, {"label"})), "");
    EXPECT_EQ(after.label, "Template label");
}

TEST_P(TypedPatch, ANamedValueTakesTheTypeItsFieldHolds)
{
    // The given JSON value is loose and the field's stored type decides the result: 3 becomes 3.0
    // in f-double, a date alone becomes midnight in f-datetime, and a text in f-blank comes back
    // inside a list. Large whole numbers are also given as text because JSON doubles lose them:
    // 9007199254740993 is 2^53 + 1, which no double holds.
    const struct
    {
        const char* field;
        QJsonValue given;
        // The C++ type is part of the expectation, hence the casts: 12 must come back as a qint32
        // and 7 as a quint32. In the colour text #80112233 the alpha comes first, while QColor
        // takes it last.
        QVariant expected;
    } cases[] = {
        {"f-date", "1999-12-31", QDate(1999, 12, 31)},
        {"f-time", "01:02:03.004", QTime(1, 2, 3, 4)},
        {"f-datetime", "2020-05-06T07:08:09.010", QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9, 10))},
        {"f-datetime", "2020-05-06", QDateTime(QDate(2020, 5, 6), QTime(0, 0))},
        {"f-utc", "2002-03-04T05:06:07.008Z", QDateTime(QDate(2002, 3, 4), QTime(5, 6, 7, 8), Qt::UTC)},
        {"f-int64", 6000000000.0, QVariant(qint64(6000000000LL))},
        {"f-int64", "9007199254740993", QVariant(qint64(9007199254740993LL))},
        {"f-int", 12, QVariant(qint32(12))},
        {"f-uint", 7, QVariant(quint32(7))},
        {"f-uint64", 18000000000000000000.0, QVariant(quint64(18000000000000000000ULL))},
        {"f-uint64", "18446744073709551615", QVariant(quint64(18446744073709551615ULL))},
        {"f-double", 3, QVariant(3.0)},
        {"f-float", 2.5, QVariant(2.5f)},
        {"f-bool", false, QVariant(false)},
        {"f-list", QJsonArray{"x"}, QStringList{QStringLiteral("x")}},
        {"f-colour", "#ff0000", QColor(255, 0, 0)},
        {"f-colour", "#80112233", QColor(0x11, 0x22, 0x33, 0x80)},
        {"f-blank", "now filled", QVariantList{QStringLiteral("now filled")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        ASSERT_TRUE(ZTest::writeAll(itemPath(QStringLiteral("typed")), before));
        QString error;
        ASSERT_TRUE(ZItemJsonApi::patchItem(
            QStringLiteral("typed"), {{"datatagValues", QJsonObject{{TypedItems::field(c.field), c.given}}}}, &error))
            << error.toStdString();
        const ZItem after = now();
        // QVariant's own comparison finds a 32-bit 12 equal to a 64-bit 12, which would hide a
        // changed type. Comparing the descriptions keeps the type in the check.
        EXPECT_EQ(TypedItems::describe(after.datatagValues.value(TypedItems::field(c.field))),
            TypedItems::describe(c.expected));
        // The patched field is exempt under its "value:" key; everything else must match the item
        // as it was before the loop.
        EXPECT_EQ(
            text(TypedItems::differences(stored, after, {QStringLiteral("value:") + TypedItems::field(c.field)})), "");
    }

    // A setting keeps its type too, and a field the item does not hold
    // takes the type of its registered default.
    ASSERT_TRUE(ZTest::writeAll(itemPath(QStringLiteral("typed")), before));
    // The item holds no value for f-new-date, so the type can come from this default alone. The
    // default is a date within a list, and the patched value is expected in that same shape
    // further down.
    ZItemJsonApi::registerDtgDefaults(
        QStringLiteral("standard"), {{TypedItems::field("f-new-date"), QVariantList{QDate(2000, 1, 1)}}});
    // One patch mixes held and new settings with a DataTag value, so the type of each must be
    // found on its own. The empty mediaStop is a removal and not a time that fails to parse.
    ASSERT_TRUE(ZItemJsonApi::patchItem(QStringLiteral("typed"),
        {{"settings",
             QJsonObject{{"playCount", 13}, {"mediaStart", "00:00:10"}, {"isLink", true}, {"openWithZelmor", true},
                 {"inputParameters", "--slow"}, {"mediaStop", ""}}},
            {"datatagValues", QJsonObject{{TypedItems::field("f-new-date"), "2024-02-29"}}}}));
    const ZItem after = now();
    EXPECT_EQ(TypedItems::describe(after.settings.value("playCount")), TypedItems::describe(QVariant(qint32(13))));
    EXPECT_EQ(after.settings.value("mediaStart"), QVariant(QTime(0, 0, 10)));
    // A setting the program reads as a bool is one, held or not.
    EXPECT_EQ(TypedItems::describe(after.settings.value("isLink")), TypedItems::describe(QVariant(true)));
    EXPECT_EQ(TypedItems::describe(after.settings.value("openWithZelmor")), TypedItems::describe(QVariant(true)));
    EXPECT_EQ(after.settings.value("inputParameters"), QVariant(QStringLiteral("--slow")));
    // value() would give an invalid QVariant for a missing key, so contains() is what tells a
    // removed setting from one kept with an unusable value.
    EXPECT_FALSE(after.settings.contains("mediaStop")) << "a blank time clears it";
    EXPECT_EQ(TypedItems::describe(after.datatagValues.value(TypedItems::field("f-new-date"))),
        TypedItems::describe(QVariantList{QDate(2024, 2, 29)}));
    // Reached when no ASSERT stopped the test earlier; SetUp() covers the other case for the tests
    // of this fixture.
    ZItemJsonApi::registerDtgDefaults(QStringLiteral("standard"), {});
}

TEST_P(TypedPatch, AValueThatDoesNotFitItsFieldIsRefusedWithNothingWritten)
{
    // The rows cover wrong JSON types, unreadable texts and numbers off the range: 3000000000 is
    // above the 32-bit limit of 2147483647, 3.5 has a fraction, and -1 is below an unsigned zero.
    // Rows that also set label put a good change beside a bad one, so a patch applied in part
    // would show in the file.
    const struct
    {
        QJsonObject patch;
        // With a field, fault holds only the end of the message and the loop builds the path
        // before it. With nullptr, fault is the complete message, path included.
        const char* field;
        const char* fault;
    } cases[] = {
        {{{"datatagValues", QJsonObject{{TypedItems::field("f-date"), "tomorrow"}}}}, "f-date",
            "must be a date text (yyyy-MM-dd)"},
        {{{"datatagValues", QJsonObject{{TypedItems::field("f-date"), 19960430}}}}, "f-date",
            "must be a date text (yyyy-MM-dd)"},
        {{{"datatagValues", QJsonObject{{TypedItems::field("f-time"), "25:00:00"}}}}, "f-time",
            "must be a time text (HH:mm:ss or HH:mm:ss.zzz)"},
        {{{"datatagValues", QJsonObject{{TypedItems::field("f-datetime"), "2020-13-01T00:00:00"}}}}, "f-datetime",
            "must be a date-time text (yyyy-MM-ddTHH:mm:ss, milliseconds optional) or a "
            "date text (yyyy-MM-dd)"},
        {{{"datatagValues", QJsonObject{{TypedItems::field("f-int64"), "many"}}}}, "f-int64",
            "must be a whole number from -9223372036854775808 to 9223372036854775807 (a number, or its decimal "
            "text)"},
        {{{"datatagValues", QJsonObject{{TypedItems::field("f-bool"), "yes"}}}}, "f-bool", "must be true or false"},
        {{{"datatagValues", QJsonObject{{TypedItems::field("f-int"), 3.5}}}}, "f-int",
            "must be a whole number from -2147483648 to 2147483647"},
        {{{"datatagValues", QJsonObject{{TypedItems::field("f-int"), 3000000000.0}}}}, "f-int",
            "must be a whole number from -2147483648 to 2147483647"},
        {{{"datatagValues", QJsonObject{{TypedItems::field("f-uint"), -1}}}}, "f-uint",
            "must be a whole number from 0 to 4294967295"},
        {{{"datatagValues", QJsonObject{{TypedItems::field("f-uint64"), -1}}}}, "f-uint64",
            "must be a whole number from 0 to 18446744073709551615 (a number, or its decimal text)"},
        {{{"datatagValues", QJsonObject{{TypedItems::field("f-int64"), 1.5}}}}, "f-int64",
            "must be a whole number from -9223372036854775808 to 9223372036854775807 (a number, or its decimal "
            "text)"},
        {{{"datatagValues", QJsonObject{{TypedItems::field("f-colour"), "not a colour"}}}}, "f-colour",
            "must be a colour text (#RRGGBB or #AARRGGBB)"},
        {{{"datatagValues", QJsonObject{{TypedItems::field("f-colour"), 16711680}}}}, "f-colour",
            "must be a colour text (#RRGGBB or #AARRGGBB)"},
        {{{"datatagValues", QJsonObject{{TypedItems::Title, 1984}}}}, nullptr,
            "datatagValues.cd76c8f0-7c32-45cd-b325-9b26e57f08be: must be a text"},
        {{{"datatagValues", QJsonObject{{TypedItems::field("f-list"), "Drama"}}}}, "f-list",
            "must be an array of texts"},
        {{{"datatagValues", QJsonObject{{TypedItems::field("f-double"), true}}}}, "f-double", "must be a number"},
        {{{"datatagValues", QJsonObject{{TypedItems::field("f-picture"), "a picture"}}}}, "f-picture",
            "holds a value of type QImage, which a patch cannot set"},
        {{{"datatagValues", QJsonObject{{TypedItems::field("f-bytes"), "not Base64!"}}}}, "f-bytes",
            "must be bytes in Base64"},
        {{{"settings", QJsonObject{{"isPDF", "yes"}}}}, nullptr, "settings.isPDF: must be true or false"},
        {{{"settings", QJsonObject{{"thumbState", "page 3"}}}}, nullptr, "settings.thumbState: must be an object"},
        {{{"label", "changed too"}, {"settings", QJsonObject{{"playCount", "x"}}}}, nullptr,
            "settings.playCount: must be a whole number from -2147483648 to 2147483647"},
        // Settings the program reads as bools take bools only, held or not.
        {{{"label", "changed too"}, {"settings", QJsonObject{{"openWithZelmor", 1}}}}, nullptr,
            "settings.openWithZelmor: must be true or false"},
        {{{"settings", QJsonObject{{"isLink", "yes"}}}}, nullptr, "settings.isLink: must be true or false"},
        {{{"settings", QJsonObject{{"inputParameters", 5}}}}, nullptr, "settings.inputParameters: must be a text"},
        {{{"settings", QJsonObject{{"mediaStart", 90}}}}, nullptr,
            "settings.mediaStart: must be a time text (HH:mm:ss or HH:mm:ss.zzz)"},
        {{{"settings", QJsonObject{{"volume", "loud"}}}}, nullptr, "settings.volume: must be a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // For f-bool this gives "datatagValues.", the field's key, ": " and "must be true or
        // false". The wording is compared exactly, so a changed message has to be changed in the
        // table as well.
        const QString expected = c.field
            ? QStringLiteral("datatagValues.") + TypedItems::field(c.field) + QStringLiteral(": ") + c.fault
            : QString::fromLatin1(c.fault);
        QString error;
        EXPECT_FALSE(ZItemJsonApi::patchItem(QStringLiteral("typed"), c.patch, &error));
        EXPECT_EQ(error, expected);
        // Bytes are compared instead of values, so even a rewrite with equal content counts as
        // written. The loop has no restoring step for the same reason: a refused patch leaves the
        // file ready for the next row, and one wrongly written makes the later rows fail too.
        EXPECT_EQ(ZTest::readAll(itemPath(QStringLiteral("typed"))), before);
    }
}

TEST_P(TypedPatch, EveryRewriteKeepsEachPictureInTheTypeItWasStoredAs)
{
    // A picture stored as QImage, DataTag pictures stored as QPixmap, null
    // pictures padding a list: a rewrite that does not name them keeps each
    // as it was, and a new picture at the same place takes its type.
    ASSERT_EQ(stored.valuePictureTypes.value(TypedItems::field("f-image")), QMetaType::QImage);
    // Picture types are kept beside the values, under the field's key for a bare picture and under
    // listPlace(key, index) for one inside a list. Index 1 is the second entry of the
    // f-undecorated list.
    ASSERT_EQ(stored.valuePictureTypes.value(ZStoredValueReader::listPlace(TypedItems::field("f-undecorated"), 1)),
        QMetaType::QPixmap);
    ASSERT_TRUE(ZItemJsonApi::patchItem(QStringLiteral("typed"), {{"label", "Only the label"}}));
    ZItem after = now();
    EXPECT_EQ(text(TypedItems::differences(stored, after, {"label"})), "");
    // The whole map is compared, so a type that was added or lost fails as well as one that
    // changed.
    EXPECT_EQ(after.valuePictureTypes, stored.valuePictureTypes);

    QImage other(3, 3, QImage::Format_ARGB32);
    other.fill(Qt::red);
    // The picture is replaced without touching valuePictureTypes, so the type recorded for this
    // place is the one the save has to follow.
    after.datatagValues.insert(TypedItems::field("f-image"), other);
    ASSERT_TRUE(after.saveToDir(libraryFolder(QStringLiteral("itm"))));
    EXPECT_EQ(now().valuePictureTypes.value(TypedItems::field("f-image")), QMetaType::QImage);
}

TEST_P(TypedPatch, TheJsonViewShowsEveryWholeNumberExactly)
{
    const QJsonObject values = ZItemJsonApi::loadItem(QStringLiteral("typed"), false).value("datatagValues").toObject();
    // 18000000000000000000 is above the largest qint64 (about 9.22e18), so toInteger() could not
    // return it. A double holds this number exactly, which makes the comparison with == sound.
    EXPECT_EQ(values.value(TypedItems::field("f-uint64")).toDouble(), 18000000000000000000.0);
    EXPECT_EQ(values.value(TypedItems::field("f-int64")).toInteger(), 5000000000LL);
    // 4000000000 would read as -294967296 if it passed through a signed 32-bit number on the way.
    EXPECT_EQ(values.value(TypedItems::field("f-uint")).toInteger(), 4000000000LL);
    // A value no JSON number holds exactly is shown as its decimal text,
    // which a patch takes back as it is.
    ASSERT_TRUE(ZItemJsonApi::patchItem(QStringLiteral("typed"),
        {{"datatagValues", QJsonObject{{TypedItems::field("f-uint64"), "18446744073709551615"}}}}));
    const QJsonValue shown = ZItemJsonApi::loadItem(QStringLiteral("typed"), false)
                                 .value("datatagValues")
                                 .toObject()
                                 .value(TypedItems::field("f-uint64"));
    // A QJsonValue holding a number is not equal to one holding a text, so this checks the form as
    // well as the digits.
    EXPECT_EQ(shown, QJsonValue("18446744073709551615"));
    ASSERT_TRUE(ZItemJsonApi::patchItem(
        QStringLiteral("typed"), {{"datatagValues", QJsonObject{{TypedItems::field("f-uint64"), shown}}}}));
    // The nearest double to 18446744073709551615 is 2^64, one more than a quint64 can hold. The
    // value therefore survives the round trip only if it stays a text throughout.
    EXPECT_EQ(TypedItems::describe(now().datatagValues.value(TypedItems::field("f-uint64"))),
        TypedItems::describe(QVariant(quint64(18446744073709551615ULL))));
}

TEST_P(TypedPatch, UndoRecordsGiveBackEveryStoredValueExactly)
{
    for (auto it = stored.datatagValues.cbegin(); it != stored.datatagValues.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QVariant value = ZItemJson::plainValue(it.value());
        // The record is the JSON form of one value. Reading it back must restore the type too,
        // which plain JSON cannot do for a date or a 64-bit number.
        const QJsonValue record = ZItemJsonApi::valueRecord(value);
        QVariant back;
        // Reading takes two steps in this order: storedValueOfRecord() first, and
        // variantFromJson() for a record it reports as not its own.
        if (!ZItemJsonApi::storedValueOfRecord(record, &back))
            back = ZItemJson::variantFromJson(record);
        EXPECT_EQ(TypedItems::describe(back), TypedItems::describe(value));
    }
    // The JSON view shows a date-time's milliseconds.
    EXPECT_EQ(ZItemJsonApi::loadItem(QStringLiteral("typed"), false)
                  .value("datatagValues")
                  .toObject()
                  .value(TypedItems::field("f-datetime"))
                  .toString(),
        "2012-06-19T15:16:00.123");
}

// Answers show every value an item holds, each with its stored type; what
// an answer shows, given back whole as a patch, changes nothing.
TEST(TypedAnswers, EveryValueIsShownWithItsTypeAndComesBackUnchanged)
{
    // This is a plain TEST without the TypedPatch fixture, so it clears the defaults and writes
    // its own item.
    ZItemJsonApi::registerDtgDefaults(QStringLiteral("standard"), {});
    const QString problem = TypedItems::writeWithPyQt6(
        libraryFolder(QStringLiteral("itm")).absolutePath(), {QStringLiteral("answered")}, {}, {}, true);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    const QString path = itemPath(QStringLiteral("answered"));
    const ZItem stored = ZItemJsonApi::loadZItemByName(QStringLiteral("answered"));
    // The last argument given to the writer adds the values of moreValues(), so the item holds
    // both lists.
    ASSERT_EQ(stored.datatagValues.size(), TypedItems::values().size() + TypedItems::moreValues().size());

    const QJsonObject answer = ZItemJsonApi::loadItem(QStringLiteral("answered"), false);
    const QJsonObject values = answer.value("datatagValues").toObject();
    const QJsonObject types = answer.value("datatagTypes").toObject();
    for (auto it = stored.datatagValues.cbegin(); it != stored.datatagValues.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_TRUE(values.contains(it.key()));
        // A key missing from datatagTypes reads as an empty text, so this covers an absent type
        // and a blank one.
        EXPECT_FALSE(types.value(it.key()).toString().isEmpty());
    }
    // The shown form alone can be ambiguous: f-picture and f-image both read "picture 6x4", and it
    // is the type beside them that tells QPixmap from QImage. Type names are those of Qt, so a
    // qint64 appears as qlonglong.
    const struct
    {
        const char* field;
        QJsonValue shown;
        const char* type;
    } shownAs[] = {
        {"f-colour", "#78123456", "QColor"},
        {"f-url", "https://example.org/a?b=1", "QUrl"},
        {"f-font", QJsonValue(QFont(QStringLiteral("DejaVu Serif"), 13).toString()), "QFont"},
        {"f-bytes", "AAF6bQ==", "QByteArray"},
        {"f-picture", "picture 6x4", "QPixmap"},
        {"f-image", "picture 6x4", "QImage"},
        {"f-list", QJsonArray{"Sci-fi", "Drama"}, "QStringList"},
        {"f-blank", "", "QString"},
        {"f-datetime", "2012-06-19T15:16:00.123", "QDateTime"},
        // Beyond 2^53 a double reader would change the number: its text.
        {"f-int64-big", "9007199254740993", "qlonglong"},
        {"f-uint64-big", "9007199254740995", "qulonglong"},
        {"f-int64", 5000000000.0, "qlonglong"},
    };
    for (const auto& c : shownAs) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(values.value(TypedItems::field(c.field)), c.shown);
        EXPECT_EQ(types.value(TypedItems::field(c.field)).toString(), QLatin1String(c.type));
    }
    EXPECT_EQ(answer.value("settingTypes").toObject().value("mediaStart").toString(), QStringLiteral("QTime"));

    // The answer's values and settings given back change nothing, the
    // empty text included, which a patch of "" would otherwise drop.
    ZItemJsonApi::registerDtgDefaults(QStringLiteral("standard"), {{TypedItems::field("f-blank"), QVariantList{}}});
    QString error;
    // The values given back include texts such as "picture 6x4", although a patch cannot set a
    // picture. A value equal to what the answer shows has to be taken as no change instead of
    // being refused.
    ASSERT_TRUE(ZItemJsonApi::patchItem(
        QStringLiteral("answered"), {{"datatagValues", values}, {"settings", answer.value("settings")}}, &error))
        << error.toStdString();
    EXPECT_EQ(text(TypedItems::differences(stored, ZItemJsonApi::loadZItemByName(QStringLiteral("answered")))), "");
    // The f-blank default served the step above; it is cleared so that the later patches and saves
    // run without it.
    ZItemJsonApi::registerDtgDefaults(QStringLiteral("standard"), {});

    // The text of a big number comes back exact; a font takes its
    // description; a map setting takes an object.
    ASSERT_TRUE(ZItemJsonApi::patchItem(QStringLiteral("answered"),
        {{"datatagValues",
             QJsonObject{{TypedItems::field("f-int64-big"), "9007199254740995"},
                 {TypedItems::field("f-font"), "DejaVu Sans,9"}}},
            {"settings", QJsonObject{{"isPDF", true}, {"thumbState", QJsonObject{{"page", 3}}}}}},
        &error))
        << error.toStdString();
    const ZItem after = ZItemJsonApi::loadZItemByName(QStringLiteral("answered"));
    // As a double, 9007199254740995 would round to 9007199254740996, so equality here shows that
    // the text was parsed as an integer.
    EXPECT_EQ(TypedItems::describe(after.datatagValues.value(TypedItems::field("f-int64-big"))),
        TypedItems::describe(QVariant(qint64(9007199254740995LL))));
    EXPECT_EQ(
        after.datatagValues.value(TypedItems::field("f-font")).value<QFont>().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(TypedItems::describe(after.settings.value("isPDF")), TypedItems::describe(QVariant(true)));
    EXPECT_EQ(after.settings.value("thumbState").typeId(), QMetaType::QVariantMap);
    // toInt() accepts whichever number type the JSON value became; the container's type is what
    // the line before fixes.
    EXPECT_EQ(after.settings.value("thumbState").toMap().value("page").toInt(), 3);

    // An item written back whole through the JSON form keeps the types the
    // answer names.
    QJsonObject whole = ZItemJsonApi::loadItem(QStringLiteral("answered"), false);
    // The new name sends the save to a second file, so "answered" stays as it is for the later
    // steps.
    whole.insert("filename", "answered_copy");
    ASSERT_TRUE(ZItemJsonApi::saveItem(whole, &error)) << error.toStdString();
    const ZItem copy = ZItemJsonApi::loadZItemByName(QStringLiteral("answered_copy"));
    // No picture field is listed: the JSON form carries a text for a picture and not its pixels,
    // so a new file has nothing to rebuild it from.
    for (const char* field : {"f-colour", "f-int64-big", "f-uint64-big", "f-url", "f-bytes", "f-datetime"}) {
        SCOPED_TRACE(field);
        // Both sides are unwrapped first, so a list around the value on one side does not count;
        // the type and content of the value itself do.
        EXPECT_EQ(TypedItems::describe(ItemTestPlain(copy.datatagValues.value(TypedItems::field(field)))),
            TypedItems::describe(ItemTestPlain(after.datatagValues.value(TypedItems::field(field)))));
    }
    // Written back over itself, the item keeps every value, pictures too.
    ASSERT_TRUE(ZItemJsonApi::saveItem(ZItemJsonApi::loadItem(QStringLiteral("answered"), false), &error))
        << error.toStdString();
    // (The JSON form has no null text: the reference becomes an empty one.)
    EXPECT_EQ(text(TypedItems::differences(
                  after, ZItemJsonApi::loadZItemByName(QStringLiteral("answered")), {"templateRef"})),
        "");
    QFile::remove(itemPath(QStringLiteral("answered_copy")));
    QFile::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Writers, TypedPatch, ::testing::Values(Writer::Ours, Writer::PyQt6),
    [](const ::testing::TestParamInfo<Writer>& info) {
        // GoogleTest allows only letters, digits and underscores in this suffix, and it must
        // differ per value. Full names read like
        // Writers/TypedPatch.TheFixtureReadsBackAsWritten/OurWriter.
        return info.param == Writer::Ours ? std::string("OurWriter") : std::string("PyQt6Writer");
    });
