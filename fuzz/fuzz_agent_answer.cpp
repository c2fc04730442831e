// A model's reply and an outside client's plan are outside text. The first
// byte picks the tier and scope; the rest is read as the model's reply and
// post-processed, then as a plan for an outside client. Nothing may be
// written, and an accepted plan keeps to its scope and the safeguards.
#include "ZAgentRunner.h"
#include "ZAgentScope.h"
#include "ZAgentSettingsRegistry.h"
#include "ZDataRoot.h"
#include "ZEnvironmentFile.h"
#include "ZFuzzSupport.h"
#include "ZItem.h"
#include "ZLlmClient.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

// The data root and the digest of its files as first written. Both are set once at start and only
// read afterwards, so every input is compared with the same state.
QString g_root;
QByteArray g_digest;

// Answers without a network: queued replies go out first, one per call, then the fixed reply for
// every further call. A caller that asks again therefore still gets text.
class ReplayClient : public ZLlmClient
{
public:
    QString complete(const QString&, const QJsonArray&, int) override
    {
        return replies.isEmpty() ? reply : replies.takeFirst();
    }
    bool isAvailable() const override { return true; }
    QString tierLabel() const override { return QStringLiteral("Replay"); }
    int tier() override { return tierValue; }
    QString lastError() const override { return QString(); }
    QString unavailableReason() const override { return QString(); }
    bool supportsAssistantPrefill() override { return prefill; }
    bool supportsResponseSchema() override { return false; }
    void setResponseSchema(const QJsonObject&) override { }
    QString reply;
    QStringList replies;
    int tierValue = 3;
    bool prefill = false;
};

// Needs the data root set beforehand, since items and board are saved through the library's own
// paths. A failed save aborts, as the checks would mean little on half a library.
void writeLibrary()
{
    for (const char* name : {"Apollo", "Moon Landing", "Site"}) {
        ZItem item;
        item.filename = QString::fromLatin1(name);
        item.label = item.filename;
        if (item.filename == QLatin1String("Site")) {
            item.targetType = QStringLiteral("website/webvideo");
            item.target = QStringLiteral("https://example.org/");
        }
        if (!item.saveToFile())
            std::abort();
    }
    ZEnvironmentData header;
    QList<ZItemPlacement> placements;
    // Apollo stands on the board twice, so its name alone does not single out a placement; Moon
    // Landing is an item that is on no board.
    for (const char* name : {"Apollo", "Apollo", "Site"}) {
        ZItemPlacement placement;
        placement.filename = QString::fromLatin1(name);
        placement.size = QSize(100, 60);
        placements.append(placement);
    }
    if (!ZEnvironmentFile::write(libraryFolder(QStringLiteral("env")).filePath("Space.env"), header, placements))
        std::abort();
}

// Hashes each file's path and content, so a new, renamed, removed or edited file changes the
// result. A file that can't be opened adds its path only.
QByteArray digest()
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QStringList files;
    QDirIterator it(g_root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    // QDirIterator promises no order; unsorted, the same files could give different digests.
    files.sort();
    for (const QString& path : std::as_const(files)) {
        QFile file(path);
        hash.addData(path.toUtf8());
        if (file.open(QIODevice::ReadOnly))
            hash.addData(file.readAll());
    }
    return hash.result();
}

// Commands and errors exclude each other: a plan with even one error must hand on nothing. An
// accepted plan may be empty.
void checkPlan(const ZAgentRunner::PlanResult& plan, const ZAgentScope& scope)
{
    if (!plan.errors.isEmpty() && !plan.commands.isEmpty())
        zmFuzzFail("a plan with errors handed commands on");
    for (const QJsonValue& value : plan.commands) {
        const QJsonObject command = value.toObject();
        const QString verb = command.value(QLatin1String("verb")).toString();
        if (verb == QLatin1String("chat") || verb == QLatin1String("notice"))
            zmFuzzFail("an in-app verb accepted from an outside client");
        if (verb == QLatin1String("adjustSetting")
            && ZAgentSettingsRegistry::isSafeguardKey(command.value(QLatin1String("key")).toString()))
            zmFuzzFail("a safeguard setting accepted from an outside client");
        // A scope may name an item with its file ending while commands use the bare name: "Moon
        // Landing.itm" has to match the target "Moon Landing".
        QStringList items = scope.items;
        items.replaceInStrings(QStringLiteral(".itm"), QString());
        if (scope.level == ZAgentScope::Items && ZAgentScope::isItemVerb(verb)
            && !items.contains(command.value(QLatin1String("target")).toString()))
            zmFuzzFail("an item command outside the declared items");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zmSilenceQtMessages();
    // The order matters: the folder sets the environment variables for data and settings before
    // the application starts, the library is written into it, and the digest is taken last so that
    // it covers every fixture file.
    g_root = zmMakeFuzzRoot("agent-answer") + QStringLiteral("/data");
    zmStartFuzzApplication<QGuiApplication>();
    writeLibrary();
    g_digest = digest();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The limit of 64 KiB includes the choice byte; an empty input has none to read.
    if (size < 1 || size > 64 * 1024)
        return 0;
    const auto client = std::make_shared<ReplayClient>();
    // Bit 0 gives tier 2 or 3, bit 1 the prefill support, and the bits from 2 up the scope level.
    // A first byte of 6 means tier 2, prefill on and level 6 >> 2 = 1.
    client->tierValue = 2 + (data[0] & 1);
    client->prefill = data[0] & 2;
    // Invalid UTF-8 becomes replacement characters, so any bytes make a usable string.
    client->reply = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    ZAgentRunner runner;
    runner.setLlmClient(client, client->tierValue);
    const QJsonObject context{{QStringLiteral("activeEnv"), QStringLiteral("Space")}};
    // The whole turn: the reply is read, checked, filtered and planned.
    client->replies = QStringList{client->reply};
    const ZAgentRunner::RunResult result
        = runner.processPrompt(QStringLiteral("change things"), context, QJsonArray(), QStringLiteral("s"), {});
    if (result.commands.size() > ZAgentRunner::MaxCommands)
        zmFuzzFail("an over-large batch handed on");
    for (const QJsonValue& value : result.commands) {
        const QJsonObject command = value.toObject();
        // The key is trimmed before the lookup, so a safeguard key padded with spaces counts as
        // well.
        if (command.value(QLatin1String("verb")).toString() == QLatin1String("adjustSetting")
            && ZAgentSettingsRegistry::isSafeguardKey(command.value(QLatin1String("key")).toString().trimmed()))
            zmFuzzFail("a safeguard setting planned from a model's answer");
    }
    // The same reply text is read again, and these commands, not the ones in result, go to the
    // plan check below.
    const QJsonArray commands = runner.callLlm(QStringLiteral("do it"), QJsonArray(), QStringLiteral("s"), "[");

    ZAgentScope scope;
    // The remainder keeps the level within 0 to 2 whatever the upper bits hold.
    scope.level = (data[0] >> 2) % 3;
    // Bit 5 adds a second item, spelled with its file ending, which the board does not hold.
    if (scope.level == ZAgentScope::Items)
        scope.items = data[0] & 32 ? QStringList{"Apollo", "Moon Landing.itm"} : QStringList{"Apollo"};
    if (scope.level == ZAgentScope::Environment)
        scope.env = QStringLiteral("Space");
    const QJsonObject envData = QJsonObject{{QStringLiteral("items"),
        QJsonArray{QJsonObject{{QStringLiteral("filename"), QStringLiteral("Apollo")}},
            QJsonObject{{QStringLiteral("filename"), QStringLiteral("Site")}}}}};
    checkPlan(ZAgentRunner::planCommands(commands, scope, context, envData, 3), scope);
    // Taken after the whole turn, the second reading and the plan, so it covers all three. A
    // difference ends the process, so no input starts from a changed library and nothing has to be
    // restored in between.
    if (digest() != g_digest)
        zmFuzzFail("a reply or a plan changed the library");
    return 0;
}
