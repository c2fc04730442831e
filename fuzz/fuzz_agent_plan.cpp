// Planned commands are outside text when a model or an outside client wrote
// them. The bytes become a plan, bound to a scope and validated at a tier
// for an origin chosen by the first bytes; whatever the validator accepts
// must keep to the agent's limits, and nothing in the library changes.
// With bit 32 of the second byte set the rest is a typed request instead,
// planned by the rule parser first.
#include "ZAgentClarifier.h"
#include "ZAgentParser.h"
#include "ZAgentScope.h"
#include "ZAgentSettingsRegistry.h"
#include "ZAgentValidator.h"
#include "ZAgentVerbs.h"
#include "ZDataRoot.h"
#include "ZEnvironmentFile.h"
#include "ZFuzzSupport.h"
#include "ZItem.h"
#include "ZPathUtils.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

namespace {

using Origin = ZAgentValidator::Origin;
const QString Notes = QStringLiteral("4432d787-0b0d-4249-9d49-bf4b78f2170c");
QString g_root;
qint64 g_files = 0;

void writeLibrary()
{
    for (const char* name : {"Apollo", "Moon Landing"}) {
        ZItem item;
        item.filename = QString::fromLatin1(name);
        item.label = item.filename;
        if (!item.saveToFile())
            std::abort();
    }
    ZItem templ;
    templ.filename = QStringLiteral("Film");
    if (!templ.saveToDir(ZItem::templateDir()))
        std::abort();
    if (!QImage(1000, 800, QImage::Format_RGB32).save(libraryFolder(QStringLiteral("env")).filePath("space.png")))
        std::abort();
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("space.png");
    ZItemPlacement placement;
    placement.filename = QStringLiteral("Apollo");
    placement.size = QSize(100, 60);
    if (!ZEnvironmentFile::write(libraryFolder(QStringLiteral("env")).filePath("Space.env"), header, {placement}))
        std::abort();
}

qint64 countFiles()
{
    qint64 n = 0;
    QDirIterator it(g_root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

QStringList namesOf(const QJsonObject& command)
{
    const QString verb = command.value(QLatin1String("verb")).toString();
    QStringList keys;
    if (ZAgentScope::isItemVerb(verb) || ZAgentScope::isEnvWholeVerb(verb) || verb == QLatin1String("auditEnv")
        || verb == QLatin1String("searchItems"))
        keys << QStringLiteral("target") << QStringLiteral("template");
    if (verb == QLatin1String("createItem") || verb == QLatin1String("createEnv")
        || verb == QLatin1String("createTemplate"))
        keys << QStringLiteral("filename") << QStringLiteral("env") << QStringLiteral("templateRef");
    QStringList names;
    for (const QString& key : keys) {
        const QString name = command.value(key).toString().trimmed();
        if (!name.isEmpty() && (key != QLatin1String("template") || verb == QLatin1String("applyTemplate")))
            names << name;
    }
    if (verb == QLatin1String("patchEnv")) {
        for (const QJsonValue& item : command.value(QLatin1String("patch")).toObject().value("items").toArray())
            names << item.toObject().value(QLatin1String("filename")).toString();
    }
    return names;
}

void check(const QJsonObject& command, int tier, Origin origin, const ZAgentScope& scope)
{
    const auto result = ZAgentValidator::validate(command, tier, origin);
    // The describing side must take any command too.
    ZAgentClarifier::describeOperation(command, {});
    ZAgentClarifier::requiresConfirmation(command, tier);
    if (!result.ok) {
        if (result.error.isEmpty())
            zmFuzzFail("a refusal without a text");
        return;
    }
    const QString verb = command.value(QLatin1String("verb")).toString();
    if (!allVerbs().contains(verb))
        zmFuzzFail("an unknown verb accepted");
    if (tier <= 2 && verbsAboveTier(2).contains(verb))
        zmFuzzFail("a command above its tier accepted");
    if (verb == QLatin1String("adjustSetting") && origin != Origin::UserTyped
        && ZAgentSettingsRegistry::isSafeguardKey(command.value(QLatin1String("key")).toString()))
        zmFuzzFail("a safeguard setting accepted from a model");
    for (const QString& name : namesOf(command)) {
        if (!ZPathUtils::isSafeFileName(name))
            zmFuzzFail("a name that leaves the library accepted");
    }
    const QJsonObject patch = command.value(QLatin1String("patch")).toObject();
    if ((verb == QLatin1String("patchItem") || verb == QLatin1String("batchPatch"))
        && patch.value(QLatin1String("datatagValues")).toObject().contains(Notes)
        && (tier < 3 || verb == QLatin1String("batchPatch")))
        zmFuzzFail("notes written below tier 3 or by a batch");
    if (scope.level == ZAgentScope::Items && ZAgentScope::isItemVerb(verb)
        && !scope.items.contains(command.value(QLatin1String("target")).toString()))
        zmFuzzFail("an item command outside the selection");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zmSilenceQtMessages();
    char root[] = "/tmp/zm-fuzz-agent-plan-XXXXXX";
    if (!mkdtemp(root))
        std::abort();
    g_root = QString::fromLatin1(root) + QStringLiteral("/data");
    qputenv("ZELMOR_DATA_DIR", g_root.toUtf8());
    qputenv("XDG_CONFIG_HOME", (QString::fromLatin1(root) + QStringLiteral("/config")).toUtf8());
    zmStartFuzzApplication<QGuiApplication>();
    writeLibrary();
    g_files = countFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 64 * 1024)
        return 0;
    const int tier = int(data[0] % 6) - 1;
    const Origin origin = Origin(data[0] / 6 % 3);
    if (data[1] & 32) {
        // A typed request on a selection chosen by the same byte.
        QJsonObject context;
        if (data[1] & 1)
            context.insert(QStringLiteral("activeItem"), QStringLiteral("Apollo"));
        if (data[1] & 2)
            context.insert(
                QStringLiteral("activeItems"), QJsonArray{QStringLiteral("Apollo"), QStringLiteral("Moon Landing")});
        if (data[1] & 4)
            context.insert(QStringLiteral("activeEnv"), QStringLiteral("Space"));
        if (data[1] & 8)
            context.insert(QStringLiteral("datatagFields"),
                QJsonArray{
                    QJsonObject{{QStringLiteral("name"), QStringLiteral("memo")}, {QStringLiteral("uuid"), Notes}},
                    QJsonObject{{QStringLiteral("name"), QStringLiteral("mood")},
                        {QStringLiteral("uuid"), QStringLiteral("11111111-2222-4333-8444-555555555555")},
                        {QStringLiteral("type"), QStringLiteral("date")}}});
        const QString prompt = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
        const AgentParseResult parsed = ZAgentParser::parse(prompt, context);
        const ZAgentScope scope = ZAgentScope::resolve(prompt, context);
        const QJsonArray bound = scope.bindAll(parsed.commands);
        for (const QJsonValue& value : bound) {
            if (!value.isObject() || !allVerbs().contains(value.toObject().value(QLatin1String("verb")).toString()))
                zmFuzzFail("the parser planned an unknown verb");
            check(value.toObject(), tier, origin, scope);
        }
        if (countFiles() != g_files)
            zmFuzzFail("parsing wrote a file");
        return 0;
    }
    ZAgentScope scope;
    scope.level = data[1] % 3;
    if (scope.level == ZAgentScope::Items)
        scope.items = data[1] & 8 ? QStringList{"Apollo", "Moon Landing"} : QStringList{"Apollo"};
    if (scope.level != ZAgentScope::Global && (data[1] & 16))
        scope.env = QStringLiteral("Space");
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2)));
    const QJsonArray plan = doc.isArray() ? doc.array() : QJsonArray{doc.object()};
    if (plan.size() > 200)
        return 0;
    qint32 outside = 0;
    const QJsonArray bound = scope.bindAll(plan, &outside);
    for (const QJsonValue& value : bound)
        check(value.toObject(), tier, origin, scope);
    ZAgentClarifier::fillGaps(bound, ZAgentClarifier::identifyGaps(bound, {}), {}, {});
    if (countFiles() != g_files)
        zmFuzzFail("validation wrote a file");
    return 0;
}
