#pragma once

#include "ZFileAssociations.h"

#include <QStringList>

// The environment file association on freedesktop desktops: a MIME type of
// our own (the "*.env" name and the "ZENV" content together, never plain
// dotenv files), a desktop entry for the running program in the user's data
// folder, and xdg-mime for the default handler. Tools run as child processes
// with argument lists, never through a shell. GUI thread only.
class ZXdgFileAssoc : public ZFileAssocBackend
{
public:
    static constexpr const char* MimeType = "application/x-zelmor-environment";
    static constexpr const char* DesktopId = "zelmor.desktop";
    static constexpr const char* MimePackage = "zelmor-environment.xml";

    QString currentEnvHandlerPath() override;
    bool isEnvHandlerRunningBundle() override;
    bool registerEnvToRunningBundle() override;

    // $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
    static QString dataHome();
    // The desktop entry file of a desktop file id, searched the way
    // xdg-mime does ($XDG_DATA_HOME, then $XDG_DATA_DIRS); empty when missing.
    static QString desktopFilePath(const QString& desktopId);
    // The MIME package and desktop entry as shipped, the entry's Exec still
    // naming "zelmor".
    static QByteArray mimePackageText();
    static QString desktopEntryTemplate();
};
