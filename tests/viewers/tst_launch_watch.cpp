// The launch watch over real windows and real processes: when it reports
// that an opened viewer or program finished, when it stays silent, and that
// a notice from before never ends a newer watch.
#include "tst_viewer_test_support.h"

#include "ZLaunchWatch.h"

#include <gtest/gtest.h>

#include <QHideEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QWidget>

#include <memory>

using namespace ViewerTest;

// The spies are built from the address of the watch, so the watch has to stay declared above them.
// Every test gets its own fixture object, so the counts start at zero and no notice carries over
// from another test.
class LaunchWatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Child processes inherit this environment, so the settings must be in place before a test
        // starts one.
        qputenv("ZM_RECORD_FILE", (ZTest::scratchDir(QStringLiteral("watch")) + QStringLiteral("/runs")).toUtf8());
        qunsetenv("ZM_RECORD_MODE");
    }
    void TearDown() override { qunsetenv("ZM_RECORD_MODE"); }

    ZLaunchWatch watch;
    QSignalSpy ended{&watch, &ZLaunchWatch::ended};
    QSignalSpy untracked{&watch, &ZLaunchWatch::untracked};
};

TEST_F(LaunchWatch, AWindowShownThenHiddenEndsOnce)
{
    QWidget window;
    watch.watchWindow(&window);
    window.show();
    ZTest::pump();
    window.hide();
    EXPECT_EQ(ended.count(), 0) << "the notice is delivered later, never from inside the hide";
    ZTest::pump();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(watch.isIdle());
    // The watch went idle with the first notice, so a second show and hide of the same window must
    // leave the count at 1.
    window.show();
    ZTest::pump();
    window.hide();
    ZTest::pump();
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(LaunchWatch, AHideBeforeTheWindowWasEverShownDoesNotEnd)
{
    QWidget window;
    watch.watchWindow(&window);
    // A window that is not shown gets no hide event from hide(), so the event is built and sent by
    // hand.
    QHideEvent hide;
    QCoreApplication::sendEvent(&window, &hide);
    ZTest::pump();
    EXPECT_EQ(ended.count(), 0);
}

TEST_F(LaunchWatch, MinimisingDoesNotEndClosingDoes)
{
    QWidget window;
    window.show();
    ZTest::pump();
    watch.watchWindow(&window);
    window.setWindowState(Qt::WindowMinimized);
    // What the window system sends when it iconifies the window.
    QHideEvent hide;
    QCoreApplication::sendEvent(&window, &hide);
    ZTest::pump();
    EXPECT_EQ(ended.count(), 0);
    // Undoing the minimised state first makes the close below a real one; the watch must still be
    // active after the ignored hide.
    window.setWindowState(Qt::WindowNoState);
    window.show();
    ZTest::pump();
    window.close();
    ZTest::pump();
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(LaunchWatch, ClearBetweenHideAndDeliveryDropsTheNotice)
{
    QWidget window;
    window.show();
    watch.watchWindow(&window);
    window.hide();
    // The hide has already queued its notice, and no event loop has run since. Clearing must
    // therefore reach a notice that is already on its way, not just stop later ones.
    watch.clear();
    ZTest::pump();
    EXPECT_EQ(ended.count(), 0);
}

TEST_F(LaunchWatch, ANewWatchDropsTheNoticeOfTheOldOne)
{
    QWidget first;
    QWidget second;
    first.show();
    second.show();
    watch.watchWindow(&first);
    first.hide();
    watch.watchWindow(&second);
    ZTest::pump();
    EXPECT_EQ(ended.count(), 0);
    // Two things are checked: the first window's notice is lost, and losing it has not ended the
    // watch on the second window.
    EXPECT_FALSE(watch.isIdle());
    second.hide();
    ZTest::pump();
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(LaunchWatch, AWindowDeletedWithoutHidingEnds)
{
    auto* window = new QWidget;
    watch.watchWindow(window);
    // The window was not shown, so there is no shown-then-hidden sequence to go by; destruction
    // alone has to count as the end.
    delete window;
    ZTest::pump();
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(LaunchWatch, AnExtraEndSourceIsCutByClear)
{
    QWidget window;
    QWidget trigger;
    watch.watchWindow(&window);
    // The caller stores the connection in the watch, which hands its lifetime over: clear() must
    // disconnect it, or the title change below would post an end to a cleared watch.
    watch.extraEndConnection = QObject::connect(&trigger, &QWidget::windowTitleChanged, &watch, &ZLaunchWatch::postEnd);
    watch.clear();
    trigger.setWindowTitle(QStringLiteral("done"));
    ZTest::pump();
    EXPECT_EQ(ended.count(), 0);
}

TEST_F(LaunchWatch, NullsLeaveTheWatchIdle)
{
    watch.watchWindow(nullptr);
    EXPECT_TRUE(watch.isIdle());
    watch.watchProcess(nullptr);
    EXPECT_TRUE(watch.isIdle());
    ZTest::pump();
    EXPECT_EQ(ended.count() + untracked.count(), 0);
}

TEST_F(LaunchWatch, AProgramThatEndsOrCrashesEnds)
{
    for (const char* mode : {"", "crash", "fail"}) {
        SCOPED_TRACE(mode);
        qputenv("ZM_RECORD_MODE", mode);
        // The watch and its spies outlive each round, so the old signal must go or the count of 1
        // below would fail from the second mode on.
        ended.clear();
        QProcess process;
        process.start(recorderPath(), {});
        ASSERT_TRUE(process.waitForStarted());
        watch.watchProcess(&process);
        ASSERT_TRUE(ended.wait(60000));
        EXPECT_EQ(ended.count(), 1);
        EXPECT_EQ(untracked.count(), 0);
        EXPECT_TRUE(watch.isIdle());
    }
}

TEST_F(LaunchWatch, AProgramThatCannotBeFoundIsUntrackedAndNeverEnds)
{
    // Failed before it was handed over.
    QProcess before;
    before.start(QStringLiteral("/nonexistent/zm-no-such-program"), {});
    before.waitForStarted();
    watch.watchProcess(&before);
    // Read without pumping: a process that has already failed is reported from inside
    // watchProcess().
    EXPECT_EQ(untracked.count(), 1);
    EXPECT_TRUE(watch.isIdle());

    // Failing after it was handed over.
    QProcess after;
    after.setProgram(QStringLiteral("/nonexistent/zm-no-such-program"));
    // Handed over before start(), so the watch has to accept a process that is not running yet and
    // learn of the failure from its signals. The count of 2 below includes the report for the
    // first process.
    watch.watchProcess(&after);
    after.start();
    after.waitForStarted();
    ZTest::pump();
    EXPECT_EQ(untracked.count(), 2);
    EXPECT_EQ(ended.count(), 0);
}
