#pragma once

#include <functional>
#include <memory>

class ZLlmClient;
class ZWindow;

// The window's side of the preferences: the language-model client each
// window holds, the Preferences command and what follows its dialog.
class ZWindowPreferences
{
public:
    ZWindowPreferences() = delete;

    // Runs the dialog modally for `window`'s board and client, mirrors the
    // settings it changes in the window's menu entries, then rebuilds the
    // window's client: the dialog's own local client, else one made from
    // the settings; a local client whose server is not running is started.
    static void openPreferences(ZWindow* window);

    // The window's current client (owned by the window; null for rules only).
    static ZLlmClient* client(ZWindow* window);
    // The same, shared with the agent panel; setting one releases the old.
    static std::shared_ptr<ZLlmClient> sharedClient(ZWindow* window);
    static void setSharedClient(ZWindow* window, std::shared_ptr<ZLlmClient> client);

    // The one seam through which the agent panel learns of a new client
    // (and, when the start of a local server ends, of its new state).
    using ClientHook = std::function<void(ZWindow*, ZLlmClient*)>;
    static void setClientChangedHook(ClientHook hook);
};
