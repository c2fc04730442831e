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

// The window's checkable entry for a settings key follows the dialog.
void mirrorSetting(ZWindow* window, const QString& key, const QVariant& value)
{
    if (key == QLatin1String("logLevel")) {
        if (auto* verbose = window->findChild<QAction*>(QStringLiteral("verboseLoggingAction"))) {
            const QSignalBlocker blocker(verbose);
            verbose->setChecked(value.toString() != QLatin1String("normal"));
        }
        return;
    }
    if (auto* action = window->findChild<QAction*>(key)) {
        // Not blocked: the entry's own handler applies the value (the smooth
        // text zoom reaches every board) and stores the same value again.
        action->setChecked(value.toBool());
    }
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
        QObject::connect(&dialog, &ZPreferencesDialog::settingChanged, window,
            [window](const QString& key, const QVariant& value) { mirrorSetting(window, key, value); });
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
