// The broken playlist entries check: which entries it reports, with what
// text, and what removing them leaves.
#include "ZBrokenEntries.h"

#include <gtest/gtest.h>

#include <QTime>

namespace {

TEST(NavBrokenEntries, ReportsEachKindOfBrokenEntryWithItsText)
{
    QHash<QString, ZBrokenEntries::InlineEnvironment> shown;
    shown.insert(QStringLiteral("/envs/Garden.env"), {{QStringLiteral("rose")}, {QStringLiteral("path")}});

    struct Case
    {
        const char* name;
        QList<QVariant> values;
        QString envRef;
        QString waypointEnvRef;
        QString message; // empty: not broken
    };
    const QList<Case> cases = {
        {"item missing", {true, "tulip", QTime(0, 0, 5)}, "/envs/Garden.env", "",
            QStringLiteral("  • \"Tour\": item 'tulip' not found in 'Garden.env'")},
        {"item environment gone", {true, "rose", QTime(0, 0, 5)}, "/envs/Old.env", "",
            QStringLiteral("  • \"Tour\": environment 'Old.env' not found")},
        {"route missing", {false, "lane", "w", QTime(0, 0, 5)}, "", "/envs/Garden.env",
            QStringLiteral("  • \"Tour\": waypoint route not found in 'Garden.env'")},
        {"route environment gone", {false, "path", "w", QTime(0, 0, 5)}, "", "/envs/Old.env",
            QStringLiteral("  • \"Tour\": environment 'Old.env' not found")},
        {"short list", {true}, "/envs/Garden.env", "",
            QStringLiteral("  • \"Tour\": item '' not found in 'Garden.env'")},
        {"present item", {true, "rose", QTime(0, 0, 5)}, "/envs/Garden.env", "", QString()},
        {"present route", {false, "path", "w", QTime(0, 0, 5)}, "", "/envs/Garden.env", QString()},
        {"own board", {true, "anything", QTime(0, 0, 5)}, "", "", QString()},
    };
    for (const Case& c : cases) {
        ZPlaylistStruct p;
        p.playlistName = QStringLiteral("Tour");
        p.itemOrder = {"e"};
        p.itemData.insert("e", c.values);
        if (!c.envRef.isEmpty())
            p.envRefs.insert("e", c.envRef);
        if (!c.waypointEnvRef.isEmpty())
            p.waypointEnvRefs.insert("e", c.waypointEnvRef);
        const ZBrokenEntries::Report report = ZBrokenEntries::find(shown, {{QStringLiteral("p"), p}});
        if (c.message.isEmpty()) {
            EXPECT_TRUE(report.messages.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(report.messages.size(), 1) << c.name;
        EXPECT_EQ(report.messages[0], c.message) << c.name;
        EXPECT_EQ(report.entries[0], (std::pair<QString, QString>{"p", "e"})) << c.name;
    }
    // Without inline environments nothing is checked at all.
    ZPlaylistStruct p;
    p.itemOrder = {"e"};
    p.envRefs.insert("e", QStringLiteral("/envs/Old.env"));
    EXPECT_TRUE(ZBrokenEntries::find({}, {{QStringLiteral("p"), p}}).messages.isEmpty());
}

TEST(NavBrokenEntries, RemovingLeavesNoTraceOfTheEntries)
{
    ZPlaylistStruct p;
    p.itemOrder = {"keep", "gone", "gone"};
    for (const char* id : {"keep", "gone"}) {
        p.itemData.insert(id, {true, id, QTime(0, 0, 1)});
        p.envRefs.insert(id, "/e.env");
        p.waypointEnvRefs.insert(id, "/e.env");
        p.itemFonts.insert(id, QFont());
        p.itemColors.insert(id, Qt::red);
        p.itemBgColors.insert(id, Qt::red);
        p.advanceOnFinish.insert(id);
    }
    const auto result = ZBrokenEntries::removed({{"p", p}, {"q", ZPlaylistStruct()}}, {{"p", "gone"}, {"x", "y"}});
    const ZPlaylistStruct& after = result.value("p");
    EXPECT_EQ(after.itemOrder, QList<QString>{"keep"});
    EXPECT_EQ(after.itemData.keys(), QList<QString>{"keep"});
    EXPECT_EQ(after.envRefs.keys(), QList<QString>{"keep"});
    EXPECT_EQ(after.waypointEnvRefs.keys(), QList<QString>{"keep"});
    EXPECT_EQ(after.itemFonts.keys(), QList<QString>{"keep"});
    EXPECT_EQ(after.itemColors.keys(), QList<QString>{"keep"});
    EXPECT_EQ(after.itemBgColors.keys(), QList<QString>{"keep"});
    EXPECT_EQ(after.advanceOnFinish, QSet<QString>{"keep"});
    EXPECT_TRUE(result.contains("q"));
}

} // namespace
