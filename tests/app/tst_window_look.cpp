// The main window's dialogs and the open View menu shown on the screen: each
// paints more than one colour, fits the screen and, with ZM_TEST_KEEP set, is
// kept as <name>.png for review.
#include "tst_window_fixtures.h"

#include "ZBackgroundItem.h"
#include "ZContrast.h"
#include "ZExportOptions.h"
#include "ZNewItemMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZTestPaint.h"
#include "ZTheme.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace WindowFixture;

namespace {

// Checks the shot drew something and keeps it when asked.
void look(QWidget* widget, const QString& name)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget)) << name.toStdString();
    ASSERT_TRUE(ZTest::waitUntilPainted(widget)) << name.toStdString();
    const QImage shot = widget->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const QRect screen = widget->screen()->availableGeometry();
    EXPECT_LE(shot.width(), screen.width()) << name.toStdString();
    EXPECT_LE(shot.height(), screen.height()) << name.toStdString();
    const QRgb probe = shot.pixel(shot.width() / 2, shot.height() / 2);
    bool varied = false;
    for (int y = 0; y < shot.height() && !varied; y += 5) {
        for (int x = 0; x < shot.width() && !varied; x += 5)
            varied = shot.pixel(x, y) != probe;
    }
    EXPECT_TRUE(varied) << name.toStdString();
    ZTest::keepScreenshot(shot, name);
}

using WindowLook = WindowTest;

// The item editor the board opened, once it shows; null when none does.
ZNewItemMainWindow* shownItemEditor()
{
    ZNewItemMainWindow* editor = nullptr;
    QTest::qWaitFor([&editor] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<ZNewItemMainWindow*>(widget); found && found->isVisible())
                editor = found;
        return editor != nullptr;
    });
    return editor;
}

} // namespace

TEST_F(WindowLook, AboutBoxAndThirdPartyNotices)
{
    ZWindow* window = newWindow();
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    bool sawNotices = false;
    ZTest::onNextModal<QMessageBox>([&](QMessageBox* box) {
        look(box, QStringLiteral("about-box"));
        ZTest::onNextModal<QDialog>([&](QDialog* dialog) {
            if (qobject_cast<QMessageBox*>(dialog))
                return;
            sawNotices = true;
            look(dialog, QStringLiteral("notices-dialog"));
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close)->click();
        });
        const QList<QAbstractButton*> buttons = box->buttons();
        for (QAbstractButton* button : buttons) {
            if (button->text() == QLatin1String("3rd Party Licenses"))
                button->click();
        }
    });
    window->aboutMessageBox();
    EXPECT_TRUE(sawNotices);
}

TEST_F(WindowLook, ExportOptionsWithTenFilesAndAFilter)
{
    QList<ZEnvArchive::DataFile> files;
    for (int i = 0; i < 10; ++i)
        files.append({QStringLiteral("%1-%2.pdf").arg(i % 3 ? "photo" : "report").arg(i), 150000LL * (i + 1)});
    ZExportOptionsDialog dialog(files, false, nullptr);
    dialog.filterEdit->setText(QStringLiteral("photo"));
    dialog.show();
    look(&dialog, QStringLiteral("export-options-dialog"));
    EXPECT_LE(dialog.fileList->height(), 180);
}

TEST_F(WindowLook, OpenViewMenu)
{
    ZWindow* window = newWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QMenu* view = nullptr;
    const QList<QAction*> bar = window->menuBar()->actions();
    for (QAction* top : bar) {
        if (top->menu() && top->menu()->title() == QLatin1String("View"))
            view = top->menu();
    }
    ASSERT_TRUE(view);
    view->popup(window->mapToGlobal(QPoint(40, 40)));
    look(view, QStringLiteral("view-menu"));
    view->hide();
}

// The menu bar, the toolbar and the rest of the window take the new theme as
// the View menu's entry switches it, before the pointer passes over them:
// what the screen shows is compared, not a fresh render.
TEST_F(WindowLook, ThemeSwitchFromTheViewMenuRepaintsTheMenuBarAtOnce)
{
    ZWindow* window = newWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QMenuBar* menuBar = window->menuBar();
    QAction* viewEntry = nullptr;
    for (QAction* top : menuBar->actions()) {
        if (top->menu() && top->menu()->title() == QLatin1String("View"))
            viewEntry = top;
    }
    ASSERT_TRUE(viewEntry);
    // Mean lightness of the menu bar as the screen shows it, right of its entries.
    const auto shownLightness = [&] {
        const QRect entries = menuBar->actionGeometry(menuBar->actions().last());
        const QPoint at = menuBar->mapToGlobal(QPoint(entries.right() + 10, 0));
        const QImage shot
            = window->screen()
                  ->grabWindow(0, at.x(), at.y(), menuBar->width() - entries.right() - 20, menuBar->height())
                  .toImage();
        qint64 sum = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                sum += QColor(shot.pixel(x, y)).lightness();
        return shot.isNull() ? -1.0 : double(sum) / (shot.width() * shot.height());
    };
    for (const auto& [entry, dark] : {std::pair{"Dark Mode", true}, std::pair{"Light Mode", false}}) {
        SCOPED_TRACE(entry);
        QTest::mouseClick(menuBar, Qt::LeftButton, {}, menuBar->actionGeometry(viewEntry).center());
        QMenu* view = viewEntry->menu();
        ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }));
        QAction* choice = nullptr;
        for (QAction* action : view->actions())
            choice = action->text() == QLatin1String(entry) ? action : choice;
        ASSERT_TRUE(choice);
        QTest::mouseClick(view, Qt::LeftButton, {}, view->actionGeometry(choice).center());
        ASSERT_TRUE(QTest::qWaitFor([view] { return !view->isVisible(); }));
        EXPECT_EQ(ZTheme::isDark(), dark);
        // The screen shows the bar once it has painted in the new theme.
        ASSERT_TRUE(ZTest::waitUntilPainted(menuBar));
        const double lightness = shownLightness();
        ZTest::keepScreenshot(window->screen()->grabWindow(0).toImage(),
            QStringLiteral("menu-bar-after-switch-") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
        if (dark)
            EXPECT_LT(lightness, 100.0);
        else
            EXPECT_GT(lightness, 160.0);
    }
}

// A board of another shape than its picture shows the whole picture and,
// around it, the picture's own edge colour: no bands of the window's
// ground (white in the light theme) above and below, or beside it.
TEST_F(WindowLook, TheBackgroundFillsTheBoardWhateverItsShape)
{
    ZTheme::setMode(ZTheme::Light);
    struct Shape
    {
        const char* name;
        QSize size;
    };
    for (const Shape& shape : {Shape{"tall", QSize(900, 900)}, Shape{"wide", QSize(1800, 500)}}) {
        ZWindow* window = newWindow();
        window->resize(shape.size);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        pump();
        window->board()->fitInView(window->board()->sceneRect(), Qt::KeepAspectRatio);
        pump();
        QWidget* viewport = window->board()->viewport();
        const QImage shot = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int w = shot.width();
        const int h = shot.height();
        const QList<QPoint> edges = QString::fromLatin1(shape.name) == QLatin1String("tall")
            ? QList<QPoint>{QPoint(w / 2, 1), QPoint(w / 2, h - 2)}
            : QList<QPoint>{QPoint(1, h / 2), QPoint(w - 2, h / 2)};
        for (const QPoint& at : edges)
            EXPECT_LT(shot.pixelColor(at).lightness(), 128)
                << shape.name << " board: " << shot.pixelColor(at).name().toStdString() << " at " << at.x() << ","
                << at.y();
        // No seam where the picture ends: just outside it the view goes on
        // in the colour just inside it.
        const QRect picture
            = window->board()->mapFromScene(window->board()->backgroundItem()->sceneBoundingRect()).boundingRect();
        const QList<std::pair<QPoint, QPoint>> seams = QString::fromLatin1(shape.name) == QLatin1String("tall")
            ? QList<std::pair<QPoint, QPoint>>{{QPoint(w / 2, picture.top() - 3), QPoint(w / 2, picture.top() + 3)},
                {QPoint(w / 2, picture.bottom() + 3), QPoint(w / 2, picture.bottom() - 3)}}
            : QList<std::pair<QPoint, QPoint>>{{QPoint(picture.left() - 3, h / 2), QPoint(picture.left() + 3, h / 2)},
                {QPoint(picture.right() + 3, h / 2), QPoint(picture.right() - 3, h / 2)}};
        for (const auto& [outside, inside] : seams) {
            if (!shot.rect().contains(outside) || !shot.rect().contains(inside))
                continue;
            EXPECT_LE(std::abs(shot.pixelColor(outside).lightness() - shot.pixelColor(inside).lightness()), 6)
                << shape.name << " seam at " << outside.x() << "," << outside.y();
        }
        ZTest::keepScreenshot(shot, QStringLiteral("board-background-%1-light").arg(QLatin1String(shape.name)));
        window->close();
        flushDeletes();
    }
}

// New Item on the default board: the label starts in a colour that reads
// (4.5:1) on the board's picture, the editor's preview shows it on that
// ground (measured from its grab), and the item keeps the colour. (An item
// edited, or made from a template, keeps its stored colours.)
TEST_F(WindowLook, ANewItemsLabelReadsOnTheBoardItLandsOn)
{
    for (const ZTheme::Mode mode : {ZTheme::Light, ZTheme::Dark}) {
        ZTheme::setMode(mode);
        const QString theme = mode == ZTheme::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        ZWindow* window = newWindow();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        const QColor ground = window->board()->backgroundGround();
        ASSERT_TRUE(ground.isValid());
        window->board()->addNewItem();
        ZNewItemMainWindow* editor = shownItemEditor();
        ASSERT_NE(editor, nullptr);
        QWidget* preview = editor->findChild<QWidget*>(QStringLiteral("labelGround"));
        ASSERT_NE(preview, nullptr);
        pump();
        const QImage shot = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QColor shown = ZTest::groundColour(shot, QRect());
        double strongest = 1.0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                strongest = std::max(strongest, ZTest::contrastRatio(shot.pixelColor(x, y), shown));
        EXPECT_LE(std::abs(shown.lightness() - ground.lightness()), 8) << theme.toStdString();
        EXPECT_GE(strongest, 4.5) << theme.toStdString();
        ZTest::keepScreenshot(editor->grab().toImage(), QStringLiteral("item-editor-new-label-%1").arg(theme));
        QSignalSpy added(editor, &ZNewItemMainWindow::addNewItem);
        editor->settingsWidget->itemTargetType_comboBox->setCurrentText(QStringLiteral("None"));
        editor->settingsWidget->itemLabel_lineEdit->setText(QStringLiteral("Lamp %1").arg(theme));
        editor->okButton->click();
        ASSERT_EQ(added.size(), 1);
        const auto item = added.at(0).at(0).value<std::shared_ptr<ZItem>>();
        ASSERT_NE(item, nullptr);
        EXPECT_GE(ZTest::contrastRatio(item->labelForeground, ground), 4.5)
            << item->labelForeground.name().toStdString() << " on " << ground.name().toStdString();
        pump();
        ZTest::keepScreenshot(window->grab().toImage(), QStringLiteral("board-new-item-label-%1").arg(theme));
        window->undoStack()->clear();
        window->setWindowModified(false);
        window->close();
        flushDeletes();
    }
    ZTheme::setMode(ZTheme::Light);
}

// Edit Item on a media item placed on the board, as a user does it: the
// editor (a child of the main window, modal to it) grows to show its form
// and lies wholly inside the free area, title bar included, once the
// window manager has framed it.
TEST_F(WindowLook, EditingAMediaItemFromTheBoardOpensWhollyOnTheScreen)
{
    ZItem media;
    media.filename = QStringLiteral("clip");
    media.targetType = QStringLiteral("media (audio/video)");
    media.target = QStringLiteral("/media/clip.ogg");
    media.hasLabel = true;
    media.label = QStringLiteral("Clip");
    media.labelFont = QFont(QStringLiteral("DejaVu Sans"), 14);
    media.labelForeground = Qt::white;
    media.labelBackground = QColor(0, 0, 0, 0);
    media.datatagFilename = QStringLiteral("standard");
    ASSERT_TRUE(media.saveToFile());
    ZWindow* window = windowFor(writeEnv(envPath(QStringLiteral("Media.env")), {QStringLiteral("clip")}));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->board()->setEditMode(true);
    pump();
    for (QGraphicsItem* item : window->board()->scene()->items()) {
        if (item->data(0).toBool())
            item->setSelected(true);
    }
    pump();
    window->board()->editSelected();
    ZNewItemMainWindow* editor = shownItemEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    const QRect available = editor->screen()->availableGeometry();
    // The window manager frames the editor a moment after it shows.
    QTest::qWaitFor([editor, available] {
        const QWindow* native = editor->windowHandle();
        return native && !native->frameMargins().isNull() && available.contains(editor->frameGeometry());
    });
    const QMargins frame = editor->windowHandle()->frameMargins();
    const QRect framed = editor->geometry().marginsAdded(frame);
    EXPECT_TRUE(available.contains(framed))
        << "frame " << framed.x() << "," << framed.y() << " " << framed.width() << "x" << framed.height();
    ZTest::keepScreenshot(
        editor->screen()->grabWindow(0).toImage(), QStringLiteral("item-editor-edit-media-from-board"));
    editor->setWindowModified(false);
    editor->close();
    flushDeletes();
}
