// Wait-for-finish playback on a board: a stand-in viewer window opened
// through the viewer registry ends its entry by closing; a finish while
// paused is remembered, a stale one dropped, minimising ends nothing, and a
// target nothing can watch falls back to the entry's duration.
#include "tst_nav_board_fixture.h"

#include "ZNavTimer.h"
#include "ZTargetExecutor.h"
#include "ZViewerRegistry.h"

#include <QPointer>
#include <QSignalSpy>

using namespace NavBoard;

namespace {

ItemSpec viewerItem(const QString& target, bool inProgram = true)
{
    ItemSpec s;
    s.image = solidImage(QSize(100, 50), Qt::blue);
    s.target = target;
    s.targetType = QStringLiteral("document/e-book");
    s.settings.insert(QStringLiteral("isLink"), true);
    if (inProgram)
        s.settings.insert(QStringLiteral("openWithZelmor"), true);
    return s;
}

class FinishedContract : public NavBoardTest
{
protected:
    void SetUp() override
    {
        NavBoardTest::SetUp();
        clock.install();
        ZViewerRegistry::clear();
        // The stand-in viewer: a plain top-level window per kind, shown on open.
        const auto opener = [this](const ZViewerOpenRequest& r) -> QWidget* {
            QWidget* window = ZViewerRegistry::ensureWindow(
                r, QStringLiteral("znavtest"), [](QWidget* parent) { return new StandInPlayer(parent); });
            if (window)
                window->show();
            opened.append(window);
            return window;
        };
        ZViewerRegistry::registerWindowOpener(ZTargetRoute::Pdf, opener);
        ZViewerRegistry::registerWindowOpener(ZTargetRoute::Reader, opener);
        writeItem(QStringLiteral("paper"), viewerItem(QStringLiteral("/d/paper.pdf")));
        writeItem(QStringLiteral("book"), viewerItem(QStringLiteral("/d/book.epub")));
        ItemSpec outside = viewerItem(QStringLiteral("/d/notes.odt"), false);
        outside.targetType = QStringLiteral("file");
        writeItem(QStringLiteral("outside"), outside);

        ZEnvironmentData data;
        data.routes.insert("r", oneWaypointRoute("Tour", "w", QPointF(100, 100)));
        ZPlaylistStruct p;
        p.playlistName = QStringLiteral("Mixed");
        p.itemOrder = {"paper", "book", "outside", "stop"};
        for (const char* name : {"paper", "book", "outside"})
            p.itemData.insert(name, {true, QString::fromLatin1(name), QTime(0, 0, 4)});
        p.itemData.insert("stop", {false, QStringLiteral("r"), QStringLiteral("w"), QTime(0, 0, 2)});
        p.advanceOnFinish = {"paper", "book", "outside"};
        data.playlists.insert("p", p);
        manager = openBoard(data);
        ASSERT_TRUE(manager);
    }
    void TearDown() override
    {
        for (const QPointer<QWidget>& w : std::as_const(opened))
            delete w.data();
        ZViewerRegistry::clear();
        NavBoardTest::TearDown();
    }

    ZManualNavClock clock;
    DesktopCatcher desktop;
    QList<QPointer<QWidget>> opened;
    ZNavigationManager* manager = nullptr;
};

TEST_F(FinishedContract, AnEntryAdvancesWhenItsWindowCloses)
{
    manager->playFrom("p", "paper");
    ASSERT_EQ(opened.size(), 1);
    ASSERT_TRUE(opened[0] && opened[0]->isVisible());
    EXPECT_TRUE(manager->waitingForFinish());
    clock.advance(60000); // its duration does not count
    pump();
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("paper"));
    opened[0]->close();
    pump();
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("book"));
    ASSERT_EQ(opened.size(), 2);
    // A destroyed window ends its entry too.
    delete opened[1].data();
    pump();
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("outside"));
}

TEST_F(FinishedContract, AFinishWhilePausedIsRememberedAndAStaleOneDropped)
{
    manager->playFrom("p", "paper");
    manager->pauseResumePlaylist();
    opened[0]->close();
    pump();
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("paper"));
    EXPECT_TRUE(manager->entryFinished());
    manager->pauseResumePlaylist();
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("book")) << "resuming moves on at once";

    // The paper window, opened again for an earlier entry, closes while the book waits.
    manager->navigatePlaylist(-1);
    manager->navigatePlaylist(1);
    ASSERT_EQ(manager->currentEntryId(), QStringLiteral("book"));
    QWidget* paperWindow = opened[0];
    QWidget* bookWindow = opened.last();
    ASSERT_NE(paperWindow, bookWindow);
    paperWindow->close();
    pump();
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("book"));
    EXPECT_TRUE(manager->waitingForFinish());
    bookWindow->close();
    pump();
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("outside"));
}

TEST_F(FinishedContract, APlayerEndsItsEntryWhenItsPlaybackFinishes)
{
    manager->playFrom("p", "paper");
    auto* player = qobject_cast<StandInPlayer*>(opened[0].data());
    ASSERT_TRUE(player);
    emit player->playbackFinished();
    pump();
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("book"));
    EXPECT_TRUE(player->isVisible()) << "the window stays open";
    // The finished player of an earlier entry no longer counts.
    emit player->playbackFinished();
    pump();
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("book"));
}

TEST_F(FinishedContract, MinimisingEndsNothing)
{
    manager->playFrom("p", "paper");
    opened[0]->showMinimized();
    pump();
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("paper"));
    EXPECT_TRUE(manager->waitingForFinish());
}

TEST_F(FinishedContract, ATargetNothingWatchesFallsBackToItsDuration)
{
    manager->playFrom("p", "outside");
    EXPECT_EQ(desktop.urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/d/notes.odt"))});
    EXPECT_FALSE(manager->entryAdvancesOnFinish());
    EXPECT_TRUE(manager->isPlaylistActive());
    clock.advance(3999);
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("outside"));
    clock.advance(1);
    EXPECT_EQ(manager->currentEntryId(), QStringLiteral("stop"));
}

} // namespace
