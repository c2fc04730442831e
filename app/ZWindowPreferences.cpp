/*
 * Keeps one language-model client per window and replaces it when the Preferences dialog closes. A
 * holder object, child of the window and made at first use, stores the shared pointer that the
 * getters, the setter and the dialog code go through. After the dialog the new client goes to the
 * holder, then to the agent panel, then to the hook. A local client that is not running is started
 * in the background, and the hook is called again when that ends.
 */
#include "ZWindowPreferences.h"

#include "ZAgentPanel.h"
#include "ZLlmClientLocal.h"
#include "ZPreferencesDialog.h"
#include "ZWindow.h"

#include <QAction>
#include <QFutureWatcher>

#include <memory>

namespace {

// Holds a window's client as a child object, so it ends with the window.
class ClientHolder : public QObject
{
public:
    explicit ClientHolder(QObject* parent)
        : QObject(parent)
    {
        setObjectName(QStringLiteral("zmLlmClientHolder"));
    }
    // Shared with the agent panel, whose planning tasks keep it alive.
    std::shared_ptr<ZLlmClient> client;
};

ClientHolder* holder(ZWindow* window)
{
    // ClientHolder has no Q_OBJECT, so findChild cannot tell it from a plain QObject; the object
    // name is what selects it and must stay unique among the window's direct children.
    auto* found = window->findChild<ClientHolder*>(QStringLiteral("zmLlmClientHolder"), Qt::FindDirectChildrenOnly);
    return found ? found : new ClientHolder(window);
}

ZWindowPreferences::ClientHook& clientHook()
{
    // One hook serves all windows; an unset hook makes announce do nothing.
    static ZWindowPreferences::ClientHook hook;
    return hook;
}

void announce(ZWindow* window, ZLlmClient* client)
{
    if (clientHook())
        clientHook()(window, client);
}

} // namespace

ZLlmClient* ZWindowPreferences::client(ZWindow* window)
{
    return holder(window)->client.get();
}

std::shared_ptr<ZLlmClient> ZWindowPreferences::sharedClient(ZWindow* window)
{
    return holder(window)->client;
}

void ZWindowPreferences::setSharedClient(ZWindow* window, std::shared_ptr<ZLlmClient> client)
{
    holder(window)->client = std::move(client);
}

void ZWindowPreferences::setClientChangedHook(ClientHook hook)
{
    clientHook() = std::move(hook);
}

void ZWindowPreferences::openPreferences(ZWindow* window)
{
    ClientHolder* held = holder(window);
    ZLlmClientLocal* taken = nullptr;
    {
        // The dialog keeps the client it was given, even when a setting it
        // changes rebuilds the window's client meanwhile.
        const std::shared_ptr<ZLlmClient> shown = held->client;
        ZPreferencesDialog dialog(window->board(), shown.get(), window);
        QObject::connect(&dialog, &ZPreferencesDialog::settingChanged, window, &ZWindow::onAgentSettingChanged);
        dialog.exec();
        // Ownership passes to this function, so the pointer outlives the dialog destroyed at the
        // end of the block.
        taken = dialog.takeClient();
    }
    held->client = std::shared_ptr<ZLlmClient>(taken ? taken : ZLlmClient::create());
    ZLlmClient* current = held->client.get();
    if (ZAgentPanel* panel = window->agentPanel()) {
        panel->setLlmClient(held->client);
        panel->refreshStatus();
    }
    announce(window, current);
    if (auto* local = dynamic_cast<ZLlmClientLocal*>(current); local && !local->isRunning()) {
        auto* watcher = new QFutureWatcher<bool>(window);
        // The client is read again from the holder, since it may have been replaced while the
        // server was starting. With the window as context, nothing runs once the window is gone.
        QObject::connect(watcher, &QFutureWatcher<bool>::finished, window, [window, watcher, held] {
            announce(window, held->client.get());
            if (ZAgentPanel* panel = window->agentPanel())
                panel->refreshStatus();
            watcher->deleteLater();
        });
        // Set after the connection, so even a start that ends at once is reported.
        watcher->setFuture(local->startAsync());
    }
}
