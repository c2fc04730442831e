/*
 * Exercises the AI settings of the preferences dialog by pressing its real widgets, with a
 * loopback HTTP server in place of the chat services and the download hosts. A test first puts
 * endpoints, provider and model catalogue into QSettings and the test hooks, then builds the
 * dialog, because the dialog picks these up while it is being built. It then clicks and reads back
 * status labels, stored settings, files on disk and the requests the loopback server recorded. The
 * settings, catalogue hook and model and server folders are shared by the whole process, so the
 * fixture resets the catalogue and folders around the tests.
 */
#include "tst_loopback_http.h"
#include "tst_preferences_fixtures.h"

#include "ZLlamaServerInstaller.h"
#include "ZLlmClientAnthropic.h"
#include "ZLlmClientLocal.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "ZTestPorts.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <sys/stat.h>

using AppTest::LoopbackHttp;
using namespace PrefsFixture;

namespace {

// One archive member. The name goes into the zip exactly as given, so a trailing slash makes a
// folder entry, and names such as ../evil.sh or /tmp/evil.sh can be produced on purpose. With
// symlink set, data holds the link's target instead of file contents.
struct ZipEntry
{
    QString name;
    QByteArray data;
    bool symlink = false;
};

// Builds the archive as a file in a scratch folder and hands back its bytes, which the loopback
// server can serve and sha256() can digest. Members are stored in list order, which matters to
// tests that put an acceptable entry ahead of a refused one.
QByteArray makeZip(const QList<ZipEntry>& entries)
{
    const QString path = ZTest::scratchDir(QStringLiteral("zip")) + QStringLiteral("/a.zip");
    {
        // The zip's central directory is written by close(), so the bytes are read after this
        // block. Read any earlier, the file would have no index and could not be opened as an
        // archive.
        QuaZip zip(path);
        EXPECT_TRUE(zip.open(QuaZip::mdCreate));
        for (const ZipEntry& entry : entries) {
            QuaZipFile file(&zip);
            QuaZipNewInfo info(entry.name);
            // A zip keeps the Unix mode in the upper 16 bits of the external attributes. A regular
            // file gets 0100644, which is 0x81A4 and becomes 0x81A40000; a link gets 0120777,
            // which becomes 0xA1FF0000. Regular members therefore carry no execute bit, and the
            // download test relies on that.
            info.externalAttr = quint32((entry.symlink ? (S_IFLNK | 0777) : (S_IFREG | 0644))) << 16;
            EXPECT_TRUE(file.open(QIODevice::WriteOnly, info));
            file.write(entry.data);
            file.close();
        }
        zip.close();
    }
    return ZTest::readAll(path);
}

// The path comes from a macro set by the build. It has to expand to a plain string literal,
// because QStringLiteral pastes a prefix onto it.
QByteArray fakeServerProgram()
{
    return ZTest::readAll(QStringLiteral(ZM_FAKE_LLAMA_SERVER));
}

// Gives 64 lower-case hex digits, the form in which the tests put checksums into the settings and
// the catalogue.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Paths are relative to the folder and sorted, because QDirIterator promises no order and the
// callers compare whole lists. Hidden files count, so a partial download under a dotted name would
// be noticed. Folders themselves are not listed, and a folder that does not exist gives an empty
// list.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// Only guards a hang: a start on a busy machine may take long.
constexpr int StartLimitMs = 120000;

// One body serves both reply formats: OpenAI-style clients read choices[0].message.content,
// Anthropic's reads content[0].text, and each ignores the other's key. The text is pasted in
// without JSON escaping, so it must not contain quotes or backslashes.
LoopbackHttp::Answer chatAnswer(const QByteArray& text)
{
    return {200,
        "{\"choices\":[{\"message\":{\"content\":\"" + text + "\"}}],\"content\":[{\"type\":\"text\",\"text\":\"" + text
            + "\"}]}",
        "application/json"};
}

class AiTab : public PreferencesTest
{
protected:
    // The catalogue is replaced before a test can build a dialog, so the model combo lists tiny at
    // index 0 and small at index 1. Both folders are cleared because a model or program left by an
    // earlier test would change the status text, the button captions and the file lists compared
    // here.
    void SetUp() override
    {
        PreferencesTest::SetUp();
        ZTestHooks::setLocalModelCatalogue({
            {QStringLiteral("tiny"), QStringLiteral("Tiny test model"), QString(), QStringLiteral("tiny.gguf"),
                QString()},
            {QStringLiteral("small"), QStringLiteral("Small test model"), QString(), QStringLiteral("small.gguf"),
                QString()},
        });
        QDir(ZLlmClientLocal::modelDir()).removeRecursively();
        QDir(ZLlmClientLocal::serverBinDir()).removeRecursively();
    }
    // The catalogue hook outlives the fixture, so the entries are taken out again; some tests put
    // in addresses of loopback servers that are gone by now.
    void TearDown() override
    {
        ZTestHooks::setLocalModelCatalogue({});
        PreferencesTest::TearDown();
    }
    // Imitates a user's pick. QComboBox emits activated only for user interaction, not for
    // setCurrentIndex(), so the signal is sent by hand; without it the handlers tied to activated
    // would not run. The value is the item's data, not its visible text, and an unknown value
    // gives index -1.
    void chooseProvider(ZPreferencesDialog* prefs, const QString& value)
    {
        auto* combo = field<QComboBox>(prefs, QStringLiteral("Provider:"));
        const int index = combo->findData(value);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    QLabel* localStatus(ZPreferencesDialog* prefs) { return prefs->findChild<QLabel*>(QStringLiteral("localStatus")); }
    // Finds the button by its present caption. Captions change with the state (Start server
    // becomes Stop server, Download model becomes Re-download), so a test that follows one button
    // through a change keeps the pointer instead of looking it up again.
    QPushButton* button(ZPreferencesDialog* prefs, const char* groupTitle, const QString& text)
    {
        return withText<QPushButton>(group(prefs, QLatin1String(groupTitle)), text);
    }
    // The name is appended directly, so modelDir() has to end in a slash. The contents are not a
    // real model; the file's presence is enough for the dialog to report it as downloaded.
    void writeModel(const QString& fileName) { ZTest::writeAll(ZLlmClientLocal::modelDir() + fileName, "GGUF model"); }
};

} // namespace

// The window's client here is not a local one, so the dialog has to make its own when Local is
// chosen and give it up when another provider is chosen.
TEST_F(AiTab, ProviderChoiceShowsItsGroupAndOwnsALocalClientOnlyWhileLocal)
{
    ZLlmClientAnthropic windowClient(QStringLiteral("k"), QStringLiteral("m"));
    ZPreferencesDialog prefs(window->board(), &windowClient, window);
    auto* combo = field<QComboBox>(&prefs, QStringLiteral("Provider:"));
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.append(combo->itemText(i));
    EXPECT_EQ(texts,
        (QStringList{"Rules only  (batch / testing)", "Anthropic Claude", "OpenAI", "OpenRouter (multi-model)",
            "Local model (runs on your PC)"}));
    const char* groups[] = {"Anthropic Claude", "OpenAI", "OpenRouter", "Local model"};
    // Local is visited twice with another provider in between, so the dialog's own client must be
    // made, dropped and made again. The last step has no group to show, so there the four groups
    // must be hidden together.
    const struct
    {
        const char* value;
        const char* shown; // null: none
        bool ownLocal;
    } steps[] = {
        {"anthropic", "Anthropic Claude", false},
        {"local", "Local model", true},
        {"openai", "OpenAI", false},
        {"local", "Local model", true},
        {"openrouter", "OpenRouter", false},
        {"rules", nullptr, false},
    };
    for (const auto& step : steps) {
        chooseProvider(&prefs, QLatin1String(step.value));
        EXPECT_EQ(QSettings().value(QStringLiteral("agent/provider")).toString(), QLatin1String(step.value));
        // For the openai step this expects OpenAI to be shown and the other three hidden. The null
        // test comes first because qstrcmp on the rules step would have no title to compare.
        // isHidden() is asked, not isVisible(), since the dialog is never shown and isVisible()
        // would be false for its children whatever their state.
        for (const char* title : groups)
            EXPECT_EQ(!group(&prefs, QLatin1String(title))->isHidden(), step.shown && !qstrcmp(title, step.shown))
                << step.value << " " << title;
        EXPECT_EQ(prefs.activeLocalClient() != nullptr, step.ownLocal) << step.value;
    }
    chooseProvider(&prefs, QStringLiteral("local"));
    // takeClient() hands ownership to the caller, hence the unique_ptr. The second call must give
    // null, otherwise two owners would delete the same client.
    std::unique_ptr<ZLlmClientLocal> taken(prefs.takeClient());
    EXPECT_NE(taken, nullptr);
    EXPECT_EQ(prefs.takeClient(), nullptr);
}

// When the window already has a local client the dialog works on that one and owns nothing, so
// takeClient() must give null. Handing out windowClient would let a caller delete an object that
// lives on this stack.
TEST_F(AiTab, WindowsLocalClientIsUsedNotReplaced)
{
    ZLlmClientLocal windowClient;
    QSettings().setValue(QStringLiteral("agent/provider"), QStringLiteral("local"));
    ZPreferencesDialog prefs(window->board(), &windowClient, window);
    chooseProvider(&prefs, QStringLiteral("local"));
    EXPECT_EQ(prefs.activeLocalClient(), &windowClient);
    EXPECT_EQ(prefs.takeClient(), nullptr);
    EXPECT_FALSE(group(&prefs, QStringLiteral("Local model"))->isHidden());
}

// The checks follow click() without a wait, so the handler must finish the request and write the
// outcome before it returns. The table covers a good reply from three services, an HTTP error
// whose message comes from the JSON body, and a 200 reply without the expected fields.
TEST_F(AiTab, TestConnectionSendsSayOkAndReportsTheOutcome)
{
    const struct
    {
        const char* provider;
        const char* group;
        const char* path;
        LoopbackHttp::Answer answer;
        const char* status;
    } cases[] = {
        {"anthropic", "Anthropic Claude", "/v1/messages", chatAnswer("OK"), "Connected."},
        {"openai", "OpenAI", "/v1/chat/completions", chatAnswer("OK"), "Connected."},
        {"openrouter", "OpenRouter", "/api/v1/chat/completions", chatAnswer("OK"), "Connected."},
        {"anthropic", "Anthropic Claude", "/v1/messages",
            {401, "{\"error\":{\"message\":\"invalid x-api-key\"}}", "application/json"}, "Failed: invalid x-api-key"},
        {"openai", "OpenAI", "/v1/chat/completions", {200, "{}", "application/json"},
            "Failed: Unexpected response format: missing choices array"},
    };
    for (const auto& c : cases) {
        LoopbackHttp server({{QLatin1String(c.path), c.answer}});
        QSettings settings;
        // The Anthropic setting holds the full request address, while the other two hold a base to
        // which the client adds /chat/completions. So /v1 is requested as /v1/chat/completions and
        // /api/v1 as /api/v1/chat/completions, matching the paths in the table.
        settings.setValue(ZServiceHosts::AnthropicEndpointKey, server.url(QStringLiteral("/v1/messages")));
        settings.setValue(ZServiceHosts::OpenAiEndpointKey, server.url(QStringLiteral("/v1")));
        settings.setValue(ZServiceHosts::OpenRouterEndpointKey, server.url(QStringLiteral("/api/v1")));
        settings.setValue(QStringLiteral("agent/provider"), QLatin1String(c.provider));
        auto prefs = dialog();
        QGroupBox* box = group(prefs.get(), QLatin1String(c.group));
        ASSERT_FALSE(box->isHidden()) << c.provider;
        // The first line edit in the group is the key field; OpenRouter also has one for the model
        // ID. The blanks around the key must be trimmed, as the header checks below expect the
        // bare key.
        box->findChild<QLineEdit*>()->setText(QStringLiteral("  sk-test-key  "));
        QPushButton* test = withText<QPushButton>(box, QStringLiteral("Test connection"));
        test->click();
        EXPECT_TRUE(test->isEnabled());
        EXPECT_NE(withText<QLabel>(box, QLatin1String(c.status)), nullptr) << c.provider << " " << c.status;
        const QList<LoopbackHttp::Request> requests = server.requests();
        // Exactly one request, also in the error cases, so a failure must not be retried. This is
        // an ASSERT because first() below needs a non-empty list.
        ASSERT_EQ(requests.size(), 1) << c.provider;
        const QJsonObject body = QJsonDocument::fromJson(requests.first().body).object();
        EXPECT_EQ(body.value(QStringLiteral("max_tokens")).toInt(), 5);
        const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
        EXPECT_EQ(messages.last().toObject().value(QStringLiteral("content")).toString(), QStringLiteral("Say OK"));
        EXPECT_EQ(messages.last().toObject().value(QStringLiteral("role")).toString(), QStringLiteral("user"));
        // The two request formats differ in two places: Anthropic takes the system prompt as a
        // top-level field and the key in x-api-key, while the others take the prompt as the first
        // message and the key as a bearer token. The user's message is last in both, which is why
        // it could be checked before this branch.
        if (QLatin1String(c.provider) == QLatin1String("anthropic")) {
            EXPECT_EQ(body.value(QStringLiteral("system")).toString(), QStringLiteral("You are a test assistant."));
            EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral("claude-haiku-4-5-20251001"));
            EXPECT_EQ(requests.first().headers.value("x-api-key"), QByteArray("sk-test-key"));
        } else {
            EXPECT_EQ(messages.first().toObject().value(QStringLiteral("content")).toString(),
                QStringLiteral("You are a test assistant."));
            EXPECT_EQ(requests.first().headers.value("authorization"), QByteArray("Bearer sk-test-key"));
            // The test picks no model, so these are the names the dialog uses by itself.
            EXPECT_EQ(body.value(QStringLiteral("model")).toString(),
                QLatin1String(c.provider) == QLatin1String("openai") ? QStringLiteral("gpt-4o-mini")
                                                                     : QStringLiteral("openai/gpt-4o"));
        }
    }
}

// The key is checked before the model ID, and each press reports the first thing that is absent.
// The server has no answers registered and serves only to show that no request arrives.
TEST_F(AiTab, TestConnectionWithoutKeyOrModelIdSendsNothing)
{
    LoopbackHttp server;
    QSettings().setValue(ZServiceHosts::OpenRouterEndpointKey, server.url(QStringLiteral("/api/v1")));
    QSettings().setValue(QStringLiteral("agent/provider"), QStringLiteral("openrouter"));
    auto prefs = dialog();
    QGroupBox* box = group(prefs.get(), QStringLiteral("OpenRouter"));
    QPushButton* test = withText<QPushButton>(box, QStringLiteral("Test connection"));
    test->click();
    EXPECT_NE(withText<QLabel>(box, QStringLiteral("Enter an API key first.")), nullptr);
    field<QLineEdit>(box, QStringLiteral("API key:"))->setText(QStringLiteral("sk-or-1"));
    // A model ID made of blanks counts as none: it must read back as empty from the settings, and
    // the next press must ask for an ID.
    field<QLineEdit>(box, QStringLiteral("Model ID:"))->setText(QStringLiteral("   "));
    EXPECT_EQ(QSettings().value(QStringLiteral("agent/openrouter/model")).toString(), QString());
    test->click();
    EXPECT_NE(withText<QLabel>(box, QStringLiteral("Enter a model ID first.")), nullptr);
    EXPECT_TRUE(server.requests().isEmpty());
}

// Starts from a stored model that the combo does not offer, which must fall back to
// claude-opus-4-7 instead of leaving the combo blank. As in chooseProvider(), activated is emitted
// by hand after each index change.
TEST_F(AiTab, ModelChoicesStoreTheirValues)
{
    QSettings().setValue(QStringLiteral("agent/model"), QStringLiteral("not-a-model"));
    auto prefs = dialog();
    auto* anthropic
        = field<QComboBox>(group(prefs.get(), QStringLiteral("Anthropic Claude")), QStringLiteral("Model:"));
    EXPECT_EQ(anthropic->currentText(), QStringLiteral("claude-opus-4-7"));
    anthropic->setCurrentIndex(1);
    emit anthropic->activated(1);
    EXPECT_EQ(QSettings().value(QStringLiteral("agent/model")).toString(), QStringLiteral("claude-sonnet-4-6"));
    auto* openai = field<QComboBox>(group(prefs.get(), QStringLiteral("OpenAI")), QStringLiteral("Model:"));
    EXPECT_EQ(openai->count(), 3);
    openai->setCurrentIndex(2);
    emit openai->activated(2);
    EXPECT_EQ(QSettings().value(QStringLiteral("agent/openai/model")).toString(), QStringLiteral("o3-mini"));
    auto* local = field<QComboBox>(group(prefs.get(), QStringLiteral("Local model")), QStringLiteral("Model:"));
    // Index 1 is the second catalogue entry from SetUp. The setting keeps its id, small, and
    // configuredModelPath() turns that id into the catalogue's file name, although no such file
    // exists here.
    local->setCurrentIndex(1);
    emit local->activated(1);
    EXPECT_EQ(QSettings().value(QStringLiteral("agent/localModelId")).toString(), QStringLiteral("small"));
    EXPECT_EQ(ZLlmClientLocal::configuredModelPath(), ZLlmClientLocal::modelDir() + QStringLiteral("small.gguf"));
}

// Two dialogs are built one after the other because the model file is looked for when the dialog
// is built; the file is written between them.
TEST_F(AiTab, LocalStatusFollowsTheModelFileAndTheClient)
{
    QSettings().setValue(QStringLiteral("agent/provider"), QStringLiteral("local"));
    {
        auto prefs = dialog();
        EXPECT_EQ(localStatus(prefs.get())->text(), QStringLiteral("Not downloaded"));
        EXPECT_EQ(button(prefs.get(), "Local model", QStringLiteral("Download model"))->isHidden(), false);
        EXPECT_TRUE(button(prefs.get(), "Local model", QStringLiteral("Start server"))->isHidden());
    }
    writeModel(QStringLiteral("tiny.gguf"));
    {
        auto prefs = dialog();
        EXPECT_EQ(localStatus(prefs.get())->text(), QStringLiteral("Downloaded — server not running"));
        EXPECT_NE(button(prefs.get(), "Local model", QStringLiteral("Re-download")), nullptr);
        EXPECT_FALSE(button(prefs.get(), "Local model", QStringLiteral("Start server"))->isHidden());
        // Without a local client of its own or the window's, Start only explains.
        chooseProvider(prefs.get(), QStringLiteral("openai"));
        // Choosing openai has hidden this group, but QAbstractButton::click() needs the button to
        // be enabled, not visible, so the press still reaches the handler.
        button(prefs.get(), "Local model", QStringLiteral("Start server"))->click();
        EXPECT_EQ(localStatus(prefs.get())->text(),
            QStringLiteral("Select Local provider and close preferences to activate."));
    }
}

// One press must fetch both the model and the server archive, compare them with their checksums,
// unpack the archive and store the model id and program path. The checks follow the click
// directly, so the handler returns after the work has ended.
TEST_F(AiTab, DownloadFetchesModelAndServerAndChecksThem)
{
    const QByteArray model = "GGUF tiny model bytes";
    // The program sits several folders deep, beside a library and after a folder entry, so the
    // installer has to search the archive for llama-server instead of expecting it at the top.
    const QByteArray zip = makeZip({{QStringLiteral("llama-b9073/"), QByteArray()},
        {QStringLiteral("llama-b9073/build/bin/llama-server"), fakeServerProgram()},
        {QStringLiteral("llama-b9073/build/bin/libggml.so"), "library"}});
    LoopbackHttp server({{QStringLiteral("/tiny.gguf"), {200, model}}, {QStringLiteral("/server.zip"), {200, zip}}});
    // Replaces the catalogue from SetUp with an entry that can really be fetched. Its last two
    // values are the digest and the byte count, 21 for this model, and both are taken from the
    // bytes served.
    ZTestHooks::setLocalModelCatalogue({{QStringLiteral("tiny"), QStringLiteral("Tiny test model"),
        server.url(QStringLiteral("/tiny.gguf")), QStringLiteral("tiny.gguf"), sha256(model), model.size()}});
    QSettings().setValue(ZServiceHosts::LlamaServerArchiveUrlKey, server.url(QStringLiteral("/server.zip")));
    QSettings().setValue(ZServiceHosts::LlamaServerArchiveSha256Key, sha256(zip));
    QSettings().setValue(QStringLiteral("agent/provider"), QStringLiteral("local"));
    auto prefs = dialog();
    button(prefs.get(), "Local model", QStringLiteral("Download model"))->click();
    EXPECT_EQ(localStatus(prefs.get())->text(), QStringLiteral("Download complete — click Start server to begin."));
    EXPECT_EQ(ZTest::readAll(ZLlmClientLocal::modelDir() + QStringLiteral("tiny.gguf")), model);
    EXPECT_EQ(QSettings().value(QStringLiteral("agent/localModelId")).toString(), QStringLiteral("tiny"));
    const QString program = ZLlmClientLocal::serverBinDir() + QStringLiteral("llama-b9073/build/bin/llama-server");
    EXPECT_EQ(QSettings().value(QStringLiteral("agent/llamaServerPath")).toString(), program);
    // The archive stores both files with mode 0644, so the execute bit must come from the
    // installer, and it belongs on the program alone.
    EXPECT_TRUE(QFileInfo(program).isExecutable());
    EXPECT_FALSE(
        QFileInfo(ZLlmClientLocal::serverBinDir() + QStringLiteral("llama-b9073/build/bin/libggml.so")).isExecutable());
    // The two are the download and start buttons. Another one left behind by the download would
    // make it three.
    EXPECT_EQ(localStatus(prefs.get())->parentWidget()->findChildren<QPushButton*>().size(), 2);

    // Both present: a second press downloads nothing.
    const int before = server.requests().size();
    // The count is compared with its value before the press, so the test does not depend on how
    // many requests the first download took.
    button(prefs.get(), "Local model", QStringLiteral("Re-download"))->click();
    EXPECT_EQ(server.requests().size(), before);
    EXPECT_EQ(localStatus(prefs.get())->text(), QStringLiteral("Download complete — click Start server to begin."));
    // Override cursors stack, so null here shows that each one set during the downloads was also
    // restored.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Both cases send the same body, so the bytes do arrive and must still not end up as a model file.
// The value 00ff is too short to be a SHA-256 digest and cannot match. For the 404 only the start
// of the message is compared, since the rest is the network error's own wording.
TEST_F(AiTab, ModelDownloadFailuresLeaveNoFile)
{
    const struct
    {
        const char* what;
        int status;
        const char* sha;
        const char* textStart;
    } cases[] = {
        {"http error", 404, "", "Model download failed: "},
        {"checksum mismatch", 200, "00ff", "Model download failed: Checksum mismatch: tiny.gguf"},
    };
    for (const auto& c : cases) {
        LoopbackHttp server({{QStringLiteral("/tiny.gguf"), {c.status, "model bytes"}}});
        ZTestHooks::setLocalModelCatalogue({{QStringLiteral("tiny"), QStringLiteral("Tiny"),
            server.url(QStringLiteral("/tiny.gguf")), QStringLiteral("tiny.gguf"), QLatin1String(c.sha)}});
        QSettings().setValue(QStringLiteral("agent/provider"), QStringLiteral("local"));
        auto prefs = dialog();
        button(prefs.get(), "Local model", QStringLiteral("Download model"))->click();
        EXPECT_TRUE(localStatus(prefs.get())->text().startsWith(QLatin1String(c.textStart)))
            << c.what << ": " << localStatus(prefs.get())->text().toStdString();
        EXPECT_TRUE(filesBelow(ZLlmClientLocal::modelDir()).isEmpty()) << c.what;
        // The button is looked up again by its first caption, so the caption must be back as well
        // as the enabled state.
        EXPECT_TRUE(withText<QPushButton>(prefs.get(), QStringLiteral("Download model"))->isEnabled());
    }
}

// The file keep.txt plays the part of an existing installation, and after each refusal it must be
// the sole file left. In the first case an acceptable bin/llama-server comes before ../evil.sh, so
// unpacking entry by entry and stopping at the bad name would leave the first file behind.
TEST_F(AiTab, HostileOrBrokenServerArchivesLeaveTheServerFolderAsItWas)
{
    ZTest::writeAll(ZLlmClientLocal::serverBinDir() + QStringLiteral("keep.txt"), "kept");
    const QByteArray good = makeZip({{QStringLiteral("bin/llama-server"), fakeServerProgram()}});
    // With setSha true the configured checksum fits the served bytes, so the refusal has to come
    // from reading the archive. With it false a digest of the right length that does not match is
    // set, and an otherwise good archive is refused. The truncated case keeps the first half of
    // the good one and so loses the central directory at its end.
    const struct
    {
        const char* what;
        QByteArray zip;
        bool setSha;
        const char* failure;
    } cases[] = {
        {"parent folder", makeZip({{QStringLiteral("bin/llama-server"), "x"}, {QStringLiteral("../evil.sh"), "x"}}),
            true, "Failed: the archive holds an unsafe name (../evil.sh)"},
        {"absolute name", makeZip({{QStringLiteral("/tmp/evil.sh"), "x"}}), true,
            "Failed: the archive holds an unsafe name (/tmp/evil.sh)"},
        {"symbolic link", makeZip({{QStringLiteral("bin/llama-server"), "/bin/sh", true}}), true,
            "Failed: the archive holds a symbolic link (bin/llama-server)"},
        {"truncated", good.left(good.size() / 2), true, "Failed: the archive"},
        {"no server inside", makeZip({{QStringLiteral("README"), "x"}}), true,
            "Failed: the archive holds no llama-server program"},
        {"checksum mismatch", good, false, "Failed: the downloaded archive does not match its checksum"},
    };
    for (const auto& c : cases) {
        LoopbackHttp server({{QStringLiteral("/server.zip"), {200, c.zip}}});
        QSettings().setValue(ZServiceHosts::LlamaServerArchiveUrlKey, server.url(QStringLiteral("/server.zip")));
        QSettings().setValue(
            ZServiceHosts::LlamaServerArchiveSha256Key, c.setSha ? sha256(c.zip) : QString(64, QLatin1Char('0')));
        QStringList statuses;
        const bool ok = ZLlamaServerInstaller::ensure([&](const QString& text) { statuses.append(text); });
        EXPECT_FALSE(ok) << c.what;
        ASSERT_FALSE(statuses.isEmpty()) << c.what;
        // The callback receives progress texts as well, so the reason for the failure is the last
        // one. The truncated case compares only a prefix, leaving the exact reading error open.
        EXPECT_TRUE(statuses.last().startsWith(QLatin1String(c.failure)))
            << c.what << ": " << statuses.last().toStdString();
        EXPECT_EQ(filesBelow(ZLlmClientLocal::serverBinDir()), QStringList{QStringLiteral("keep.txt")}) << c.what;
        // An entry named ../evil.sh would land beside the server folder, where filesBelow() does
        // not look, so it needs a check of its own.
        EXPECT_FALSE(QFileInfo::exists(ZLlmClientLocal::serverBinDir() + QStringLiteral("../evil.sh"))) << c.what;
    }
}

// Without a checksum the loopback address must be refused before a request goes out, which the
// empty request list shows. The second half sets a checksum so that the attempt gets as far as the
// network and fails there.
TEST_F(AiTab, ArchiveWithoutChecksumIsFetchedOnlyFromTheArchiveHost)
{
    LoopbackHttp server({{QStringLiteral("/server.zip"), {200, makeZip({{QStringLiteral("llama-server"), "x"}})}}});
    QSettings().setValue(ZServiceHosts::LlamaServerArchiveUrlKey, server.url(QStringLiteral("/server.zip")));
    QSettings().setValue(ZServiceHosts::LlamaServerArchiveSha256Key, QString());
    QStringList statuses;
    EXPECT_FALSE(ZLlamaServerInstaller::ensure([&](const QString& text) { statuses.append(text); }));
    EXPECT_TRUE(server.requests().isEmpty());
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_TRUE(statuses.last().startsWith(QStringLiteral("Failed: ")));

    // An unreachable address: the network error, and no zip left behind.
    QSettings().setValue(ZServiceHosts::LlamaServerArchiveUrlKey, QStringLiteral("http://127.0.0.1:9/server.zip"));
    // This value gets past the check for an absent checksum and is never compared, because nothing
    // is downloaded.
    QSettings().setValue(ZServiceHosts::LlamaServerArchiveSha256Key, QStringLiteral("ab"));
    statuses.clear();
    EXPECT_FALSE(ZLlamaServerInstaller::ensure([&](const QString& text) { statuses.append(text); }));
    EXPECT_TRUE(statuses.last().startsWith(QStringLiteral("Failed: ")));
    // The download goes to a fixed name in the temporary folder, so a failed attempt has to remove
    // that file itself.
    EXPECT_FALSE(QFileInfo::exists(QDir::temp().filePath(QLatin1String(ZLlamaServerInstaller::ZipFileName))));
}

// Follows one button through a whole cycle: off while starting, then Stop server, then Start
// server again. The window's client does the work, so the test can ask it directly whether the
// server runs.
TEST_F(AiTab, StartDrivesTheDottedStatusAndStartsTheServer)
{
    writeModel(QStringLiteral("tiny.gguf"));
    QSettings().setValue(QStringLiteral("agent/localModelId"), QStringLiteral("tiny"));
    QSettings().setValue(QStringLiteral("agent/provider"), QStringLiteral("local"));
    const QString program = ZLlmClientLocal::serverBinDir() + QStringLiteral("llama-server");
    // QFile::copy() does not replace an existing file; SetUp has removed any earlier copy. The
    // execute bit is then set explicitly, so the start does not depend on the mode of the file the
    // build made.
    QFile::copy(QStringLiteral(ZM_FAKE_LLAMA_SERVER), program);
    QFile(program).setPermissions(QFile(program).permissions() | QFileDevice::ExeOwner);

    ZLlmClientLocal windowClient;
    windowClient.setPort(ZTest::portForAServer());
    ZPreferencesDialog prefs(window->board(), &windowClient, window);
    QLabel* status = localStatus(&prefs);
    QPushButton* start = button(&prefs, "Local model", QStringLiteral("Start server"));
    ASSERT_NE(start, nullptr);
    // Unlike the connection test, this click returns while the start is still going on, so the
    // button is off and the text has no dots yet.
    start->click();
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(status->text(), QStringLiteral("Starting server"));
    auto* timer = prefs.findChild<QTimer*>(QStringLiteral("startingDots"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 500);
    // The dotted line cycles through one, two, three and no dots.
    QStringList dots;
    for (int i = 0; i < 4; ++i) {
        // Sends the timer's signal by name through the meta-object. No event loop runs between the
        // readings, so real 500 ms ticks cannot slip in and the four texts stay in step.
        QMetaObject::invokeMethod(timer, "timeout");
        dots.append(status->text());
    }
    EXPECT_EQ(dots, (QStringList{"Starting server.", "Starting server..", "Starting server...", "Starting server"}));
    // The start ends with the button enabled again, however long it takes.
    EXPECT_TRUE(QTest::qWaitFor([start] { return start->isEnabled(); }, StartLimitMs));
    EXPECT_TRUE(windowClient.isRunning()) << windowClient.lastError().toStdString();
    EXPECT_EQ(status->text(), QStringLiteral("Server running"));
    EXPECT_EQ(start->text(), QStringLiteral("Stop server"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The running server answers the client's chat call.
    EXPECT_EQ(windowClient.complete(QStringLiteral("s"),
                  QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                      {QStringLiteral("content"), QStringLiteral("hi")}}},
                  5),
        QStringLiteral("OK"));

    // Stopping is expected to be complete when click() returns, so there is no wait here.
    start->click();
    EXPECT_FALSE(windowClient.isRunning());
    EXPECT_EQ(status->text(), QStringLiteral("Downloaded — server not running"));
    EXPECT_EQ(start->text(), QStringLiteral("Start server"));
}

// PATH is pointed at a folder that does not exist, so a llama-server installed on the machine
// cannot be found; SetUp has already cleared the server folder. PATH belongs to the whole process
// and is put back on the last line. The checks are EXPECTs, which do not leave the function early,
// so that line is reached.
TEST_F(AiTab, StartWithoutAServerProgramSaysWhy)
{
    writeModel(QStringLiteral("tiny.gguf"));
    QSettings().setValue(QStringLiteral("agent/localModelId"), QStringLiteral("tiny"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray("/nonexistent"));
    ZLlmClientLocal windowClient;
    windowClient.setPort(ZTest::portForAServer());
    ZPreferencesDialog prefs(window->board(), &windowClient, window);
    QPushButton* start = button(&prefs, "Local model", QStringLiteral("Start server"));
    start->click();
    EXPECT_TRUE(QTest::qWaitFor([start] { return start->isEnabled(); }, StartLimitMs));
    EXPECT_EQ(localStatus(&prefs)->text(),
        QStringLiteral("Failed: llama-server executable not found — place it in the app directory or add it to PATH"));
    // The refresh words the same reason differently: Failed: for the press just made, Not running:
    // for the standing state. The reason must therefore outlast the attempt itself.
    prefs.refreshLocalStatus();
    EXPECT_EQ(localStatus(&prefs)->text(),
        QStringLiteral(
            "Not running: llama-server executable not found — place it in the app directory or add it to PATH"));
    qputenv("PATH", path);
}
