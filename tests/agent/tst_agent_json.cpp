/*
 * Checks the conversions from JSON to variants and display text against fixed examples, and the
 * agent's compact writer against QJsonDocument's compact output as the reference. The writer is
 * tried first on one object built by hand, then on 500 random ones whose keys and values come from
 * randomText and randomValue. Both helpers draw from the one generator passed in, so adding or
 * removing a draw changes all that follows it.
 */
#include "ZAgentJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

TEST(AgentJson, VariantOfEachKind)
{
    EXPECT_EQ(jsonValueToVariant(QJsonValue("abc")), QVariant(QStringLiteral("abc")));
    // The number between the two strings becomes an empty string instead of being dropped, so the
    // other elements keep their positions.
    EXPECT_EQ(jsonValueToVariant(QJsonArray{"a", 3, "b"}).toStringList(), (QStringList{"a", "", "b"}));
    // An empty array must still give a string list, not an invalid variant, so the type is
    // compared here.
    EXPECT_EQ(jsonValueToVariant(QJsonArray{}).typeId(), QMetaType::QStringList);
    for (const QJsonValue& other : {QJsonValue(3), QJsonValue(true), QJsonValue(), QJsonValue(QJsonObject{{"a", 1}})})
        EXPECT_FALSE(jsonValueToVariant(other).isValid());
}

TEST(AgentJson, DisplayTexts)
{
    // An array of two texts is joined with a dash, equal texts are shown once, an empty text takes
    // its dash with it, and surrounding spaces are trimmed. Null and objects give an empty text.
    const struct
    {
        QJsonValue value;
        QString text;
    } cases[] = {
        {QJsonValue("plain"), "plain"},
        {QJsonArray{"Moon", "https://moon.example"}, "Moon \u2014 https://moon.example"},
        {QJsonArray{"same", "same"}, "same"},
        {QJsonArray{"", "https://only.example"}, "https://only.example"},
        {QJsonArray{"  name  ", ""}, "name"},
        {QJsonArray{}, ""},
        {QJsonValue(2.5), "2.5"},
        {QJsonValue(0.1), "0.1"},
        {QJsonValue(1e21), "1e+21"},
        {QJsonValue(42), "42"},
        {QJsonValue(false), "false"},
        {QJsonValue(QJsonValue::Null), ""},
        {QJsonObject{{"a", 1}}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonValueDisplayText(c.value), c.text) << c.value.toVariant().toString().toStdString();
}

namespace {

QByteArray qtCompact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Strings drawn from the units that Qt's writer treats each its own way.
QString randomText(QRandomGenerator& random)
{
    // Besides quotes, backslash and control characters, the table holds both sides of the UTF-8
    // length steps (0x7f and 0x80, 0x7ff and 0x800) and surrogate halves. Units are drawn one by
    // one, so halves turn up alone as well as paired.
    static const char16_t units[] = {u'a', u'Z', u'0', u' ', u'"', u'\\', u'/', 0x0, 0x1, 0x8, 0x9, 0xa, 0xc, 0xd, 0x1f,
        0x7f, 0x80, 0xe9, 0x7ff, 0x800, 0x4e2d, 0xfffd, 0xffff, 0xd83d, 0xde00, 0xdbff, 0xdc00};
    QString text;
    // The length runs from 0 to 11, so empty strings and empty keys occur too.
    const int length = random.bounded(12);
    for (int i = 0; i < length; ++i)
        text.append(QChar(units[random.bounded(int(std::size(units)))]));
    return text;
}

QJsonValue randomValue(QRandomGenerator& random, int depth)
{
    // Negative zero, very large and small magnitudes, and infinity and NaN, for which JSON has no
    // number form.
    static const double numbers[] = {0.0, -0.0, 1.15, 2048.0, -3.5e-7, 1e21, 9007199254740993.0, 1e300,
        std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    // At depth 0 the draw stops at 5, which leaves out arrays and objects and so ends the
    // recursion.
    switch (random.bounded(depth > 0 ? 8 : 6)) {
    case 0:
        return QJsonValue();
    case 1:
        return random.bounded(2) == 1;
    case 2:
        return qint64(random.generate64());
    case 3:
        return numbers[random.bounded(int(std::size(numbers)))];
    case 4:
    case 5:
        return randomText(random);
    case 6: {
        QJsonArray array;
        for (int i = random.bounded(4); i > 0; --i)
            array.append(randomValue(random, depth - 1));
        return array;
    }
    default: {
        QJsonObject object;
        // A key drawn twice replaces its earlier value, so the object may end up with fewer
        // members than were drawn.
        for (int i = random.bounded(4); i > 0; --i)
            object.insert(randomText(random), randomValue(random, depth - 1));
        return object;
    }
    }
}

} // namespace

// The agent's own writer gives Qt's compact bytes for every kind of value:
// escapes, UTF-8 and lone surrogates, integers and doubles, nesting.
TEST(AgentJson, CompactTextIsQtsOwn)
{
    const QJsonObject fixed{{"", QJsonObject{}}, {"empty", QJsonArray{}}, {"int", 25}, {"temperature", 0},
        {"penalty", 1.15}, {"big", qint64(1) << 60}, {"neg", -7}, {"text", "tab\tquote\"back\\slash\u0001\u00e9\u4e2d"},
        {"nested", QJsonArray{QJsonObject{{"b", true}, {"a", QJsonValue::Null}}, QJsonArray{1, "x"}}}};
    EXPECT_EQ(compactJson(fixed), qtCompact(fixed));
    EXPECT_EQ(compactJson(QJsonObject()), qtCompact(QJsonObject()));

    QRandomGenerator random(57);
    for (int round = 0; round < 500; ++round) {
        QJsonObject object;
        for (int i = random.bounded(6); i > 0; --i)
            object.insert(randomText(random), randomValue(random, 3));
        ASSERT_EQ(compactJson(object), qtCompact(object)) << qtCompact(object).toStdString();
    }
}
