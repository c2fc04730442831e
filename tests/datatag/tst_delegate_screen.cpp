// A tree with a value of every kind, an open value-list popup, the rich-text
// window and the apply-template dialog, shown on the X server.
#include "DelegateTestSupport.h"
#include "TextEdit.h"
#include "ZApplyTemplateDialog.h"
#include "ZDatagTree.h"
#include "ZItem.h"
#include "ZTheme.h"
#include "ZValueListFile.h"
#include "tst_tree_view_support.h"

#include <QComboBox>
#include <QHeaderView>
#include <QScreen>
#include <QStandardItem>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace ViewTest;
using namespace DelegateTest;

namespace {

// The whole screen as the X server shows it, popups included.
void shoot(const QString& name)
{
    // Lets waiting paint and layout events run first, so the picture shows the finished state.
    ZTest::pump();
    // Without the variable no picture is taken, but the checks in the test still run. The folder
    // must exist already, as saving does not create it.
    const QString folder = qEnvironmentVariable("ZM_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The rows have no parent and are made on the heap; the caller has to hand them to a tree.
QList<ZTreeItem*> everyKind()
{
    QList<ZTreeItem*> rows;
    ZTreeItem* title
        = typed(QStringLiteral("Title"), props({{"type", "text"}}), QStringLiteral("A Night at the Opera"));
    title->cell(1).font.setBold(true);
    rows << title;
    rows << typed(QStringLiteral("Description"), props({{"type", "text"}, {"numlines", "multiple"}}),
        QStringLiteral("<p><b>Fourth</b> studio album, recorded 1975 in <i>six</i> studios; see "
                       "<a href=\"https://example.org\">the notes</a>.</p><p>Second paragraph stays visible.</p>"));
    // No value but a tooltip, which gives the picture a row whose value is empty.
    rows << typed(
        QStringLiteral("Subtitle"), props({{"type", "text"}}), QString(), QStringLiteral("An optional subtitle"));
    rows << typed(QStringLiteral("Rating"),
        props({{"type", "number"}, {"visaid", true}, {"vis", "rating"}, {"min", 0}, {"max", 5}}), 3.5);
    // The range does not start at zero: 15 lies halfway between 10 and 20, so a bar measured from
    // min is half full, while one measured from zero would be three quarters full.
    rows << typed(QStringLiteral("Progress"),
        props({{"type", "number"}, {"visaid", true}, {"vis", "progbar"}, {"min", 10}, {"max", 20}}), 15.0);
    rows << typed(QStringLiteral("Volume"),
        props({{"type", "number"}, {"visaid", true}, {"vis", "slider"}, {"min", 0}, {"max", 100}}), 70.0);
    rows << typed(QStringLiteral("Sales"), props({{"type", "number"}, {"display", "currency"}, {"k", true}}), 1500.0);
    // The format has no time part, so the noon time is stored but not shown.
    rows << typed(QStringLiteral("Released"), props({{"type", "datetime"}, {"format", "yyyy-MM-dd"}}),
        QDateTime(QDate(1975, 11, 21), QTime(12, 0)));
    // A web value is a list of two strings, the text to show and the address behind it.
    rows << typed(QStringLiteral("Homepage"), props({{"type", "web"}}),
        QStringList{QStringLiteral("Queen"), QStringLiteral("https://example.org")});
    // The file name must match the list that the test writes before it opens the editor.
    ZTreeItem* genre = typed(QStringLiteral("Genre"), props({{"type", "combo"}, {"comboItemsFilename", "genres.dtl"}}),
        QStringLiteral("Rock"));
    genre->cell(1).decoration = picture(18, 18, QColor(200, 60, 60));
    genre->cell(1).originalImage = genre->cell(1).decoration;
    rows << genre;
    rows << typed(QStringLiteral("Keywords"), props({{"type", "text"}, {"numlines", "delim"}}),
        QStringLiteral("rock;opera;classic"));
    return rows;
}

TEST(DelegateScreen, EveryKindOfValueAndItsEditors)
{
    // The pictures are grabbed from a real screen, so the test is skipped on other platforms, such
    // as offscreen.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X server";
    ZTheme::apply(false);
    QList<QStandardItem*> genres;
    for (const char* text : {"Rock", "Jazz", "Blues", "Ambient", "Classical"})
        genres << new QStandardItem(QString::fromLatin1(text));
    genres.at(0)->setData(picture(18, 18, QColor(200, 60, 60)), Qt::DecorationRole);
    // Written before the view is filled, so the list is on disk when the combo editor opens. The
    // items stay ours after the write and are deleted below.
    ASSERT_TRUE(ZValueListFile::write(dtgPath(QStringLiteral("genres.dtl")), genres));
    qDeleteAll(genres);

    TestView view;
    view.setWindowTitle(QStringLiteral("DataTag values"));
    view.resize(640, 520);
    view.move(20, 20);
    load(view, everyKind(), QStringLiteral("screen.dtg"));
    view.setColumnWidth(0, 140);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Removes selection and current cell, so no highlight covers the values in the first picture.
    view.selectionModel()->clear();
    shoot(QStringLiteral("tree"));

    const QModelIndex genre = viewIndex(view, QStringLiteral("Genre"), 1);
    view.setCurrentIndex(genre);
    view.edit(genre);
    ZTest::pump();
    // The open editor is the index widget of its cell. The cast gives null if the delegate opened
    // none or one of another type, and the test stops there.
    auto* combo = qobject_cast<QComboBox*>(view.indexWidget(genre));
    ASSERT_TRUE(combo);
    combo->showPopup();
    ZTest::pump();
    EXPECT_TRUE(combo->view()->isVisible());
    shoot(QStringLiteral("combo_popup"));
    // The popup is closed first so that Escape goes to the combo itself and ends the edit before
    // the next cell is opened.
    combo->hidePopup();
    QTest::keyClick(combo, Qt::Key_Escape);
    ZTest::pump();

    const QModelIndex notes = viewIndex(view, QStringLiteral("Description"), 1);
    view.setCurrentIndex(notes);
    view.edit(notes);
    ZTest::pump();
    // For a multi-line text the index widget is a window of its own, so it is moved, sized and
    // waited for like a top-level window.
    auto* window = qobject_cast<TextEdit*>(view.indexWidget(notes));
    ASSERT_TRUE(window);
    window->move(60, 60);
    window->resize(760, 460);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    shoot(QStringLiteral("rich_text"));
    window->reject();
    ZTest::pump();

    // The apply-template dialog over the same layout.
    auto item = std::make_shared<ZItem>();
    auto templ = std::make_shared<ZItem>();
    // Both items name the layout loaded above as screen.dtg, here without its ending, so the
    // dialog has the same fields to list.
    item->datatagFilename = QStringLiteral("screen");
    templ->datatagFilename = QStringLiteral("screen");
    QImage cover(60, 60, QImage::Format_RGB32);
    cover.fill(QColor(90, 120, 200));
    templ->image = cover;
    // Used for its keys, the field uuids. The template gets a one-entry list under each of them,
    // without the three pictures.
    const QHash<QString, QVariant> defaults = ZDatagTree::extractValues(view.treeModel());
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        templ->datatagValues.insert(it.key(), QVariantList{QStringLiteral("Template value")});
    // Gives the item a value of its own in one field, so that one row has both an item and a
    // template value. Which field it is can vary, since QHash keeps no fixed order.
    item->datatagValues.insert(defaults.keys().value(0), QVariantList{QStringLiteral("The item's own value")});
    ZApplyTemplateDialog dialog(item, templ, QStringLiteral("Album"));
    dialog.move(40, 40);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ZTest::pump();
    // The dialog must offer one row per field of the layout, which is eleven for the rows built by
    // everyKind.
    EXPECT_EQ(dialog.fieldRows().size(), defaults.size());
    shoot(QStringLiteral("apply_template"));
}

} // namespace
