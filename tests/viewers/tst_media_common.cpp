// What the player window and the inline media widget share, built alone:
// which embedded picture is shown for audio, the placeholder's size and
// fill, and the keys and controller input that mean the same in both.
#include "ZMediaCommon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMediaMetaData>
#include <QStringList>

namespace {

// Callers give each picture its own size and colour, so a result can be traced back to the picture
// it came from.
QImage filled(const QSize& size, Qt::GlobalColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Records what each input asked for, in order.
class RecordingInput : public ZMediaInput
{
public:
    // Makes the base class's key handling callable from a test; the result tells whether the key
    // was taken.
    bool key(int k) { return handleMediaKey(k); }

    QStringList calls;

private:
    void inputTogglePlayPause() override { calls << QStringLiteral("play"); }
    void inputToggleMute() override { calls << QStringLiteral("mute"); }
    void inputToggleFullScreen() override { calls << QStringLiteral("full"); }
    void inputStartOver() override { calls << QStringLiteral("home"); }
    // The default number format keeps six significant digits, so 0.05f, which is not exactly 0.05
    // once widened to double, still prints as "vol 0.05".
    void inputStepVolume(float delta) override { calls << QStringLiteral("vol %1").arg(double(delta)); }
    void inputSeekBy(qint64 delta) override { calls << QStringLiteral("seek %1").arg(delta); }
};

} // namespace

TEST(MediaArt, PrefersTheCoverToTheThumbnailAndIsNullWithNeither)
{
    QMediaMetaData data;
    EXPECT_TRUE(zmEmbeddedArt(data).isNull());

    data.insert(QMediaMetaData::ThumbnailImage, filled(QSize(8, 4), Qt::red));
    EXPECT_EQ(zmEmbeddedArt(data).size(), QSize(8, 4));

    // The thumbnail stays in the data, so getting the 6 x 6 green picture shows a choice between
    // two, not a lack of the other.
    data.insert(QMediaMetaData::CoverArtImage, filled(QSize(6, 6), Qt::green));
    const QPixmap art = zmEmbeddedArt(data);
    EXPECT_EQ(art.size(), QSize(6, 6));
    EXPECT_EQ(art.toImage().pixelColor(0, 0), QColor(Qt::green));
}

TEST(MediaArt, PlaceholderFillsTheGivenSizeAndIsNeverEmpty)
{
    EXPECT_EQ(zmMusicNotePlaceholder(QSize(0, 0)).size(), QSize(1, 1));
    // Width and height are raised to 1 separately: -5 x 3 becomes 1 x 3, keeping the valid height.
    EXPECT_EQ(zmMusicNotePlaceholder(QSize(-5, 3)).size(), QSize(1, 3));

    const QPixmap pixmap = zmMusicNotePlaceholder(QSize(300, 200));
    EXPECT_EQ(pixmap.size(), QSize(300, 200));
    EXPECT_EQ(pixmap.toImage().pixelColor(2, 2), QColor(QStringLiteral("#0A2239")));
}

TEST(MediaInput, SharedKeysActAndOthersAreLeftToTheView)
{
    RecordingInput input;
    for (int k : {Qt::Key_Space, Qt::Key_M, Qt::Key_F, Qt::Key_Home, Qt::Key_Up, Qt::Key_Down})
        EXPECT_TRUE(input.key(k)) << k;
    EXPECT_EQ(input.calls,
        QStringList({QStringLiteral("play"), QStringLiteral("mute"), QStringLiteral("full"), QStringLiteral("home"),
            QStringLiteral("vol 0.05"), QStringLiteral("vol -0.05")}));

    input.calls.clear();
    // Left and Right are refused here although the controller's left and right do seek; a view has
    // to handle those keys itself.
    for (int k : {Qt::Key_Escape, Qt::Key_Left, Qt::Key_Right, Qt::Key_A})
        EXPECT_FALSE(input.key(k)) << k;
    EXPECT_TRUE(input.calls.isEmpty());
}

TEST(MediaInput, ControllerSeeksAndStepsVolumeOutsideTheDeadZone)
{
    RecordingInput input;
    input.gamepadA();
    input.gamepadY();
    input.gamepadUp();
    input.gamepadDown();
    input.gamepadLeft();
    input.gamepadRight();
    input.gamepadLB();
    input.gamepadRB();
    EXPECT_EQ(input.calls,
        QStringList({QStringLiteral("play"), QStringLiteral("full"), QStringLiteral("vol 0.05"),
            QStringLiteral("vol -0.05"), QStringLiteral("seek -10000"), QStringLiteral("seek 10000"),
            QStringLiteral("seek -30000"), QStringLiteral("seek 30000")}));

    input.calls.clear();
    // The sideways axis is pushed far to 0.9 and must still do nothing; the vertical axis and both
    // triggers stay at 0.05 or less, inside the dead zone.
    input.gamepadLeftStick(0.9f, 0.05f);
    input.gamepadLeftTrigger(0.05f);
    input.gamepadRightTrigger(0.04f);
    EXPECT_TRUE(input.calls.isEmpty());

    input.gamepadLeftStick(0.f, -0.5f);
    // Past the dead zone the step follows the deflection: the stick at -0.5 gives -0.005 of
    // volume, the left trigger at 0.504 gives 50 ms back with the fraction gone, and the right
    // trigger at 1.0 gives 100 ms forward.
    input.gamepadLeftTrigger(0.504f);
    input.gamepadRightTrigger(1.0f);
    EXPECT_EQ(input.calls,
        QStringList({QStringLiteral("vol -0.005"), QStringLiteral("seek -50"), QStringLiteral("seek 100")}));
}
