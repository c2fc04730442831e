/*
 * Checks how an agent session keeps its selection, turns, context lists and undo and redo stacks,
 * and how they survive being stored and read again. Most cases fill a ZAgentSession through its
 * setters with records made by entry(), then compare ids or the compact JSON text. toJson() serves
 * as the reference for toJsonText(), so the two must agree after every change made here. The
 * UndoStacks cases also depend on the agent/undoDepth value in the default QSettings store, which
 * pushes read while they run.
 */
#include "ZAgentSession.h"
#include "ZTestSupport.h"

#include <QJsonDocument>
#include <QSettings>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds a complete undo record whose texts derive from the id, so entries with different ids also
// differ in content. With the default empty source, toJson() leaves the "source" key out, and the
// JSON form case relies on that.
AgentUndoEntry entry(const QString& id, const QString& source = {})
{
    AgentUndoEntry e;
    e.id = id;
    // Whole seconds in local time: the stored text holds no fraction and no offset, so a finer
    // time would not compare equal after a round trip.
    e.timestamp = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    e.promptSummary = QStringLiteral("run ") + id;
    e.executedCommands = QJsonArray{QJsonObject{{"verb", "patchItem"}, {"target", id}}};
    e.results = QJsonArray{QJsonObject{{"verb", "patchItem"}, {"status", "ok"}}};
    e.deltas = QJsonArray{QJsonObject{{"target", id}, {"fieldKey", "label"}, {"before", "a"}, {"after", "b"}}};
    // Each array holds one element, because later cases overwrite deltas[0] and call
    // removeFirst(), and both need an element to be there.
    e.iconRestoreCmds = QJsonArray{QJsonObject{{"verb", "clearItemIcon"}, {"target", id}}};
    e.canRestore = true;
    e.source = source;
    return e;
}

// Lists the ids in stack order, oldest first, so a comparison checks the order as well as which
// entries are left.
QStringList ids(const QList<AgentUndoEntry>& stack)
{
    QStringList out;
    for (const auto& e : stack)
        out << e.id;
    return out;
}

// QJsonObject keeps its keys sorted, so equal objects give equal text whatever order they were
// filled in. That makes this usable as the reference for a byte-for-byte comparison.
QString compact(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The depth setting lives outside the session and outlasts a test. It is removed before each case
// in case an earlier run left one, and afterwards so that the plain TEST cases, which also push
// entries, see the default.
class UndoStacks : public ::testing::Test
{
protected:
    void SetUp() override { QSettings().remove("agent/undoDepth"); }
    void TearDown() override { QSettings().remove("agent/undoDepth"); }
    // Both ends are included: push(1, 21) makes 21 pushes. It goes through addUndoEntry(), so
    // every step may trim the undo stack and also clears the redo stack.
    void push(int from, int to)
    {
        for (int i = from; i <= to; ++i)
            session.addUndoEntry(entry(QString::number(i)));
    }
    // The ids from one number to the other, both included, to match push(). range(18, 22) gives
    // five ids.
    static QStringList range(int from, int to)
    {
        QStringList out;
        for (int i = from; i <= to; ++i)
            out << QString::number(i);
        return out;
    }
    ZAgentSession session;
};

} // namespace

TEST(AgentSession, SelectionAndContext)
{
    ZAgentSession s;
    const QJsonObject empty = s.toContext();
    // An untouched session still writes these five keys, with empty strings and arrays.
    // activeItems and datatagFields are left out until they have something to say.
    EXPECT_EQ(compact(empty),
        R"({"activeEnv":"","activeItem":"","availableEnvs":[],"availableTemplates":[],)"
        R"("imageSources":[]})");

    s.setActiveEnv("board");
    // With two items selected there is no single active item, so activeItem reads empty and the
    // names appear under activeItems instead.
    s.setActiveItems({"a", "b"});
    EXPECT_EQ(s.activeItem(), "");
    QJsonObject c = s.toContext();
    EXPECT_EQ(c["activeItem"].toString(), "");
    EXPECT_EQ(c["activeItems"].toArray(), (QJsonArray{"a", "b"}));

    // One selected item is given as activeItem alone; the activeItems key then disappears from the
    // context, so a reader has to look at both keys.
    s.setActiveItems({"a"});
    EXPECT_EQ(s.activeItem(), "a");
    EXPECT_FALSE(s.toContext().contains("activeItems"));

    // An empty name clears the selection. The list must become empty, not hold one empty name.
    s.setActiveItem("");
    EXPECT_EQ(s.activeItem(), "");
    EXPECT_TRUE(s.activeItems().isEmpty());

    s.setImageSources({"tmdb", "wikipedia"});
    s.setDatatagFields(QJsonArray{QJsonObject{{"name", "Title"}}});
    s.setDtlOptions(QJsonObject{{"Role", QJsonArray{"Overview"}}});
    c = s.toContext();
    EXPECT_EQ(c["activeEnv"].toString(), "board");
    EXPECT_EQ(c["imageSources"].toArray(), (QJsonArray{"tmdb", "wikipedia"}));
    EXPECT_EQ(c["datatagFields"].toArray().size(), 1);
    EXPECT_FALSE(c.contains("dtlOptions")) << "option lists reach the model only through the prompt";
}

TEST(AgentSession, HistoryAsChatMessages)
{
    ZAgentSession s;
    // Only the exact role "agent" is renamed to "assistant". "Agent" with a capital passes through
    // as written, and the time of a turn is not part of the messages.
    s.addTurn("user", "hello");
    s.addTurn("agent", "hi");
    s.addTurn("Agent", "kept");
    EXPECT_EQ(QJsonDocument(s.historyAsMessages()).toJson(QJsonDocument::Compact),
        R"([{"content":"hello","role":"user"},{"content":"hi","role":"assistant"},)"
        R"({"content":"kept","role":"Agent"}])");
    EXPECT_TRUE(s.history().first().timestamp.isValid());
    s.clearHistory();
    EXPECT_TRUE(s.historyAsMessages().isEmpty());
}

TEST(AgentSession, JsonRoundTripKeepsStateButNotTheSelectionList)
{
    ZAgentSession s;
    s.setActiveEnv("board");
    s.setActiveItem("only");
    s.addTurn("user", "first");
    s.addTurn("agent", "second");
    s.setImageSources({"fandom"});
    s.setDtlOptions(QJsonObject{{"Role", QJsonArray{"Overview"}}});
    s.addUndoEntry(entry("u1"));
    s.addUndoEntry(entry("u2", "claude-code"));
    s.addRedoEntry(entry("r1"));

    const QJsonObject json = s.toJson();
    // keys() comes back sorted, so this compares the complete set of stored keys. dtlOptions was
    // filled above and is missing here, which is why it reads back empty further down.
    EXPECT_EQ(
        json.keys(), (QStringList{"activeEnv", "activeItem", "history", "imageSources", "redoHistory", "undoHistory"}));
    // The pattern ends in \z because $ would also accept a newline at the end of the text.
    const QString stamp = json["history"].toArray()[0].toObject()["timestamp"].toString();
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\z)").match(stamp).hasMatch())
        << "local time to the second, no offset: " << stamp.toStdString();

    const ZAgentSession back = ZAgentSession::fromJson(json);
    // Writing the restored session again and comparing everything catches any stored field that
    // fromJson() drops or alters, without naming each one.
    EXPECT_EQ(back.toJson(), json);
    EXPECT_EQ(back.activeItem(), "only");
    EXPECT_TRUE(back.activeItems().isEmpty()) << "the panel fills the selection again";
    EXPECT_TRUE(back.dtlOptions().isEmpty());
    EXPECT_EQ(ids(back.undoHistory()), (QStringList{"u1", "u2"}));
    EXPECT_EQ(ids(back.redoHistory()), QStringList{"r1"});
    EXPECT_EQ(back.undoHistory()[1].source, "claude-code");
    // The time is compared as text, since the turn in memory may carry milliseconds that the
    // stored form does not keep.
    EXPECT_EQ(back.history()[1].timestamp.toString(Qt::ISODate),
        json["history"].toArray()[1].toObject()["timestamp"].toString());
}

// The stored text reuses what an earlier store wrote for an entry: after
// each change below, made to a copy of an entry already written, the text
// must still be Qt's compact form of the whole session.
TEST(AgentSession, StoredTextFollowsEveryChangeToAnEntryAlreadyWritten)
{
    using Change = std::function<void(AgentUndoEntry&)>;
    // Each row alters one part of an entry and leaves its id alone, so text looked up by id only
    // would be out of date. The UTC row is the subtle one: QDateTime compares instants, so the
    // changed time equals the old one although its ISO text now ends in Z. The summary row brings
    // in quotes and letters outside ASCII, which need escaping and UTF-8. The "nothing" row is the
    // plain case where earlier text may be used again.
    const QList<QPair<const char*, Change>> changes{
        {"nothing", [](AgentUndoEntry&) {}},
        {"a delta",
            [](AgentUndoEntry& e) {
                e.deltas[0] = QJsonObject{{"target", e.id}, {"after", "c"}};
            }},
        {"a result",
            [](AgentUndoEntry& e) {
                e.results.append(QJsonObject{{"status", "error"}});
            }},
        {"a command", [](AgentUndoEntry& e) { e.executedCommands = QJsonArray{}; }},
        {"an icon command", [](AgentUndoEntry& e) { e.iconRestoreCmds.removeFirst(); }},
        {"the restore flag", [](AgentUndoEntry& e) { e.canRestore = false; }},
        {"the source", [](AgentUndoEntry& e) { e.source = QStringLiteral("claude-code"); }},
        {"the summary", [](AgentUndoEntry& e) { e.promptSummary = QStringLiteral("r\u00e9sum\u00e9 \"quoted\""); }},
        {"the same instant in UTC", [](AgentUndoEntry& e) { e.timestamp = e.timestamp.toUTC(); }},
        {"a later time", [](AgentUndoEntry& e) { e.timestamp = e.timestamp.addSecs(1); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        ZAgentSession s;
        s.setActiveEnv("board");
        // The entry to be changed sits between two that stay as they are, so text taken for the
        // wrong neighbour would show up as well.
        for (const char* id : {"u1", "u2", "u3"})
            s.addUndoEntry(entry(id));
        s.addRedoEntry(entry("r1"));
        // This first call makes the earlier store that the second one may draw on. It is an ASSERT
        // because the comparison after the change means little if the two forms already differ
        // here.
        ASSERT_EQ(QString::fromUtf8(s.toJsonText()), compact(s.toJson()));

        // The list is a copy, so changing it leaves the session alone until the entries are put
        // back below.
        QList<AgentUndoEntry> undo = s.undoHistory();
        change(undo[1]);
        s.clearUndoHistory();
        // Entries go back with restackUndoEntry() because addUndoEntry() would empty the redo
        // stack, and "r1" has to stay in the text.
        for (const AgentUndoEntry& e : undo)
            s.restackUndoEntry(e);
        const QString text = QString::fromUtf8(s.toJsonText());
        EXPECT_EQ(text, compact(s.toJson()));
        // Agreement of the two writers is not enough, as both could miss the change. The text is
        // parsed again and the entry at index 1 is compared with the changed copy.
        EXPECT_EQ(
            QJsonDocument::fromJson(text.toUtf8()).object()["undoHistory"].toArray()[1].toObject(), undo[1].toJson());
    }
}

// Entries that move between the stacks, share an id, or leave, and a
// session whose own fields change, all read back as they are now.
TEST(AgentSession, StoredTextFollowsTheStacksAndTheSession)
{
    ZAgentSession s;
    s.addUndoEntry(entry("a"));
    s.addUndoEntry(entry("b"));
    EXPECT_EQ(QString::fromUtf8(s.toJsonText()), compact(s.toJson()));

    // The entry is copied before it is removed, since the list it came from no longer holds it
    // afterwards.
    AgentUndoEntry moved = s.undoHistory().last();
    s.removeUndoEntry("b");
    s.addRedoEntry(moved);
    EXPECT_EQ(QString::fromUtf8(s.toJsonText()), compact(s.toJson())) << "undone";

    // Now two undo entries have the id "a" and different summaries, so the id alone cannot tell
    // which text belongs to which entry. The second comparison stores the same state again, when
    // text from the first store is already there.
    AgentUndoEntry twin = entry("a");
    twin.promptSummary = QStringLiteral("another run that got the same id");
    s.restackUndoEntry(twin);
    EXPECT_EQ(QString::fromUtf8(s.toJsonText()), compact(s.toJson())) << "a shared id";
    EXPECT_EQ(QString::fromUtf8(s.toJsonText()), compact(s.toJson())) << "a shared id, stored again";

    s.setActiveEnv("other board");
    s.addTurn("user", "first");
    s.setImageSources({"fandom"});
    s.clearRedoHistory();
    EXPECT_EQ(QString::fromUtf8(s.toJsonText()), compact(s.toJson())) << "the session's own fields";

    s.clearUndoHistory();
    EXPECT_EQ(QString::fromUtf8(s.toJsonText()), compact(s.toJson())) << "empty stacks";
    EXPECT_EQ(QString::fromUtf8(ZAgentSession().toJsonText()), compact(ZAgentSession().toJson()));
}

// Turn times are read and written as Qt's own ISO reader and writer do,
// whatever the stored text holds.
TEST(AgentSession, TurnTimesReadAndWriteAsQtIsoText)
{
    // No outcome is written down: Qt reads each text at run time and the session has to agree. The
    // list mixes a real leap day with one in a year that has none, a month, hour and minute out of
    // range, a UTC mark, an offset, a fraction of a second, a stray letter and plain words.
    const QStringList stored{"2026-12-27T14:05:09", "0999-01-02T03:04:05", "2024-02-29T23:59:59", "2023-02-29T10:00:00",
        "2026-13-01T00:00:00", "2026-12-27T24:00:00", "2026-12-27T23:60:00", "2026-12-27T14:00:00Z",
        "2026-12-27T14:00:00+02:00", "2026-12-27T14:00:00.250", "2026-12-27 14:00:00", "2026-12-27T14:0a:00", "",
        "not a time"};
    // The turns are built as JSON because addTurn() sets the time itself and could not take these
    // texts.
    QJsonArray history;
    for (const QString& text : stored)
        history.append(QJsonObject{{"role", "user"}, {"text", "t"}, {"timestamp", text}});
    const ZAgentSession back = ZAgentSession::fromJson(QJsonObject{{"history", history}});
    ASSERT_EQ(back.history().size(), stored.size());
    const QJsonArray written = back.toJson()["history"].toArray();
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QDateTime qt = QDateTime::fromString(stored[i], Qt::ISODate);
        const QDateTime read = back.history()[i].timestamp;
        // Equality of two QDateTime values looks at the instant only, so a time read as local
        // could equal one read as UTC. The check of timeSpec() below catches that.
        EXPECT_EQ(read, qt) << stored[i].toStdString();
        EXPECT_EQ(read.isValid(), qt.isValid()) << stored[i].toStdString();
        EXPECT_EQ(read.timeSpec(), qt.timeSpec()) << stored[i].toStdString();
        // The written text follows Qt::ISODate too, so the fraction in "14:00:00.250" is gone
        // after writing.
        EXPECT_EQ(written[i].toObject()["timestamp"].toString(), qt.toString(Qt::ISODate)) << stored[i].toStdString();
    }
}

TEST(AgentSession, RestoreAcceptsAnyObject)
{
    EXPECT_EQ(ZAgentSession::fromJson({}).toJson(), ZAgentSession().toJson());
    // Every key holds something of the wrong type. Qt's JSON conversions give empty defaults
    // instead of failing: the number 5 becomes an empty name, a string in place of an array
    // becomes no entries, and an element that is no object becomes an empty object. Such an
    // element is kept as an empty turn or entry, so positions and counts stay the same.
    const QJsonObject odd{
        {"activeEnv", 5},
        {"activeItem", QJsonArray{"x"}},
        {"history", QJsonArray{7, QJsonObject{{"role", "user"}, {"text", "t"}, {"timestamp", "yesterday"}}}},
        {"imageSources", QJsonArray{"tmdb", 3}},
        {"undoHistory", "not an array"},
        {"redoHistory", QJsonArray{QJsonValue::Null}},
    };
    const ZAgentSession s = ZAgentSession::fromJson(odd);
    EXPECT_EQ(s.activeEnv(), "");
    EXPECT_EQ(s.history().size(), 2) << "an element of the wrong type still gives a turn";
    EXPECT_EQ(s.history()[0].role, "");
    EXPECT_FALSE(s.history()[1].timestamp.isValid());
    EXPECT_EQ(s.toJson()["history"].toArray()[1].toObject()["timestamp"].toString(), "")
        << "an unreadable time is written empty";
    EXPECT_EQ(s.imageSources(), (QStringList{"tmdb", ""}));
    EXPECT_TRUE(s.undoHistory().isEmpty());
    ASSERT_EQ(s.redoHistory().size(), 1);
    EXPECT_EQ(s.redoHistory()[0].id, "");
}

TEST(AgentSession, SettingsKeyRoundTripsThroughARealIniFile)
{
    // An empty name still gets a last part of its own, so its key does not end at the bare group.
    // "Café" takes five bytes in UTF-8, which gives eight Base64 characters with one "=" as
    // padding.
    EXPECT_EQ(ZAgentSession::settingsKey(""), "agent/session/X25vbmVf");
    EXPECT_EQ(ZAgentSession::settingsKey("???"), "agent/session/Pz8/") << "standard Base64 may hold a slash";
    EXPECT_EQ(ZAgentSession::settingsKey("Café"), "agent/session/Q2Fmw6k=");

    const QString path = ZTest::scratchDir("ini") + "/Zelmor.conf";
    const QStringList names{"???", "??", "???a", "", "board"};
    {
        QSettings ini(path, QSettings::IniFormat);
        for (const QString& name : names)
            ini.setValue(ZAgentSession::settingsKey(name), "session of " + name);
        // setValue() alone does not report a failed write, so sync() comes before status() is
        // looked at. The block ends the writing object before a second one opens the file.
        ini.sync();
        ASSERT_EQ(ini.status(), QSettings::NoError);
    }
    QSettings reread(path, QSettings::IniFormat);
    for (const QString& name : names)
        EXPECT_EQ(reread.value(ZAgentSession::settingsKey(name)).toString(), "session of " + name)
            << name.toStdString();
}

TEST(AgentSession, PlaceholderTitlesOfTheAuditPrompt)
{
    EXPECT_EQ(ZAgentSession::placeholderTitles(), (QSet<QString>{"untitled", "new item", "unknown", ""}));
}

TEST(AgentUndoEntry, JsonFormAndOlderKey)
{
    const AgentUndoEntry plain = entry("e1");
    const QJsonObject json = plain.toJson();
    EXPECT_FALSE(json.contains("source"));
    EXPECT_EQ(json["timestamp"].toString(), "2026-03-04T05:06:07");
    const AgentUndoEntry back = AgentUndoEntry::fromJson(json);
    EXPECT_EQ(back.toJson(), json);
    EXPECT_EQ(back.source, "");

    // An entry may hold its icon commands under the key restoreCommands. That key is read when
    // iconRestoreCmds is empty, loses when both are filled, and is not written again.
    const QJsonArray older{QJsonObject{{"verb", "setItemIcon"}}};
    QJsonObject stored = json;
    stored["iconRestoreCmds"] = QJsonArray{};
    stored["restoreCommands"] = older;
    EXPECT_EQ(AgentUndoEntry::fromJson(stored).iconRestoreCmds, older);
    stored["iconRestoreCmds"] = plain.iconRestoreCmds;
    EXPECT_EQ(AgentUndoEntry::fromJson(stored).iconRestoreCmds, plain.iconRestoreCmds) << "the current key wins";
    EXPECT_FALSE(AgentUndoEntry::fromJson(stored).toJson().contains("restoreCommands"));

    // Values of the wrong type are not converted: "yes" is no bool, so the entry counts as not
    // restorable, and the number 12 gives an invalid time.
    const AgentUndoEntry bare = AgentUndoEntry::fromJson({{"canRestore", "yes"}, {"timestamp", 12}});
    EXPECT_FALSE(bare.canRestore);
    EXPECT_FALSE(bare.timestamp.isValid());
    EXPECT_TRUE(bare.executedCommands.isEmpty());
}

TEST_F(UndoStacks, DepthTrimsOnPushOnly)
{
    // One push more than the default depth of 20, so the oldest entry, 1, falls off and 2 to 21
    // remain.
    push(1, 21);
    EXPECT_EQ(ids(session.undoHistory()), range(2, 21));
    QSettings().setValue("agent/undoDepth", 5);
    EXPECT_EQ(session.undoHistory().size(), 20) << "a lower depth waits for the next push";
    // The push makes 21 entries, and the trim then goes straight down to the new depth of 5: 17 to
    // 1 are dropped in one step and 18 to 22 stay.
    push(22, 22);
    EXPECT_EQ(ids(session.undoHistory()), range(18, 22));

    QSettings().remove("agent/undoDepth");
    ZAgentSession other;
    for (int i = 1; i <= 20; ++i)
        other.restackUndoEntry(entry(QString::number(i)));
    // pruneUndoHistory() takes the depth from its argument. Here 0 is a real depth that empties
    // the stack, while a stored setting of 0 falls back to the default.
    other.pruneUndoHistory(5);
    EXPECT_EQ(ids(other.undoHistory()), range(16, 20));
    other.pruneUndoHistory(0);
    EXPECT_TRUE(other.undoHistory().isEmpty());
}

TEST_F(UndoStacks, UnusableDepthsKeepTheDefault)
{
    // A depth counts only as a whole number from 1 to 100; the text "7" is accepted because it
    // converts. After 21 pushes the first id left is 22 minus the depth: 2 for a depth of 20, 15
    // for a depth of 7.
    const QVariant depths[] = {QStringLiteral("abc"), 0, -3, 101, QStringLiteral(""), QStringLiteral("7")};
    const int expected[] = {20, 20, 20, 20, 20, 7};
    for (int i = 0; i < 6; ++i) {
        QSettings().setValue("agent/undoDepth", depths[i]);
        ZAgentSession s;
        for (int n = 1; n <= 21; ++n)
            s.addUndoEntry(entry(QString::number(n)));
        EXPECT_EQ(ids(s.undoHistory()), range(22 - expected[i], 21)) << depths[i].toString().toStdString();
    }
}

TEST_F(UndoStacks, UndoAndRedoMoveEntriesBetweenStacks)
{
    push(1, 3);
    // Undo of the newest run.
    AgentUndoEntry top = session.undoHistory().last();
    ASSERT_TRUE(session.removeUndoEntry(top.id));
    session.addRedoEntry(top);
    top = session.undoHistory().last();
    ASSERT_TRUE(session.removeUndoEntry(top.id));
    session.addRedoEntry(top);
    EXPECT_EQ(ids(session.undoHistory()), QStringList{"1"});
    // The redo stack ends with the entry undone last, so redo takes last(), just as undo does.
    EXPECT_EQ(ids(session.redoHistory()), (QStringList{"3", "2"}));

    // Redo keeps the other redo entry.
    const AgentUndoEntry again = session.redoHistory().last();
    ASSERT_TRUE(session.removeRedoEntry(again.id));
    // Redo must not use addUndoEntry(), which would clear the redo stack and lose "3".
    session.restackUndoEntry(again);
    EXPECT_EQ(ids(session.undoHistory()), (QStringList{"1", "2"}));
    EXPECT_EQ(ids(session.redoHistory()), QStringList{"3"});

    // A new run drops what could be redone.
    session.addUndoEntry(entry("new"));
    EXPECT_TRUE(session.redoHistory().isEmpty());
    EXPECT_FALSE(session.removeRedoEntry("3"));
    EXPECT_FALSE(session.removeUndoEntry("missing"));
    EXPECT_EQ(ids(session.undoHistory()), (QStringList{"1", "2", "new"}));
}

TEST_F(UndoStacks, RemovingASharedIdTakesTheOlderEntry)
{
    AgentUndoEntry older = entry("same");
    older.promptSummary = "older";
    AgentUndoEntry newer = entry("same");
    newer.promptSummary = "newer";
    session.addUndoEntry(older);
    session.addUndoEntry(newer);
    // Only one entry goes per call, and the search meets the older one first.
    EXPECT_TRUE(session.removeUndoEntry("same"));
    ASSERT_EQ(session.undoHistory().size(), 1);
    EXPECT_EQ(session.undoHistory()[0].promptSummary, "newer");
    session.clearUndoHistory();
    session.addRedoEntry(older);
    session.clearRedoHistory();
    EXPECT_TRUE(session.undoHistory().isEmpty());
    EXPECT_TRUE(session.redoHistory().isEmpty());
}

TEST_F(UndoStacks, StoredSessionLongerThanTheDepthIsTrimmedByTheRestorePushes)
{
    ZAgentSession stored;
    for (int i = 1; i <= 30; ++i)
        stored.restackUndoEntry(entry(QString::number(i)));
    QJsonObject json = stored.toJson();
    QJsonArray undo;
    for (int i = 1; i <= 30; ++i)
        undo.append(entry(QString::number(i)).toJson());
    // The undo list is written by hand, so the 30 entries do not depend on how many the session
    // above kept.
    json["undoHistory"] = undo;
    json["redoHistory"] = QJsonArray{entry("r").toJson()};

    const ZAgentSession read = ZAgentSession::fromJson(json);
    EXPECT_EQ(read.undoHistory().size(), 30) << "reading alone does not trim";
    ZAgentSession live;
    // Undo entries have to be pushed before redo entries: each addUndoEntry() clears the redo
    // stack, so "r" would be lost in the other order. The 30 pushes at depth 20 leave 11 to 30.
    for (const AgentUndoEntry& e : read.undoHistory())
        live.addUndoEntry(e);
    for (const AgentUndoEntry& e : read.redoHistory())
        live.addRedoEntry(e);
    EXPECT_EQ(ids(live.undoHistory()), range(11, 30));
    EXPECT_EQ(ids(live.redoHistory()), QStringList{"r"});
}
