/*
 * Asks what may leave the computer in an export, and holds small helpers around canvas files.
 * askExportOptions() builds the dialog from the environment's data files, runs it modally and
 * calls fill() only after OK. The file picker exists only when there are data files; its rows are
 * the state that the filter, the tick buttons, the counter and fill() share, with the bare file
 * name in Qt::UserRole. A row's tick and its visibility are independent, and fill() goes by the
 * tick alone.
 */
#include "ZExportOptions.h"

#include "ZProgressDialog.h"
#include "ZTheme.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

constexpr int MinimumWidth = 420;
constexpr int OptionSpacing = 4;
constexpr int PickerIndent = 20;
constexpr int ListMaxHeight = 180;
constexpr int NotesShown = 8;
const char* const CanvasDirKey = "canvas/lastDir";

// Units are powers of 1024 in the user's locale: 1536 bytes read 1.50 KiB in English.
QString sizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 2, QLocale::DataSizeIecFormat);
}

// Appends a ticked box, its description and a spacing, in that order; the constructor relies on
// the spacing being the layout's last item when it slips the picker in. The widgets get their
// parent from the layout.
QCheckBox* addOption(QVBoxLayout* layout, const QString& text, const QString& description)
{
    auto* box = new QCheckBox(text);
    box->setChecked(true);
    layout->addWidget(box);
    auto* label = new QLabel(description);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("margin-left: 20px;"));
    ZTheme::makeQuiet(label);
    layout->addWidget(label);
    layout->addSpacing(OptionSpacing);
    return box;
}

} // namespace

ZExportOptionsDialog::ZExportOptionsDialog(const QList<ZEnvArchive::DataFile>& files, bool forCanvas, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Export Options"));
    setMinimumWidth(MinimumWidth);
    auto* layout = new QVBoxLayout(this);

    clearPathsBox = addOption(layout, QStringLiteral("Clear file paths"),
        forCanvas ? QStringLiteral("Items whose target is a location on this computer show their picture instead of "
                                   "the path. Files inside the vault keep their place in it.")
                  : QStringLiteral("Removes item targets that are locations on this computer, and arguments that "
                                   "contain one. Targets and arguments using a path variable are kept."));
    clearVariablesBox = addOption(layout, QStringLiteral("Clear variable paths"),
        forCanvas ? QStringLiteral("A canvas has no path variables, so items that use one show their picture. Untick "
                                   "to write the paths they stand for on this computer — for people on your network.")
                  : QStringLiteral("Shares only the names of the path variables the items use, so the recipient sets "
                                   "up their own. Untick to share your paths too — for people on your network."));

    // With no files the third option and the picker's pointers stay null, which fill() checks for.
    if (!files.isEmpty()) {
        qint64 total = 0;
        for (const ZEnvArchive::DataFile& file : files)
            total += file.size;
        includeFilesBox = addOption(layout,
            QStringLiteral("Include files kept in Zelmor (%1, %2)")
                .arg(tr("%n file(s)", nullptr, int(files.size())), sizeText(total)),
            forCanvas ? QStringLiteral("Documents and media copied into Zelmor that items open, copied into the "
                                       "assets folder beside the canvas. Untick a file to leave it out; its items "
                                       "then show their picture.")
                      : QStringLiteral("Documents and media copied into Zelmor that items open. Untick a file to "
                                       "leave it out; its items then have no target."));

        // The picker sits just below the third option's description.
        picker = new QWidget(this);
        auto* pickerLayout = new QVBoxLayout(picker);
        pickerLayout->setContentsMargins(PickerIndent, 0, 0, 0);
        filterEdit = new QLineEdit(picker);
        filterEdit->setPlaceholderText(QStringLiteral("Filter files"));
        filterEdit->setClearButtonEnabled(true);
        pickerLayout->addWidget(filterEdit);
        fileList = new QListWidget(picker);
        fileList->setMaximumHeight(ListMaxHeight);
        fileList->setUpdatesEnabled(false);
        // The rows go in already in the list's own order (plain comparison
        // of the shown text): thousands of sorted inserts cost more.
        const QLocale locale;
        QList<std::pair<QString, QString>> rows; // shown text, name
        rows.reserve(files.size());
        for (const ZEnvArchive::DataFile& file : files)
            rows.append({QStringLiteral("%1  (%2)")
                             .arg(file.name, locale.formattedDataSize(file.size, 2, QLocale::DataSizeIecFormat)),
                file.name});
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [text, name] : rows) {
            auto* row = new QListWidgetItem(text);
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setCheckState(Qt::Checked);
            // The shown text also carries the size, so the filter and fill() take the name from
            // here.
            row->setData(Qt::UserRole, name);
            fileList->addItem(row);
        }
        fileList->setSortingEnabled(true);
        fileList->setUpdatesEnabled(true);
        pickerLayout->addWidget(fileList);
        auto* buttons = new QHBoxLayout;
        auto* tick = new QPushButton(QStringLiteral("Tick shown"), picker);
        auto* untick = new QPushButton(QStringLiteral("Untick shown"), picker);
        countLabel = new QLabel(picker);
        ZTheme::makeQuiet(countLabel);
        buttons->addWidget(tick);
        buttons->addWidget(untick);
        buttons->addStretch();
        buttons->addWidget(countLabel);
        pickerLayout->addLayout(buttons);
        // The third option's description is the last widget before its spacing.
        layout->insertWidget(layout->count() - 1, picker);

        connect(filterEdit, &QLineEdit::textChanged, this, &ZExportOptionsDialog::applyFilter);
        connect(tick, &QPushButton::clicked, this, [this] { tickShown(true); });
        connect(untick, &QPushButton::clicked, this, [this] { tickShown(false); });
        // Connected after the rows were filled, so building them caused no recount; updateCount()
        // below sets the first text.
        connect(fileList, &QListWidget::itemChanged, this, &ZExportOptionsDialog::updateCount);
        // Switching the option off greys the picker but keeps its ticks for when it is switched on
        // again.
        connect(includeFilesBox, &QCheckBox::toggled, picker, &QWidget::setEnabled);
        updateCount();
    }

    layout->addSpacing(OptionSpacing);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Matches the name, not the size shown behind it, and ignores case. An empty filter is contained
// in every name and shows the whole list again. Hiding a row leaves its tick alone.
void ZExportOptionsDialog::applyFilter(const QString& text)
{
    for (int i = 0; i < fileList->count(); ++i) {
        QListWidgetItem* row = fileList->item(i);
        row->setHidden(!row->data(Qt::UserRole).toString().contains(text, Qt::CaseInsensitive));
    }
}

// Rows the filter hides keep their state: filter for "draft", press Untick shown, clear the
// filter, and the files that did not match are as they were.
void ZExportOptionsDialog::tickShown(bool ticked)
{
    {
        // One count at the end, not one per row.
        const QSignalBlocker blocker(fileList);
        for (int i = 0; i < fileList->count(); ++i) {
            QListWidgetItem* row = fileList->item(i);
            if (!row->isHidden())
                row->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        }
    }
    fileList->viewport()->update();
    // The blocked signals did not reach updateCount(), so it is called here.
    updateCount();
}

// Counts hidden rows too, as fill() does: with 12 rows, 3 of them unticked and 10 hidden, the
// label still says 9 of 12.
void ZExportOptionsDialog::updateCount()
{
    int ticked = 0;
    for (int i = 0; i < fileList->count(); ++i) {
        if (fileList->item(i)->checkState() == Qt::Checked)
            ++ticked;
    }
    // tr() puts the total in for %n first; arg() then fills %1.
    countLabel->setText(tr("%1 of %n file(s) included", nullptr, fileList->count()).arg(ticked));
}

// Adds to withheldDataFiles without clearing it, so names already in there stay. Unticked rows are
// recorded even when the include switch is off.
void ZExportOptionsDialog::fill(ZEnvArchive::ExportOptions& options) const
{
    options.clearFilePaths = clearPathsBox->isChecked();
    options.clearVariableValues = clearVariablesBox->isChecked();
    // Null when there were no data files, which counts as not including them.
    options.includeDataFiles = includeFilesBox && includeFilesBox->isChecked();
    if (!fileList)
        return;
    for (int i = 0; i < fileList->count(); ++i) {
        const QListWidgetItem* row = fileList->item(i);
        if (row->checkState() != Qt::Checked)
            options.withheldDataFiles.insert(row->data(Qt::UserRole).toString());
    }
}

bool ZExportOptions::askExportOptions(
    QWidget* parent, const QString& environmentFile, bool forCanvas, ZEnvArchive::ExportOptions& options)
{
    ZExportOptionsDialog dialog(ZEnvArchive::dataFiles(environmentFile), forCanvas, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.fill(options);
    return true;
}

// The stored folder is tested at each call and not erased when missing, so it is used again once
// it is back, such as on a remounted drive.
QString ZExportOptions::lastCanvasDir()
{
    const QString stored = QSettings().value(QLatin1String(CanvasDirKey)).toString();
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        return stored;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Takes the file's path and keeps its folder: /tmp/out/a.canvas stores /tmp/out. The file itself
// need not exist.
void ZExportOptions::setLastCanvasDir(const QString& filePath)
{
    QSettings().setValue(QLatin1String(CanvasDirKey), QFileInfo(filePath).absolutePath());
}

// Eleven notes give eight lines and "… and 3 more."; exactly eight give no count line.
QString ZExportOptions::notesSummary(const QStringList& notes)
{
    if (notes.isEmpty())
        return QString();
    QString text = QStringLiteral("\n\n") + notes.mid(0, NotesShown).join(QLatin1Char('\n'));
    if (notes.size() > NotesShown)
        text += QStringLiteral("\n… and %1 more.").arg(notes.size() - NotesShown);
    return text;
}

// std::function copies its callable, so the counter sits behind a shared pointer and the copies
// count on together. The first call sets the value to 1.
std::function<bool()> ZExportOptions::canvasProgress(ZProgressDialog* dialog)
{
    auto count = std::make_shared<int>(0);
    return [dialog, count] {
        dialog->setValue(++*count);
        return !dialog->wasCanceled();
    };
}
