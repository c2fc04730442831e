/*
 * Exercises ZPathVariables, an ordered list of name and value pairs stored in a JSON file,
 * together with the program search that seeds it. Opening a registry reads the file, adds the
 * launcher names that are absent and saves if that changed something. Every test on the
 * PathVariables fixture therefore controls both the file and PATH before it opens one. Later
 * changes go through the registry, and the tests check the list in memory, the file on disk, the
 * change signal and the log lines against each other. Names, display order and file location are
 * tested without the fixture.
 */
#include "ZPathVariables.h"
#include "ZPlatformDefaults.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>

#include "ZTestLog.h"
#include <memory>
#include <ostream>

// Readable values in failure messages.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

using VarList = ZPathVariables::VariableList;

// Records the log lines of the code under test while it is alive.
class LogCapture : public ZTest::LogCapture
{
public:
    // Matches the severity as well as the start of the text, so a message logged at another level
    // is not counted. Each comparison adds 0 or 1.
    int count(QtMsgType type, const QString& startsWith) const
    {
        int n = 0;
        for (const Entry& line : entries())
            n += line.type == type && line.text.startsWith(startsWith);
        return n;
    }
    // Returns the whole matching lines in the order logged, for tests that check the wording and
    // not just the number.
    QStringList texts(const QString& startsWith) const
    {
        QStringList out;
        for (const QString& line : lines()) {
            if (line.startsWith(startsWith))
                out.append(line);
        }
        return out;
    }
};

// Each test gets its own variables file and a PATH that holds only the
// programs the test puts there, so seeding is under the test's control.
class PathVariables : public ::testing::Test
{
protected:
    // The order matters: PATH must already point at the empty bin folder when a test opens a
    // registry, or programs installed on the machine would be seeded.
    void SetUp() override
    {
        dir = ZTest::scratchDir(QStringLiteral("pathvars"));
        path = dir + QStringLiteral("/pathVariables.json");
        binDir = dir + QStringLiteral("/bin");
        QDir().mkpath(binDir);
        oldPath = qgetenv("PATH");
        qputenv("PATH", binDir.toUtf8());
        // Suppressed names live in the user settings and not in the scratch folder, so they would
        // otherwise carry over from one test to the next. Removing the group drops the keys below
        // it too.
        QSettings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor")).remove(QStringLiteral("pathVars"));
    }
    // The environment belongs to the whole process, so the old PATH has to come back for the tests
    // that follow.
    void TearDown() override { qputenv("PATH", oldPath); }

    // Each call builds a new registry over the same file, which is how the tests imitate a restart
    // of the program.
    std::unique_ptr<ZPathVariables> open() { return std::make_unique<ZPathVariables>(path); }

    // A registry holding exactly `vars` (the seeds come first, empty, as no
    // program is on PATH; they are dropped here).
    std::unique_ptr<ZPathVariables> openWith(const VarList& vars)
    {
        auto registry = open();
        // This replaces the seeds and also saves, so the file holds exactly `vars` when the test
        // body begins.
        registry->setVariables(vars);
        return registry;
    }

    // Writes a small script and returns its full path, which is the value that seeding is expected
    // to store.
    QString makeProgram(const QString& folder, const QString& name, bool executable = true)
    {
        QDir().mkpath(folder);
        const QString file = folder + QLatin1Char('/') + name;
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
        EXPECT_TRUE(ZTest::writeAll(file, "#!/bin/sh\n"));
        // The permissions are set as a whole, so the execute bit is present only if it is added
        // here.
        QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            perms |= QFile::ExeOwner;
        QFile::setPermissions(file, perms);
        return file;
    }

    // Yields an empty array if the file is absent or holds something other than a JSON array, so a
    // size check fails cleanly in those cases.
    QJsonArray fileArray() const { return QJsonDocument::fromJson(ZTest::readAll(path)).array(); }

    QString dir;
    QString path;
    QString binDir;
    QByteArray oldPath;
};

// The launcher names in the order seeding appends them, with the empty values they get when no
// program is found.
VarList seedsEmpty()
{
    return {{"MEDIAPLAYERPATH", ""}, {"PDF_PATH", ""}, {"EBOOK_PATH", ""}};
}

} // namespace

// ---------------------------------------------------------------- substitution

struct SubstituteCase
{
    // GoogleTest finds this by argument-dependent lookup and prints the label in place of the raw
    // bytes of the struct.
    friend void PrintTo(const SubstituteCase& c, std::ostream* os) { *os << c.label; }

    // Also becomes part of the test's name, so it must be unique within the suite and use letters
    // and digits only.
    const char* label;
    VarList vars;
    QString text;
    QString expected;
};

// The fixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class Substitution : public PathVariables, public ::testing::WithParamInterface<SubstituteCase>
{
};

TEST_P(Substitution, ExpandsDefinedReferencesOnly)
{
    const SubstituteCase& c = GetParam();
    auto registry = openWith(c.vars);
    EXPECT_EQ(registry->substitute(c.text), c.expected);
}

// References that cannot be expanded stay in the text as written, and a variable with an empty
// value is treated like an undefined one. In "mixedDefinedAndNot" the double slash is right:
// "${A}/${B}/${A}" with A = "/a" gives "/a/${B}/" followed by "/a", since no separators are
// merged.
INSTANTIATE_TEST_SUITE_P(Cases, Substitution,
    ::testing::Values(SubstituteCase{"single", {{"A", "/data"}}, "${A}/x", "/data/x"},
        SubstituteCase{"sideBySide", {{"A", "/a"}, {"B", "/b"}}, "${A}${B}", "/a/b"},
        SubstituteCase{"nestedValue", {{"A", "${B}/a"}, {"B", "/b"}}, "${A}", "/b/a"},
        SubstituteCase{"undefined", {{"A", "/a"}}, "${UNDEFINED}/x", "${UNDEFINED}/x"},
        SubstituteCase{"emptyValue", {{"A", ""}}, "${A}/x", "${A}/x"},
        SubstituteCase{"lowerCaseIsNoReference", {{"A", "/a"}}, "${lower}/${a}", "${lower}/${a}"},
        SubstituteCase{"blankIsNoReference", {{"A", "/a"}}, "${ A}", "${ A}"},
        SubstituteCase{"firstDuplicateWins", {{"A", "/first"}, {"A", "/second"}}, "${A}", "/first"},
        SubstituteCase{"mixedDefinedAndNot", {{"A", "/a"}}, "${A}/${B}/${A}", "/a/${B}//a"},
        SubstituteCase{"noReference", {}, "/plain/path", "/plain/path"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PathVariables, TenChangingPassesExpandFullyButStillWarn)
{
    // V0 -> V1 -> ... -> V9 -> "end": exactly ten changing passes.
    VarList chain;
    for (int i = 0; i < 10; ++i)
        chain.append(
            {QStringLiteral("V%1").arg(i), i < 9 ? QStringLiteral("${V%1}").arg(i + 1) : QStringLiteral("end")});
    auto registry = openWith(chain);
    LogCapture log;
    EXPECT_EQ(registry->substitute("${V0}"), QStringLiteral("end"));
    // The warning depends on the number of passes and not on what is left: the tenth pass yields
    // "end" and the warning is still logged.
    EXPECT_EQ(log.count(QtWarningMsg, "ZPathVariables::substitute: max nesting depth reached"), 1);

    // One link more and the tenth pass leaves a reference behind.
    chain.last().second = QStringLiteral("${V10}");
    chain.append({QStringLiteral("V10"), QStringLiteral("end")});
    registry->setVariables(chain);
    // Ten passes lead from V0 to "${V10}", and the eleventh, which would give "end", is not made.
    EXPECT_EQ(registry->substitute("${V0}"), QStringLiteral("${V10}"));
    // V10 is registered and has a value, but it counts as undefined because it is still in the
    // text after expansion.
    EXPECT_EQ(registry->undefinedIn("${V0}"), QStringList{"V10"});
}

TEST_F(PathVariables, NineChangingPassesDoNotWarn)
{
    VarList chain;
    // V0 to V8 make nine changing passes, one below the limit, so the same kind of chain ends
    // without a warning.
    for (int i = 0; i < 9; ++i)
        chain.append(
            {QStringLiteral("V%1").arg(i), i < 8 ? QStringLiteral("${V%1}").arg(i + 1) : QStringLiteral("end")});
    auto registry = openWith(chain);
    LogCapture log;
    EXPECT_EQ(registry->substitute("${V0}"), QStringLiteral("end"));
    EXPECT_EQ(log.count(QtWarningMsg, "ZPathVariables::substitute: max nesting depth reached"), 0);
}

TEST_F(PathVariables, CycleStopsAfterTenPassesLogsOnceAndCountsAsUndefined)
{
    auto registry = openWith({{"A", "${B}"}, {"B", "${A}"}});
    LogCapture log;
    const QString result = registry->substitute("${A}/x");
    // Each pass swaps A and B, so the result depends only on whether the number of passes is even
    // or odd. Both outcomes are accepted.
    EXPECT_TRUE(result == "${A}/x" || result == "${B}/x") << result.toStdString();
    const QStringList warnings = log.texts("ZPathVariables::substitute: max nesting depth reached");
    // One call gives one warning, however many passes the cycle uses up.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().endsWith("\"${A}/x\"")) << warnings.first().toStdString();
    // Both names are defined, but a cycle never becomes a usable path, so callers must see it as
    // undefined.
    EXPECT_FALSE(registry->undefinedIn("${A}/x").isEmpty());
    EXPECT_TRUE(registry->hasUndefined("${A}/x"));
}

TEST_F(PathVariables, UndefinedNamesAreThoseLeftAfterExpansion)
{
    auto registry = openWith({{"A", "${INNER}/a"}, {"B", "/b"}, {"EMPTY", ""}});
    // Lists the names as written, without expanding them: each once, in order of first appearance.
    EXPECT_EQ(ZPathVariables::extractVarNames("${A} ${B} ${A}"), (QStringList{"A", "B"}));
    // A is replaced by its value, so INNER shows up in its place, and B disappears. EMPTY is
    // registered but has no value, which counts as undefined.
    EXPECT_EQ(registry->undefinedIn("${A}/${B}/${EMPTY}/${NONE}"), (QStringList{"INNER", "EMPTY", "NONE"}));
    EXPECT_FALSE(registry->hasUndefined("${B}/x"));
    // Lower-case names and names with a blank are not references at all, so they cannot be
    // undefined.
    EXPECT_FALSE(registry->hasUndefined("${lower} and ${ A}"));
    EXPECT_TRUE(registry->hasUndefined("${UNDEFINED}/x"));
}

TEST_F(PathVariables, LooksUpTheFirstEntryOfAName)
{
    // Duplicate names are allowed in the list. Lookup, change and removal all act on the first
    // entry.
    auto registry = openWith({{"A", "/first"}, {"B", ""}, {"A", "/second"}});
    EXPECT_EQ(registry->value("A"), QStringLiteral("/first"));
    EXPECT_EQ(registry->indexOfName("A"), 0);
    EXPECT_EQ(registry->indexOfName("B"), 1);
    EXPECT_EQ(registry->indexOfName("C"), -1);
    EXPECT_TRUE(registry->isRegistered("B"));
    EXPECT_FALSE(registry->isRegistered("a"));
    // An unknown name gives an empty string, the same as B with its empty value; isRegistered
    // tells the two apart.
    EXPECT_TRUE(registry->value("C").isEmpty());

    registry->setVariable("A", "/changed");
    EXPECT_EQ(registry->variables(), (VarList{{"A", "/changed"}, {"B", ""}, {"A", "/second"}}));
    // Only the first A goes, so the name stays registered and now stands for "/second".
    registry->removeVariable("A");
    EXPECT_EQ(registry->variables(), (VarList{{"B", ""}, {"A", "/second"}}));
}

// ---------------------------------------------------------------- network paths

struct NetworkCase
{
    friend void PrintTo(const NetworkCase& c, std::ostream* os) { *os << c.label; }

    const char* label;
    QString value;
    QString path;
    // Whether the path may be used given `value`; for a local path this is true whatever the
    // variables hold.
    bool allowed;
};

class NetworkPaths : public PathVariables, public ::testing::WithParamInterface<NetworkCase>
{
};

TEST_P(NetworkPaths, AllowOnlyPathsBelowANetworkShareVariable)
{
    const NetworkCase& c = GetParam();
    // LOCAL is there to show that a variable with a local value opens no network path, while SHARE
    // carries the value under test.
    auto registry = openWith({{"LOCAL", "/Users/me"}, {"SHARE", c.value}});
    EXPECT_EQ(registry->networkPathAllowed(c.path), c.allowed);
}

// A share opens what lies below it, not the share itself. Letter case, outer blanks and a trailing
// slash in the value make no difference, but a value written with backslashes does not match. The
// value "//" must allow nothing, since it is a prefix of every such path. A ".." component is
// refused even at the end of the path, while "a..b" is an ordinary name.
INSTANTIATE_TEST_SUITE_P(Cases, NetworkPaths,
    ::testing::Values(NetworkCase{"belowShare", "//srv/share", "//srv/share/x", true},
        NetworkCase{"similarShareName", "//srv/shared", "//srv/share/x", false},
        NetworkCase{"otherLetterCase", "//srv/share", "//SRV/Share/x", true},
        NetworkCase{"localPathAlways", "", "/Users/x", true},
        NetworkCase{"justTwoSlashes", "//", "//srv/share/x", false},
        NetworkCase{"shareItself", "//srv/share", "//srv/share", false},
        NetworkCase{"valueWithSlashAndBlanks", "  //srv/share/  ", "//srv/share/x", true},
        NetworkCase{"localValueAllowsNothing", "/mnt/share", "//srv/share/x", false},
        NetworkCase{"backslashSeparatorsInValue", "\\\\srv\\share", "//srv/share/x", false},
        NetworkCase{"climbsOutOfTheShare", "//srv/share", "//srv/share/../other/x", false},
        NetworkCase{"climbsOutAtTheEnd", "//srv/share", "//srv/share/a/..", false},
        NetworkCase{"dotsInANameAreFine", "//srv/share", "//srv/share/a..b/x", true}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- the file

TEST_F(PathVariables, WritesAnIndentedArrayOfNameAndPathObjects)
{
    auto registry = openWith({{"A", "/a"}, {"B", "C:\\ü"}});
    // Fixes the format byte for byte: four spaces per level, the backslash escaped, the umlaut as
    // the two UTF-8 bytes c3 bc and a newline at the end.
    const QByteArray expected = "[\n"
                                "    {\n"
                                "        \"name\": \"A\",\n"
                                "        \"path\": \"/a\"\n"
                                "    },\n"
                                "    {\n"
                                "        \"name\": \"B\",\n"
                                "        \"path\": \"C:\\\\\xc3\xbc\"\n"
                                "    }\n"
                                "]\n";
    EXPECT_EQ(ZTest::readAll(path), expected);
}

TEST_F(PathVariables, ReadsTheLegacyObjectFormInNameOrderAndRewritesItAsAnArray)
{
    // The four keys cover a valid pair out of order, a name with a blank, which is skipped, and a
    // value that is not a string, which is read as empty.
    ASSERT_TRUE(ZTest::writeAll(path, R"({"ZED": "/z", "ALPHA": "/a", "bad name": "/x", "NUM": 5})"));
    LogCapture log;
    auto registry = open();
    EXPECT_EQ(log.count(QtInfoMsg, "ZPathVariables::readFile: converting legacy object format"), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "ZPathVariables::readFile: skipping invalid name"), 1);
    // QJsonObject keeps its keys sorted, so the order in which the old file was written is lost
    // and ALPHA comes first.
    VarList expected{{"ALPHA", "/a"}, {"NUM", ""}, {"ZED", "/z"}};
    expected.append(seedsEmpty());
    EXPECT_EQ(registry->variables(), expected);

    // Seeding appended the launcher names and saved: the file is now an array.
    const QJsonArray array = fileArray();
    // Three entries read plus three launcher names.
    ASSERT_EQ(array.size(), 6);
    EXPECT_EQ(array.at(0).toObject(), (QJsonObject{{"name", "ALPHA"}, {"path", "/a"}}));
    EXPECT_EQ(array.at(2).toObject(), (QJsonObject{{"name", "ZED"}, {"path", "/z"}}));
    EXPECT_TRUE(registry->fileProblem().isEmpty());
}

TEST_F(PathVariables, ReadsArrayElementsLeniently)
{
    // One bad element does not spoil the others. Blanks around a path are kept, and a path that is
    // absent or not a string becomes empty.
    ASSERT_TRUE(ZTest::writeAll(path, R"([{"name": "A", "path": " /a "}, 7, {"name": "B"}, {"name": "b", "path": "/x"},
                                          {"name": "C", "path": 3}])"));
    // Starts with an entry of its own to show that a successful read replaces the list and does
    // not append to it.
    VarList read{{"KEEP", "me"}};
    ZPathVariables::ReadFailure failure;
    LogCapture log;
    ASSERT_TRUE(ZPathVariables::readFile(path, &read, &failure));
    EXPECT_EQ(failure, ZPathVariables::ReadFailure::None);
    // The non-object element gives an empty name, which is skipped like "b".
    EXPECT_EQ(read, (VarList{{"A", " /a "}, {"B", ""}, {"C", ""}}));
    EXPECT_EQ(log.count(QtWarningMsg, "ZPathVariables::readFile: skipping invalid name"), 2);
    EXPECT_EQ(log.count(QtInfoMsg, "ZPathVariables::readFile: read 3 variable(s) from"), 1);
}

TEST_F(PathVariables, ReadFileLeavesTheOutputAloneOnFailure)
{
    // The entry must survive all three failed reads, so a caller can pass its live list without
    // first making a copy.
    VarList read{{"KEEP", "me"}};
    ZPathVariables::ReadFailure failure;
    EXPECT_FALSE(ZPathVariables::readFile(dir + "/missing.json", &read, &failure));
    EXPECT_EQ(failure, ZPathVariables::ReadFailure::NoFile);
    ASSERT_TRUE(ZTest::writeAll(path, "{"));
    EXPECT_FALSE(ZPathVariables::readFile(path, &read, &failure));
    EXPECT_EQ(failure, ZPathVariables::ReadFailure::Damaged);
    // The output pointer may be null when the file is damaged, and the failure argument can be
    // left out.
    EXPECT_FALSE(ZPathVariables::readFile(path, nullptr));
    EXPECT_EQ(read, (VarList{{"KEEP", "me"}}));
}

TEST_F(PathVariables, MissingFileStartsWithTheSeedsAndWritesThem)
{
    ASSERT_FALSE(QFileInfo::exists(path));
    auto registry = open();
    EXPECT_EQ(registry->variables(), seedsEmpty());
    // Seeds are saved even when no program was found, so the file exists after the first start.
    EXPECT_EQ(fileArray().size(), 3);
    EXPECT_TRUE(registry->fileProblem().isEmpty());
}

class DamagedFile : public PathVariables, public ::testing::WithParamInterface<QByteArray>
{
};

// Opening must leave three things behind: the seeds in memory, a new file with them, and the
// damaged bytes under another name in the same folder.
TEST_P(DamagedFile, IsKeptAsideAndReportedNotOverwritten)
{
    const QByteArray damaged = GetParam();
    ASSERT_TRUE(ZTest::writeAll(path, damaged));
    LogCapture log;
    auto registry = open();
    EXPECT_EQ(log.count(QtWarningMsg, "ZPathVariables::readFile: JSON parse failed for"), 1);
    EXPECT_EQ(registry->variables(), seedsEmpty());
    EXPECT_EQ(fileArray().size(), 3);

    const QStringList aside = QDir(dir).entryList({"pathVariables.json.damaged-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // The copy has to match byte for byte, since it is the only place where the user's entries
    // survive.
    EXPECT_EQ(ZTest::readAll(dir + "/" + aside.first()), damaged);
    // The reported problem names the copy, so the user can find it.
    EXPECT_TRUE(registry->fileProblem().contains(aside.first())) << registry->fileProblem().toStdString();
}

// The last case breaks off after a complete entry. MEDIA is not salvaged from it: the file counts
// as damaged as a whole.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedFile,
    ::testing::Values(
        QByteArray("{"), QByteArray("plain text"), QByteArray("[{\"name\": \"MEDIA\", \"path\": \"/m\"},")));

TEST_F(PathVariables, EmptyFileIsReplacedWithoutKeepingACopy)
{
    // Blanks and a newline count as empty. There is nothing to lose, so neither a copy nor a
    // reported problem is expected.
    ASSERT_TRUE(ZTest::writeAll(path, " \n"));
    auto registry = open();
    EXPECT_EQ(registry->variables(), seedsEmpty());
    EXPECT_EQ(fileArray().size(), 3);
    EXPECT_TRUE(QDir(dir).entryList({"*.damaged-*"}, QDir::Files).isEmpty());
    EXPECT_TRUE(registry->fileProblem().isEmpty());
}

TEST_F(PathVariables, TwoDamagedFilesInOneSecondKeepBothCopies)
{
    ASSERT_TRUE(ZTest::writeAll(path, "first"));
    // Opening moves "first" aside and writes a fresh file, which the next line overwrites with the
    // second damaged text.
    auto registry = open();
    ASSERT_TRUE(ZTest::writeAll(path, "second"));
    // The load follows at once, so the two copies may get the same time in their names; the second
    // must still not replace the first.
    EXPECT_FALSE(registry->load());
    const QStringList aside = QDir(dir).entryList({"pathVariables.json.damaged-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 2);
    QList<QByteArray> contents;
    for (const QString& name : aside)
        contents.append(ZTest::readAll(dir + "/" + name));
    EXPECT_TRUE(contents.contains("first"));
    EXPECT_TRUE(contents.contains("second"));
    // The list in memory is kept when the file cannot be read.
    EXPECT_EQ(registry->variables(), seedsEmpty());
}

TEST_F(PathVariables, LoadReplacesTheListWithoutSeedingOrSignalling)
{
    auto registry = openWith({{"A", "/a"}});
    ASSERT_TRUE(ZTest::writeAll(path, R"([{"name": "B", "path": "/b"}])"));
    // Created after openWith, whose own change would otherwise be counted.
    QSignalSpy changed(registry.get(), &ZPathVariables::variablesChanged);
    EXPECT_TRUE(registry->load());
    // B alone, without the launcher names: seeding belongs to opening a registry and not to
    // load().
    EXPECT_EQ(registry->variables(), (VarList{{"B", "/b"}}));
    EXPECT_EQ(changed.count(), 0);
    ASSERT_TRUE(QFile::remove(path));
    // A missing file makes load() return false and leaves the list as it was, so a failed reload
    // loses nothing.
    EXPECT_FALSE(registry->load());
    EXPECT_EQ(registry->variables(), (VarList{{"B", "/b"}}));
}

TEST_F(PathVariables, FailedWriteKeepsTheChangeSignalsAndIsReported)
{
    // The file's folder is a plain file, so nothing can be written below it.
    const QString blocker = dir + "/blocker";
    ASSERT_TRUE(ZTest::writeAll(blocker, "x"));
    // Built before the spy and the log capture, so whatever opening over an unwritable path logs
    // or signals stays out of the counts below.
    ZPathVariables registry(blocker + "/pathVariables.json");
    QSignalSpy changed(&registry, &ZPathVariables::variablesChanged);
    LogCapture log;
    registry.setVariable("A", "/a");
    // The change stays in memory and is signalled although it could not be saved.
    EXPECT_EQ(registry.value("A"), QStringLiteral("/a"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "ZPathVariables::save: cannot write to"), 1);
    // A direct save reports the failure through its result, and fileProblem() keeps a text for the
    // user.
    EXPECT_FALSE(registry.save());
    EXPECT_FALSE(registry.fileProblem().isEmpty());
}

// ---------------------------------------------------------------- changes

TEST_F(PathVariables, EveryChangeSavesAndSignals)
{
    auto registry = openWith({});
    // Placed after openWith, so the four signals expected below are exactly the four calls made
    // here.
    QSignalSpy changed(registry.get(), &ZPathVariables::variablesChanged);
    LogCapture log;

    registry->setVariable("A", "/a");
    EXPECT_EQ(fileArray().size(), 1);
    registry->setVariables({{"A", "/a"}, {"B", "/b"}});
    EXPECT_EQ(fileArray().size(), 2);
    registry->removeVariable("A");
    EXPECT_EQ(fileArray().size(), 1);
    registry->removeVariable("NOT_THERE"); // saves and signals all the same
    EXPECT_EQ(changed.count(), 4);

    // The prefix ends in a blank and a quote, so the setVariables line is not picked up as well.
    // QDebug puts the quotes around strings and the blank after "count=".
    EXPECT_EQ(log.texts("ZPathVariables: set \""), QStringList{"ZPathVariables: set \"A\" = \"/a\""});
    EXPECT_EQ(log.texts("ZPathVariables: setVariables"), QStringList{"ZPathVariables: setVariables count= 2"});
    EXPECT_EQ(log.texts("ZPathVariables: remove"),
        (QStringList{"ZPathVariables: remove \"A\"", "ZPathVariables: remove \"NOT_THERE\""}));
}

// An offer with an empty value can register a name but never clears a value that is already set.
TEST_F(PathVariables, MergeRegistersMissingNamesAndKeepsValuesForEmptyOffers)
{
    auto registry = openWith({{"A", "/a"}, {"B", ""}});
    QSignalSpy changed(registry.get(), &ZPathVariables::variablesChanged);

    // Nothing new: neither saved nor signalled.
    ASSERT_TRUE(QFile::remove(path));
    {
        // In a block of its own, so this capture has ended before the second one starts.
        LogCapture log;
        registry->mergeVariables({{"A", ""}, {"B", ""}});
        EXPECT_EQ(log.count(QtInfoMsg, "ZPathVariables: mergeVariables"), 0);
    }
    // The file was deleted beforehand, so its absence proves that the merge did not save.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(registry->value("A"), QStringLiteral("/a"));

    LogCapture log;
    registry->mergeVariables({{"A", ""}, {"B", "/b"}, {"C", ""}, {"D", "/d"}});
    // A keeps its value, B is filled, and C and D are appended in the order offered. All of it
    // makes one save and one signal.
    EXPECT_EQ(registry->variables(), (VarList{{"A", "/a"}, {"B", "/b"}, {"C", ""}, {"D", "/d"}}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(fileArray().size(), 4);
    // The logged number is that of the entries offered: four, although A did not change.
    EXPECT_EQ(log.texts("ZPathVariables: mergeVariables"),
        QStringList{"ZPathVariables: mergeVariables — registered/updated 4 entry(ies)"});
}

TEST_F(PathVariables, MergeUpdatesTheFirstOfTwoEntries)
{
    // Same rule as for lookup: the first entry is updated and the second stays hidden behind it.
    auto registry = openWith({{"A", "/1"}, {"A", "/2"}});
    registry->mergeVariables({{"A", "/new"}});
    EXPECT_EQ(registry->variables(), (VarList{{"A", "/new"}, {"A", "/2"}}));
}

// ---------------------------------------------------------------- seeding

TEST_F(PathVariables, SeedsFromProgramsOnThePathOnceAndNeverOverwritesTheUser)
{
    // Both programs are present, so the result shows which candidate is preferred and not just
    // which one exists.
    const QString vlc = makeProgram(binDir, "vlc");
    makeProgram(binDir, "mpv");
    LogCapture log;
    {
        auto registry = open();
        EXPECT_EQ(registry->value("MEDIAPLAYERPATH"), vlc);
        EXPECT_TRUE(registry->isRegistered("PDF_PATH"));
        EXPECT_TRUE(registry->value("PDF_PATH").isEmpty());
    }
    // A launcher that is not found is logged once, though the registry is opened several times
    // while this capture runs.
    EXPECT_EQ(log.texts("ZPathVariables::seedDefaults: \"PDF_PATH\""),
        QStringList{"ZPathVariables::seedDefaults: \"PDF_PATH\" -> (not found)"});
    // The bytes alone would not reveal a rewrite with equal content, so the file time is set back
    // a day and compared as well.
    const QByteArray written = ZTest::readAll(path);
    EXPECT_EQ(fileArray().at(0).toObject().value("path").toString(), vlc);

    // The next start finds nothing to change and leaves the file alone.
    ASSERT_TRUE(ZTest::setFileTime(path, QDateTime::currentDateTime().addDays(-1)));
    // Read back from the file and not taken from the value set, as the file system may round
    // times.
    const QDateTime before = QFileInfo(path).lastModified();
    {
        // Opening is the whole step: the registry is built, finds all names present and goes away
        // again.
        auto registry = open();
    }
    EXPECT_EQ(ZTest::readAll(path), written);
    EXPECT_EQ(QFileInfo(path).lastModified(), before);

    // A value the user set is kept; an empty seeded entry is filled once a
    // program shows up; a removed seed comes back.
    {
        auto registry = open();
        // EBOOK_PATH is left out on purpose, to see the next start add it again at the end of the
        // list.
        registry->setVariables({{"MEDIAPLAYERPATH", "/my/player"}, {"PDF_PATH", ""}});
    }
    const QString evince = makeProgram(binDir, "evince");
    auto registry = open();
    // The user's player stays although another one is on PATH, PDF_PATH is filled with the new
    // program, and EBOOK_PATH is back but empty.
    EXPECT_EQ(
        registry->variables(), (VarList{{"MEDIAPLAYERPATH", "/my/player"}, {"PDF_PATH", evince}, {"EBOOK_PATH", ""}}));
}

TEST_F(PathVariables, SeedsTheFirstCandidateThatExists)
{
    // Each program stands for a different launcher, so the two searches do not influence each
    // other.
    makeProgram(binDir, "mpv");
    makeProgram(binDir, "okular");
    makeProgram(binDir, "vlc", /*executable=*/false); // not a program: passed over
    auto registry = open();
    // The preferred player is there as a plain file without the execute bit, so the search goes on
    // to the next candidate.
    EXPECT_EQ(registry->value("MEDIAPLAYERPATH"), binDir + "/mpv");
    EXPECT_EQ(registry->value("PDF_PATH"), binDir + "/okular");
}

TEST_F(PathVariables, FindsTheEbookViewerInPathOrder)
{
    const QString first = dir + "/first";
    // The upper-case folder name shows that the Calibre check ignores letter case.
    const QString calibre = dir + "/Programs/CALIBRE2";
    const QString later = dir + "/later";
    makeProgram(later, "ebook-viewer");
    makeProgram(calibre, "ebook-viewer.exe");
    makeProgram(first, "ebook-viewer.exe"); // only counts in a Calibre folder
    // The doubled colon makes an empty PATH entry, which must be skipped without ending the
    // search.
    qputenv("PATH", QStringLiteral("%1::%2:%3").arg(first, calibre, later).toUtf8());
    // The .exe in `first` is passed over because of its folder, and `calibre` wins over `later`
    // because it stands earlier in PATH.
    EXPECT_EQ(ZPlatformDefaults::findEbookViewerOnSearchPath(), calibre + "/ebook-viewer.exe");

    // With the order reversed the plain "ebook-viewer" wins. It counts in any folder, so only the
    // position in PATH decides.
    qputenv("PATH", QStringLiteral("%1:%2").arg(later, calibre).toUtf8());
    EXPECT_EQ(ZPlatformDefaults::findEbookViewerOnSearchPath(), later + "/ebook-viewer");
    // Seeding uses the same search, so the stored value follows PATH order too.
    auto registry = open();
    EXPECT_EQ(registry->value("EBOOK_PATH"), later + "/ebook-viewer");

    qputenv("PATH", first.toUtf8());
    // Only the .exe outside a Calibre folder is left on PATH, and the search gives an empty
    // string.
    EXPECT_TRUE(ZPlatformDefaults::findEbookViewerOnSearchPath().isEmpty());
}

TEST_F(PathVariables, FallsBackToTheSecondEbookViewer)
{
    // No ebook-viewer is on PATH here, so the search falls through to the other candidate.
    const QString foliate = makeProgram(binDir, "foliate");
    auto registry = open();
    EXPECT_EQ(registry->value("EBOOK_PATH"), foliate);
}

// ---------------------------------------------------------------- suppressed names

TEST_F(PathVariables, SuppressedNamesLiveInTheSettings)
{
    {
        // The registry ends with this block, so what is read afterwards comes from the settings
        // and not from its memory.
        auto registry = open();
        LogCapture log;
        registry->setSuppressed("MEDIA", true);
        registry->setSuppressed("BOOKS", true);
        registry->setSuppressed("OTHER", true);
        // Taking a name back removes it from the stored list; OTHER does not appear in it below.
        registry->setSuppressed("OTHER", false);
        EXPECT_EQ(log.texts("ZPathVariables: suppress \"OTHER\""),
            (QStringList{"ZPathVariables: suppress \"OTHER\" true", "ZPathVariables: suppress \"OTHER\" false"}));
        EXPECT_TRUE(registry->isSuppressed("MEDIA"));
        EXPECT_FALSE(registry->isSuppressed("OTHER"));
    }
    QSettings settings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor"));
    // MEDIA was suppressed before BOOKS, yet the stored list is sorted by name.
    EXPECT_EQ(settings.value("pathVars/suppressed").toStringList(), (QStringList{"BOOKS", "MEDIA"}));

    auto registry = open();
    EXPECT_TRUE(registry->isSuppressed("BOOKS"));
    registry->clearSuppressed();
    EXPECT_FALSE(registry->isSuppressed("BOOKS"));
    // Brings this QSettings object up to date with the change the registry made through its own.
    settings.sync();
    EXPECT_TRUE(settings.value("pathVars/suppressed").toStringList().isEmpty());
}

// ---------------------------------------------------------------- names

TEST(PathVariableNames, ValidNamesFollowThePattern)
{
    // A name starts with a capital letter and goes on with capitals, digits and underscores; a
    // trailing underscore is fine.
    for (const char* good : {"A", "MEDIA", "A1", "PDF_PATH", "X_9_"})
        EXPECT_TRUE(ZPathVariables::isValidName(good)) << good;
    // "MEDIA\n" is listed because a pattern closed with "$" also matches before a final newline.
    // "MÜ" shows that only ASCII letters count.
    for (const char* bad : {"", "a", "1A", "_A", "MY VAR", "MÜ", "A-B", "${A}", "Media", "MEDIA\n"})
        EXPECT_FALSE(ZPathVariables::isValidName(bad)) << bad;
}

TEST(PathVariableNames, NormalizeTurnsTypedTextIntoANameOrNothing)
{
    // Letters are raised to capitals, other characters are dropped, and so is everything before
    // the first letter. "_9a" loses "_9" and becomes "A", while "123" has no letter and becomes
    // empty, which callers must treat as no name.
    const QList<std::pair<QString, QString>> cases{
        {"my-var 2", "MYVAR2"},
        {"_9a", "A"},
        {"123", ""},
        {"${media}", "MEDIA"},
        {"data", "DATA"},
        {"PDF_PATH", "PDF_PATH"},
        {"", ""},
        {"  x_y ", "X_Y"},
    };
    for (const auto& [typed, name] : cases) {
        EXPECT_EQ(ZPathVariables::normalize(typed), name) << typed.toStdString();
        // Checks the table as well: a result is either empty or a name that isValidName accepts.
        EXPECT_TRUE(name.isEmpty() || ZPathVariables::isValidName(name));
    }
}

// ---------------------------------------------------------------- display order

TEST(PathVariableOrder, SortsNamesNaturallyCaseInsensitivelyAndStably)
{
    // The results are positions in this list, not names. Ascending gives A, B, dir2, DIR2, DIR10,
    // with 2 before 10 because digits compare as numbers. "dir2" and "DIR2" are equal and keep
    // their order, 1 before 3, in both directions, so descending is not simply the reverse.
    const VarList list{{"DIR10", ""}, {"dir2", ""}, {"B", "1"}, {"DIR2", ""}, {"A", ""}};
    EXPECT_EQ(ZPathVariables::sortedOrder(list, ZPathVariables::OrderAdded), (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(ZPathVariables::sortedOrder(list, ZPathVariables::NameAscending), (QList<int>{4, 2, 1, 3, 0}));
    EXPECT_EQ(ZPathVariables::sortedOrder(list, ZPathVariables::NameDescending), (QList<int>{0, 1, 3, 2, 4}));
}

TEST(PathVariableOrder, PutsEmptyValuesLastInBothDirections)
{
    // Values also sort by number and without regard to letter case: "/a", "/X2", "/x10". Entries 0
    // and 3 have no value and stay last in list order both ways.
    const VarList list{{"A", ""}, {"B", "/x10"}, {"C", "/X2"}, {"D", ""}, {"E", "/a"}};
    EXPECT_EQ(ZPathVariables::sortedOrder(list, ZPathVariables::ValueAscending), (QList<int>{4, 2, 1, 0, 3}));
    EXPECT_EQ(ZPathVariables::sortedOrder(list, ZPathVariables::ValueDescending), (QList<int>{1, 2, 4, 0, 3}));
}

TEST(PathVariableOrder, NumericUnderAnotherDefaultLocaleToo)
{
    // A default-constructed QLocale is a copy of the current default, kept here so it can be put
    // back.
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const VarList list{{"DIR10", ""}, {"DIR2", ""}};
    EXPECT_EQ(ZPathVariables::sortedOrder(list, ZPathVariables::NameAscending), (QList<int>{1, 0}));
    // The default applies to the whole process. The check above uses EXPECT, so this line is
    // reached even if it fails.
    QLocale::setDefault(old);
}

// ---------------------------------------------------------------- location

TEST(PathVariableFile, LivesInTheApplicationDataFolder)
{
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    EXPECT_EQ(ZPathVariables::filePath(), appData + "/pathVariables.json");

    // Asks for the file of another organization and application, which is the end of the path
    // here.
    const QString other = ZPathVariables::filePathFor("Other Org", "Other App");
    EXPECT_TRUE(other.endsWith("/Other Org/Other App/pathVariables.json")) << other.toStdString();
    // Standard paths are built from these two names, so the lookup for another application must
    // leave them as they were.
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Zelmor Software"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Zelmor"));
}

TEST(PathVariableFile, TheInstanceIsOneObjectOverThatFile)
{
    // This is the shared registry over the file in the application data folder, not one over a
    // scratch file as in the fixture tests.
    ZPathVariables* registry = ZPathVariables::instance();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(ZPathVariables::instance(), registry);
    EXPECT_EQ(registry->storePath(), ZPathVariables::filePath());
    // Creating the instance is enough to make the file exist, since opening writes the seeds.
    EXPECT_TRUE(QFileInfo::exists(ZPathVariables::filePath()));
}
