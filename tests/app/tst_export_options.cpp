// The export options dialog with its file picker, the data files of an
// environment, the remembered canvas folder, the notes tail after a canvas
// export or import and the canvas import's progress callback.
#include "tst_window_fixtures.h"

#include "ZDataRoot.h"
#include "ZEnvArchive.h"
#include "ZExportOptions.h"
#include "ZProgressDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

using namespace WindowFixture;

namespace {

// Gives report-0 to report-2 and photo-3 to photo-9, with sizes from 1 to 10 KiB. The reports come
// first, so a sorted list differs visibly from the input.
QList<ZEnvArchive::DataFile> tenFiles()
{
    QList<ZEnvArchive::DataFile> files;
    for (int i = 0; i < 10; ++i)
        files.append({QStringLiteral("%1-%2.pdf").arg(i < 3 ? "report" : "photo").arg(i), 1024 * (i + 1)});
    return files;
}

// Finds a button by its exact visible text and returns null when there is none. The tests click
// the result directly, so the texts they pass must follow those in the dialog.
QPushButton* button(ZExportOptionsDialog& dialog, const QString& text)
{
    const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
    for (QPushButton* candidate : buttons) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// Fills fresh options, so the set holds only what the dialog itself withholds.
QSet<QString> withheld(const ZExportOptionsDialog& dialog)
{
    ZEnvArchive::ExportOptions options;
    dialog.fill(options);
    return options.withheldDataFiles;
}

// Writes an item whose target is `target` and a data file for it when `bytes` is not empty.
void writeItemWithTarget(const QString& name, const QString& target, const QByteArray& bytes = QByteArray())
{
    // Without bytes only the item is written. That is how the tests make an item that shares
    // another one's file, or whose file does not exist.
    ZItem item;
    item.filename = name;
    item.targetType = QStringLiteral("file");
    item.target = target;
    ASSERT_TRUE(item.saveToFile());
    if (!bytes.isEmpty()) {
        ASSERT_TRUE(ZTest::writeAll(libraryFolder(QStringLiteral("itm/data")).filePath(target), bytes));
    }
}

using ExportOptions = WindowTest;

} // namespace

// Runs for both kinds of export, as the canvas flag must not bring the file options back when
// there are no files.
TEST_F(ExportOptions, WithoutDataFilesOnlyTheTwoFirstOptionsAreOffered)
{
    for (const bool forCanvas : {false, true}) {
        ZExportOptionsDialog dialog({}, forCanvas, nullptr);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Export Options"));
        EXPECT_EQ(dialog.minimumWidth(), 420);
        EXPECT_EQ(dialog.findChildren<QCheckBox*>().size(), 2);
        EXPECT_FALSE(dialog.picker);
        ZEnvArchive::ExportOptions options;
        // Put in beforehand to show that fill() leaves the caller's set alone when the dialog has
        // no picker.
        options.withheldDataFiles.insert(QStringLiteral("kept-by-caller"));
        dialog.clearVariablesBox->setChecked(false);
        dialog.fill(options);
        EXPECT_TRUE(options.clearFilePaths);
        EXPECT_FALSE(options.clearVariableValues);
        // The option is true by default, so fill() must actively turn it off here.
        EXPECT_FALSE(options.includeDataFiles);
        EXPECT_EQ(options.withheldDataFiles, QSet<QString>{QStringLiteral("kept-by-caller")});
    }
}

TEST_F(ExportOptions, ThePickerFiltersTicksAndCountsItsRows)
{
    ZExportOptionsDialog dialog(tenFiles(), false, nullptr);
    ASSERT_TRUE(dialog.includeFilesBox && dialog.fileList);
    // 1 KiB + 2 KiB + … + 10 KiB = 55 KiB.
    EXPECT_EQ(dialog.includeFilesBox->text(), QStringLiteral("Include files kept in Zelmor (10 file(s), 55.00 KiB)"));
    EXPECT_EQ(dialog.countLabel->text(), QStringLiteral("10 of 10 file(s) included"));
    EXPECT_EQ(dialog.fileList->count(), 10);
    EXPECT_EQ(dialog.fileList->item(0)->text(), QStringLiteral("photo-3.pdf  (4.00 KiB)")) << "rows are sorted";
    EXPECT_EQ(dialog.filterEdit->placeholderText(), QStringLiteral("Filter files"));
    EXPECT_LE(dialog.fileList->maximumHeight(), 180);

    // The steps share one dialog and each starts from the state the one before left, so their
    // order matters. Unticking the seven photo rows leaves 10 - 7 = 3 ticked, the row ticked by
    // hand makes 4, and the last step makes 5. The count label covers hidden rows too, while
    // `shown` counts the visible ones.
    const struct
    {
        const char* what;
        std::function<void()> act;
        const char* count;
        int shown;
        QSet<QString> withheld;
    } steps[] = {
        {"a filter in capitals matches lower-case names", [&] { dialog.filterEdit->setText("PHOTO"); },
            "10 of 10 file(s) included", 7, {}},
        {"untick shown leaves the hidden rows ticked", [&] { button(dialog, "Untick shown")->click(); },
            "3 of 10 file(s) included", 7,
            {"photo-3.pdf", "photo-4.pdf", "photo-5.pdf", "photo-6.pdf", "photo-7.pdf", "photo-8.pdf", "photo-9.pdf"}},
        {"an empty filter shows all again", [&] { dialog.filterEdit->clear(); }, "3 of 10 file(s) included", 10,
            {"photo-3.pdf", "photo-4.pdf", "photo-5.pdf", "photo-6.pdf", "photo-7.pdf", "photo-8.pdf", "photo-9.pdf"}},
        {"one row ticked by hand", [&] { dialog.fileList->item(0)->setCheckState(Qt::Checked); },
            "4 of 10 file(s) included", 10,
            {"photo-4.pdf", "photo-5.pdf", "photo-6.pdf", "photo-7.pdf", "photo-8.pdf", "photo-9.pdf"}},
        {"tick shown under a filter",
            [&] {
                // Only photo-9.pdf contains "-9", so "Tick shown" must tick that row and leave the
                // other five withheld files as they are.
                dialog.filterEdit->setText("-9");
                button(dialog, "Tick shown")->click();
            },
            "5 of 10 file(s) included", 1, {"photo-4.pdf", "photo-5.pdf", "photo-6.pdf", "photo-7.pdf", "photo-8.pdf"}},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(dialog.countLabel->text(), QLatin1String(step.count)) << step.what;
        int shown = 0;
        for (int i = 0; i < dialog.fileList->count(); ++i)
            shown += dialog.fileList->item(i)->isHidden() ? 0 : 1;
        EXPECT_EQ(shown, step.shown) << step.what;
        // Compares the names as well as the count, since a wrong row could be ticked while the
        // number still fits.
        EXPECT_EQ(withheld(dialog), step.withheld) << step.what;
    }
}

TEST_F(ExportOptions, UntickingTheFilesOptionDisablesThePickerButKeepsItsTicks)
{
    ZExportOptionsDialog dialog(tenFiles(), true, nullptr);
    // Rows are sorted, so row 0 is photo-3.pdf although report-0.pdf was passed in first.
    dialog.fileList->item(0)->setCheckState(Qt::Unchecked);
    dialog.includeFilesBox->setChecked(false);
    EXPECT_FALSE(dialog.picker->isEnabled());
    EXPECT_EQ(dialog.fileList->item(1)->checkState(), Qt::Checked);
    ZEnvArchive::ExportOptions options;
    dialog.fill(options);
    EXPECT_FALSE(options.includeDataFiles);
    // The unticked file is still reported while data files are switched off as a whole;
    // includeDataFiles alone says whether any are exported.
    EXPECT_EQ(options.withheldDataFiles, QSet<QString>{QStringLiteral("photo-3.pdf")});
    dialog.includeFilesBox->setChecked(true);
    EXPECT_TRUE(dialog.picker->isEnabled());
}

TEST_F(ExportOptions, AskingFillsTheOptionsOnlyWhenAccepted)
{
    writeItemWithTarget(QStringLiteral("doc"), QStringLiteral("manual.pdf"), QByteArray(3000, 'x'));
    const QString env = writeEnv(envPath(QStringLiteral("ask.env")), {QStringLiteral("doc")});
    ZEnvArchive::ExportOptions options;
    // Has to be set up before the call, because askExportOptions() does not return until its
    // dialog is closed.
    ZTest::onNextModal<ZExportOptionsDialog>([](ZExportOptionsDialog* dialog) { dialog->reject(); });
    EXPECT_FALSE(ZExportOptions::askExportOptions(nullptr, env, false, options));
    // After a rejected dialog the options still have their default values.
    EXPECT_TRUE(options.includeDataFiles);
    EXPECT_TRUE(options.withheldDataFiles.isEmpty());

    ZTest::onNextModal<ZExportOptionsDialog>([](ZExportOptionsDialog* dialog) {
        dialog->clearPathsBox->setChecked(false);
        dialog->fileList->item(0)->setCheckState(Qt::Unchecked);
        dialog->accept();
    });
    EXPECT_TRUE(ZExportOptions::askExportOptions(nullptr, env, false, options));
    EXPECT_FALSE(options.clearFilePaths);
    // The box for variables was not touched, so its default goes through together with the two
    // changes made above.
    EXPECT_TRUE(options.clearVariableValues);
    EXPECT_TRUE(options.includeDataFiles);
    EXPECT_EQ(options.withheldDataFiles, QSet<QString>{QStringLiteral("manual.pdf")});
}

// "same" opens the file of "a", "gone" has no file, "outside" leads out of the data folder and
// "web" is an address, so only two files remain.
TEST_F(ExportOptions, DataFilesAreTheLibraryFilesThePlacedItemsOpen)
{
    writeItemWithTarget(QStringLiteral("a"), QStringLiteral("a.pdf"), QByteArray(10, 'a'));
    writeItemWithTarget(QStringLiteral("b"), QStringLiteral("b.mp4"), QByteArray(2048, 'b'));
    writeItemWithTarget(QStringLiteral("same"), QStringLiteral("a.pdf"));
    writeItemWithTarget(QStringLiteral("gone"), QStringLiteral("missing.pdf"));
    writeItemWithTarget(QStringLiteral("outside"), QStringLiteral("../a/a.itm"));
    writeItemWithTarget(QStringLiteral("web"), QStringLiteral("https://example.org/a.pdf"));
    const QString env = writeEnv(envPath(QStringLiteral("files.env")),
        {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("same"), QStringLiteral("b"), QStringLiteral("gone"),
            QStringLiteral("outside"), QStringLiteral("web")});
    // In the order in which the items are placed, with b first, and each file once although "b" is
    // placed twice and a.pdf is opened by two items. Unlike the rows of the picker, this list is
    // not sorted.
    const QList<ZEnvArchive::DataFile> expected = {{QStringLiteral("b.mp4"), 2048}, {QStringLiteral("a.pdf"), 10}};
    EXPECT_EQ(ZEnvArchive::dataFiles(env), expected);
    // An environment that does not exist gives an empty list.
    EXPECT_TRUE(ZEnvArchive::dataFiles(envPath(QStringLiteral("no-such.env"))).isEmpty());
}

TEST_F(ExportOptions, TheCanvasFolderFallsBackToDocumentsWhenUnsetOrGone)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Relies on starting without a remembered folder.
    EXPECT_EQ(ZExportOptions::lastCanvasDir(), documents);
    const QString folder = ZTest::scratchDir(QStringLiteral("canvas"));
    // Takes the path of a canvas file and remembers only its folder; the file itself need not
    // exist.
    ZExportOptions::setLastCanvasDir(QDir(folder).filePath(QStringLiteral("board.canvas")));
    EXPECT_EQ(ZExportOptions::lastCanvasDir(), QDir(folder).absolutePath());
    // The remembered folder is now gone, so lastCanvasDir() must notice on reading that it cannot
    // be used.
    QDir(folder).removeRecursively();
    EXPECT_EQ(ZExportOptions::lastCanvasDir(), documents);
}

// Eleven notes give eight lines and "3 more", as 11 - 8 = 3. Exactly eight notes get no such line,
// and an empty list gives an empty string without the leading blank line, so the result can be
// appended to a message as it is.
TEST(NotesSummary, ShowsEightNotesAndCountsTheRest)
{
    QStringList notes;
    for (int i = 1; i <= 11; ++i)
        notes.append(QStringLiteral("note %1").arg(i));
    EXPECT_EQ(ZExportOptions::notesSummary({}), QString());
    EXPECT_EQ(ZExportOptions::notesSummary(notes.mid(0, 8)),
        QStringLiteral("\n\nnote 1\nnote 2\nnote 3\nnote 4\nnote 5\nnote 6\nnote 7\nnote 8"));
    EXPECT_EQ(ZExportOptions::notesSummary(notes),
        QStringLiteral("\n\nnote 1\nnote 2\nnote 3\nnote 4\nnote 5\nnote 6\nnote 7\nnote 8\n… and 3 more."));
}

TEST(CanvasProgress, CountsEachCallAndStopsAfterStop)
{
    // A bounded range, so the bar shows the count (the import's own dialog is busy-style, 0 to 0).
    ZProgressDialog dialog(QStringLiteral("Importing canvas..."), QStringLiteral("Stop"), 0, 100, nullptr);
    // Each call moves the dialog on by one and returns whether to continue, so two calls leave the
    // value at 2.
    const std::function<bool()> progress = ZExportOptions::canvasProgress(&dialog);
    EXPECT_TRUE(progress());
    EXPECT_TRUE(progress());
    EXPECT_EQ(dialog.value(), 2);
    // click() runs the connected handlers before it returns, so the very next call must already
    // report the stop.
    dialog.cancelButton()->click();
    EXPECT_FALSE(progress());
    EXPECT_FALSE(progress()) << "a stopped import stays stopped";
}
