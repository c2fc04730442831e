#include "ZWindowPreferences.h"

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
    std::unique_ptr<ZLlmClient> client;
};

ClientHolder* holder(ZWindow* window)
{
    auto* found = window->findChild<ClientHolder*>(QStringLiteral("zmLlmClientHolder"), Qt::FindDirectChildrenOnly);
    return found ? found : new ClientHolder(window);
}

ZWindowPreferences::ClientHook& clientHook()
{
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

void ZWindowPreferences::setClientChangedHook(ClientHook hook)
{
    clientHook() = std::move(hook);
}

void ZWindowPreferences::openPreferences(ZWindow* window)
{
    ClientHolder* held = holder(window);
    ZLlmClientLocal* taken = nullptr;
    {
        ZPreferencesDialog dialog(window->board(), held->client.get(), window);
        QObject::connect(&dialog, &ZPreferencesDialog::settingChanged, window, &ZWindow::onAgentSettingChanged);
        dialog.exec();
        taken = dialog.takeClient();
    }
    held->client.reset();
    held->client.reset(taken ? taken : ZLlmClient::create());
    ZLlmClient* current = held->client.get();
    announce(window, current);
    if (auto* local = dynamic_cast<ZLlmClientLocal*>(current); local && !local->isRunning()) {
        auto* watcher = new QFutureWatcher<bool>(window);
        QObject::connect(watcher, &QFutureWatcher<bool>::finished, window, [window, watcher, held] {
            announce(window, held->client.get());
            watcher->deleteLater();
        });
        watcher->setFuture(local->startAsync());
    }
}
