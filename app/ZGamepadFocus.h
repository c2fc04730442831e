#pragma once

#include <functional>

// What a main window needs of the controller manager when the controller's
// focus chord summons it: clearing the manager's suspended flag. The
// controller manager installs the hook; without one resuming does nothing.
// GUI thread only.
class ZGamepadFocus
{
public:
    ZGamepadFocus() = delete;

    using ResumeHook = std::function<void()>;
    static void setResumeHook(ResumeHook hook);
    static void resume();
};
