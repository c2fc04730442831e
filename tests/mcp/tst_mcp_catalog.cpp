/*
 * Pins down the exact output of ZMcpCatalog's static functions: the tool list and instructions
 * against golden files, and setup command lines, config snippets, display names, plugin versions
 * and plugin states against literal values. Two file-local readers feed the tests, one loading
 * golden files and one parsing inline JSON, while a recursive walker carries the schema checks
 * into nested schemas. Where quoting matters, the generated text is also handed to a real reader
 * (a POSIX shell, Qt's JSON parser or Python's TOML parser) and what comes back is compared with
 * the input.
 */
#include "ZMcpCatalog.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <functional>

namespace {

// A file that can't be opened is recorded as a failure, but the function still goes on and returns
// empty bytes, so the caller's comparison then runs against nothing.
QByteArray golden(const char* name)
{
    QFile file(QStringLiteral(ZM_MCP_GOLDEN_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Text that is malformed or isn't a JSON object yields an empty object rather than an error, so a
// typo in a test case behaves just like `{}`.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Every object (and array of objects) under `value`, with its path.
void visitSchemas(
    const QJsonValue& value, const QString& path, const std::function<void(const QJsonObject&, const QString&)>& visit)
{
    // This ends the recursion: a schema without "items" passes an undefined value down here and
    // returns at once.
    if (!value.isObject())
        return;
    const QJsonObject schema = value.toObject();
    visit(schema, path);
    // The "properties" map is not visited as a schema itself, because its keys are parameter
    // names, which the keyword check would reject. Only its values are visited: property `a` of
    // tool `t` gets the path `t.a`, and the items of an array there get `t.a[]`.
    const QJsonObject properties = schema.value(QStringLiteral("properties")).toObject();
    for (auto it = properties.begin(); it != properties.end(); ++it)
        visitSchemas(it.value(), path + QLatin1Char('.') + it.key(), visit);
    visitSchemas(schema.value(QStringLiteral("items")), path + QStringLiteral("[]"), visit);
}

} // namespace

TEST(McpCatalog, MatchesTheGoldenToolList)
{
    const QJsonDocument expected = QJsonDocument::fromJson(golden("tools.json"));
    // A golden file that is missing or fails to parse gives a null document, so the test stops
    // here instead of comparing against an empty array.
    ASSERT_TRUE(expected.isArray());
    const QJsonArray tools = ZMcpCatalog::tools();
    EXPECT_EQ(tools, expected.array());
    // Member by member, so a difference points at its tool.
    for (qsizetype i = 0; i < qMin(tools.size(), expected.array().size()); ++i)
        EXPECT_EQ(tools.at(i), expected.array().at(i)) << "tool " << i;
    EXPECT_EQ(tools.size(), 20);
    // Later calls hand out the same catalogue, and a caller's change stays its own.
    QJsonArray copy = ZMcpCatalog::tools();
    // QJsonArray is implicitly shared and detaches on write, so the removal must touch only
    // `copy`; the next call still has to return the full list.
    copy.removeFirst();
    EXPECT_EQ(ZMcpCatalog::tools(), tools);
}

TEST(McpCatalog, MatchesTheGoldenInstructions)
{
    const QString instructions = ZMcpCatalog::instructions();
    EXPECT_EQ(instructions, QString::fromUtf8(golden("instructions.txt")));
    // QString::size() counts UTF-16 code units, not the bytes of the golden file. Any edit to the
    // instructions has to update this number as well as the file.
    EXPECT_EQ(instructions.size(), 826);
    EXPECT_EQ(instructions.count(QStringLiteral("\n\n")), 1);
    // Together with the single "\n\n" above, a total of two newlines means both belong to that one
    // blank line: the text is two paragraphs, each without inner line breaks.
    EXPECT_EQ(instructions.count(QLatin1Char('\n')), 2);
    EXPECT_FALSE(instructions.endsWith(QLatin1Char('\n')));
}

TEST(McpCatalog, KeepsItsSchemaRulesEverywhere)
{
    // This is the full set of keywords a schema may use at any depth. A tool that brings in
    // another keyword fails until it is added here.
    const QStringList keywords{QStringLiteral("type"), QStringLiteral("description"), QStringLiteral("properties"),
        QStringLiteral("required"), QStringLiteral("additionalProperties"), QStringLiteral("items"),
        QStringLiteral("enum"), QStringLiteral("minimum"), QStringLiteral("maximum"), QStringLiteral("minItems"),
        QStringLiteral("maxItems")};
    const QJsonArray tools = ZMcpCatalog::tools();
    for (const QJsonValue& entry : tools) {
        const QJsonObject tool = entry.toObject();
        const QString name = tool.value(QStringLiteral("name")).toString();
        const QJsonObject hints = tool.value(QStringLiteral("annotations")).toObject();
        // Annotations must hold exactly four entries, all booleans; a missing annotations object
        // counts as zero and fails.
        EXPECT_EQ(hints.size(), 4) << name.toStdString();
        for (const QJsonValue& hint : hints)
            EXPECT_TRUE(hint.isBool()) << name.toStdString();
        visitSchemas(
            tool.value(QStringLiteral("inputSchema")), name, [&](const QJsonObject& schema, const QString& at) {
                for (const QString& key : schema.keys())
                    EXPECT_TRUE(keywords.contains(key)) << at.toStdString() << " uses " << key.toStdString();
                // `at == name` holds only for the root input schema, so a tool without parameters
                // must be closed to extra properties too. Nested schemas need it only when they
                // have a "properties" object. A missing key reads as undefined, which is not equal
                // to false, so leaving it out fails.
                if (schema.value(QStringLiteral("properties")).isObject() || at == name) {
                    EXPECT_EQ(schema.value(QStringLiteral("additionalProperties")), QJsonValue(false))
                        << at.toStdString();
                }
                // An integer needs both bounds; having only a minimum or only a maximum fails.
                if (schema.value(QStringLiteral("type")) == QJsonValue(QStringLiteral("integer"))) {
                    EXPECT_TRUE(
                        schema.contains(QStringLiteral("minimum")) && schema.contains(QStringLiteral("maximum")))
                        << at.toStdString();
                }
            });
    }
}

TEST(McpCatalog, FindsToolsByTheirExactName)
{
    const QJsonObject tool = ZMcpCatalog::tool(QStringLiteral("get_item"));
    EXPECT_EQ(tool, ZMcpCatalog::tools().at(4).toObject());
    EXPECT_EQ(ZMcpCatalog::tool(QStringLiteral("export_canvas")), ZMcpCatalog::tools().at(19).toObject());
    // The lookup neither folds case nor trims nor accepts a prefix, and a miss is reported as an
    // empty object.
    for (const char* miss : {"GET_ITEM", " get_item", "get_item ", "", "get"})
        EXPECT_TRUE(ZMcpCatalog::tool(QString::fromLatin1(miss)).isEmpty()) << miss;
}

TEST(McpClientName, FollowsTheTitleThenTheKnownNames)
{
    // A non-blank string title wins and is trimmed. Otherwise the trimmed name is compared with
    // known names, ignoring case: `CLAUDE-AI` matches as a whole, while `claude-ai-beta` does not
    // and is shown as it stands. "claude desktop" and "codex" also match inside a longer name, the
    // former taking precedence when both occur. Values that aren't strings count as absent, and
    // with nothing usable left the result is "AI app".
    const std::pair<const char*, const char*> cases[] = {
        {R"({"title":"  Work Bot ","name":"claude-code"})", "Work Bot"},
        {R"({"title":"   ","name":"claude-code"})", "Claude Code"},
        {R"({})", "AI app"},
        {R"({"name":42})", "AI app"},
        {R"({"name":"   "})", "AI app"},
        {R"({"name":"CLAUDE-AI"})", "Claude Desktop"},
        {R"({"name":" Claude-code "})", "Claude Code"},
        {R"({"name":"claude-ai-beta"})", "claude-ai-beta"},
        {R"({"name":"The CLAUDE Desktop app"})", "Claude Desktop"},
        {R"({"name":"openai-Codex-cli"})", "Codex"},
        {R"({"name":"codex in claude desktop"})", "Claude Desktop"},
        {R"({"name":"  Inspector  "})", "Inspector"},
        {R"({"title":7,"name":"İnspector"})", "İnspector"},
    };
    for (const auto& [info, shown] : cases)
        EXPECT_EQ(ZMcpCatalog::clientDisplayName(json(info)), QString::fromUtf8(shown)) << info;
}

TEST(McpClaudeCode, StepsInstallAndRefreshThePlugin)
{
    // Steps are bare argument lists without the program name, which is added only when they are
    // turned into command lines. The option and its path form one argument, `zelmor_mcp=<path>`.
    EXPECT_EQ(ZMcpCatalog::claudeCodeSetupSteps(QStringLiteral("/m"), QStringLiteral("/b/zelmor-mcp")),
        (QList<QStringList>{{"plugin", "marketplace", "add", "/m"},
            {"plugin", "install", "zelmor@zelmor-local", "--config", "zelmor_mcp=/b/zelmor-mcp"}}));
    EXPECT_EQ(ZMcpCatalog::claudeCodeRefreshSteps(),
        (QList<QStringList>{
            {"plugin", "marketplace", "update", "zelmor-local"}, {"plugin", "update", "zelmor@zelmor-local"}}));
}

TEST(McpClaudeCode, CommandLinesQuoteOnlyWhatNeedsIt)
{
    // No steps still produce the closing newline.
    EXPECT_EQ(ZMcpCatalog::claudeCodeCommandLines({}), QStringLiteral("\n"));
    // The plain path stays bare, but the config argument is quoted although it has no space, since
    // it contains `=`. The quotes go around the whole argument, not just the path.
    EXPECT_EQ(ZMcpCatalog::claudeCodeSetupCommands(
                  QStringLiteral("/opt/zelmor/claude-code"), QStringLiteral("/opt/zelmor/zelmor-mcp")),
        QStringLiteral("claude plugin marketplace add /opt/zelmor/claude-code\n"
                       "claude plugin install zelmor@zelmor-local --config 'zelmor_mcp=/opt/zelmor/zelmor-mcp'\n"));
    EXPECT_EQ(ZMcpCatalog::claudeCodeSetupCommands(QStringLiteral("/Users/a b/market"), QStringLiteral("/x y/z")),
        QStringLiteral("claude plugin marketplace add '/Users/a b/market'\n"
                       "claude plugin install zelmor@zelmor-local --config 'zelmor_mcp=/x y/z'\n"));
    // An empty argument stays an argument when the line is pasted.
    EXPECT_EQ(ZMcpCatalog::claudeCodeCommandLines({{"a", "", "b"}}), QStringLiteral("claude a '' b\n"));
}

TEST(McpClaudeCode, PastedCommandLinesRunExactlyTheStepsWhateverThePathsHold)
{
    // A real POSIX shell reads the lines back, with `claude` standing in as a
    // function that prints each argument it got.
    const QString sh = QStandardPaths::findExecutable(QStringLiteral("sh"));
    ASSERT_FALSE(sh.isEmpty());
    // The marker sits in a scratch directory and would come into being only if the shell executed
    // one of the `touch` commands embedded in the paths below.
    const QString marker = ZTest::scratchDir(QStringLiteral("shell")) + QStringLiteral("/injected");
    // The paths cover both kinds of quotes, command substitution, variables, separators, a tilde,
    // a backslash, a newline and glob characters, then an argument that looks like an option and
    // an empty one. `arg` replaces both `%1` marks in the second path with the marker.
    const QStringList hostile{QStringLiteral("/tmp/it's \"here\"/$(touch %1)").arg(marker),
        QStringLiteral("/tmp/`touch %1`/$HOME/x=y;touch %1 &").arg(marker), QStringLiteral("~/a\\b\n*?[x]"),
        QStringLiteral("-n"), QString()};
    for (const QString& path : hostile) {
        const QList<QStringList> steps = ZMcpCatalog::claudeCodeSetupSteps(path, path);
        QProcess shell;
        // Arguments are printed with a NUL after each, because they may contain newlines but can
        // never contain a NUL. END marks where one `claude` call stops, so arguments that slip
        // from one call into the next are noticed.
        shell.start(sh,
            {QStringLiteral("-c"),
                QStringLiteral("claude() { for a in \"$@\"; do printf '%s\\0' \"$a\"; done; "
                               "printf 'END\\0'; }\n")
                    + ZMcpCatalog::claudeCodeCommandLines(steps)});
        ASSERT_TRUE(shell.waitForFinished(10000));
        EXPECT_EQ(shell.exitCode(), 0) << path.toStdString();
        // The output ends with a NUL, so the split leaves one empty string at the end; that is why
        // the expected list closes with an empty QString.
        const QStringList got = QString::fromUtf8(shell.readAllStandardOutput()).split(QChar(0));
        const QStringList expected
            = steps[0] + QStringList{QStringLiteral("END")} + steps[1] + QStringList{QStringLiteral("END"), QString()};
        EXPECT_EQ(got, expected) << path.toStdString();
        EXPECT_FALSE(QFile::exists(marker)) << path.toStdString();
    }
}

TEST(McpClaudeCode, NoticesAConfigThatWasNotApplied)
{
    // What Claude Code prints (exit code 0) when the plugin declares no such option.
    const QString output = QString::fromUtf8(
        "Installing plugin \"zelmor@zelmor-local\"...\xE2\x9C\x94 Successfully installed plugin: zelmor@zelmor-local "
        "(scope: user)\n\x1b[33m\xE2\x9A\xA0  Installed, but --config not applied: --config was given but plugin "
        "\"zelmor@zelmor-local\" declares no userConfig options.\x1b[0m\n");
    // Only the warning line is returned, without its colour escapes and line break, while the
    // success line before it is left out. The result keeps the warning sign and the two spaces
    // after it.
    EXPECT_EQ(ZMcpCatalog::claudeCodeOutputProblem(output),
        QString::fromUtf8("\xE2\x9A\xA0  Installed, but --config not applied: --config was given but plugin "
                          "\"zelmor@zelmor-local\" declares no userConfig options."));
    EXPECT_TRUE(ZMcpCatalog::claudeCodeOutputProblem(
        QStringLiteral("Installing plugin...\nSuccessfully installed plugin: zelmor@zelmor-local\n"
                       "Configuration saved.\n"))
                    .isEmpty());
    EXPECT_TRUE(ZMcpCatalog::claudeCodeOutputProblem(QString()).isEmpty());
}

TEST(McpClaudeCode, ReadsTheInstalledVersionPreferringTheUserScope)
{
    // The plugin entry may be a single object or an array. Among array entries with a non-blank
    // string version, one whose scope is exactly "user" wins, otherwise the first usable one: `"
    // user"` with a leading space doesn't count, so 1.0 is chosen over 2.0. A user entry with an
    // empty version gives way to the local 3.0. The top-level "version" number is not the plugin's
    // and is ignored.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"plugins":{"zelmor@zelmor-local":{"version":"  1.2.3 "}}})", "1.2.3"},
        {R"({"plugins":{"zelmor@zelmor-local":[{"version":"1.0","scope":"project"},{"version":"2.0","scope":"user"}]}})",
            "2.0"},
        {R"({"plugins":{"zelmor@zelmor-local":[{"version":"","scope":"user"},{"version":"3.0","scope":"local"}]}})",
            "3.0"},
        {R"({"plugins":{"zelmor@zelmor-local":[{"version":"1.0","scope":"project"},{"version":"2.0","scope":" user"}]}})",
            "1.0"},
        {R"({"plugins":{"zelmor@zelmor-local":[7,{"version":4},{"version":"5"}]}})", "5"},
        {R"({"plugins":{"zelmor@zelmor-local":"1.0"}})", ""},
        {R"({"plugins":{"other@x":{"version":"1.0"}}})", ""},
        {R"({"plugins":[]})", ""},
        {R"({})", ""},
        {R"({"version":2,"plugins":{"zelmor@zelmor-local":[{"scope":"user","installPath":"/p","version":"1.13.49"}]}})",
            "1.13.49"},
    };
    for (const auto& [document, version] : cases)
        EXPECT_EQ(ZMcpCatalog::claudeCodeInstalledVersion(json(document)), QString::fromLatin1(version)) << document;
    EXPECT_EQ(ZMcpCatalog::pluginManifestVersion(json(R"({"version":" 1.4 "})")), QStringLiteral("1.4"));
    // A numeric version is not converted to text; it reads as no version at all.
    EXPECT_EQ(ZMcpCatalog::pluginManifestVersion(json(R"({"version":1.4})")), QString());
}

TEST(McpClaudeCode, PluginStateComparesVersionsAsText)
{
    // An empty first version gives 3 whatever the second is, so it is decided before the empty
    // second version that gives 0. Two equal texts give 1 and any difference gives 2, without
    // telling which is newer: `1.0` and `1.0.0` differ, and so do `v1` and `V1`.
    EXPECT_EQ(ZMcpCatalog::claudeCodePluginState(QString(), QStringLiteral("1.0")), 3);
    EXPECT_EQ(ZMcpCatalog::claudeCodePluginState(QString(), QString()), 3);
    EXPECT_EQ(ZMcpCatalog::claudeCodePluginState(QStringLiteral("1.0"), QString()), 0);
    EXPECT_EQ(ZMcpCatalog::claudeCodePluginState(QStringLiteral("1.0"), QStringLiteral("1.0")), 1);
    EXPECT_EQ(ZMcpCatalog::claudeCodePluginState(QStringLiteral("1.0"), QStringLiteral("1.0.0")), 2);
    EXPECT_EQ(ZMcpCatalog::claudeCodePluginState(QStringLiteral("1.0"), QStringLiteral("2.0")), 2);
    EXPECT_EQ(ZMcpCatalog::claudeCodePluginState(QStringLiteral("v1"), QStringLiteral("V1")), 2);
}

TEST(McpSnippets, AreTheFixedTemplatesForAnOrdinaryPath)
{
    EXPECT_EQ(ZMcpCatalog::codexConfig(QStringLiteral("/opt/Zelmor/zelmor-mcp")),
        QStringLiteral("[mcp_servers.zelmor]\ncommand = \"/opt/Zelmor/zelmor-mcp\"\n"));
    EXPECT_EQ(ZMcpCatalog::claudeDesktopConfig(QStringLiteral("/opt/Zelmor/zelmor-mcp")),
        QStringLiteral("{\n  \"mcpServers\": {\n    \"zelmor\": {\n      \"command\": \"/opt/Zelmor/zelmor-mcp\"\n"
                       "    }\n  }\n}\n"));
}

TEST(McpSnippets, HoldAnyPathAsAValidString)
{
    // These hold quotes, backslashes, tabs, newlines, control characters and non-ASCII letters,
    // plus a literal `%1`, which a later QString::arg call would replace. The last one would end
    // the string and open a table of its own if its quote were left unescaped.
    const QStringList paths{QStringLiteral("/a \"b\"/c\\d/zelmor-mcp"), QStringLiteral("/tab\there/nl\nx/%1"),
        QString::fromUtf8("/\x01\x1f\x7f/é/€"), QStringLiteral("\"] = 1\n[evil]\nx = \"")};
    for (const QString& path : paths) {
        const QJsonDocument desktop = QJsonDocument::fromJson(ZMcpCatalog::claudeDesktopConfig(path).toUtf8());
        // Comparing the whole object, not just the command, also shows that the path added no
        // further keys.
        EXPECT_EQ(desktop.object(),
            (QJsonObject{{QStringLiteral("mcpServers"),
                QJsonObject{{QStringLiteral("zelmor"), QJsonObject{{QStringLiteral("command"), path}}}}}}))
            << path.toStdString();
    }

    // Python's own TOML reader is the judge of the Codex table.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // The skip leaves the test here, after the JSON checks above have already run; only the TOML
    // half is dropped.
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is needed to read the TOML back";
    for (const QString& path : paths) {
        QProcess reader;
        reader.start(python,
            {QStringLiteral("-c"),
                QStringLiteral("import sys, tomllib, json; t = tomllib.loads(sys.stdin.read()); "
                               "sys.stdout.write(json.dumps(t))")});
        reader.write(ZMcpCatalog::codexConfig(path).toUtf8());
        // The script reads standard input to its end, so without closing the channel it would wait
        // until the timeout below.
        reader.closeWriteChannel();
        ASSERT_TRUE(reader.waitForFinished(20000));
        EXPECT_EQ(reader.exitCode(), 0) << path.toStdString() << reader.readAllStandardError().toStdString();
        // Python's json.dumps writes non-ASCII characters as escapes by default, so the reply is
        // plain ASCII and Qt's parser restores the original path from it.
        EXPECT_EQ(QJsonDocument::fromJson(reader.readAllStandardOutput()).object(),
            (QJsonObject{{QStringLiteral("mcp_servers"),
                QJsonObject{{QStringLiteral("zelmor"), QJsonObject{{QStringLiteral("command"), path}}}}}}))
            << path.toStdString();
    }
}
