// The duration of a playlist entry's media file, read by the editor's silent
// media player: a short tone exactly, an hour-long file with its hours, and
// only the last request answered.
#include "tst_board_fixtures.h"

#include "ZDataRoot.h"
#include "ZEntryDurationReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace BoardFixture;

namespace {

// Generous: the media framework loads on its own threads under load.
constexpr int AnswerWaitMs = 60000;

bool ffmpeg(const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (program.isEmpty())
        return false;
    QProcess process;
    process.start(program, QStringList{"-v", "error", "-y"} + arguments);
    // The limit only catches a hang: a busy machine encodes slowly.
    return process.waitForFinished(600000) && process.exitCode() == 0;
}

class EntryDuration : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QDir(ZM::dataRoot()).mkpath(QStringLiteral("itm/data"));
        dataDir = QDir(ZM::dataRoot()).absoluteFilePath(QStringLiteral("itm/data"));
        mediaDir = ZTest::scratchDir(QStringLiteral("media"));
        made = ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3.5", dataDir + "/tone.wav"})
            // Long frames at the lowest effort: an hour of silence costs seconds.
            && ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=mono:nb_samples=5760", "-t", "3900", "-c:a", "libopus",
                "-b:a", "6k", "-frame_duration", "120", "-compression_level", "0", mediaDir + "/long.opus"});
    }
    void SetUp() override
    {
        ASSERT_TRUE(made) << "ffmpeg could not make the media files";
        ItemSpec tone;
        tone.target = QStringLiteral("tone.wav"); // relative: inside itm/data
        tone.targetType = QStringLiteral("media (audio/video)");
        writeItem(QStringLiteral("tone"), tone);
        ItemSpec longOne = tone;
        longOne.target = mediaDir + QStringLiteral("/long.opus");
        writeItem(QStringLiteral("long"), longOne);
        ZPlaylistStruct p;
        p.itemOrder = {"t", "l", "w"};
        p.itemData.insert("t", {true, QStringLiteral("tone"), QTime(0, 0, 10)});
        p.itemData.insert("l", {true, QStringLiteral("long"), QTime(0, 0, 10)});
        p.itemData.insert("w", {false, QStringLiteral("r"), QStringLiteral("w"), QTime(0, 0, 10)});
        copy.insert(QStringLiteral("p"), p);
    }

    QTime stored(const char* entry) const { return copy.value("p").itemData.value(entry).last().toTime(); }

    static inline QString dataDir;
    static inline QString mediaDir;
    static inline bool made = false;
    QHash<QString, ZPlaylistStruct> copy;
};

TEST_F(EntryDuration, AToneIsReadToTheMillisecond)
{
    ZEntryDurationReader reader(&copy);
    QSignalSpy applied(&reader, &ZEntryDurationReader::durationApplied);
    EXPECT_EQ(reader.requestFileDuration("p", "t"), dataDir + QStringLiteral("/tone.wav"));
    ASSERT_TRUE(applied.wait(AnswerWaitMs));
    EXPECT_EQ(stored("t"), QTime(0, 0, 3, 500));
    EXPECT_EQ(applied.last().at(1).toString(), QStringLiteral("t"));
}

TEST_F(EntryDuration, AnHourLongFileKeepsItsHours)
{
    ZEntryDurationReader reader(&copy);
    QSignalSpy applied(&reader, &ZEntryDurationReader::durationApplied);
    reader.requestFileDuration("p", "l");
    ASSERT_TRUE(applied.wait(AnswerWaitMs));
    const QTime duration = stored("l");
    EXPECT_EQ(duration.hour(), 1);
    EXPECT_EQ(duration.minute(), 5);
    EXPECT_NEAR(QTime(1, 5).msecsTo(duration), 0, 100);
}

TEST_F(EntryDuration, OnlyTheLastRequestIsAnsweredAndOthersAskForNothing)
{
    ZEntryDurationReader reader(&copy);
    QSignalSpy applied(&reader, &ZEntryDurationReader::durationApplied);
    // Waypoint entries, missing entries and unknown playlists ask for nothing.
    EXPECT_TRUE(reader.requestFileDuration("p", "w").isEmpty());
    EXPECT_TRUE(reader.requestFileDuration("p", "nope").isEmpty());
    EXPECT_TRUE(reader.requestFileDuration("q", "t").isEmpty());
    reader.requestFileDuration("p", "l");
    reader.requestFileDuration("p", "t");
    ASSERT_TRUE(applied.wait(AnswerWaitMs));
    EXPECT_EQ(stored("t"), QTime(0, 0, 3, 500));
    EXPECT_EQ(stored("l"), QTime(0, 0, 10)) << "the first request was replaced";
    for (const QList<QVariant>& signal : applied)
        EXPECT_EQ(signal.at(1).toString(), QStringLiteral("t"));
    // An entry removed before its answer is simply not updated.
    reader.onDurationChanged(1234);
    copy["p"].itemData.remove("t");
    reader.onDurationChanged(2000);
    EXPECT_FALSE(copy.value("p").itemData.contains("t"));
}

} // namespace
