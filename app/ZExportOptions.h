#pragma once

#include "ZEnvArchive.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class ZProgressDialog;

// The question before an environment leaves the computer as an archive or a
// JSON Canvas: clear local paths, share variable values, and which data files
// go along. Lists data-file names only; none becomes a path. GUI thread only.
class ZExportOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    ZExportOptionsDialog(const QList<ZEnvArchive::DataFile>& files, bool forCanvas, QWidget* parent);

    // The three switches and the unticked rows (hidden or not) into `options`.
    void fill(ZEnvArchive::ExportOptions& options) const;

    QCheckBox* clearPathsBox = nullptr;
    QCheckBox* clearVariablesBox = nullptr;
    QCheckBox* includeFilesBox = nullptr; // null without data files
    QWidget* picker = nullptr; // null without data files
    QLineEdit* filterEdit = nullptr;
    QListWidget* fileList = nullptr;
    QLabel* countLabel = nullptr;

private:
    void applyFilter(const QString& text);
    void tickShown(bool ticked);
    void updateCount();
};

// The export options question and the canvas file dialogs' folder.
class ZExportOptions
{
public:
    ZExportOptions() = delete;

    // Asks for `environmentFile`'s export; true with `options` filled when
    // accepted, false with `options` untouched when cancelled.
    static bool askExportOptions(
        QWidget* parent, const QString& environmentFile, bool forCanvas, ZEnvArchive::ExportOptions& options);

    // The folder of the last canvas file, or the documents folder when it is
    // unset or gone.
    static QString lastCanvasDir();
    static void setLastCanvasDir(const QString& filePath);

    // "\n\n" and the first eight notes, with a count line for the rest;
    // empty for no notes.
    static QString notesSummary(const QStringList& notes);

    // The canvas import's progress callback: counts calls into the dialog's
    // value and answers false once the dialog's "Stop" was pressed. The
    // dialog must outlive the callback's use.
    static std::function<bool()> canvasProgress(ZProgressDialog* dialog);
};
