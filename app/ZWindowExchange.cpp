// The window's sharing commands: environment archives out and in.

#include "ZWindow.h"

#include "ZEnvArchive.h"
#include "ZEnvImportDialog.h"
#include "ZEnvironmentView.h"
#include "ZExportOptions.h"
#include "ZLogging.h"
#include "ZPrompt.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The summary goes into the message text and the long list into the detailed text, a field that
// the plain information and critical prompts used below are not given.
void warnWithDetails(QWidget* parent, const QString& title, const QString& text, const QString& details)
{
    ZPrompt::Message message;
    message.kind = ZPrompt::Kind::Warning;
    message.parent = parent;
    message.title = title;
    message.text = text;
    message.detailedText = details;
    ZPrompt::handler().message(message);
}

} // namespace

void ZWindow::exportEnvironment()
{
    const QString title = QStringLiteral("Export Environment");
    // The export works from a file on disk, so a board without one is turned away. The name is
    // compared as well, which also stops a board whose file name is literally "Untitled".
    if (m_board->isUntitled() || m_board->fileName() == QLatin1String("Untitled")) {
        ZPrompt::information(this, title, QStringLiteral("Save the environment before exporting it."));
        return;
    }
    // The archive is made from the saved file, not from the board in memory, so changes are
    // offered for saving first. Answering No goes on and exports the file as last saved; Cancel or
    // a failed save ends the export here.
    if (isWindowModified() && !saveEnvironmentChanges())
        return;
    // Read after the save, because saving a board that was read only in part goes through Save As
    // and may leave it under a new name.
    const QString file = m_board->fileName();
    ZEnvArchive::ExportOptions options;
    if (!ZExportOptions::askExportOptions(this, file, false, options))
        return;
    // Only the last suffix is dropped: "site.v2.env" is suggested as "site.v2.enz".
    const QString suggested = QFileInfo(file).completeBaseName() + QStringLiteral(".enz");
    const QString path = ZPrompt::saveFileName(this, title, suggested, QStringLiteral("Environment Archive (*.enz)"));
    if (path.isEmpty())
        return;
    qCInfo(lcUI).noquote() << "exportEnvironment:" << file << "->" << path
                           << "clearFilePaths=" + boolText(options.clearFilePaths)
                           << "clearVariableValues=" + boolText(options.clearVariableValues)
                           << "includeDataFiles=" + boolText(options.includeDataFiles);
    // Override cursors stack, so this call needs its one matching restore. The restore comes
    // before the result is looked at, so the message boxes below appear with the normal cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ZEnvArchive::ExportResult result = ZEnvArchive::exportEnvironment(file, path, options);
    QApplication::restoreOverrideCursor();
    if (!result.ok) {
        ZPrompt::critical(this, QStringLiteral("Export Failed"), result.error);
    } else if (!result.warnings.isEmpty()) {
        warnWithDetails(this, QStringLiteral("Export Complete"),
            QStringLiteral("The environment was exported, but some parts could not be included."),
            result.warnings.join(QLatin1Char('\n')));
    } else {
        ZPrompt::information(this, QStringLiteral("Export Complete"), QStringLiteral("Environment export complete."));
    }
}

void ZWindow::importEnvironment()
{
    const QString path = ZPrompt::openFileName(this, QStringLiteral("Open Environment"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        QStringLiteral("Environment Archive (*.enz)"));
    if (path.isEmpty())
        return;
    qCInfo(lcUI).noquote() << "importEnvironment: importing archive:" << path;
    const ZEnvArchive::ImportPlan plan = ZEnvArchive::planImport(path);
    const QString errorTitle = QStringLiteral("Import Error");
    if (!plan.error.isEmpty()) {
        ZPrompt::critical(this, errorTitle, plan.error);
        return;
    }
    // Both stay empty when the dialog is not needed, and applyImport then runs without any answers
    // from the user.
    QHash<QString, ZEnvArchive::Choice> choices;
    QSet<QString> takeTheirs;
    if (plan.hasConflicts() || plan.hasOfferedVariables()) {
        QSet<QString> open;
        const QDir envFolder(ZEnvArchive::destinationDir(ZEnvArchive::Environment));
        // Finds the entries whose target file is already shown in a window. The lookup uses the
        // path the entry would have in the library's environment folder, while the set holds the
        // entry's path inside the archive.
        for (const ZEnvArchive::ImportEntry& entry : plan.entries) {
            if (entry.kind == ZEnvArchive::Environment && findByFilename(envFolder.filePath(entry.name)))
                open.insert(entry.archivePath);
        }
        ZEnvImportDialog dialog(plan, open, this);
        // Cancelling leaves before applyImport is called.
        if (dialog.exec() != QDialog::Accepted)
            return;
        choices = dialog.choices();
        takeTheirs = dialog.takeTheirs();
    }
    const ZEnvArchive::ImportResult result = ZEnvArchive::applyImport(plan, choices, takeTheirs);
    QStringList details;
    // Adds a heading and its lines, or nothing at all when the list is empty, so the details never
    // show a heading with nothing under it.
    const auto group = [&details](const QString& heading, const QStringList& lines) {
        if (lines.isEmpty())
            return;
        details.append(heading);
        details.append(lines);
    };
    group(QStringLiteral("Imported as copies:"), result.importedAsCopies);
    group(QStringLiteral("Could not be written:"), result.notWritten);
    group(QStringLiteral("Skipped (not Zelmor files):"), plan.skippedEntries);
    // Copies alone do not bring up the warning. With two copies and nothing skipped or unwritten,
    // details holds three lines that are not shown; they appear only alongside a real omission.
    if (!result.notWritten.isEmpty() || !plan.skippedEntries.isEmpty()) {
        warnWithDetails(this, QStringLiteral("Import Environment"),
            QStringLiteral("Some files in the archive were not imported."), details.join(QLatin1Char('\n')));
    }
    // An archive whose every file the library already holds adds nothing;
    // say so rather than leave the user guessing whether anything happened.
    const bool nothingNew = result.notWritten.isEmpty() && plan.skippedEntries.isEmpty() && takeTheirs.isEmpty()
        && std::all_of(plan.entries.cbegin(), plan.entries.cend(),
            [](const ZEnvArchive::ImportEntry& entry) { return entry.identical; });
    // all_of is also true for an empty list, so the path check keeps this message away from an
    // import that produced no environment, which is reported as an error below.
    if (nothingNew && !result.environmentPath.isEmpty()) {
        qCInfo(lcUI).noquote() << "importEnvironment: nothing new in" << path;
        ZPrompt::information(this, QStringLiteral("Import Environment"),
            QStringLiteral("Nothing was imported: every file in the archive is already in the library."));
    }
    // Decided apart from the messages above: an archive that was partly imported or held nothing
    // new still has its environment opened, and openInNewWindow raises a window that already shows
    // it.
    if (result.environmentPath.isEmpty())
        ZPrompt::critical(this, errorTitle, QStringLiteral("The environment could not be imported."));
    else
        openInNewWindow(result.environmentPath);
}
