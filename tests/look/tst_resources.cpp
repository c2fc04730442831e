// The compiled-in icons and fonts reach a binary that only links the look.
#include "ZApplicationFonts.h"
#include "ZResources.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QSvgRenderer>

namespace {

// Every name the program asks the icon set for.
QStringList programIconNames()
{
    // Each part but the last ends in a space, which keeps the names at the joins apart once the
    // literals are merged and split. A name added here also changes the count checked below.
    return QStringLiteral(
        "add add_box add_circle add_photo_alternate arrow_back arrow_downward arrow_forward arrow_upward "
        "aspect_ratio bookmarks calendar_today close content_copy content_cut content_paste dark_mode delete "
        "edit fit_screen flag flip_to_back flip_to_front folder_open format_align_center format_align_justify "
        "format_align_left format_align_right format_bold format_clear format_color_fill format_color_text "
        "format_indent_decrease format_indent_increase format_italic format_list_bulleted format_list_numbered "
        "format_paint format_underlined fullscreen fullscreen_exit info language light_mode link menu_book "
        "merge_type music_note navigate_before navigate_next note_add pause photo_camera picture_as_pdf play "
        "play_circle print redo refresh remove_circle rotate_right save save_as search sell settings skip_next "
        "skip_previous speed steam subscript superscript undo vertical_align_bottom vertical_align_center "
        "vertical_align_top view_in_ar volume_off volume_up zoom_in zoom_out warning")
        .split(QLatin1Char(' '));
}

} // namespace

TEST(Resources, EveryIconTheProgramNamesIsCompiledIn)
{
    const QStringList names = programIconNames();
    // Catches a name lost or run together with its neighbour, which the loop alone could miss.
    ASSERT_EQ(names.size(), 81);
    for (const QString& name : names)
        EXPECT_TRUE(QFile::exists(ZResources::iconPath(name))) << name.toStdString();
}

// The recolouring adds a fill to the root element, which only works when the
// file starts with that element and leaves its fill unset.
TEST(Resources, EveryIconStartsWithItsRootElementWithoutFillAndRenders)
{
    // Walks the whole compiled-in folder, so an icon absent from the name list is checked too.
    const QStringList files = QDir(QStringLiteral(":/icons/icons")).entryList({QStringLiteral("*.svg")});
    // An empty or wrong folder would make the loop pass without checking anything.
    ASSERT_GE(files.size(), 81);
    for (const QString& fileName : files) {
        QFile file(QStringLiteral(":/icons/icons/") + fileName);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << fileName.toStdString();
        const QByteArray bytes = file.readAll();
        // An XML declaration or a comment ahead of the root element would already break this.
        EXPECT_TRUE(bytes.startsWith("<svg ")) << fileName.toStdString();
        // Cuts at the first closing bracket, so a fill on a path further inside does not count
        // against the icon.
        const QByteArray rootTag = bytes.left(bytes.indexOf('>'));
        EXPECT_FALSE(rootTag.contains("fill=")) << fileName.toStdString();
        // The drawing code places bases and badges on a 24-unit grid, so an icon with another view
        // box would come out at the wrong size or place.
        EXPECT_TRUE(rootTag.contains("viewBox=\"0 0 24 24\"")) << fileName.toStdString();
        QSvgRenderer renderer(bytes);
        EXPECT_TRUE(renderer.isValid()) << fileName.toStdString();
    }
}

TEST(Resources, LicenceTextsSitBesideTheFontsAndIcons)
{
    for (const char* path : {"icons/LICENSE", "fonts/Raleway-OFL.txt", "fonts/Inter-LICENSE.txt",
             "fonts/OpenSans-LICENSE.txt", "fonts/RobotoSlab-LICENSE.txt"}) {
        // Reads from the resource folder on disk, not from the compiled-in resources.
        QFile file(QStringLiteral(ZM_RESOURCES_DIR "/") + QLatin1String(path));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        // More than 1000 bytes rules out an empty file or a mere placeholder.
        EXPECT_GT(file.size(), 1000) << path;
    }
}

TEST(Resources, TheSixApplicationFontsLoadInTheirOrder)
{
    const QStringList paths = ZResources::applicationFontPaths();
    ASSERT_EQ(paths.size(), 6);
    for (const QString& path : paths)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();

    // One family name for each file in path order, so Raleway and Inter, with two files each,
    // appear twice.
    const QStringList families = ZApplicationFonts::registerAll();
    EXPECT_EQ(families,
        (QStringList{QStringLiteral("Raleway"), QStringLiteral("Raleway"), QStringLiteral("Inter"),
            QStringLiteral("Inter"), QStringLiteral("Open Sans"), QStringLiteral("Roboto Slab")}));

    // The board asks for these by family and weight; they must resolve to
    // the loaded fonts, not to a substitute (Raleway is on no system here).
    QFont raleway(QStringLiteral("Raleway"), 34);
    raleway.setWeight(QFont::Normal);
    // QFontInfo tells which font was really matched, whereas QFont would just repeat the name
    // asked for.
    EXPECT_EQ(QFontInfo(raleway).family(), QStringLiteral("Raleway"));
    QFont light(QStringLiteral("Raleway"));
    light.setWeight(QFont::Light);
    EXPECT_EQ(QFontInfo(light).family(), QStringLiteral("Raleway"));
    // The family name alone would also fit the regular face; the style name shows that the light
    // file was chosen.
    EXPECT_EQ(QFontInfo(light).styleName(), QStringLiteral("Light"));
    QFont interMedium(QStringLiteral("Inter"));
    interMedium.setWeight(QFont::Medium);
    EXPECT_EQ(QFontInfo(interMedium).family(), QStringLiteral("Inter"));
}
