// The archive import dialog's rows and the window's archive commands, run
// with scripted file questions and the real dialogs.
#include "tst_window_fixtures.h"

#include "ZApplication.h"
#include "ZCanvasImport.h"
#include "ZEnvArchive.h"
#include "ZEnvImportDialog.h"
#include "ZExportOptions.h"
#include "ZGraphicsItem.h"
#include "ZProgressDialog.h"
#include "ZTestHooks.h"
#include "ZWindowLaunches.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

using namespace WindowFixture;

namespace {

// Builds a plan of `rows` items that exist here with other content, plus one that exists and is
// identical. The identical one needs no decision and gets no row: clashPlan(3) holds four entries
// but leads to three choice boxes.
ZEnvArchive::ImportPlan clashPlan(int rows)
{
    ZEnvArchive::ImportPlan plan;
    for (int i = 0; i < rows; ++i) {
        ZEnvArchive::ImportEntry entry;
        entry.archivePath = QStringLiteral("itm/clash-%1.itm").arg(i);
        entry.kind = ZEnvArchive::Item;
        entry.name = QStringLiteral("clash-%1.itm").arg(i);
        entry.exists = true;
        plan.entries.append(entry);
    }
    ZEnvArchive::ImportEntry same;
    same.archivePath = QStringLiteral("itm/same.itm");
    same.kind = ZEnvArchive::Item;
    same.name = QStringLiteral("same.itm");
    same.exists = same.identical = true;
    plan.entries.append(same);
    return plan;
}

// Returns the first push button whose text is exactly `text`, or null when there is none. Combo
// box entries are not searched, so "Use mine" finds the button and not the choice of the same name
// in a row.
QPushButton* buttonWithText(QWidget* parent, const QString& text)
{
    for (QPushButton* button : parent->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Tells whether the dialog shows a horizontal rule. The dialog draws one between the clash rows
// and the variables, so it is expected when a plan has both and not when it has one of them.
bool hasLine(const QWidget& dialog)
{
    for (const QFrame* frame : dialog.findChildren<QFrame*>()) {
        if (frame->frameShape() == QFrame::HLine)
            return true;
    }
    return false;
}

QStringList labels(const QWidget& dialog)
{
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

using ImportDialog = WindowTest;
using ArchiveCommands = WindowTest;

} // namespace

TEST_F(ImportDialog, ClashRowsOfferTheirChoicesAndTheListScrollsAboveTwentyRows)
{
    const ZEnvArchive::ImportPlan few = clashPlan(3);
    ZEnvImportDialog small(few, {}, nullptr);
    EXPECT_EQ(small.windowTitle(), QStringLiteral("Import Environment"));
    EXPECT_EQ(small.choiceBoxes().size(), 3);
    EXPECT_EQ(small.clashArea()->maximumHeight(), 114);
    EXPECT_FALSE(hasLine(small));
    EXPECT_TRUE(small.variableBoxes().isEmpty());

    // Twenty clashing items and the environment added below make 21 rows, one more than twenty.
    // The identical item in the plan does not count.
    ZEnvArchive::ImportPlan many = clashPlan(20);
    ZEnvArchive::ImportEntry open;
    open.archivePath = QStringLiteral("env/Trip.env");
    open.kind = ZEnvArchive::Environment;
    open.name = QStringLiteral("Trip.env");
    open.exists = true;
    many.entries.append(open);
    // The second argument lists the archive paths of boards open in a window. Such a row offers
    // two choices instead of three, and its tool tip says why.
    ZEnvImportDialog dialog(many, {open.archivePath}, nullptr);
    // The height and the scroll bar's range are settled by the layout, so the dialog has to be
    // shown and its events run before they are read.
    dialog.show();
    ZTest::pump();
    EXPECT_EQ(dialog.clashArea()->maximumHeight(), 320);
    EXPECT_LE(dialog.clashArea()->height(), 320);
    EXPECT_GT(dialog.clashArea()->verticalScrollBar()->maximum(), 0);

    QComboBox* openBox = dialog.choiceBoxes().value(open.archivePath);
    ASSERT_TRUE(openBox);
    EXPECT_EQ(openBox->count(), 2);
    EXPECT_EQ(openBox->toolTip(), QStringLiteral("Open in a window — close it to replace it."));
    QComboBox* itemBox = dialog.choiceBoxes().value(QStringLiteral("itm/clash-0.itm"));
    ASSERT_EQ(itemBox->count(), 3);
    EXPECT_EQ(itemBox->itemText(0), QStringLiteral("Keep both (import as a copy)"));
    EXPECT_EQ(itemBox->itemText(1), QStringLiteral("Use mine"));
    EXPECT_EQ(itemBox->itemText(2), QStringLiteral("Replace mine"));

    for (const ZEnvArchive::Choice choice : dialog.choices())
        EXPECT_EQ(choice, ZEnvArchive::KeepBoth);
    // The two buttons set many rows at once and are pressed one after the other. The item rows end
    // at ReplaceMine, while the open board, which can't be replaced, ends at KeepMine.
    QTest::mouseClick(buttonWithText(&dialog, QStringLiteral("Use mine")), Qt::LeftButton);
    QTest::mouseClick(buttonWithText(&dialog, QStringLiteral("Replace")), Qt::LeftButton);
    const QHash<QString, ZEnvArchive::Choice> chosen = dialog.choices();
    // 20 items and Trip.env make 21 choices. The identical item is left out, so whoever reads the
    // choices can't expect an answer for each entry of the plan.
    EXPECT_EQ(chosen.size(), 21);
    EXPECT_EQ(chosen.value(open.archivePath), ZEnvArchive::KeepMine);
    EXPECT_EQ(chosen.value(QStringLiteral("itm/clash-7.itm")), ZEnvArchive::ReplaceMine);
    EXPECT_FALSE(chosen.contains(QStringLiteral("itm/same.itm")));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one of these and change many rows at once.
    for (const QString& text : {QStringLiteral("Keep both"), QStringLiteral("Use mine"), QStringLiteral("Replace")})
        EXPECT_FALSE(buttonWithText(&dialog, text)->autoDefault());
}

TEST_F(ImportDialog, OfferedVariablesStartTickedOnlyWhereNothingIsSetHere)
{
    ZEnvArchive::ImportPlan plan;
    // Each variable has a name, the archive's value and the value set here. MEDIA is not set here
    // and starts ticked; MUSIC has another value here and starts unticked. SAME is equal on both
    // sides and EMPTY brings no value, so neither is offered and two boxes remain.
    plan.sharedVariables = {{QStringLiteral("MEDIA"), QStringLiteral("/srv/media"), QString()},
        {QStringLiteral("MUSIC"), QStringLiteral("/srv/music"), QStringLiteral("/home/me/music")},
        {QStringLiteral("SAME"), QStringLiteral("/x"), QStringLiteral("/x")},
        {QStringLiteral("EMPTY"), QString(), QStringLiteral("/y")}};
    ZEnvImportDialog dialog(plan, {}, nullptr);
    EXPECT_FALSE(hasLine(dialog));
    // Without clashes there is no scroll area at all, so callers have to expect null here.
    EXPECT_EQ(dialog.clashArea(), nullptr);
    ASSERT_EQ(dialog.variableBoxes().size(), 2);
    EXPECT_EQ(dialog.variableBoxes().value(QStringLiteral("MEDIA"))->text(), QStringLiteral("${MEDIA} = /srv/media"));
    EXPECT_TRUE(dialog.variableBoxes().value(QStringLiteral("MEDIA"))->isChecked());
    EXPECT_FALSE(dialog.variableBoxes().value(QStringLiteral("MUSIC"))->isChecked());
    EXPECT_TRUE(labels(dialog).contains(QStringLiteral("Yours: /home/me/music")));
    EXPECT_TRUE(labels(dialog).contains(QStringLiteral("Not set on this computer")));
    // The result holds the names of the ticked variables, so accepting the dialog untouched never
    // overwrites a value already set here.
    EXPECT_EQ(dialog.takeTheirs(), QSet<QString>{QStringLiteral("MEDIA")});

    ZEnvArchive::ImportPlan both = clashPlan(1);
    both.sharedVariables = plan.sharedVariables;
    ZEnvImportDialog withClashes(both, {}, nullptr);
    EXPECT_TRUE(hasLine(withClashes));
    QPushButton* import = buttonWithText(&withClashes, QStringLiteral("Import"));
    ASSERT_TRUE(import);
    // Enter presses the default button, so it starts the import and not one of the buttons that
    // change the rows.
    EXPECT_TRUE(import->isDefault());
}

namespace {

// A saved board with one item, and the window showing it.
QString savedBoard()
{
    writeItem(QStringLiteral("Film"));
    return writeEnv(envPath(QStringLiteral("Trip.env")), {QStringLiteral("Film")});
}

QString scratch(const QString& name)
{
    // The folder is made once for the whole process and shared by the tests below, so files of an
    // earlier test are still there. Each test therefore uses file names of its own; a reused name
    // could meet an old archive or canvas.
    static const QString folder = ZTest::scratchDir(QStringLiteral("window-exchange"));
    return QDir(folder).filePath(name);
}

void acceptOptions()
{
    // Has to be called before the export: the modal dialog holds up the exporting call, so its
    // answer must be waiting when it opens. It covers the next options dialog, which is why each
    // export below calls it again.
    ZTest::onNextModal<ZExportOptionsDialog>([](ZExportOptionsDialog* dialog) { dialog->accept(); });
}

} // namespace

TEST_F(ArchiveCommands, ExportAsksForOptionsAndAPathAndReportsTheOutcome)
{
    ZWindow* fresh = newWindow();
    fresh->exportEnvironment();
    // An unsaved board is refused before any dialog: there is one message and no file question, so
    // no answers are prepared for it.
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].text, QStringLiteral("Save the environment before exporting it."));
    EXPECT_TRUE(prompt->fileRequests.isEmpty());

    ZWindow* window = windowFor(savedBoard());
    const QString archive = scratch(QStringLiteral("Trip.enz"));
    prompt->asked.clear();
    prompt->fileAnswers = {{archive}};
    acceptOptions();
    {
        UiLog log;
        window->exportEnvironment();
        // A board without data files gives nothing to include.
        EXPECT_TRUE(log.contains(QStringLiteral("exportEnvironment: %1 -> %2 clearFilePaths=true "
                                                "clearVariableValues=true includeDataFiles=false")
                                     .arg(window->board()->fileName(), archive)));
    }
    ASSERT_EQ(prompt->fileRequests.size(), 1);
    EXPECT_EQ(prompt->fileRequests[0].caption, QStringLiteral("Export Environment"));
    // The suggested name comes from the board's own file, Trip.env giving Trip.enz.
    EXPECT_EQ(prompt->fileRequests[0].directory, QStringLiteral("Trip.enz"));
    EXPECT_EQ(prompt->fileRequests[0].filter, QStringLiteral("Environment Archive (*.enz)"));
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].title, QStringLiteral("Export Complete"));
    EXPECT_EQ(prompt->asked[0].text, QStringLiteral("Environment export complete."));
    EXPECT_TRUE(QFileInfo(archive).isFile());

    // A placement whose item is gone is reported in the details.
    writeEnv(window->board()->fileName(), {QStringLiteral("Film"), QStringLiteral("gone")});
    prompt->asked.clear();
    prompt->fileAnswers = {{archive}};
    acceptOptions();
    // The window was not told to load the rewritten board, yet the missing item is reported: the
    // export works from the board's file on disk and not from what the window shows.
    window->exportEnvironment();
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].kind, ZPrompt::Kind::Warning);
    EXPECT_EQ(
        prompt->asked[0].text, QStringLiteral("The environment was exported, but some parts could not be included."));
    EXPECT_EQ(prompt->asked[0].detailedText, QStringLiteral("Item not found: gone"));

    prompt->asked.clear();
    // The folder "missing" is never created, so the archive can't be written there. This is a
    // failure of the whole export, hence Critical where the missing item gave a Warning.
    const QString nowhere = scratch(QStringLiteral("missing/Trip.enz"));
    prompt->fileAnswers = {{nowhere}};
    acceptOptions();
    window->exportEnvironment();
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].kind, ZPrompt::Kind::Critical);
    EXPECT_EQ(prompt->asked[0].title, QStringLiteral("Export Failed"));
    EXPECT_EQ(prompt->asked[0].text, QStringLiteral("The archive could not be saved to %1.").arg(nowhere));
}

TEST_F(ArchiveCommands, ImportShowsTheDialogOnClashesAndOpensTheImportedBoard)
{
    ZWindow* window = windowFor(savedBoard());
    const QString archive = scratch(QStringLiteral("Share.enz"));
    // Exported before the item is written again. The other way round the archive and the library
    // would hold the same item and nothing would clash.
    ASSERT_TRUE(ZEnvArchive::exportEnvironment(window->board()->fileName(), archive, {}).ok);
    // The item changes here, so the archive's copy clashes with it.
    writeItem(QStringLiteral("Film"), Qt::darkRed);

    prompt->fileAnswers = {{archive}};
    // The first round cancels the dialog. No copy of the item may appear and no message may
    // follow, since cancelling is the user's choice and not an error.
    ZTest::onNextModal<ZEnvImportDialog>([](ZEnvImportDialog* dialog) { dialog->reject(); });
    window->importEnvironment();
    EXPECT_EQ(ZWindow::windows().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(libraryFolder(QStringLiteral("itm")).filePath(QStringLiteral("Film_2.itm"))));
    EXPECT_TRUE(prompt->asked.isEmpty());

    prompt->fileAnswers = {{archive}};
    QStringList rows;
    // Runs while importEnvironment waits in the dialog, so `rows` is still in scope. Import is
    // pressed with the starting choice, keep both, so the archive's item arrives as Film_2.itm
    // beside the changed Film.itm.
    ZTest::onNextModal<ZEnvImportDialog>([&rows](ZEnvImportDialog* dialog) {
        rows = dialog->choiceBoxes().keys();
        buttonWithText(dialog, QStringLiteral("Import"))->click();
    });
    window->importEnvironment();
    // The board's own file is the same as the archive's, so only the item clashes.
    EXPECT_EQ(rows, QStringList({QStringLiteral("itm/Film.itm")}));
    EXPECT_TRUE(prompt->asked.isEmpty()) << prompt->asked.value(0).text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(libraryFolder(QStringLiteral("itm")).filePath(QStringLiteral("Film_2.itm"))));
    // Trip.env is already shown by `window`, so opening the imported board adds no second window
    // for the same file.
    EXPECT_EQ(ZWindow::windows().size(), 1);
}

TEST_F(ArchiveCommands, ImportOfAnArchiveTheLibraryAlreadyHoldsSaysSo)
{
    ZWindow* window = windowFor(savedBoard());
    const QString archive = scratch(QStringLiteral("Same.enz"));
    ASSERT_TRUE(ZEnvArchive::exportEnvironment(window->board()->fileName(), archive, {}).ok);
    // The names are compared before and after. A copy such as Same_2 would show up as a new name;
    // a file rewritten under its own name would not.
    const QStringList itemsBefore = libraryFolder(QStringLiteral("itm")).entryList(QDir::Files);
    prompt->fileAnswers = {{archive}};
    // No dialog answer is prepared: with each file identical there is nothing to choose, and the
    // import goes straight to its message.
    window->importEnvironment();
    EXPECT_EQ(libraryFolder(QStringLiteral("itm")).entryList(QDir::Files), itemsBefore);
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].kind, ZPrompt::Kind::Information);
    EXPECT_EQ(prompt->asked[0].title, QStringLiteral("Import Environment"));
    EXPECT_EQ(prompt->asked[0].text,
        QStringLiteral("Nothing was imported: every file in the archive is already in the library."));
}

TEST_F(ArchiveCommands, ImportReportsRefusedArchivesAndSkippedEntries)
{
    ZWindow* window = newWindow();
    const QString bad = scratch(QStringLiteral("bad.enz"));
    ASSERT_TRUE(ZTest::writeAll(bad, "plain text"));
    prompt->fileAnswers = {{bad}};
    window->importEnvironment();
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->fileRequests[0].caption, QStringLiteral("Open Environment"));
    EXPECT_EQ(prompt->asked[0].title, QStringLiteral("Import Error"));
    EXPECT_EQ(prompt->asked[0].text, QStringLiteral("This file is not an environment archive, or it is empty."));

    const QString mixed = scratch(QStringLiteral("Mixed.enz"));
    const QString env = writeEnv(envPath(QStringLiteral("Mixed.env")), {});
    ASSERT_TRUE(ZEnvArchive::exportEnvironment(env, mixed, {}).ok);
    // Without the board's file the archive's Mixed.env is new to the library. Left in place, it
    // would be identical and the import would have nothing to bring in.
    QFile::remove(env);
    // Adds a foreign entry to the finished archive; mode 'a' keeps the entries already in it. This
    // needs python3 on the path: when it can't be started, execute returns a negative number and
    // the test stops here.
    ASSERT_EQ(QProcess::execute(QStringLiteral("python3"),
                  {QStringLiteral("-c"),
                      QStringLiteral("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'a')\n"
                                     "z.writestr('notes/readme.txt', b'hi')\nz.close()\n"),
                      mixed}),
        0);
    prompt->asked.clear();
    prompt->fileAnswers = {{mixed}};
    window->importEnvironment();
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].title, QStringLiteral("Import Environment"));
    EXPECT_EQ(prompt->asked[0].text, QStringLiteral("Some files in the archive were not imported."));
    EXPECT_EQ(prompt->asked[0].detailedText, QStringLiteral("Skipped (not Zelmor files):\nnotes/readme.txt"));
    ZTest::pump();
    // The skipped file does not stop the rest of the import. The empty window from the start and
    // the one for Mixed.env make two.
    ASSERT_EQ(ZWindow::windows().size(), 2);
    EXPECT_EQ(QFileInfo(ZWindow::windows().last()->board()->fileName()).fileName(), QStringLiteral("Mixed.env"));
}

// A board that links another board is exported without it, and the export
// says which board stayed behind and which item links it.
TEST_F(ArchiveCommands, AnExportNamesTheLinkedBoardsItDidNotCarry)
{
    writeItem(QStringLiteral("Film"));
    ZItem link;
    link.filename = QStringLiteral("To second");
    // The link is an ordinary item whose target is the other board's file name. The export has to
    // look at the items' targets to find it, as first.env itself places only the item.
    link.target = QStringLiteral("second.env");
    link.targetType = QStringLiteral("file");
    ASSERT_TRUE(link.saveToFile());
    writeEnv(envPath(QStringLiteral("second.env")), {QStringLiteral("Film")});
    ZWindow* window = windowFor(
        writeEnv(envPath(QStringLiteral("first.env")), {QStringLiteral("Film"), QStringLiteral("To second")}));
    const QString archive = scratch(QStringLiteral("first.enz"));
    prompt->fileAnswers = {{archive}};
    acceptOptions();
    window->exportEnvironment();
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].kind, ZPrompt::Kind::Warning);
    EXPECT_EQ(prompt->asked[0].title, QStringLiteral("Export Complete"));
    EXPECT_EQ(
        prompt->asked[0].text, QStringLiteral("The environment was exported, but some parts could not be included."));
    EXPECT_EQ(prompt->asked[0].detailedText,
        QStringLiteral("Linked environment not included: second.env (linked by the item \"To second\"); export it as "
                       "an archive of its own"));
    EXPECT_TRUE(QFileInfo(archive).isFile());
}

// An archive whose entries do not match their recorded checksums is refused
// in one message that names them; nothing reaches the library and no window
// opens.
TEST_F(ArchiveCommands, ADamagedArchiveIsRefusedWholeAndItsEntriesNamed)
{
    ZWindow* window = windowFor(savedBoard());
    const QString archive = scratch(QStringLiteral("Damaged.enz"));
    ASSERT_TRUE(ZEnvArchive::exportEnvironment(window->board()->fileName(), archive, {}).ok);
    // Flips one bit in every 29th byte of the item's packed data and leaves the length and the
    // recorded checksum alone. The data starts after the 30 fixed bytes of the entry's header, its
    // name and its extra field: "itm/Film.itm" has 12 bytes, so without extra data it starts 42
    // bytes after the header's offset. The first 8 and last 4 bytes are spared, so the entry has
    // to be longer than 12 packed bytes for any to change.
    ASSERT_EQ(QProcess::execute(QStringLiteral("python3"),
                  {QStringLiteral("-c"), QStringLiteral(R"(import sys, zipfile
out = sys.argv[1]
data = bytearray(open(out, 'rb').read())
z = zipfile.ZipFile(out)
for info in z.infolist():
    if info.filename == 'itm/Film.itm':
        start = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)
        for k in range(start + 8, start + info.compress_size - 4, 29):
            data[k] ^= 0x04
z.close()
open(out, 'wb').write(data)
)"),
                      archive}),
        0);
    // The library's copy differs, so an accepted archive would offer to replace it.
    writeItem(QStringLiteral("Film"), Qt::darkRed);
    const QStringList before = libraryFolder(QStringLiteral("itm")).entryList(QDir::Files);
    prompt->fileAnswers = {{archive}};
    window->importEnvironment();
    ZTest::pump();
    // One message and no import dialog: the damage is found before the user is asked about the
    // item that differs.
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].kind, ZPrompt::Kind::Critical);
    EXPECT_EQ(prompt->asked[0].title, QStringLiteral("Import Error"));
    EXPECT_EQ(prompt->asked[0].text,
        QStringLiteral("The archive %1 is damaged: 1 entry does not match the size and checksum the archive records "
                       "for it:\nitm/Film.itm\n\nNothing was imported. Ask for a new copy of the archive.")
            .arg(archive));
    EXPECT_EQ(libraryFolder(QStringLiteral("itm")).entryList(QDir::Files), before);
    EXPECT_EQ(ZWindow::windows(), QList<ZWindow*>{window});
}

using CanvasCommands = WindowTest;

TEST_F(CanvasCommands, ACanvasComesInAsANewWindowAndGoesBackOutUnchanged)
{
    ZWindow* window = newWindow();
    window->exportJsonCanvas();
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].text, QStringLiteral("Save the environment first, then export it."));

    const QString canvas = scratch(QStringLiteral("Notes.canvas"));
    // Node b has an unknown type and neither place nor size. It is there to show that the import
    // carries on with a warning and that the node is not lost on the way back out.
    const QByteArray bytes
        = R"({"nodes":[{"id":"a","type":"text","text":"Hello","x":0,"y":0,"width":300,"height":100},)"
          R"({"id":"b","type":"blob"}],"edges":[]})";
    ASSERT_TRUE(ZTest::writeAll(canvas, bytes));
    prompt->asked.clear();
    prompt->fileAnswers = {{canvas}};
    window->importJsonCanvas();
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].kind, ZPrompt::Kind::Warning);
    EXPECT_EQ(prompt->asked[0].text,
        QStringLiteral("Imported as \"Notes\", with notes:\n\nNode b has a type Zelmor does not know (blob); it is "
                       "kept for export but not shown."));
    // The first file question of the test is this one, because the refused export above never got
    // as far as asking for a path.
    EXPECT_EQ(prompt->fileRequests[0].caption, QStringLiteral("Import JSON Canvas"));
    EXPECT_EQ(ZExportOptions::lastCanvasDir(), QFileInfo(canvas).absolutePath());
    ZTest::pump();
    ASSERT_EQ(ZWindow::windows().size(), 2);
    ZWindow* imported = ZWindow::windows().last();
    EXPECT_EQ(imported->environmentName(), QStringLiteral("Notes"));

    // Typed without the extension, the path gets it; nothing moved, so the
    // file is the imported one.
    prompt->asked.clear();
    prompt->fileAnswers = {{scratch(QStringLiteral("Again"))}};
    acceptOptions();
    imported->exportJsonCanvas();
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].text,
        QStringLiteral("Exported unchanged — the file is identical to the canvas this environment was imported from."));
    // Compared byte for byte, so the order of the keys and the unknown node b have to survive too,
    // not just the text that the board shows.
    EXPECT_EQ(ZTest::readAll(scratch(QStringLiteral("Again.canvas"))), bytes);
}

TEST_F(CanvasCommands, AFailedCanvasImportIsReportedAndOpensNothing)
{
    ZWindow* window = newWindow();
    const QString canvas = scratch(QStringLiteral("bad.canvas"));
    // This is valid JSON, but its top level is an array where a canvas needs an object, so the
    // refusal comes from the canvas check and not from the JSON parser.
    ASSERT_TRUE(ZTest::writeAll(canvas, "[]"));
    // An empty string is the sign of failure; a successful import returns the path of the new
    // environment.
    EXPECT_EQ(window->importCanvasFile(canvas), QString());
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].kind, ZPrompt::Kind::Critical);
    EXPECT_EQ(prompt->asked[0].text, QStringLiteral("bad.canvas is not a JSON Canvas file."));
    EXPECT_EQ(ZWindow::windows().size(), 1);
}

TEST_F(CanvasCommands, ACanvasIsReadOffTheWindowsThreadAndOneBeyondTheCapIsRefused)
{
    ZWindow* window = newWindow();
    QByteArray nodes;
    // The loop runs up to and including MaxNodes, which makes one node too many: 0 to 20,000 is
    // 20,001 nodes. The nodes are empty objects, as the count alone has to bring the refusal.
    for (int i = 0; i <= ZCanvasImport::MaxNodes; ++i)
        nodes += i ? ",{}" : "{}";
    const QString canvas = scratch(QStringLiteral("huge.canvas"));
    ASSERT_TRUE(ZTest::writeAll(canvas, "{\"nodes\":[" + nodes + "]}"));

    // The read holds until the window's thread has run an event posted from
    // the read: it can only when the read is not on that thread.
    QSemaphore windowRan;
    bool readOnThePool = false;
    // The hook captures local variables by reference. That holds because the read is over when
    // importCanvasFile returns and the hook is removed right after it.
    ZTestHooks::setCanvasReadStarting([&] {
        readOnThePool = QThread::currentThread() != qApp->thread();
        // A queued call runs only when the window's thread gets back to its event loop. Were the
        // read on that thread, the wait below would block the very loop it waits for and end after
        // 60 seconds as a failure, not as a hang.
        QMetaObject::invokeMethod(
            qApp, [&windowRan] { windowRan.release(); }, Qt::QueuedConnection);
        EXPECT_TRUE(windowRan.tryAcquire(1, 60000)) << "the window's thread ran no event while the canvas was read";
    });
    const QString opened = window->importCanvasFile(canvas);
    ZTestHooks::setCanvasReadStarting(nullptr);
    EXPECT_TRUE(readOnThePool);
    EXPECT_EQ(opened, QString());
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].kind, ZPrompt::Kind::Critical);
    EXPECT_EQ(prompt->asked[0].text, QStringLiteral("This canvas has 20,001 nodes; at most 20,000 can be imported."));
    EXPECT_FALSE(QFileInfo::exists(libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("huge.env"))));
    EXPECT_EQ(ZWindow::windows().size(), 1);
}

// The import's progress shows before anything of the canvas is read, and
// the window goes on answering while the nodes' pictures are read and their
// items written: the first item a writer puts in place holds until the
// window's thread has run an event posted from there. The progress clock
// stands still, so a dialog that waits for its time to show never would,
// and its updates would let no event run meanwhile.
TEST_F(CanvasCommands, AnImportShowsItsProgressAtOnceAndTheWindowAnswersWhileItsPicturesAreRead)
{
    ZWindow* window = newWindow();
    QByteArray nodes;
    for (int i = 0; i < 3; ++i) {
        QImage picture(900, 900, QImage::Format_RGB32);
        picture.fill(QColor(60 * i, 90, 200));
        ASSERT_TRUE(picture.save(scratch(QStringLiteral("shown%1.png").arg(i))));
        // %1 stands for the number in both the id and the file name, %2 for the left edge: 0, 320
        // and 640, which leaves 20 between nodes 300 wide. The file names are relative, and the
        // pictures lie in the canvas's own folder.
        nodes += QStringLiteral(
            R"({"id":"n%1","type":"file","file":"shown%1.png","x":%2,"y":0,"width":300,"height":300},)")
                     .arg(i)
                     .arg(i * 320)
                     .toUtf8();
    }
    // Drops the comma after the last node, which JSON does not allow.
    nodes.chop(1);
    const QString canvas = scratch(QStringLiteral("Shown.canvas"));
    ASSERT_TRUE(ZTest::writeAll(canvas, "{\"nodes\":[" + nodes + "],\"edges\":[]}"));

    // Runs `check` on the window's thread and tells whether it ran in time.
    const auto onWindowThread = [](std::function<void()> check) {
        // The semaphore is shared with the posted event. If the wait gives up after 20 seconds,
        // the event may still run later and must find it alive. Call this from another thread
        // only; the window's thread would wait for itself.
        auto ran = std::make_shared<QSemaphore>();
        QMetaObject::invokeMethod(
            qApp,
            [ran, check] {
                check();
                ran->release();
            },
            Qt::QueuedConnection);
        return ran->tryAcquire(1, 20000);
    };
    ZTestHooks::setProgressDialogClock([] { return qint64(0); });
    // Shared for the same reason as the semaphore: the event that stores into it may run late.
    // When it does not run in time the value stays false and the check below fails.
    auto shownBeforeRead = std::make_shared<std::atomic<bool>>(false);
    ZTestHooks::setCanvasReadStarting([&] {
        onWindowThread([shownBeforeRead, window] {
            const auto* progress = window->findChild<ZProgressDialog*>();
            shownBeforeRead->store(progress && progress->isVisible());
        });
    });
    std::atomic<bool> first{true};
    std::atomic<bool> answeredWhileWriting{false};
    ZTestHooks::setAtomicCommitStep([&](QSaveFile& file) {
        // The thread is tested first, so a file put in place on the window's thread does not use
        // up the one turn. Several writers may arrive together; exchange hands true to just one of
        // them, and the others go on without waiting.
        if (QThread::currentThread() != qApp->thread() && first.exchange(false))
            answeredWhileWriting = onWindowThread([] {});
        // The usual step still runs for each file, so the items really are written and the import
        // can finish.
        return ZTestHooks::defaultAtomicCommitStep(file);
    });
    const QString opened = window->importCanvasFile(canvas);
    ZTestHooks::setAtomicCommitStep(nullptr);
    ZTestHooks::setCanvasReadStarting(nullptr);
    ZTestHooks::setProgressDialogClock(nullptr);
    EXPECT_TRUE(shownBeforeRead->load()) << "the progress was not showing when the canvas was read";
    // Checked apart from the next line to tell two failures from each other: no writer ran on
    // another thread, or one did and the window gave no answer.
    EXPECT_FALSE(first.load()) << "no writer put an item in place";
    EXPECT_TRUE(answeredWhileWriting.load()) << "the window ran no event while an item was written";
    EXPECT_EQ(opened, envPath(QStringLiteral("Shown.env")));
    EXPECT_TRUE(prompt->asked.isEmpty());
}

namespace {

// A canvas of two text nodes joined by an edge, named `name`.canvas.
QString writeCanvas(const QString& name)
{
    const QString path = scratch(name + QStringLiteral(".canvas"));
    const QByteArray bytes
        = R"({"nodes":[{"id":"a","type":"text","text":"Tide tables","x":0,"y":0,"width":300,"height":100},)"
          R"({"id":"b","type":"text","text":"Moon phases","x":400,"y":0,"width":300,"height":100}],)"
          R"("edges":[{"id":"e","fromNode":"a","toNode":"b"}]})";
    // An ASSERT can't be used in a function that returns a value, so a failed write is recorded
    // here and the path is returned all the same.
    EXPECT_TRUE(ZTest::writeAll(path, bytes));
    return path;
}

// The window shows the environment the canvas became, as a board opened from the library.
void expectImportedBoard(ZWindow* window, const QString& name)
{
    EXPECT_EQ(window->environmentName(), name);
    EXPECT_EQ(window->windowTitle(), name + QStringLiteral("[*]"));
    EXPECT_EQ(QFileInfo(window->board()->fileName()).absoluteFilePath(),
        QFileInfo(envPath(name + QStringLiteral(".env"))).absoluteFilePath());
    EXPECT_FALSE(window->board()->isUntitled());
    EXPECT_FALSE(window->isWindowModified());
    // The two text nodes become items. The edge between them is not counted among the items.
    EXPECT_EQ(window->board()->boardItems().size(), 2);
}

} // namespace

// A canvas named on the command line, as a terminal or a file manager's
// Open With starts the program, is imported and its board shown.
TEST_F(CanvasCommands, ACanvasOnTheCommandLineOpensAsItsImportedBoard)
{
    const QString canvas = writeCanvas(QStringLiteral("Tides"));
    // The canvas is passed where the other tests pass an .env file, so the import has to happen as
    // part of opening the window's first board.
    ZWindow* window = windowFor(canvas);
    ZTest::pump();
    EXPECT_TRUE(questionTitles().isEmpty()) << questionTitles().join(QLatin1Char(',')).toStdString();
    // The board takes the place of the starting window's empty one; a second window would mean
    // that the canvas was opened beside it.
    ASSERT_EQ(ZWindow::windows().size(), 1);
    expectImportedBoard(window, QStringLiteral("Tides"));
    EXPECT_TRUE(QFileInfo::exists(envPath(QStringLiteral("Tides.env"))));
}

// Handed to the running program (a second start, a file-open event), a
// canvas opens in a window of its own; an extension in capitals counts.
TEST_F(CanvasCommands, ACanvasHandedToTheRunningProgramOpensInANewWindow)
{
    // openLaunch passes its files on to the object set here. The setting belongs to the process,
    // so it is set back to null once the launches have been handled.
    ZApplication::setLaunchWindows(std::make_unique<ZWindowLaunches>());
    ZWindow* first = newWindow();
    const QString canvas = writeCanvas(QStringLiteral("Moon"));
    const QString shouting = scratch(QStringLiteral("Stars.CANVAS"));
    // The copy has the same content under another name, so its board becomes Stars and can be told
    // from Moon.
    ASSERT_TRUE(QFile::copy(canvas, shouting));
    ZApplication::openLaunch({QString(), canvas});
    ZApplication::openLaunch({QString(), shouting});
    ZTest::pump();
    ZApplication::setLaunchWindows(nullptr);
    EXPECT_TRUE(questionTitles().isEmpty()) << questionTitles().join(QLatin1Char(',')).toStdString();
    ASSERT_EQ(ZWindow::windows().size(), 3);
    EXPECT_EQ(ZWindow::windows().first(), first);
    // The windows are listed in the order they were opened, so the launches are expected in the
    // order they were handed over.
    expectImportedBoard(ZWindow::windows().at(1), QStringLiteral("Moon"));
    expectImportedBoard(ZWindow::windows().at(2), QStringLiteral("Stars"));
}

// A window with unsaved changes asks first; Cancel imports nothing, and a
// canvas that is no canvas is reported without the open's own message.
TEST_F(CanvasCommands, OpeningACanvasAsksAboutUnsavedChangesAndReportsABadFile)
{
    ZWindow* window = windowFor(savedBoard());
    window->undoStack()->push(new MarkCommand);
    ASSERT_TRUE(window->isWindowModified());
    const QString canvas = writeCanvas(QStringLiteral("Kept"));
    prompt->answers = {ZPrompt::Cancel};
    window->openEnvironment(canvas, false);
    EXPECT_EQ(questionTitles(), QStringList{QStringLiteral("Save Changes?")});
    // The question has to come before the import. Otherwise Cancel would keep the window's board
    // but leave a new Kept.env in the library.
    EXPECT_FALSE(QFileInfo::exists(envPath(QStringLiteral("Kept.env"))));
    EXPECT_EQ(window->environmentName(), QStringLiteral("Trip"));

    // Brings the window back to its saved board without changes. The next open then has no reason
    // to ask about saving, and the one message counted below is the import's.
    window->undoStack()->clear();
    window->finishEnvironmentOpen(window->board()->fileName());
    prompt->asked.clear();
    const QString bad = scratch(QStringLiteral("broken.canvas"));
    ASSERT_TRUE(ZTest::writeAll(bad, "[]"));
    window->openEnvironment(bad, false);
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].title, QStringLiteral("Import JSON Canvas"));
    // A failed import leaves the board that was open in its window.
    EXPECT_EQ(window->environmentName(), QStringLiteral("Trip"));
}
