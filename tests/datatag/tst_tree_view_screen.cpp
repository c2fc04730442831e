// The tree view on a real X server: a definition of mixed fields as a user
// sees it.
#include "tst_tree_view_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QGuiApplication>
#include <QImage>

using namespace ViewTest;

namespace {

// Tells by the Qt platform plugin in use, so a run with another one, such as offscreen, is skipped
// and does not fail.
bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// With a parent the new row is attached below it; without one the caller has to place it in a list
// of top-level rows.
ZTreeItem* field(const QString& name, const QVariantHash& type, const QVariant& value, ZTreeItem* parent = nullptr)
{
    ZTreeItem* item = row(name, parent);
    item->setData(type, 1, ZTreeItem::ValueTypeRole);
    item->setData(value, 1, Qt::EditRole);
    return item;
}

// Lets a type be written inline as key and value pairs. If a key is repeated, the last value wins.
QVariantHash props(std::initializer_list<std::pair<const char*, QVariant>> entries)
{
    QVariantHash hash;
    for (const auto& [key, value] : entries)
        hash.insert(QString::fromLatin1(key), value);
    return hash;
}

// Shared by the row that is built and the pixel that is checked, so the two cannot drift apart.
const QColor GenreBackground(255, 236, 160);

// The test reads rows by position, such as 3 for Rating and 6 for Homepage, so new fields belong
// after those. The caller passes the list to load, which deletes the rows.
QList<ZTreeItem*> mixedFields()
{
    QList<ZTreeItem*> rows;
    ZTreeItem* title = field(QStringLiteral("Title"), props({{"type", "text"}, {"numlines", "single"}}),
        QStringLiteral("A Night at the Opera"));
    title->cell(1).font.setBold(true);
    rows << title;
    rows << field(QStringLiteral("Description"), props({{"type", "text"}, {"numlines", "multiple"}}),
        QStringLiteral("<b>Fourth</b> album, see <a href=\"https://example.org/notes\">notes</a>"));
    rows << field(QStringLiteral("Price"), props({{"type", "number"}, {"display", "currency"}, {"numDec", 2}}), 12.5);
    // Shown as a share of its maximum: 4 of 5 gives 80%.
    rows << field(QStringLiteral("Rating"), props({{"type", "number"}, {"display", "percent"}, {"max", 5.0}}), 4.0);
    // The ratio display keeps both numbers, so 7 with a maximum of 10 reads 7/10.
    rows << field(QStringLiteral("Ratio"), props({{"type", "number"}, {"display", "ratio"}, {"max", 10.0}}), 7.0);
    rows << field(QStringLiteral("Released"), props({{"type", "datetime"}, {"format", "yyyy-MM-dd"}}),
        QDateTime(QDate(1975, 11, 21), QTime(12, 0)));
    rows << field(QStringLiteral("Homepage"), props({{"type", "web"}}),
        QStringList{QStringLiteral("Queen"), QStringLiteral("https://example.org")});
    ZTreeItem* genre = field(QStringLiteral("Genre"), props({{"type", "combo"}}), QStringLiteral("Rock"));
    genre->cell(1).background = QBrush(GenreBackground);
    genre->cell(1).foreground = QBrush(QColor(150, 20, 20));
    rows << genre;
    rows << field(QStringLiteral("Keywords"), props({{"type", "text"}, {"numlines", "delim"}}),
        QStringLiteral("rock;opera;classic"));
    ZTreeItem* cover = field(QStringLiteral("Cover"), props({{"type", "item"}}), QStringLiteral("opera-cover"));
    cover->cell(0).decoration = picture(24, 24, QColor(40, 120, 200));
    cover->cell(1).originalImage = picture(160, 80, QColor(200, 120, 40));
    // Both sizes are two to one, so scaling 160 by 80 down to 48 by 24 does not distort the
    // picture.
    cover->cell(1).decoration = cover->cell(1).originalImage.scaled(48, 24);
    rows << cover;
    ZTreeItem* tracks = field(QStringLiteral("Tracks"), props({{"type", "text"}}), QStringLiteral("12"));
    // The two sides hang below Tracks through the parent argument and must not be added to the
    // list as well.
    field(QStringLiteral("Side A"), props({{"type", "text"}}), QStringLiteral("Death on Two Legs"), tracks);
    field(QStringLiteral("Side B"), props({{"type", "text"}}), QStringLiteral("Bohemian Rhapsody"), tracks);
    rows << tracks;
    ZTreeItem* notes = field(QStringLiteral("Notes"), props({{"type", "text"}}), QStringLiteral("Remastered 2011"));
    notes->cell(1).font.setItalic(true);
    notes->cell(1).alignment = int(Qt::AlignRight | Qt::AlignVCenter);
    rows << notes;
    return rows;
}

TEST(TreeViewScreen, ADozenMixedFieldsShowTheirFormattedValuesAndLook)
{
    if (!onX11())
        GTEST_SKIP() << "needs the X server";
    ZTreeView view;
    // Rows then have changing base colours, which the Genre cell's own background has to cover.
    view.setAlternatingRowColors(true);
    view.resize(760, 520);
    load(view, mixedFields(), QStringLiteral("mixed.dtg"));
    view.show();
    view.resizeColumnToContents(0);
    view.resizeColumnToContents(1);
    // Lets the new column widths and the layout settle before the picture is taken.
    QApplication::processEvents();

    const QImage shot = view.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // Setting this variable to a file path keeps the screenshot for viewing; the checks do not
    // depend on it.
    const QByteArray path = qgetenv("ZM_VIEW_SHOT");
    if (!path.isEmpty())
        shot.save(QString::fromLocal8Bit(path));

    // What the user reads: the values formatted by their types.
    QStringList shown;
    // Counts top-level rows only, so the children of Tracks do not shift the positions used below.
    for (int r = 0; r < view.model()->rowCount(); ++r)
        shown << view.model()->index(r, 1).data().toString();
    EXPECT_EQ(shown.mid(0, 1), QStringList{"A Night at the Opera"});
    EXPECT_EQ(shown.at(3), QStringLiteral("80%"));
    EXPECT_EQ(shown.at(4), QStringLiteral("7/10"));
    EXPECT_EQ(shown.at(5), QStringLiteral("1975-11-21"));
    EXPECT_EQ(shown.at(6), QStringLiteral("Queen"));

    // The Genre value cell is painted in its own background colour.
    const QModelIndex genre = viewIndex(view, QStringLiteral("Genre"), 1);
    const QRect cell = view.visualRect(genre);
    // Two pixels in from the bottom right corner, clear of the cell's edge and of the text. The
    // grab covers the whole view, header included, so the point is mapped from the viewport to the
    // view.
    const QPoint inside = view.viewport()->mapTo(&view, cell.bottomRight() - QPoint(2, 2));
    const qreal ratio = view.devicePixelRatioF();
    // The screenshot is in device pixels: at a ratio of 2 the point (100, 50) is found at (200,
    // 100).
    EXPECT_EQ(shot.pixelColor((inside * ratio)), GenreBackground);
}

} // namespace
