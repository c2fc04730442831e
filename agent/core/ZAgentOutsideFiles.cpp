/*
 * Decides whether a path may be read for an outside application and words the answer when it may
 * not. The allowed folders are gathered anew for each question from the data root, the scan
 * setting and the path variables, so a changed setting counts at the next call. The refusal is
 * built from the path's text alone and does not look at the disk.
 */
#include "ZAgentOutsideFiles.h"

#include "ZDataRoot.h"
#include "ZPathUtils.h"
#include "ZPathVariables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// As much of a path as an answer quotes: enough to tell which call it was.
constexpr int kQuotedChars = 60;

QString quoted(const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);
    // A path of 61 or more characters is cut to 57 plus three dots, which makes 60 again.
    return shown.size() <= kQuotedChars ? shown : shown.left(kQuotedChars - 3) + QStringLiteral("...");
}

} // namespace

QString ZAgentOutsideFiles::folderScanRoot()
{
    // The documents folder is used only when the setting is absent; a setting stored as empty text
    // is returned empty.
    return QSettings()
        .value(
            QStringLiteral("agent/folderScanRoot"), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .toString();
}

QStringList ZAgentOutsideFiles::allowedFolders()
{
    QStringList folders{ZM::dataRoot(), folderScanRoot()};
    ZPathVariables* variables = ZPathVariables::instance();
    for (const ZPathVariables::Variable& variable : variables->variables()) {
        // The seeded variables name programs; only folders count.
        const QString value = variables->substitute(variable.second).trimmed();
        // The text checks come first, so the disk is asked only about a non-empty absolute path.
        if (!value.isEmpty() && !value.contains(QChar(0)) && QDir::isAbsolutePath(value) && QFileInfo(value).isDir())
            folders.append(value);
    }
    // Drops an empty scan root, so that no empty name is compared as a folder.
    folders.removeAll(QString());
    folders.removeDuplicates();
    return folders;
}

bool ZAgentOutsideFiles::mayRead(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(0)) || !QDir::isAbsolutePath(path))
        return false;
    // Judged by the name first: a share the user did not name is not reached.
    if (!ZPathVariables::instance()->networkPathAllowed(path))
        return false;
    const QString clean = QDir::cleanPath(path);
    for (const QString& folder : allowedFolders()) {
        if (ZPathUtils::isInsideFolder(clean, folder))
            return true;
    }
    return false;
}

QString ZAgentOutsideFiles::refusal(const QString& path)
{
    return QCoreApplication::translate("ZAgentOutsideFiles",
        "Zelmor does not read '%1' for an outside app: it reads only files in its library or in a folder the user "
        "chose for it (the folder-scan area or a path variable). Save the file in Zelmor's export folder (%2), or "
        "ask the user.")
        .arg(quoted(path), QDir::toNativeSeparators(QDir(ZM::dataRoot()).filePath(QStringLiteral("mcp_exports"))));
}
