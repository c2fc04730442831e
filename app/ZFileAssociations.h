#pragma once

#include <QString>

#include <memory>

// The desktop's answer to "which program opens environment files", and the
// way to make it this one. One implementation per platform, a fake in tests.
// Calls block until the desktop's tools answer; GUI thread only.
class ZFileAssocBackend
{
public:
    virtual ~ZFileAssocBackend() = default;
    // Path of the program the desktop would open an environment file with;
    // empty when there is none or the type is unknown.
    virtual QString currentEnvHandlerPath() = 0;
    // Whether that program is the running one.
    virtual bool isEnvHandlerRunningBundle() = 0;
    // Makes the running program the default handler of environment files;
    // true only when the desktop then names it.
    virtual bool registerEnvToRunningBundle() = 0;
};

// The environment file association as start-up and the preferences see it.
// Static functions only; GUI thread.
class ZFileAssociations
{
public:
    // True when the running program opens environment files.
    static bool isRegistered();
    // false: only reports (start-up never claims the association);
    // true: claims it (the preferences dialog's button). Outcomes are logged.
    static void registerAll(bool force);
    // Nothing to undo on this platform.
    static void unregisterAll();

    // The platform's backend (created on first use); tests install a fake.
    static ZFileAssocBackend& backend();
    static void setBackend(std::unique_ptr<ZFileAssocBackend> backend);
};
