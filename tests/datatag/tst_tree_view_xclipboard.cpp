// Pictures pasted into the tree view from another program's X clipboard.
// This binary shows no window: X refuses clipboard requests stamped with a
// time older than the owner's, and a shown window would give this process
// such a time.
#include "tst_tree_view_support.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <QUrl>

using namespace ViewTest;

namespace {

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The other program is this binary again, run for this test only: it puts
// a picture (or a picture file's URL) on the clipboard, says so and serves
// it until it is ended.
TEST(ClipboardOwner, HoldsAPictureForAnotherProcess)
{
    const QByteArray mode = qgetenv("ZM_CLIPBOARD_OWNER");
    if (mode.isEmpty())
        GTEST_SKIP() << "run by PastesFromAnotherProgram only";
    auto* data = new QMimeData;
    if (mode == "image") {
        data->setImageData(picture(64, 32).toImage());
    } else {
        const QString path = ZTest::scratchDir() + QStringLiteral("/Clip.PNG");
        ASSERT_TRUE(picture(70, 35).save(path, "PNG"));
        data->setUrls({QUrl::fromLocalFile(path)});
    }
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    QFile out;
    ASSERT_TRUE(out.open(stdout, QIODevice::WriteOnly));
    out.write("ready\n");
    out.flush();
    // Served until the test ends this process; the timer only bounds a
    // forgotten one.
    QTimer::singleShot(60000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

class PastesFromAnotherProgram : public ::testing::TestWithParam<const char*>
{
};

TEST_P(PastesFromAnotherProgram, APictureOnTheXClipboardBecomesTheDecoration)
{
    if (!onX11())
        GTEST_SKIP() << "needs the X server";
    QProcess owner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZM_CLIPBOARD_OWNER"), QString::fromLatin1(GetParam()));
    // The owner is killed at the end: its temporary folders go with this
    // run's scratch folder instead of staying behind.
    env.insert(QStringLiteral("TMPDIR"), ZTest::scratchDir(QStringLiteral("clipboard-owner-tmp")));
    owner.setProcessEnvironment(env);
    owner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    owner.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=ClipboardOwner.HoldsAPictureForAnotherProcess")});
    ASSERT_TRUE(owner.waitForStarted());
    QByteArray said;
    const QDeadlineTimer deadline(20000);
    while (!said.contains("ready") && !deadline.hasExpired() && owner.waitForReadyRead(int(deadline.remainingTime())))
        said += owner.readAllStandardOutput();
    ASSERT_TRUE(said.contains("ready")) << said.constData();
    // The X server tells this process about the new owner, which drops what
    // was known of the previous owner's clipboard; on a busy machine that
    // notice can come after the owner said it was ready, so wait until the
    // clipboard offers what the new owner put there.
    const bool wantsImage = qstrcmp(GetParam(), "image") == 0;
    const auto offersNewContent = [wantsImage] {
        const QMimeData* offered = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        return offered && (wantsImage ? offered->hasImage() : offered->hasUrls());
    };
    const QDeadlineTimer ownerDeadline(20000);
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    while (!offersNewContent() && !ownerDeadline.hasExpired());
    ASSERT_TRUE(offersNewContent()) << "the clipboard never showed the new owner's content";

    TestView view;
    load(view, {row(QStringLiteral("Cover"))}, QStringLiteral("clip.dtg"));
    select(view, {QStringLiteral("Cover")}, 1);
    view.paste();
    const QSize expected = wantsImage ? QSize(64, 32) : QSize(70, 35);
    EXPECT_EQ(find(view, QStringLiteral("Cover"))->cell(1).decoration.size(), expected);
    EXPECT_EQ(view.undoStack()->undoText(), QStringLiteral("Change Decoration Image"));

    owner.kill();
    owner.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(Clipboard, PastesFromAnotherProgram, ::testing::Values("image", "uri"));

} // namespace
