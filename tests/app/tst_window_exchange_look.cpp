// The archive import dialog and the archive commands' message boxes as a
// user sees them: drawn on the X server, checked to show something and fit
// the screen, and kept as pictures when ZM_TEST_KEEP names a folder.
#include "tst_window_fixtures.h"

#include "ZEnvArchive.h"
#include "ZEnvImportDialog.h"
#include "ZExportOptions.h"
#include "ZMissingItemsDialog.h"
#include "ZWidgetPrompt.h"

#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

using namespace WindowFixture;

namespace {

// Waits until the widget is exposed and then pumps events, so that the grab shows a laid-out
// window. The fatal assertions return from this function alone: a caller still goes on to its next
// step, such as accepting the box, so a failed picture does not leave a modal dialog open.
void look(QWidget* widget, const QString& name)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget)) << name.toStdString();
    ZTest::pump();
    const QImage shot = widget->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const QRect screen = widget->screen()->availableGeometry();
    EXPECT_LE(shot.width(), screen.width()) << name.toStdString();
    EXPECT_LE(shot.height(), screen.height()) << name.toStdString();
    ZTest::keepScreenshot(shot, name);
}

// Real message boxes, file questions answered from a list.
class AnsweringPrompt : public ZWidgetPrompt
{
public:
    QList<QStringList> fileAnswers;
    QStringList files(const ZPrompt::FileRequest&) override
    {
        return fileAnswers.isEmpty() ? QStringList() : fileAnswers.takeFirst();
    }
};

// Builds a plan without reading an archive. Kinds go round the list of six, so with 20 clashes
// entry 19 gets index 19 % 6 = 1, an Item. Entry 0 is an Environment and carries the board's name.
ZEnvArchive::ImportPlan plan(int clashes, bool variables)
{
    ZEnvArchive::ImportPlan plan;
    const QList<ZEnvArchive::Kind> kinds = {ZEnvArchive::Environment, ZEnvArchive::Item, ZEnvArchive::Template,
        ZEnvArchive::DataTagDefinition, ZEnvArchive::File, ZEnvArchive::Background};
    for (int i = 0; i < clashes; ++i) {
        ZEnvArchive::ImportEntry entry;
        entry.kind = kinds[i % kinds.size()];
        entry.name = i == 0 ? QStringLiteral("Trip.env") : QStringLiteral("Holiday film %1.itm").arg(i);
        entry.archivePath = QStringLiteral("x/") + entry.name;
        // This marks the entry as one that clashes with something already there.
        entry.exists = true;
        plan.entries.append(entry);
    }
    if (variables) {
        // The two rows differ in their third value, empty for the first and a path for the second,
        // so that both forms are drawn.
        plan.sharedVariables = {{QStringLiteral("MEDIA"), QStringLiteral("/srv/media"), QString()},
            {QStringLiteral("MUSIC"), QStringLiteral("//nas/music"), QStringLiteral("/home/me/Music")}};
    }
    return plan;
}

using ExchangeLook = WindowTest;

} // namespace

TEST_F(ExchangeLook, ImportDialogWithClashesAndVariables)
{
    const struct
    {
        const char* name;
        int clashes;
        bool variables;
    } cases[] = {{"import-dialog-20-clashes", 20, true}, {"import-dialog-3-clashes", 3, false},
        {"import-dialog-variables", 0, true}};
    for (const auto& c : cases) {
        const ZEnvArchive::ImportPlan shown = plan(c.clashes, c.variables);
        // The second argument repeats the archive path that plan() gives entry 0. In the case with
        // 0 clashes it matches no entry.
        ZEnvImportDialog dialog(shown, {QStringLiteral("x/Trip.env")}, nullptr);
        dialog.show();
        look(&dialog, QString::fromLatin1(c.name));
        // A dialog may have no clash area, hence the null check. Where there is one, 20 rows must
        // not make it taller than 320.
        if (dialog.clashArea())
            EXPECT_LE(dialog.clashArea()->height(), 320);
    }
}

TEST_F(ExchangeLook, ArchiveCommandMessages)
{
    auto answering = std::make_unique<AnsweringPrompt>();
    // The handler takes ownership, so the plain pointer is fetched before the move. It stays
    // usable while this prompt is the handler.
    AnsweringPrompt* answers = answering.get();
    ZPrompt::setHandler(std::move(answering));
    writeItem(QStringLiteral("Film"));
    const QString env = writeEnv(envPath(QStringLiteral("Look.env")), {QStringLiteral("Film"), QStringLiteral("gone")});
    // The board offers to remove the missing item a moment after it opens;
    // answered first, so that on a busy machine it cannot come up inside the
    // chain of dialogs below and wait there for an answer no one gives.
    bool missingAnswered = false;
    ZTest::onNextModal<ZMissingItemsDialog>([&missingAnswered](ZMissingItemsDialog* dialog) {
        missingAnswered = true;
        dialog->ignoreAllButton()->click();
    });
    ZWindow* window = windowFor(env);
    ASSERT_TRUE(QTest::qWaitFor([&] { return missingAnswered; }, 120000));
    const QString folder = ZTest::scratchDir(QStringLiteral("look"));
    const QString archive = QDir(folder).filePath(QStringLiteral("Look.enz"));

    QStringList seen;
    // Arms the next message box. The name is captured by value because the inner handler runs
    // after this call has returned; the list outlives both.
    const auto shoot = [&seen](const QString& name) {
        ZTest::onNextModal<QMessageBox>([&seen, name](QMessageBox* box) {
            seen.append(box->text());
            look(box, name);
            box->accept();
        });
    };
    answers->fileAnswers = {{archive}};
    // The export call blocks through its dialogs, so the answers are armed first. The message box
    // is armed from inside the options dialog, just before the accept that leads to it.
    ZTest::onNextModal<ZExportOptionsDialog>([&](ZExportOptionsDialog* dialog) {
        shoot(QStringLiteral("export-warnings"));
        dialog->accept();
    });
    window->exportEnvironment();
    // The folder "none" is not created, so the export has nowhere to write.
    answers->fileAnswers = {{QDir(folder).filePath(QStringLiteral("none/Look.enz"))}};
    ZTest::onNextModal<ZExportOptionsDialog>([&](ZExportOptionsDialog* dialog) {
        shoot(QStringLiteral("export-failed"));
        dialog->accept();
    });
    window->exportEnvironment();
    const QString text = QDir(folder).filePath(QStringLiteral("text.enz"));
    ASSERT_TRUE(ZTest::writeAll(text, "text"));
    answers->fileAnswers = {{text}};
    shoot(QStringLiteral("import-error"));
    window->importEnvironment();
    // Comparing the whole list also catches a box that did not come, came twice or came out of
    // order.
    EXPECT_EQ(seen,
        QStringList({QStringLiteral("The environment was exported, but some parts could not be included."),
            QStringLiteral("The archive could not be saved to %1.").arg(QDir(folder).filePath("none/Look.enz")),
            QStringLiteral("This file is not an environment archive, or it is empty.")}));
}
