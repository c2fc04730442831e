/*
 * Checks when a progress dialog shows, hides, cancels and lets waiting events run. Time comes from
 * a replaced clock that reads the fixture's counter, so a test moves time by assigning a number
 * and then calls an update, which is where the dialog decides what to do. The timing rules are a
 * table of steps run by one parameterised test; the later cases cover event handling, the cancel
 * button, the look and modal windows. Event cases post a zero-delay timer and watch whether an
 * update runs it.
 */
#include "ZProgressDialog.h"
#include "ZTestHooks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <vector>

namespace {

// Time stands still unless a test moves it.
class ProgressDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        now = 0;
        // The clock reads the member through the captured pointer, so a later assignment to it
        // takes effect at the dialog's next look at the time.
        ZTestHooks::setProgressDialogClock([this] { return now; });
    }
    // The lambda points into this fixture, so it has to be dropped before the fixture is
    // destroyed.
    void TearDown() override { ZTestHooks::setProgressDialogClock(nullptr); }

    qint64 now = 0;
};

enum class Op { Value, Label, MinimumDuration, Show };

// One call on the dialog and the visibility expected right after it.
struct Step
{
    // Milliseconds on the test clock, counted from the start of the case and not from the previous
    // step.
    qint64 at;
    Op op;
    // The new value for Value and the delay in milliseconds for MinimumDuration; Label and Show
    // ignore it.
    int arg;
    bool visibleAfter;
};

// A range and the steps to run on one fresh dialog. A range of 0 to 0 is the busy state, which has
// no end to reach.
struct TimingCase
{
    // Becomes part of the test's name, so GoogleTest needs it unique within the table and made of
    // letters, digits and underscores.
    const char* name;
    int minimum;
    int maximum;
    std::vector<Step> steps;
};

class ProgressTiming : public ProgressDialogTest, public ::testing::WithParamInterface<TimingCase>
{
};

} // namespace

TEST_P(ProgressTiming, ShowsAndHidesAtTheRightMoments)
{
    const TimingCase& c = GetParam();
    ZProgressDialog dialog(QStringLiteral("Working..."), QString(), c.minimum, c.maximum, nullptr);
    EXPECT_FALSE(dialog.isVisible()) << "never shown by construction";
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        // The clock moves before the call, because the dialog compares times inside the call
        // itself.
        now = s.at;
        switch (s.op) {
        case Op::Value:
            dialog.setValue(s.arg);
            break;
        case Op::Label:
            // The step index makes each label differ from the one before.
            dialog.setLabelText(QStringLiteral("Step %1").arg(i));
            break;
        case Op::MinimumDuration:
            dialog.setMinimumDuration(s.arg);
            break;
        case Op::Show:
            dialog.show();
            break;
        }
        // A failed expectation does not stop the loop, so one wrong step still leaves the later
        // ones reported.
        EXPECT_EQ(dialog.isVisible(), s.visibleAfter) << "step " << i << " at " << s.at << " ms";
    }
}

// The delay includes its end: set to 500 at time 0, an update at 499 stays hidden and one at 500
// shows. It counts from its own call, so set at 1000 it ends at 1500. Reaching the maximum ends
// the run, and repeating the maximum or changing the label starts no new one. A lower value does:
// after the end at 700, the value 0 at 800 starts a wait until 1300, so 1299 is still hidden. In
// the busy range a value equal to the maximum hides nothing.
INSTANTIATE_TEST_SUITE_P(Progress, ProgressTiming,
    ::testing::Values(TimingCase{"defaultDurationShowsOnFirstValue", 0, 100, {{0, Op::Value, 1, true}}},
        TimingCase{"defaultDurationShowsOnFirstLabel", 0, 100, {{0, Op::Label, 0, true}}},
        TimingCase{"zeroDurationShowsAtOnce", 0, 100, {{10, Op::MinimumDuration, 0, true}}},
        TimingCase{"hiddenUntilTheDurationHasPassed", 0, 100,
            {{0, Op::MinimumDuration, 500, false}, {0, Op::Value, 1, false}, {499, Op::Value, 2, false},
                {499, Op::Label, 0, false}, {500, Op::Value, 3, true}, {900, Op::Value, 4, true}}},
        TimingCase{"durationCountsFromItsOwnCall", 0, 100,
            {{1000, Op::MinimumDuration, 500, false}, {1499, Op::Value, 1, false}, {1500, Op::Label, 0, true}}},
        TimingCase{"workDoneBeforeTheDurationIsNeverShown", 0, 100,
            {{0, Op::MinimumDuration, 500, false}, {100, Op::Value, 50, false}, {300, Op::Value, 100, false},
                {600, Op::Value, 100, false}, {700, Op::Label, 0, false}}},
        TimingCase{"reachingTheMaximumHides", 0, 100,
            {{0, Op::MinimumDuration, 500, false}, {600, Op::Value, 10, true}, {700, Op::Value, 100, false}}},
        TimingCase{"aBusyRangeNeverFinishes", 0, 0,
            {{0, Op::MinimumDuration, 500, false}, {600, Op::Value, 1, true}, {700, Op::Value, 0, true},
                {800, Op::Value, 100, true}}},
        TimingCase{"aNewRunWaitsAnotherDurationFromItsFirstUpdate", 0, 100,
            {{0, Op::MinimumDuration, 500, false}, {600, Op::Value, 10, true}, {700, Op::Value, 100, false},
                {800, Op::Value, 0, false}, {1299, Op::Value, 1, false}, {1300, Op::Value, 2, true}}},
        TimingCase{"theNewRunsDelayHoldsForLabelsToo", 0, 100,
            {{0, Op::MinimumDuration, 500, false}, {600, Op::Value, 10, true}, {700, Op::Value, 100, false},
                {800, Op::Value, 50, false}, {1300, Op::Label, 0, true}}},
        TimingCase{"shownByTheCallerAndDrivenToTheMaximumHides", 0, 10,
            {{0, Op::MinimumDuration, 500, false}, {0, Op::Show, 0, true}, {10, Op::Value, 5, true},
                {20, Op::Value, 10, false}}}),
    [](const ::testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

// The dialog shows itself at most once a run. The update at 600 is past the delay of 500 and shows
// it; after the caller hides it, the update at 700 must not bring it back.
TEST_F(ProgressDialogTest, OnceShownAndHiddenByTheCallerItStaysHiddenForTheRun)
{
    ZProgressDialog dialog(QStringLiteral("Working..."), QString(), 0, 100, nullptr);
    dialog.setMinimumDuration(500);
    now = 600;
    dialog.setValue(10);
    ASSERT_TRUE(dialog.isVisible());
    dialog.hide();
    now = 700;
    dialog.setValue(20);
    EXPECT_FALSE(dialog.isVisible());
}

// Work on the GUI thread still lets the dialog paint: queued events run inside
// setValue while the dialog is up, and before it hides at the maximum.
TEST_F(ProgressDialogTest, UpdatesWhileVisibleRunPendingEventsBeforeHiding)
{
    ZProgressDialog dialog(QStringLiteral("Copying"), QString(), 0, 100, nullptr);
    dialog.setValue(1);
    ASSERT_TRUE(dialog.isVisible());
    bool ranWhileVisible = false;
    // A zero-delay timer fires only when events are processed. Storing the visibility from inside
    // it shows both that the last update ran events and that it did so before hiding.
    QTimer::singleShot(0, &dialog, [&] { ranWhileVisible = dialog.isVisible(); });
    dialog.setValue(100);
    EXPECT_TRUE(ranWhileVisible);
    EXPECT_FALSE(dialog.isVisible());

    // At the maximum the run is over: a hidden dialog's last update leaves
    // the event loop to the caller.
    bool ranAfterTheEnd = false;
    QTimer::singleShot(0, &dialog, [&] { ranAfterTheEnd = true; });
    dialog.setValue(100);
    EXPECT_FALSE(ranAfterTheEnd);
    // Runs the callback still waiting while the variable it writes to exists.
    QCoreApplication::processEvents();
}

// The window behind a dialog that waits its minimum duration still paints
// and answers: what was posted before the dialog shows runs within its first
// update, and later posts run a few times a second, not on every update.
TEST_F(ProgressDialogTest, EventsPostedBeforeTheDialogShowsRunWithinItsFirstUpdates)
{
    ZProgressDialog dialog(QStringLiteral("Loading environment..."), QString(), 0, 100, nullptr);
    dialog.setMinimumDuration(500);
    // Holds the clock time of each callback, so one comparison checks both how often and when
    // events ran.
    std::vector<qint64> ranAt;
    const auto post = [&] { QTimer::singleShot(0, &dialog, [&] { ranAt.push_back(now); }); };

    post();
    dialog.setValue(1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(ranAt, std::vector<qint64>{0}) << "the first update lets the waiting event run";

    post();
    // Just 10 ms after the last turn, so the posted event has to stay in the queue.
    now = 10;
    dialog.setValue(2);
    EXPECT_EQ(ranAt.size(), 1u) << "the next turn comes a moment later, not on every update";
    // 60 ms after the turn at 0 the next one is due. The label and the value are both updates, and
    // the single waiting event runs once between them.
    now = 60;
    dialog.setLabelText(QStringLiteral("Loading environment... 3"));
    dialog.setValue(3);
    EXPECT_EQ(ranAt, (std::vector<qint64>{0, 60}));
    EXPECT_FALSE(dialog.isVisible());

    // Shown once the duration is up, it lets events run on every update.
    post();
    // Exactly the full delay, so this update both shows the dialog and runs the event posted
    // before it.
    now = 500;
    dialog.setValue(4);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(ranAt, (std::vector<qint64>{0, 60, 500}));
}

TEST_F(ProgressDialogTest, CancelHidesThenSignalsAndStopsAllUpdates)
{
    ZProgressDialog dialog(QStringLiteral("Importing canvas..."), QStringLiteral("Stop"), 0, 100, nullptr);
    dialog.setValue(10);
    ASSERT_TRUE(dialog.isVisible());
    // One entry for each signal, holding the visibility at that moment: a single false means one
    // signal, sent after hiding.
    std::vector<bool> visibleAtSignal;
    QObject::connect(
        &dialog, &ZProgressDialog::canceled, &dialog, [&] { visibleAtSignal.push_back(dialog.isVisible()); });

    ASSERT_NE(dialog.cancelButton(), nullptr);
    dialog.cancelButton()->click();

    EXPECT_TRUE(dialog.wasCanceled());
    EXPECT_EQ(visibleAtSignal, std::vector<bool>{false});
    dialog.setValue(50);
    // A canceled dialog ignores new values, so the one from before the cancel stays.
    EXPECT_EQ(dialog.value(), 10);
    EXPECT_FALSE(dialog.isVisible());
    dialog.setLabelText(QStringLiteral("Still there?"));
    EXPECT_FALSE(dialog.isVisible());
    dialog.cancel();
    EXPECT_EQ(visibleAtSignal.size(), 2u) << "one signal per cancel() call";
    EXPECT_TRUE(dialog.wasCanceled());
}

TEST_F(ProgressDialogTest, CancelButtonCanBeRenamedReplacedAndRemoved)
{
    ZProgressDialog plain(QStringLiteral("Loading environment..."), nullptr);
    EXPECT_EQ(plain.cancelButton(), nullptr);
    // Renaming acts on an existing button and must not create one for a dialog built without it.
    plain.setCancelButtonText(QStringLiteral("Stop"));
    EXPECT_EQ(plain.cancelButton(), nullptr);
    EXPECT_TRUE(plain.findChildren<QPushButton*>().isEmpty());

    ZProgressDialog dialog(QStringLiteral("Importing"), QStringLiteral("Stop"), 0, 0, nullptr);
    dialog.setCancelButtonText(QStringLiteral("Halt"));
    EXPECT_EQ(dialog.cancelButton()->text(), QStringLiteral("Halt"));

    // QPointer turns null when its object is deleted, which lets the test see the deletion without
    // touching a dead button.
    QPointer<QPushButton> original = dialog.cancelButton();
    auto* replacement = new QPushButton(QStringLiteral("Abort"));
    dialog.setCancelButton(replacement);
    EXPECT_EQ(dialog.cancelButton(), replacement);
    EXPECT_EQ(replacement->parentWidget(), &dialog);
    EXPECT_GE(dialog.layout()->indexOf(replacement), 0);
    // An object given to deleteLater() lives until its DeferredDelete event is delivered. This
    // delivers those events without running the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(original.isNull());

    dialog.setCancelButton(replacement); // the same button again is kept
    // Had setting the same button again scheduled it for deletion, it would be destroyed here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dialog.cancelButton(), replacement);

    QSignalSpy canceled(&dialog, &ZProgressDialog::canceled);
    replacement->click();
    // Exactly one signal also shows that passing the button twice did not connect its click twice.
    EXPECT_EQ(canceled.count(), 1);

    QPointer<QPushButton> last = replacement;
    dialog.setCancelButton(nullptr);
    EXPECT_EQ(dialog.cancelButton(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The dialog owns the button it was given, so removing it deletes it as well.
    EXPECT_TRUE(last.isNull());
}

TEST_F(ProgressDialogTest, LooksLikeANarrowDarkPanel)
{
    ZProgressDialog dialog(QStringLiteral("Copying File to Item Storage"), QStringLiteral("Stop"), 0, 3, nullptr);
    // Equal minimum and maximum widths fix the width at 360, while the height may follow the
    // wrapped label.
    EXPECT_EQ(dialog.minimumWidth(), 360);
    EXPECT_EQ(dialog.maximumWidth(), 360);
    EXPECT_EQ(dialog.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(dialog.sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_TRUE(dialog.windowTitle().isEmpty());
    EXPECT_EQ(dialog.layout()->contentsMargins(), QMargins(20, 18, 20, 16));
    EXPECT_EQ(dialog.layout()->spacing(), 10);

    const auto* label = dialog.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Copying File to Item Storage"));
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignVCenter);

    const auto* bar = dialog.findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->maximumHeight(), 8);
    EXPECT_FALSE(bar->isTextVisible());
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 3);

    // Compared character by character, double spaces included, so even a change of layout in the
    // style sheet has to be repeated here.
    EXPECT_EQ(dialog.styleSheet(),
        QStringLiteral("ZProgressDialog {  background: #2d2d2a;  border: 1px solid rgba(255,255,255,18);}"
                       "QLabel {  color: #d8d8d8;  font-size: 12px;}QProgressBar {  border: none;  "
                       "border-radius: 4px;  background: rgba(255,255,255,10);}QProgressBar::chunk {  "
                       "border-radius: 4px;  background: qlineargradient(x1:0, y1:0, x2:1, y2:0,    stop:0 "
                       "#20a4f3, stop:1 #59f8e8);}QPushButton {  color: #20a4f3;  background: transparent;  "
                       "border: 1px solid #20a4f3;  border-radius: 3px;  padding: 3px 12px;  font-size: "
                       "11px;}QPushButton:hover { background: rgba(32,164,243,25); }"));

    // The form with a parent alone starts in the busy range, with an empty label.
    ZProgressDialog shortForm(nullptr);
    EXPECT_EQ(shortForm.minimum(), 0);
    EXPECT_EQ(shortForm.maximum(), 0);
    EXPECT_TRUE(shortForm.labelText().isEmpty());
}

// This dialog has no delay set, so a first value or label would show it at once. Changing the
// range does not count as such an update.
TEST_F(ProgressDialogTest, RangeChangesDoNotShowTheDialog)
{
    ZProgressDialog dialog(nullptr);
    dialog.setRange(0, 10);
    dialog.setMaximum(20);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.maximum(), 20);
}

// Work that runs in slices from the event loop gives input its turns between
// the slices: its updates run nothing, hidden or shown, so nothing held back
// from input inside them waits for the work to end.
TEST_F(ProgressDialogTest, UpdatesOfWorkInTheEventLoopRunNoEvents)
{
    ZProgressDialog dialog(QStringLiteral("Updating index..."), QString(), 0, 100, nullptr);
    dialog.setUpdatesRunEvents(false);
    dialog.setMinimumDuration(500);
    int ran = 0;
    QTimer::singleShot(0, &dialog, [&] { ++ran; });
    // The values sent are 0, 10, 60 and 70. They stay below the maximum so the dialog does not
    // hide, and the times pass the delay of 500 between the second and the third.
    for (const qint64 at : {0, 100, 600, 700}) {
        now = at;
        dialog.setValue(int(at / 10));
    }
    EXPECT_TRUE(dialog.isVisible()) << "it still shows after its delay";
    EXPECT_EQ(ran, 0);
    // The timer was held back, not lost: it runs as soon as the caller processes events.
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1);
}

// A box another window asks the user to answer keeps the dialog from showing
// over it; the first update after the box has gone shows it. A box of the
// dialog's own window chain is where the work runs: the dialog shows over it.
TEST_F(ProgressDialogTest, ItWaitsForAModalBoxOfAnotherWindowButNotForItsOwn)
{
    QWidget board;
    board.show();
    QDialog asking;
    asking.setModal(true);
    asking.show();
    // The rest of the case means nothing unless the box really is the active modal window.
    ASSERT_EQ(QApplication::activeModalWidget(), &asking);

    ZProgressDialog dialog(QStringLiteral("Updating index..."), QString(), 0, 100, &board);
    dialog.setUpdatesRunEvents(false);
    dialog.setMinimumDuration(500);
    // Already past the delay of 500, so the foreign box is the one thing keeping the dialog
    // hidden.
    now = 600;
    dialog.setValue(1);
    dialog.setLabelText(QStringLiteral("Rebuilding items..."));
    EXPECT_FALSE(dialog.isVisible());
    asking.hide();
    now = 700;
    dialog.setValue(2);
    EXPECT_TRUE(dialog.isVisible());

    // This box is the parent of the next dialog and so part of its own window chain.
    QDialog own(&board);
    own.setModal(true);
    own.show();
    ZProgressDialog inside(QStringLiteral("Copying"), QString(), 0, 100, &own);
    inside.setMinimumDuration(500);
    // The second delay was set while the clock stood at 700, so it ended at 1200 and the dialog is
    // due.
    now = 1300;
    inside.setValue(1);
    EXPECT_TRUE(inside.isVisible());
}
