// Path variables on the board: the scan after an open with its dialog, the
// warning badges, renames of variables, and the navigation list choice.
#include "tst_board_window.h"

#include "ZBoardNavigation.h"
#include "ZGraphicsItem.h"
#include "ZPathVariables.h"
#include "ZPathVariablesScanDialog.h"

#include "ZTestLog.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace BoardFixture;

namespace {

// The two lists run in parallel: usage[i] belongs to variables[i], as both are filled in the order
// the dialog's labels are found.
struct ScanDialogContent
{
    QStringList variables;
    QStringList usage;
};

// Labels are told apart by their text alone: "<b>${ZMT_BOOKS}</b>" counts as a variable, "Used by:
// Film, Book" as its usage, and other labels are passed over. A change of wording in the dialog
// must be followed here.
ScanDialogContent readScanDialog(const QDialog* dialog)
{
    ScanDialogContent content;
    const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
    for (const QLabel* label : labels) {
        if (label->text().startsWith(QStringLiteral("<b>${")))
            content.variables.append(label->text());
        else if (label->text().startsWith(QStringLiteral("Used by: ")))
            content.usage.append(label->text());
    }
    return content;
}

// A test writes its items, opens them with openBoard(), and lets answerScanDialog() run the events
// in which the scan takes place. Variables and suppressions sit in a process-wide singleton, so
// they are forgotten both before and after each test.
class BoardPathVariablesTest : public BoardWindowTest
{
protected:
    void SetUp() override
    {
        BoardWindowTest::SetUp();
        writeBackground(QStringLiteral("bgnd.png"), QSize(2000, 1000), Qt::darkGray);
        forgetTestVariables();
    }

    void TearDown() override
    {
        forgetTestVariables();
        BoardWindowTest::TearDown();
    }

    // The variables these tests name start with ZMT_; each test starts without them.
    static void forgetTestVariables()
    {
        ZPathVariables* variables = ZPathVariables::instance();
        for (const ZPathVariables::Variable& variable : variables->variables()) {
            if (variable.first.startsWith(QLatin1String("ZMT_")))
                variables->removeVariable(variable.first);
        }
        // Suppressions are dropped as a whole, not by the ZMT_ prefix. One left behind would keep
        // the dialog from asking in a later test.
        variables->clearSuppressed();
    }

    void writeTargetItem(
        const QString& name, const QString& title, const QString& target, const QString& inputParameters = QString())
    {
        ItemSpec spec;
        spec.image = solidImage({200, 100}, Qt::gray);
        spec.title = title;
        spec.targetType = QStringLiteral("file");
        spec.target = target;
        // Without parameters the key is left out altogether, so such an item offers the scan
        // nothing but its target.
        if (!inputParameters.isEmpty())
            spec.settings.insert(QStringLiteral("inputParameters"), inputParameters);
        writeItem(name, spec);
    }

    // Opens an environment placing `names` bottom-most first.
    QString openBoard(const QString& envName, const QStringList& names, const ZEnvironmentData& header = {})
    {
        QList<ZItemPlacement> placements;
        // A name may occur more than once, which places the same item again. Items are 200 wide
        // and 300 apart, so they never overlap, yet their order in the list still sets the
        // stacking.
        for (int i = 0; i < names.size(); ++i)
            placements.append({names[i], 1.0, QSize(200, 100), QPointF(300.0 * i, 100)});
        const QString path = writeEnv(envName, header, placements);
        // A board the test already has is used again, so a second open in one test replaces the
        // environment and not the window.
        if (!board)
            makeBoard();
        EXPECT_TRUE(board->open(path));
        return path;
    }

    // Placements of one item share an entry, true as soon as one of them has the badge. A false
    // therefore means that no placement of the item is badged.
    QMap<QString, bool> badges() const
    {
        QMap<QString, bool> result;
        for (const ZGraphicsItem* graphic : board->boardItems())
            result[graphic->item()->filename] = result.value(graphic->item()->filename) || graphic->pathVarWarning();
        return result;
    }

    // Runs the scan dialog the open brings up through `answer`; false when none came.
    bool answerScanDialog(const std::function<void(ZPathVariablesScanDialog*)>& answer)
    {
        bool shown = false;
        // The handler is set up before events run, because a modal dialog holds up the code that
        // opened it and could not be answered from here afterwards.
        onNextModal<ZPathVariablesScanDialog>(
            [&](ZPathVariablesScanDialog* dialog) {
                shown = true;
                answer(dialog);
            },
            200);
        // The scan runs from the event loop after open() has returned, so nothing would be asked
        // without this.
        pump(250);
        return shown;
    }
};

} // namespace

TEST_F(BoardPathVariablesTest, ScanAsksForUndefinedVariablesWithTheTitlesOfTheirItems)
{
    // ZMT_FILMS occurs in the film's target and in the book's parameters, so both places have to
    // be scanned for the book to be listed under it.
    writeTargetItem(QStringLiteral("film"), QStringLiteral("Film"), QStringLiteral("${ZMT_FILMS}/a.mkv"));
    writeTargetItem(QStringLiteral("book"), QStringLiteral("Book"), QStringLiteral("${ZMT_BOOKS}/b.pdf"),
        QStringLiteral("--from ${ZMT_FILMS}"));
    writeTargetItem(QStringLiteral("plain"), QStringLiteral("Plain"), QStringLiteral("/srv/plain.txt"));
    writeTargetItem(QStringLiteral("untitled"), QString(), QStringLiteral("${ZMT_BOOKS}/c.pdf"));
    // From the top the order is untitled, film, plain, book, film. ZMT_BOOKS thus collects an
    // empty title and Book, giving ", Book", and ZMT_FILMS collects Film and Book.
    openBoard(QStringLiteral("scan.env"), {"film", "book", "plain", "film", "untitled"});

    ScanDialogContent content;
    QMap<QString, bool> whileAsked;
    QWidget* parent = nullptr;
    // Everything is copied out while the dialog is up, since its labels and parent cannot be
    // relied on after it closes.
    ASSERT_TRUE(answerScanDialog([&](ZPathVariablesScanDialog* dialog) {
        content = readScanDialog(dialog);
        whileAsked = badges();
        parent = dialog->parentWidget();
        childWithText<QPushButton>(dialog, QStringLiteral("Defer"))->click();
    }));
    // Variables come in name order, not in the order they are met on the board.
    EXPECT_EQ(content.variables, QStringList({"<b>${ZMT_BOOKS}</b>", "<b>${ZMT_FILMS}</b>"}));
    // Top of the stacking order first; the film placed twice counts once; an
    // item without title adds an empty one.
    EXPECT_EQ(content.usage, QStringList({"Used by: , Book", "Used by: Film, Book"}));
    EXPECT_EQ(parent, window.get());
    const QMap<QString, bool> expected{{"film", true}, {"book", true}, {"plain", false}, {"untitled", true}};
    EXPECT_EQ(whileAsked, expected) << "badges are set before the dialog";
    EXPECT_EQ(badges(), expected) << "deferring leaves them";
}

TEST_F(BoardPathVariablesTest, ValuesEnteredInTheDialogClearTheBadges)
{
    writeTargetItem(QStringLiteral("song"), QStringLiteral("Song"), QStringLiteral("${ZMT_MUSIC}/s.flac"));
    writeTargetItem(QStringLiteral("clip"), QStringLiteral("Clip"), QStringLiteral("${ZMT_CLIPS}/c.mp4"));
    openBoard(QStringLiteral("enter.env"), {"song", "clip"});
    QMap<QString, bool> beforeSave;
    ASSERT_TRUE(answerScanDialog([&](ZPathVariablesScanDialog* dialog) {
        beforeSave = badges();
        const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>();
        // Protects the index below. A failure here leaves only the lambda, not the test.
        ASSERT_EQ(edits.size(), 2);
        // The spaces around the value are trimmed before it is stored. The second field, for
        // ZMT_MUSIC, stays empty, which leaves that variable undefined and the song badged.
        edits[0]->setText(QStringLiteral("  /media/clips  ")); // rows in name order: ZMT_CLIPS first
        childWithText<QPushButton>(dialog, QStringLiteral("Save"))->click();
    }));
    EXPECT_EQ(beforeSave, (QMap<QString, bool>{{"song", true}, {"clip", true}}));
    EXPECT_EQ(ZPathVariables::instance()->value(QStringLiteral("ZMT_CLIPS")), QStringLiteral("/media/clips"));
    EXPECT_EQ(badges(), (QMap<QString, bool>{{"song", true}, {"clip", false}}));
}

TEST_F(BoardPathVariablesTest, DefinedVariablesOpenWithoutQuestions)
{
    ZPathVariables::instance()->setVariable(QStringLiteral("ZMT_HOME"), QStringLiteral("/home/someone"));
    writeTargetItem(QStringLiteral("home"), QStringLiteral("Home"), QStringLiteral("${ZMT_HOME}/notes.md"));
    openBoard(QStringLiteral("defined.env"), {"home"});
    // Set by hand before the scan has run, so the false at the end shows that the scan takes away
    // an outdated badge.
    board->boardItems().first()->setPathVarWarning(true);
    // No dialog is expected. The handler rejects one that comes anyway, so the test fails here
    // instead of hanging in it.
    EXPECT_FALSE(answerScanDialog([](ZPathVariablesScanDialog* dialog) { dialog->reject(); }));
    EXPECT_EQ(badges(), (QMap<QString, bool>{{"home", false}}));
}

TEST_F(BoardPathVariablesTest, SuppressedVariableIsNotAskedForButStillBadged)
{
    ZPathVariables::instance()->setSuppressed(QStringLiteral("ZMT_QUIET"), true);
    writeTargetItem(QStringLiteral("quiet"), QStringLiteral("Quiet"), QStringLiteral("${ZMT_QUIET}/q.pdf"));
    openBoard(QStringLiteral("quiet.env"), {"quiet"});
    EXPECT_FALSE(answerScanDialog([](ZPathVariablesScanDialog* dialog) { dialog->reject(); }));
    // Suppressing silences the question only: the variable still has no value, so the item keeps
    // its warning.
    EXPECT_EQ(badges(), (QMap<QString, bool>{{"quiet", true}}));
}

TEST_F(BoardPathVariablesTest, DefiningAVariableLaterClearsItsBadges)
{
    writeTargetItem(QStringLiteral("late"), QStringLiteral("Late"), QStringLiteral("${ZMT_LATE}/l.pdf"));
    openBoard(QStringLiteral("late.env"), {"late"});
    ASSERT_TRUE(answerScanDialog([](ZPathVariablesScanDialog* dialog) { dialog->reject(); }));
    EXPECT_EQ(badges(), (QMap<QString, bool>{{"late", true}}));
    ZPathVariables::instance()->setVariable(QStringLiteral("ZMT_LATE"), QStringLiteral("/late"));
    // No events are handled after setVariable(), so the board must update its badges directly from
    // that call.
    EXPECT_EQ(badges(), (QMap<QString, bool>{{"late", false}}));
}

TEST_F(BoardPathVariablesTest, RenamesRewriteTheItemsOnceAndMarkTheWindowModified)
{
    ZPathVariables::instance()->setVariable(QStringLiteral("ZMT_OLD"), QStringLiteral("/old"));
    writeTargetItem(QStringLiteral("clip"), QStringLiteral("Clip"), QStringLiteral("${ZMT_OLD}/c.mp4"));
    // The variable occurs twice in one string, so replacing only the first occurrence would be
    // caught below.
    writeTargetItem(QStringLiteral("tool"), QStringLiteral("Tool"), QStringLiteral("/bin/tool"),
        QStringLiteral("--in ${ZMT_OLD} --out ${ZMT_OLD}/x"));
    writeTargetItem(QStringLiteral("other"), QStringLiteral("Other"), QStringLiteral("/bin/other"));
    openBoard(QStringLiteral("rename.env"), {"clip", "tool", "clip", "other"});
    pump();
    // The starting point for the later check: opening alone must leave the window unmodified, or
    // the rename could not be credited with the change.
    ASSERT_FALSE(window->isWindowModified());

    // Kept in an optional so that reset() can end the capture before the checks. The lines are
    // copied out first.
    std::optional<ZTest::LogCapture> log(std::in_place, "zm.env");
    board->applyVariableRenames({{QStringLiteral("ZMT_OLD"), QStringLiteral("ZMT_NEW")}});
    const QStringList logged = log->lines();
    log.reset();

    EXPECT_TRUE(window->isWindowModified());
    // Three graphics are affected, but clip is placed twice and its record is rewritten once, so
    // clip and tool make two.
    EXPECT_TRUE(logged.contains(QStringLiteral("applyVariableRenames: updated 2 item(s)"))) << "one per record";
    // Loaded again from the library folder, so the check covers what was written to disk and not
    // just the items in memory.
    const auto clip = ZItem::loadFromDir(libraryFolder(QStringLiteral("itm")), QStringLiteral("clip"));
    const auto tool = ZItem::loadFromDir(libraryFolder(QStringLiteral("itm")), QStringLiteral("tool"));
    ASSERT_TRUE(clip && tool);
    EXPECT_EQ(clip->target, QStringLiteral("${ZMT_NEW}/c.mp4"));
    EXPECT_EQ(tool->settings.value(QStringLiteral("inputParameters")).toString(),
        QStringLiteral("--in ${ZMT_NEW} --out ${ZMT_NEW}/x"));
    // ZMT_NEW has no value here, so the rewritten items carry the badge.
    EXPECT_EQ(badges(), (QMap<QString, bool>{{"clip", true}, {"tool", true}, {"other", false}}));
}

TEST_F(BoardPathVariablesTest, RenamingAnUnusedVariableChangesNothing)
{
    writeTargetItem(QStringLiteral("fixed"), QStringLiteral("Fixed"), QStringLiteral("/srv/fixed.pdf"));
    openBoard(QStringLiteral("unused.env"), {"fixed"});
    pump();
    std::optional<ZTest::LogCapture> log(std::in_place, "zm.env");
    board->applyVariableRenames({{QStringLiteral("ZMT_NOBODY"), QStringLiteral("ZMT_ELSE")}});
    // An empty set of renames must be as quiet as one that matches no item.
    board->applyVariableRenames({});
    const QStringList logged = log->lines();
    log.reset();
    EXPECT_FALSE(window->isWindowModified());
    // The lines are joined so that any message naming the function is found, whatever count it
    // gives.
    EXPECT_FALSE(logged.join('\n').contains(QStringLiteral("applyVariableRenames")));
}

TEST_F(BoardPathVariablesTest, NavigationTabChoosesTheListAndShowsItsName)
{
    ZEnvironmentData header;
    ZWaypointStruct route;
    route.routeName = QStringLiteral("Tour");
    route.waypointOrder = {QStringLiteral("w1")};
    header.routes.insert(QStringLiteral("r1"), route);
    // Both a route and a playlist are current, so the pill's text shows which of the two lists is
    // chosen: Tour for tab 0, Show for tab 1.
    header.currentRoute = QStringLiteral("r1");
    ZPlaylistStruct playlist;
    playlist.playlistName = QStringLiteral("Show");
    header.playlists.insert(QStringLiteral("p1"), playlist);
    header.currentPlaylistId = QStringLiteral("p1");
    writeTargetItem(QStringLiteral("any"), QStringLiteral("Any"), QStringLiteral("/srv/any"));
    openBoard(QStringLiteral("tabs.env"), {"any"}, header);
    pump();
    QLabel* pill = board->contextPill();
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(board->navTab(), 0);

    board->onNavTabChanged(1);
    EXPECT_EQ(board->navTab(), 1);
    EXPECT_TRUE(pill->isVisible());
    EXPECT_EQ(pill->text(), QStringLiteral("Show"));

    // Hidden by hand so that its being visible afterwards can only come from the tab change. Tab 2
    // shows the pill again without becoming the choice.
    pill->hide();
    board->onNavTabChanged(2);
    EXPECT_EQ(board->navTab(), 1) << "the Info tab keeps the choice";
    EXPECT_TRUE(pill->isVisible());
    EXPECT_EQ(pill->text(), QStringLiteral("Show"));

    board->onNavTabChanged(0);
    EXPECT_EQ(pill->text(), QStringLiteral("Tour"));
    // An index of -1 stands for no tab and must not be stored, so the route list stays chosen.
    board->onNavTabChanged(-1);
    EXPECT_EQ(board->navTab(), 0);

    pill->hide();
    // The header defines only p1, so this id finds no playlist. The tab change is still accepted,
    // but there is no name to show and the pill stays hidden.
    board->navigationManager()->setCurrentPlaylistItem(QStringLiteral("stale"), QString());
    board->onNavTabChanged(1);
    EXPECT_EQ(board->navTab(), 1);
    EXPECT_FALSE(pill->isVisible()) << "no pill for a playlist that does not exist";
}
