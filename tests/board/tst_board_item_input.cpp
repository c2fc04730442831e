// An item graphic's double click and the controller's activate on a real
// board: which presses open the target, the item editor in edit mode, the
// Shift double click that only zooms, and the pill for a path variable
// without value.
#include "tst_board_edit_fixture.h"

#include "ZNewItemMainWindow.h"
#include "ZPathVariables.h"

#include <QDesktopServices>
#include <QDialog>
#include <QLabel>

using namespace BoardFixture;
using namespace BoardEdit;

namespace {

// Takes what the board hands to the desktop, so no test starts a browser.
class DesktopCatcher : public QObject
{
    Q_OBJECT

public:
    // Qt calls the handler by the name "handle", so that has to stay a slot taking one QUrl. The
    // registration holds for the whole process, which is why the destructor takes back the same
    // three schemes.
    DesktopCatcher()
    {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "handle");
    }
    ~DesktopCatcher() override
    {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    QList<QUrl> urls;

public slots:
    void handle(const QUrl& url) { urls.append(url); }
};

class BoardItemInput : public BoardEditTest
{
protected:
    // As a member it exists before SetUp and until after TearDown, so nothing opened in between
    // reaches the real desktop.
    DesktopCatcher desktop;

    void writeTarget(const QString& name, const QString& type, const QString& target)
    {
        ItemSpec spec;
        spec.image = solidImage(QSize(100, 100), Qt::gray);
        spec.targetType = type;
        spec.target = target;
        writeItem(name, spec);
    }
    // Sends the four events of a real double click: press, release, double click, release. The
    // buttons held are the pressed one on the way down and none on the way up. The point is worked
    // out anew on each call, so a zoom left by an earlier double click does not make the next one
    // miss.
    void doubleClick(ZGraphicsItem* g, Qt::MouseButton button, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const QPoint at = viewPoint(g->sceneBoundingRect().center());
        mouse(QEvent::MouseButtonPress, at, button, button, mods);
        mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton, mods);
        mouse(QEvent::MouseButtonDblClick, at, button, button, mods);
        mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton, mods);
        pump();
    }
    // Counts the log lines that contain the text. The match is on part of a line, so "t" would
    // also count an item named "tx"; each test here keeps to a single item.
    int opened(const QString& name) const
    {
        return int(envLog().filter(QStringLiteral("openItemTarget: ") + name).size());
    }
};

// One row of the table below. The name becomes the end of the test's name, so it must be unique
// and made of letters, digits and underscores.
struct DoubleClickCase
{
    const char* name;
    QString type;
    QString target;
    Qt::MouseButton button;
    bool opens;
};

class DoubleClicks : public BoardItemInput, public ::testing::WithParamInterface<DoubleClickCase>
{
};

TEST_P(DoubleClicks, InViewModeOpenOnlyWithTheLeftButtonAndATargetOrAnItemSearch)
{
    const DoubleClickCase& c = GetParam();
    writeTarget(QStringLiteral("t"), c.type, c.target);
    openBoard({placedAt(QStringLiteral("t"), QPointF(300, 200), 1.0, QSize(100, 100))}, false);
    doubleClick(graphic(0), c.button);
    // Compares the exact count, so a target opened twice by the one double click fails as well.
    EXPECT_EQ(opened(QStringLiteral("t")), c.opens ? 1 : 0) << envLog().join('\n').toStdString();
}

// The first two rows differ only in the button. The last two both have an empty target, and only
// the item type decides that one opens and the other does not.
INSTANTIATE_TEST_SUITE_P(Presses, DoubleClicks,
    ::testing::Values(DoubleClickCase{"LeftOnAWebTarget", QStringLiteral("website/webvideo"),
                          QStringLiteral("https://example.org/"), Qt::LeftButton, true},
        DoubleClickCase{"RightOnAWebTarget", QStringLiteral("website/webvideo"), QStringLiteral("https://example.org/"),
            Qt::RightButton, false},
        DoubleClickCase{"LeftWithoutTarget", QStringLiteral("none"), QString(), Qt::LeftButton, false},
        DoubleClickCase{"LeftOnAnItemSearch", QStringLiteral("item search"), QString(), Qt::LeftButton, true}),
    [](const ::testing::TestParamInfo<DoubleClickCase>& info) { return std::string(info.param.name); });

TEST_F(BoardItemInput, AShiftDoubleClickOnlyZoomsAndAnEditModeDoubleClickOpensTheEditor)
{
    writeTarget(QStringLiteral("w"), QStringLiteral("website/webvideo"), QStringLiteral("https://example.org/"));
    openBoard({placedAt(QStringLiteral("w"), QPointF(300, 200), 0.5, QSize(100, 100))}, false);
    doubleClick(graphic(0), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(opened(QStringLiteral("w")), 0);
    EXPECT_TRUE(graphic(0)->isSelected());

    board->setEditMode(true);
    doubleClick(graphic(0), Qt::LeftButton);
    // The count is still zero after both double clicks: in edit mode the editor comes up in place
    // of the target.
    EXPECT_EQ(opened(QStringLiteral("w")), 0);
    auto* editor = window->findChild<ZNewItemMainWindow*>(QStringLiteral("ZNewItemMainWindow"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->editedItem(), graphic(0)->item());
    EXPECT_FALSE(editor->isNewItem);
    EXPECT_TRUE(editor->isVisible());
    delete editor;
}

TEST_F(BoardItemInput, ActivateRefusesATargetWithAnUndefinedVariableWhileTheDoubleClickOpensIt)
{
    writeTarget(QStringLiteral("player"), QStringLiteral("file"), QStringLiteral("${MEDIAPLAYERPATH}/song.ogg"));
    // The board offers to define the missing variable after the open; not now.
    onNextModal<QDialog>([](QDialog* dialog) { dialog->reject(); });
    openBoard({placedAt(QStringLiteral("player"), QPointF(300, 200), 1.0, QSize(100, 100))}, false);
    // The rest of the test means something only while the variable has no value, so this is made
    // sure of first.
    ASSERT_FALSE(ZPathVariables::instance()->undefinedIn(graphic(0)->item()->target).isEmpty());
    // Same item, two ways in: activate() leaves the log empty and explains itself in the pill,
    // while the double click below takes the count from 0 to 1.
    graphic(0)->activate();
    EXPECT_EQ(opened(QStringLiteral("player")), 0);
    EXPECT_EQ(board->contextPill()->text(), QStringLiteral("\u26A0  ${MEDIAPLAYERPATH} is not defined on this device"));
    doubleClick(graphic(0), Qt::LeftButton);
    EXPECT_EQ(opened(QStringLiteral("player")), 1);
}

} // namespace

#include "tst_board_item_input.moc"
