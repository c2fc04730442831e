// The main window's first-use tips, its reaction to settings changed by the
// agent or the preferences window, and controller focus: the widget that
// holds the controller and the window the focus chord brings forward.
#include "tst_window_fixtures.h"

#include "ZGamepadFocus.h"
#include "ZGamepadReceiver.h"
#include "ZItemRepository.h"
#include "ZLogging.h"
#include "ZProgressDialog.h"
#include "ZTestHooks.h"
#include "ZTheme.h"
#include "ZWidgetPrompt.h"

#include "ZTestLog.h"
#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTest>

using namespace WindowFixture;

namespace {

// Tips are recognised by how their text begins, so the rest of the wording may change freely. If
// the opening words change, tipsShown() returns the whole text instead of "edit" or "nav" and the
// comparisons fail.
const QString EditTip = QStringLiteral("Welcome to Zelmor! This is a new Environment");
const QString NavTip = QStringLiteral("For smooth navigation, hold ctrl/shift");

class WindowTips : public WindowTest
{
protected:
    // The base set-up has to run first: it calls skipFirstUseTips(), and removing the two keys
    // after it makes both tips wanted again. In the other order the tips would stay hidden.
    void SetUp() override
    {
        WindowTest::SetUp();
        QSettings().remove(QStringLiteral("hideEditTip"));
        QSettings().remove(QStringLiteral("hideNavTip"));
    }
    // Picks the tips out of everything the scripted prompt was asked, by the text of their tick
    // box, and keeps their order. Each one is also checked for having no parent, the Information
    // kind and a lone Ok button, so every test that calls this checks the form of the tips as
    // well. An unknown text is returned whole, which makes the failure message readable.
    QStringList tipsShown() const
    {
        QStringList tips;
        for (const ZPrompt::Message& message : prompt->asked) {
            if (message.checkBoxText == QLatin1String("Do Not Show This Again")) {
                EXPECT_EQ(message.parent, nullptr);
                EXPECT_EQ(message.kind, ZPrompt::Kind::Information);
                EXPECT_EQ(message.buttons, ZPrompt::Buttons(ZPrompt::Ok));
                tips.append(message.text.startsWith(EditTip) ? QStringLiteral("edit")
                        : message.text.startsWith(NavTip)    ? QStringLiteral("nav")
                                                             : message.text);
            }
        }
        return tips;
    }
};

// The text has to match exactly, including case and any "&" for a mnemonic. Returns the first
// match among all nested children, or null when no action carries the text.
QAction* findAction(ZWindow* window, const QString& text)
{
    const QList<QAction*> actions = window->findChildren<QAction*>();
    for (QAction* action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Overrides nothing, so it only serves to tell a widget that has the controller interface from one
// that has not.
class Receiver : public QWidget, public ZGamepadReceiver
{
};

using WindowSettingsElsewhere = WindowTest;
using WindowController = WindowTest;

} // namespace

TEST_F(WindowTips, AFirstStartShowsTheEditTipThenTheNavTipAndATickStoresOnlyItsKey)
{
    // The answers go to the boxes in the order they open: true ticks the edit tip, false leaves
    // the nav tip unticked. They must be set before the window is built, because both tips are
    // asked by the time newWindow() returns.
    prompt->checkBoxAnswers = {true, false};
    newWindow();
    EXPECT_EQ(tipsShown(), (QStringList{"edit", "nav"}));
    QSettings settings;
    // Only the ticked box leaves a key behind. Storing false for the other would still fail the
    // second check, which tests that the key is absent.
    EXPECT_TRUE(settings.value(QStringLiteral("hideEditTip")).toBool());
    EXPECT_FALSE(settings.contains(QStringLiteral("hideNavTip")));

    // The next window shows only the tip still wanted.
    prompt->asked.clear();
    newWindow();
    EXPECT_EQ(tipsShown(), QStringList{"nav"});
}

namespace {

// The index pass's progress box of `window`, when it shows.
ZProgressDialog* shownProgress(const ZWindow* window)
{
    // A dialog that exists but is hidden counts as not shown, so null means either no box or one
    // still waiting.
    for (ZProgressDialog* dialog : window->findChildren<ZProgressDialog*>()) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

// A first start on a library never indexed: the welcome comes first and its
// OK answers while the first index is made; the index's progress box does
// not show over the welcome or the tip after it, and shows once they have
// gone while the pass still runs.
TEST_F(WindowTips, TheWelcomeAnswersWhileTheFirstIndexIsMadeAndTheProgressWaitsForIt)
{
    // The pass must outlast both tips. The welcome is answered only after 20 items are done, which
    // leaves most of the 300 for the checks that follow.
    constexpr int Items = 300;
    for (int i = 0; i < Items; ++i)
        writeItem(QStringLiteral("first%1").arg(i));
    // The real message boxes, a pass of one step a slice (so that it lasts
    // many turns of the event loop), and a clock past the box's delay.
    ZPrompt::setHandler(std::make_unique<ZWidgetPrompt>());
    ZItemRepository::setSliceBudgetMs(0);
    // Each reading of the clock is 100 ms later than the one before (100, 200, 300), so the box's
    // delay runs out by the number of readings and not by real time.
    qint64 now = 0;
    ZTestHooks::setProgressDialogClock([&now] { return now += 100; });
    // The clock and the slice budget outlive the test, so the guard puts them back even when an
    // ASSERT returns early. It is declared after `now` and therefore runs before `now` goes out of
    // scope, which the clock refers to.
    const auto restore = qScopeGuard([] {
        ZTestHooks::setProgressDialogClock(nullptr);
        ZItemRepository::setSliceBudgetMs(ZItemRepository::DefaultSliceBudgetMs);
    });

    // Filled in by the modal callbacks and checked once newWindow() has returned. The scripted
    // prompt's record is of no use here, since the real message boxes have taken its place.
    struct Seen
    {
        QStringList tips;
        bool passRanUnderTheWelcome = false;
        bool progressOverATip = false;
        bool passRunningAfterTheTips = false;
    } seen;
    // The callbacks run while newWindow() is still at work and its result is not yet assigned, so
    // the window is looked up in the list of windows. Gives null while that list is empty.
    const auto index = [] {
        const QList<ZWindow*> windows = ZWindow::windows();
        return windows.isEmpty() ? nullptr : windows.first()->board()->itemIndex();
    };
    // Notes the tip and whether a progress box is visible before it clicks the button, because the
    // click ends the box and with it the moment to be checked. The ASSERT leaves only this lambda,
    // not the test.
    const auto answerTip = [&](QMessageBox* box) {
        seen.tips.append(box->text().startsWith(EditTip) ? QStringLiteral("edit") : QStringLiteral("nav"));
        if (ZProgressDialog* over = shownProgress(ZWindow::windows().value(0)))
            seen.progressOverATip = over->isVisible();
        QAbstractButton* ok = box->buttons().value(0);
        ASSERT_TRUE(ok);
        QTest::mouseClick(ok, Qt::LeftButton);
    };
    // Must be registered before the window is built: the welcome blocks inside newWindow() until
    // this callback has clicked it away.
    ZTest::onNextModal<QMessageBox>([&](QMessageBox* welcome) {
        // The pass goes on under the welcome, and the box waits for it.
        seen.passRanUnderTheWelcome = QTest::qWaitFor([&] {
            ZItemRepository* repository = index();
            return repository && repository->isPassActive() && repository->passItemsDone() >= 20;
        });
        // The callback for the second tip is registered before the welcome is answered, because
        // the nav tip follows as soon as the welcome closes.
        ZTest::onNextModal<QMessageBox>([&](QMessageBox* navTip) {
            answerTip(navTip);
            seen.passRunningAfterTheTips = index() && index()->isPassActive();
        });
        answerTip(welcome);
    });
    ZWindow* window = newWindow();

    EXPECT_EQ(seen.tips, (QStringList{"edit", "nav"}));
    EXPECT_TRUE(seen.passRanUnderTheWelcome);
    EXPECT_FALSE(seen.progressOverATip);
    ASSERT_TRUE(seen.passRunningAfterTheTips) << "the pass ended too soon to see its box";
    bool shownDuringThePass = false;
    // Polls until the pass ends and remembers whether the box was visible at any poll while the
    // pass was active. Looking only afterwards would prove nothing, as the box belongs to a pass
    // that is then over.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shownDuringThePass = shownDuringThePass || (shownProgress(window) && index()->isPassActive());
            return !index()->isPassActive();
        },
        60000));
    EXPECT_TRUE(shownDuringThePass) << "the box shows once the tips have gone";
    // The count stays readable after the pass and shows that no item was skipped while the tips
    // were open.
    EXPECT_EQ(index()->passItemsDone(), Items);
}

TEST_F(WindowTips, KindsChooseTheirTipsAndHiddenTipsStayHidden)
{
    // Hides the tips while the window is built, so that nothing but the showTip() calls below asks
    // anything. The keys are removed again afterwards, so that a hidden tip comes only from the
    // table.
    ZTest::skipFirstUseTips();
    ZWindow* window = newWindow();
    QSettings().remove(QStringLiteral("hideEditTip"));
    QSettings().remove(QStringLiteral("hideNavTip"));
    // Each kind obeys its own key: with hideNavTip set, "edit" still shows and "nav" does not.
    const struct
    {
        const char* kind;
        bool hideNav;
        QStringList shown;
    } cases[] = {
        {"nav", false, {"nav"}},
        {"edit", true, {"edit"}},
        {"nav", true, {}},
        {"Edit", false, {}}, // kinds are compared case-sensitively
        {"other", false, {}},
    };
    for (const auto& c : cases) {
        prompt->asked.clear();
        QSettings().setValue(QStringLiteral("hideNavTip"), c.hideNav);
        window->showTip(QLatin1String(c.kind));
        EXPECT_EQ(tipsShown(), c.shown) << c.kind;
    }
    EXPECT_FALSE(QSettings().contains(QStringLiteral("hideEditTip"))) << "an unticked box stores nothing";
}

TEST_F(WindowTips, AWindowOpeningAFileShowsOnlyTheNavTip)
{
    writeItem(QStringLiteral("one"));
    const QString path = writeEnv(envPath(QStringLiteral("tips.env")), {QStringLiteral("one")});
    // The command line names an existing environment, so the welcome to a new one is left out
    // although its key is not set.
    windowFor(path);
    EXPECT_EQ(tipsShown(), QStringList{"nav"});
}

TEST_F(WindowTips, AnExistingEnvironmentOpenedInANewWindowShowsNoWelcomeToANewOne)
{
    writeItem(QStringLiteral("one"));
    const QString item = writeEnv(envPath(QStringLiteral("from-item.env")), {QStringLiteral("one")});
    const QString linked = writeEnv(envPath(QStringLiteral("linked.env")), {QStringLiteral("one")});
    // Its tips are left unticked, so both stay wanted.
    ZWindow* first = newWindow();

    const struct
    {
        const char* how;
        // The two ways of opening take different arguments, so each is wrapped in a call without
        // any.
        std::function<void()> open;
    } cases[] = {
        {"opened from an item", [&] { first->openInNewWindow(item); }},
        {"a linked environment", [&] { first->openLinkedEnvironment(linked, {}); }},
    };
    for (const auto& c : cases) {
        // Drops the tips of the first window and of the previous case, so that only those of the
        // window just opened are counted.
        prompt->asked.clear();
        c.open();
        pump();
        EXPECT_EQ(tipsShown(), QStringList{"nav"}) << c.how;
    }
    // The first window and one new window for each case: neither call reused the first window for
    // its file.
    EXPECT_EQ(ZWindow::windows().size(), 3);
    EXPECT_NE(ZWindow::findByFilename(item), nullptr);
    EXPECT_NE(ZWindow::findByFilename(linked), nullptr);
}

TEST_F(WindowSettingsElsewhere, EachChangedSettingReachesItsEntryOrService)
{
    ZWindow* window = newWindow();
    ZWindow* other = newWindow();
    QAction* verbose = findAction(window, QStringLiteral("Verbose Logging"));
    ASSERT_TRUE(verbose);
    int verboseHandlerRuns = 0;
    UiLog log;
    // Counts the entry's toggled signal. It stays at zero only if the check mark is changed
    // without sending the signal, which would otherwise look like a click by the user.
    QObject::connect(verbose, &QAction::toggled, window, [&] { ++verboseHandlerRuns; });

    window->onAgentSettingChanged(QStringLiteral("darkMode"), true);
    EXPECT_EQ(ZTheme::mode(), ZTheme::Dark);
    window->onAgentSettingChanged(QStringLiteral("darkMode"), false);
    EXPECT_EQ(ZTheme::mode(), ZTheme::Light);

    const struct
    {
        const char* key;
        const char* entry;
    } toggles[] = {
        {"performance/loadAllImagesInMemory", "Load All Images at Startup (RAM-intensive)"},
        {"performance/preload3dViewer", "Preload 3D Viewer on Startup (faster first load, no flash)"},
        {"performance/smoothTextZoom", "Smooth Text Zoom (cache labels while zooming)"},
    };
    // For each key both the menu entry and the stored value must follow, so that the menu and the
    // settings cannot disagree.
    for (const auto& toggle : toggles) {
        window->onAgentSettingChanged(QLatin1String(toggle.key), true);
        EXPECT_TRUE(findAction(window, QLatin1String(toggle.entry))->isChecked()) << toggle.key;
        EXPECT_TRUE(QSettings().value(QLatin1String(toggle.key)).toBool()) << toggle.key;
    }
    // Only `window` was told of the change, yet the board of the other window has it too.
    EXPECT_TRUE(other->board()->smoothTextZoom()) << "smooth text zoom reaches every board";

    window->onAgentSettingChanged(QStringLiteral("logLevel"), QStringLiteral("debug"));
    EXPECT_TRUE(verbose->isChecked());
    EXPECT_EQ(QSettings().value(QStringLiteral("logLevel")).toString(), QStringLiteral("debug"));
    window->onAgentSettingChanged(QStringLiteral("logLevel"), QString());
    EXPECT_FALSE(verbose->isChecked());
    EXPECT_EQ(QSettings().value(QStringLiteral("logLevel")).toString(), QStringLiteral("normal"));
    EXPECT_EQ(verboseHandlerRuns, 0) << "the entry follows without running its handler";
    EXPECT_FALSE(log.contains(QStringLiteral("Log level changed to: debug")));

    // Unknown keys change nothing.
    window->onAgentSettingChanged(QStringLiteral("agent/openrouterX"), 1);
    window->onAgentSettingChanged(QStringLiteral("somethingElse"), true);
    EXPECT_FALSE(verbose->isChecked());
}

TEST_F(WindowSettingsElsewhere, ProviderKeysRebuildTheClientOnlyWithTheirSlash)
{
    ZWindow* window = newWindow();
    // A provider's name counts only as a whole path part: "agent/openrouter/apiKey" rebuilds,
    // while "agent/openrouterModel" merely begins with the same letters and does not. The other
    // keys that rebuild are matched by their full name.
    const struct
    {
        const char* key;
        bool rebuilds;
    } cases[] = {
        {"agent/provider", true},
        {"agent/openai/model", true},
        {"agent/openrouter/apiKey", true},
        {"agent/localModelId", true},
        {"agent/model", true},
        {"agent/openrouter", false},
        {"agent/openrouterModel", false},
        {"agent/openaiKey", false},
        {"agent/undoDepth", false},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps the line of one rebuild from being counted for the
        // next key.
        std::optional<ZTest::LogCapture> log(std::in_place);
        // The rebuild is recognised by its line in the log, so debug output is switched on for
        // this one call and then put back. The category is handed out as const, but setEnabled()
        // needs it writable.
        auto& category = const_cast<QLoggingCategory&>(lcUI());
        const bool debugWasOn = category.isDebugEnabled();
        category.setEnabled(QtDebugMsg, true);
        window->onAgentSettingChanged(QLatin1String(c.key), QStringLiteral("x"));
        category.setEnabled(QtDebugMsg, debugWasOn);
        const QStringList lines = log->lines();
        log.reset();
        EXPECT_EQ(lines.contains(QStringLiteral("rebuildAgentLlmClient")), c.rebuilds) << c.key;
    }
}

TEST_F(WindowController, TheTargetIsSetAndClearedByItsOwnWidgetOnly)
{
    ZWindow* window = newWindow();
    // Neither widget has a parent, so the test has to delete both itself.
    auto* first = new Receiver;
    auto* plain = new QWidget;

    // The first steps go through the board's signals and so cover their connection to the window;
    // the later ones call acquireGamepad() directly.
    emit window->board()->gamepadAcquireRequested(first);
    EXPECT_EQ(window->gamepadTarget(), first);
    // The interface is the second base class, so its address differs from the widget's and the
    // cast has to adjust the pointer before the two are compared.
    EXPECT_EQ(window->gamepadReceiver(), static_cast<ZGamepadReceiver*>(first));

    emit window->board()->gamepadReleaseRequested(plain);
    EXPECT_EQ(window->gamepadTarget(), first) << "a release by another widget does nothing";

    emit window->board()->gamepadReleaseRequested(first);
    EXPECT_EQ(window->gamepadTarget(), nullptr);
    EXPECT_EQ(window->gamepadReceiver(), nullptr);

    // A widget without the interface holds the target without a receiver.
    window->acquireGamepad(plain);
    EXPECT_EQ(window->gamepadTarget(), plain);
    EXPECT_EQ(window->gamepadReceiver(), nullptr);

    // The destroyed target leaves the window without one.
    window->acquireGamepad(first);
    // Base classes are destroyed in reverse order, so the interface part is gone before the
    // QWidget part. The window must drop its receiver pointer without asking the dying widget for
    // it.
    delete first;
    EXPECT_EQ(window->gamepadTarget(), nullptr);
    EXPECT_EQ(window->gamepadReceiver(), nullptr);

    // A widget that acquired earlier and dies later leaves the newer target alone.
    auto* older = new Receiver;
    auto* newer = new Receiver;
    window->acquireGamepad(older);
    window->acquireGamepad(newer);
    delete older;
    EXPECT_EQ(window->gamepadTarget(), newer);
    EXPECT_EQ(window->gamepadReceiver(), static_cast<ZGamepadReceiver*>(newer));
    delete newer;
    delete plain;

    window->acquireGamepad(nullptr);
    EXPECT_EQ(window->gamepadTarget(), nullptr);
    EXPECT_EQ(window->gamepadReceiver(), nullptr);
}

TEST_F(WindowController, TheFocusChordAnswersOnlyInTheLastActiveWindow)
{
    ZWindow* first = newWindow();
    ZWindow* second = newWindow();
    int resumed = 0;
    // The hook stays set beyond this scope and refers to the local counter, so it is removed at
    // the end of the test.
    ZGamepadFocus::setResumeHook([&] { ++resumed; });
    QApplication::setActiveWindow(first);
    pump();
    ASSERT_EQ(ZWindow::lastActive(), first);
    // Minimised so that the chord has something to undo: the window must come back, not just be
    // counted.
    first->showMinimized();
    pump();

    // The window that must stay silent is asked first, while the count is still zero, so a wrong
    // answer cannot hide behind a right one.
    second->gamepadFocusGrab();
    EXPECT_EQ(resumed, 0) << "only the last active window answers";
    first->gamepadFocusGrab();
    EXPECT_EQ(resumed, 1);
    EXPECT_FALSE(first->isMinimized());
    EXPECT_TRUE(first->isVisible());

    // With the last active window gone, the remaining one answers.
    first->close();
    // The closed window must really be gone before the next chord, or it could still count as the
    // last active one.
    flushDeletes();
    second->gamepadFocusGrab();
    EXPECT_EQ(resumed, 2);
    ZGamepadFocus::setResumeHook(nullptr);
}
