// What the program knows about the outside AI applications: their display
// names, the `claude` command lines for the shipped plugin, plugin versions
// and the configuration snippets the user pastes elsewhere.
#include "ZMcpCatalog.h"

#include <QJsonValue>
#include <QRegularExpression>

namespace {

const QString& pluginId()
{
    // Keys the install step, the update step and the lookup in claudeCodeInstalledVersion, so all
    // three must see the same text. The part after the "@" is written out again in
    // claudeCodeRefreshSteps; change both together.
    static const QString id = QStringLiteral("zelmor@zelmor-local");
    return id;
}

// A word a POSIX shell reads back unchanged. Anything beyond a small set of
// plain characters goes between single quotes, where nothing expands, so a
// path holding a quote, "$" or a backquote pastes as the same path.
QString shellWord(const QString& argument)
{
    // An empty argument starts out as not plain and becomes '', since otherwise the word would
    // vanish from the pasted line.
    bool plain = !argument.isEmpty();
    for (const QChar c : argument) {
        const char16_t u = c.unicode();
        // The ranges are ASCII only, so an accented letter gets quoted, as do a space and "~".
        const bool safe = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
            || QStringView(u"_@%+:,./-").contains(c);
        if (!safe) {
            plain = false;
            break;
        }
    }
    if (plain)
        return argument;
    QString quoted = argument;
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The body of a double-quoted string in TOML (basic string) or JSON.
QString quotedStringBody(const QString& text, bool toml)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\b':
            out += QStringLiteral("\\b");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\f':
            out += QStringLiteral("\\f");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            // TOML also forbids DEL in a basic string; JSON allows it.
            if (u < 0x20 || (toml && u == 0x7F))
                out += QStringLiteral("\\u") + QString::number(u, 16).toUpper().rightJustified(4, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

// A missing value, one that is not a string and a blank one all come back empty, so callers need a
// single isEmpty test.
QString trimmedString(const QJsonValue& value)
{
    return value.toString().trimmed();
}

} // namespace

// A title set by the client wins over its name. Known names are then matched without regard to
// case, and an unknown name is returned in its own spelling.
QString ZMcpCatalog::clientDisplayName(const QJsonObject& clientInfo)
{
    const QString title = trimmedString(clientInfo.value(QLatin1String("title")));
    if (!title.isEmpty())
        return title;
    const QString name = trimmedString(clientInfo.value(QLatin1String("name")));
    // QString::toLower is the same in every locale.
    const QString lower = name.toLower();
    if (lower == QLatin1String("claude-ai"))
        return QStringLiteral("Claude Desktop");
    if (lower == QLatin1String("claude-code"))
        return QStringLiteral("Claude Code");
    if (lower.contains(QLatin1String("claude desktop")))
        return QStringLiteral("Claude Desktop");
    // A substring match, so a longer name such as "codex-something" is recognised too.
    if (lower.contains(QLatin1String("codex")))
        return QStringLiteral("Codex");
    if (!name.isEmpty())
        return name;
    return QStringLiteral("AI app");
}

// Each inner list holds the arguments of one `claude` run, without the program name and unquoted;
// shell quoting happens only in claudeCodeCommandLines. The order matters: the plugin id refers to
// the marketplace that the first step adds.
QList<QStringList> ZMcpCatalog::claudeCodeSetupSteps(const QString& marketplaceDir, const QString& bridgePath)
{
    return {{QStringLiteral("plugin"), QStringLiteral("marketplace"), QStringLiteral("add"), marketplaceDir},
        {QStringLiteral("plugin"), QStringLiteral("install"), pluginId(), QStringLiteral("--config"),
            QStringLiteral("zelmor_mcp=") + bridgePath}};
}

// The marketplace is refreshed first, so that the plugin update after it works from the current
// listing.
QList<QStringList> ZMcpCatalog::claudeCodeRefreshSteps()
{
    return {{QStringLiteral("plugin"), QStringLiteral("marketplace"), QStringLiteral("update"),
                QStringLiteral("zelmor-local")},
        {QStringLiteral("plugin"), QStringLiteral("update"), pluginId()}};
}

// Joins the steps into one pasteable command per line. A directory "/my dir" in the first setup
// step gives: claude plugin marketplace add '/my dir'. An empty list still yields a single line
// feed.
QString ZMcpCatalog::claudeCodeCommandLines(const QList<QStringList>& steps)
{
    QStringList lines;
    for (const QStringList& step : steps) {
        QString line = QStringLiteral("claude");
        for (const QString& argument : step)
            line += QLatin1Char(' ') + shellWord(argument);
        lines << line;
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString ZMcpCatalog::claudeCodeSetupCommands(const QString& marketplaceDir, const QString& bridgePath)
{
    return claudeCodeCommandLines(claudeCodeSetupSteps(marketplaceDir, bridgePath));
}

// Returns the first line that reports the ignored option, or an empty string when there is none.
QString ZMcpCatalog::claudeCodeOutputProblem(const QString& output)
{
    // Claude Code installs a plugin whose manifest does not declare an option
    // given with --config, says so, and still exits with 0.
    static const QRegularExpression colour(QStringLiteral("\x1b\\[[0-9;]*m"));
    QString plain = output;
    // A colour sequence in the middle of the phrase would defeat the plain text search below.
    plain.remove(colour);
    const QStringList lines = plain.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.contains(QLatin1String("--config not applied")))
            return line.trimmed();
    }
    return {};
}

QString ZMcpCatalog::pluginManifestVersion(const QJsonObject& manifest)
{
    return trimmedString(manifest.value(QLatin1String("version")));
}

// Looks the plugin up by its id under "plugins". With a project entry at 1.0 followed by a user
// entry at 1.2 the answer is 1.2; without a versioned user entry it is the first version found,
// and empty when there is none.
QString ZMcpCatalog::claudeCodeInstalledVersion(const QJsonObject& installed)
{
    const QJsonValue record = installed.value(QLatin1String("plugins")).toObject().value(pluginId());
    QJsonArray entries;
    // The record may be a list of entries or one bare object; both go through the same loop, and
    // any other type leaves the list empty.
    if (record.isArray())
        entries = record.toArray();
    else if (record.isObject())
        entries.append(record);

    QString firstVersion;
    for (const QJsonValue& value : std::as_const(entries)) {
        const QJsonObject entry = value.toObject();
        const QString version = trimmedString(entry.value(QLatin1String("version")));
        // Skipped before the scope is looked at, so a user entry without a version cannot hide
        // another entry's version.
        if (version.isEmpty())
            continue;
        if (entry.value(QLatin1String("scope")).toString() == QLatin1String("user"))
            return version;
        if (firstVersion.isEmpty())
            firstVersion = version;
    }
    return firstVersion;
}

// Gives 3 when the shipped version is unknown, 0 when nothing is installed, 1 when both match and
// 2 when they differ. The shipped test comes first, so two empty strings give 3. Versions are
// compared as text: 1.2 and 1.2.0 differ, and a newer installed version also gives 2.
int ZMcpCatalog::claudeCodePluginState(const QString& shipped, const QString& installed)
{
    if (shipped.isEmpty())
        return 3;
    if (installed.isEmpty())
        return 0;
    return shipped == installed ? 1 : 2;
}

QString ZMcpCatalog::codexConfig(const QString& bridgePath)
{
    // The path is escaped before it is inserted: C:\z is written as C:\\z. A "%1" within the path
    // stays as it is, because arg replaces markers only in the template.
    return QStringLiteral("[mcp_servers.zelmor]\ncommand = \"%1\"\n").arg(quotedStringBody(bridgePath, true));
}

QString ZMcpCatalog::claudeDesktopConfig(const QString& bridgePath)
{
    return QStringLiteral("{\n  \"mcpServers\": {\n    \"zelmor\": {\n      \"command\": \"%1\"\n    }\n  }\n}\n")
        .arg(quotedStringBody(bridgePath, false));
}
