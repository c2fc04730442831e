// Patching items that hold a value of every stored type, written by our
// writer and by Qt's own data stream through PyQt6: a patch changes what it
// names and nothing else, type included; a named value takes the type its
// field holds, and one that does not fit is refused with nothing written.
#include "ZTypedItems.h"
#include "tst_exchange_fixtures.h"

#include <gtest/gtest.h>

using namespace ExchangeTest;
using ItemTest::itemPath;

namespace {

enum class Writer { Ours, PyQt6 };

class TypedPatch : public ::testing::TestWithParam<Writer>
{
protected:
    void SetUp() override
    {
        ZItemJsonApi::registerDtgDefaults(QStringLiteral("standard"), {});
        QFile::remove(itemPath(QStringLiteral("typed")));
        if (GetParam() == Writer::Ours) {
            ASSERT_TRUE(writeItem(TypedItems::typedItem(QStringLiteral("typed"))));
        } else {
            const QString problem = TypedItems::writeWithPyQt6(
                libraryFolder(QStringLiteral("itm")).absolutePath(), {QStringLiteral("typed")});
            ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        }
        before = ZTest::readAll(itemPath(QStringLiteral("typed")));
        stored = ZItemJsonApi::loadZItemByName(QStringLiteral("typed"));
        ASSERT_EQ(stored.datatagValues.size(), TypedItems::values().size());
    }
    ZItem now() const { return ZItemJsonApi::loadZItemByName(QStringLiteral("typed")); }

    QByteArray before;
    ZItem stored;
};

std::string text(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace

TEST_P(TypedPatch, TheFixtureReadsBackAsWritten)
{
    // Both writers give the same item: every value with its own type, the
    // template reference a null string.
    EXPECT_EQ(text(TypedItems::differences(TypedItems::typedItem(QStringLiteral("typed")), stored, {"labelFont"})), "");
    EXPECT_TRUE(stored.templateRef.isNull());
}

TEST_P(TypedPatch, APatchChangesOnlyWhatItNames)
{
    const struct
    {
        const char* patch;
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
        ASSERT_TRUE(ZTest::writeAll(itemPath(QStringLiteral("typed")), before));
        const ZItem start = now();
        QString error;
        ASSERT_TRUE(ZItemJsonApi::patchItem(
            QStringLiteral("typed"), QJsonDocument::fromJson(QByteArray(c.patch)).object(), &error))
            << error.toStdString();
        const ZItem after = now();
        EXPECT_EQ(text(TypedItems::differences(start, after, c.changed)), "");
        for (const QString& key : c.changed)
            EXPECT_NE(TypedItems::typedState(start).value(key), TypedItems::typedState(after).value(key))
                << key.toStdString();
    }
    EXPECT_TRUE(now().templateRef.isNull());
}

TEST_P(TypedPatch, ATemplatePatchKeepsEveryValueItDoesNotName)
{
    ZItem item = stored;
    item.filename = QStringLiteral("typed-template");
    ASSERT_TRUE(item.saveToDir(ZItem::templateDir()));
    ASSERT_TRUE(ZItemJsonApi::patchTemplate(QStringLiteral("typed-template"), {{"label", "Template label"}}));
    const ZItem after = ZItemJsonApi::loadTemplateByName(QStringLiteral("typed-template"));
    EXPECT_EQ(text(TypedItems::differences(stored, after, {"label"})), "");
    EXPECT_EQ(after.label, "Template label");
}

TEST_P(TypedPatch, ANamedValueTakesTheTypeItsFieldHolds)
{
    const struct
    {
        const char* field;
        QJsonValue given;
        QVariant expected;
    } cases[] = {
        {"f-date", "1999-12-31", QDate(1999, 12, 31)},
        {"f-time", "01:02:03.004", QTime(1, 2, 3, 4)},
        {"f-datetime", "2020-05-06T07:08:09.010", QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9, 10))},
        {"f-datetime", "2020-05-06", QDateTime(QDate(2020, 5, 6), QTime(0, 0))},
        {"f-utc", "2002-03-04T05:06:07.008Z", QDateTime(QDate(2002, 3, 4), QTime(5, 6, 7, 8), Qt::UTC)},
        {"f-int64", 6000000000.0, QVariant(qint64(6000000000LL))},
        {"f-int", 12, QVariant(qint32(12))},
        {"f-int", 1.5, QVariant(1.5)},
        {"f-uint", 7, QVariant(quint32(7))},
        {"f-float", 2.5, QVariant(2.5f)},
        {"f-bool", false, QVariant(false)},
        {"f-list", QJsonArray{"x"}, QStringList{QStringLiteral("x")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        ASSERT_TRUE(ZTest::writeAll(itemPath(QStringLiteral("typed")), before));
        QString error;
        ASSERT_TRUE(ZItemJsonApi::patchItem(
            QStringLiteral("typed"), {{"datatagValues", QJsonObject{{TypedItems::field(c.field), c.given}}}}, &error))
            << error.toStdString();
        const ZItem after = now();
        EXPECT_EQ(TypedItems::describe(after.datatagValues.value(TypedItems::field(c.field))),
            TypedItems::describe(c.expected));
        EXPECT_EQ(
            text(TypedItems::differences(stored, after, {QStringLiteral("value:") + TypedItems::field(c.field)})), "");
    }

    // A setting keeps its type too, and a field the item does not hold
    // takes the type of its registered default.
    ASSERT_TRUE(ZTest::writeAll(itemPath(QStringLiteral("typed")), before));
    ZItemJsonApi::registerDtgDefaults(
        QStringLiteral("standard"), {{TypedItems::field("f-new-date"), QVariantList{QDate(2000, 1, 1)}}});
    ASSERT_TRUE(ZItemJsonApi::patchItem(QStringLiteral("typed"),
        {{"settings", QJsonObject{{"playCount", 13}, {"mediaStart", "00:00:10"}}},
            {"datatagValues", QJsonObject{{TypedItems::field("f-new-date"), "2024-02-29"}}}}));
    const ZItem after = now();
    EXPECT_EQ(TypedItems::describe(after.settings.value("playCount")), TypedItems::describe(QVariant(qint32(13))));
    EXPECT_EQ(after.settings.value("mediaStart"), QVariant(QTime(0, 0, 10)));
    EXPECT_EQ(TypedItems::describe(after.datatagValues.value(TypedItems::field("f-new-date"))),
        TypedItems::describe(QVariantList{QDate(2024, 2, 29)}));
    ZItemJsonApi::registerDtgDefaults(QStringLiteral("standard"), {});
}

TEST_P(TypedPatch, AValueThatDoesNotFitItsFieldIsRefusedWithNothingWritten)
{
    const struct
    {
        QJsonObject patch;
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
        {{{"datatagValues", QJsonObject{{TypedItems::field("f-int64"), "many"}}}}, "f-int64", "must be a number"},
        {{{"datatagValues", QJsonObject{{TypedItems::field("f-bool"), "yes"}}}}, "f-bool", "must be true or false"},
        {{{"label", "changed too"}, {"settings", QJsonObject{{"playCount", "x"}}}}, nullptr,
            "settings.playCount: must be a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const QString expected = c.field
            ? QStringLiteral("datatagValues.") + TypedItems::field(c.field) + QStringLiteral(": ") + c.fault
            : QString::fromLatin1(c.fault);
        QString error;
        EXPECT_FALSE(ZItemJsonApi::patchItem(QStringLiteral("typed"), c.patch, &error));
        EXPECT_EQ(error, expected);
        EXPECT_EQ(ZTest::readAll(itemPath(QStringLiteral("typed"))), before);
    }
}

TEST_P(TypedPatch, UndoRecordsGiveBackEveryStoredValueExactly)
{
    for (auto it = stored.datatagValues.cbegin(); it != stored.datatagValues.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QVariant value = ZItemJson::plainValue(it.value());
        const QJsonValue record = ZItemJsonApi::valueRecord(value);
        QVariant back;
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

INSTANTIATE_TEST_SUITE_P(Writers, TypedPatch, ::testing::Values(Writer::Ours, Writer::PyQt6),
    [](const ::testing::TestParamInfo<Writer>& info) {
        return info.param == Writer::Ours ? std::string("OurWriter") : std::string("PyQt6Writer");
    });
