/*
 * Builds the rows of the standard definition and its two value lists from tables in code, and
 * writes them to a folder. fields holds the per-field data, fieldRows turns it into two-column
 * tree items (name and value), and roleListRows and flagListRows make the list items. The variant
 * runs through all of them and selects colours, sample values and list entries. write creates the
 * rows, saves them and deletes them again; other callers of the row builders must do the deleting
 * themselves.
 */
#include "ZStandardTemplate.h"

#include "ZDtgRecords.h"
#include "ZIconUtils.h"
#include "ZStandardFields.h"
#include "ZTheme.h"
#include "ZTreeItem.h"
#include "ZUndoCellCommands.h"
#include "ZValueListFile.h"

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QStandardItem>

namespace ZStandardTemplate {

namespace {

// One line of the table in fields. Everything but the name, the uuid and the icon's picture
// describes the value cell; a null icon means the name cell gets no picture.
struct Field
{
    const char* name;
    const char* uuid;
    QVariantHash properties;
    QVariant value;
    QFont font;
    QColor colour;
    QString toolTip;
    const char* icon;
};

QFont font(const char* family, int points, bool italic = false)
{
    QFont f(QLatin1String(family), points);
    f.setItalic(italic);
    return f;
}

// The properties form the value type that fieldRows stores under ValueTypeRole. Here "numlines"
// tells the text kinds apart: single, multiple or delim.
QVariantHash text(const char* lines)
{
    return {{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("numlines"), QLatin1String(lines)}};
}

// The list is named by file name alone, so the definition and the list files written by write must
// use the same constants.
QVariantHash combo(const char* list)
{
    return {
        {QStringLiteral("type"), QStringLiteral("combo")}, {QStringLiteral("comboItemsFilename"), QLatin1String(list)}};
}

// The compiled-in copies do not know the theme they will be shown in; they
// carry the light colours and the light text colour.
bool darkFor(Variant variant)
{
    return variant == Variant::Generated && ZTheme::isDark();
}

// The generated rows take the text colour from the running application's palette; the compiled-in
// ones use a fixed near-black, so their content does not depend on the machine that builds them.
QColor textColour(Variant variant)
{
    if (variant == Variant::CompiledIn)
        return QColor(0x1a, 0x1a, 0x1a);
    return QGuiApplication::palette().color(QPalette::Text);
}

// The order of this table is the order of the rows in the saved file.
QList<Field> fields(Variant variant)
{
    const bool dark = darkFor(variant);
    const QColor muted = dark ? QColor(0x7A, 0x8B, 0x96) : QColor(0x9C, 0xA3, 0xAF);
    const QColor textColor = textColour(variant);
    // The date's teal: the light one on dark grounds, a deep one on light
    // grounds, where the light teal would not read.
    const QColor dateAccent = dark ? QColor(0x5EEAD4) : QColor(0x0F766E);
    // The two variants also differ in content. Compiled-in rows hold sample values, such as 1
    // January 2000 and "Source name"; generated rows leave the date unset and the source pair
    // blank, and explain the field in a tooltip instead.
    const bool shipped = variant == Variant::CompiledIn;
    const QFont valueFont = font("Inter", 11);
    const QVariantHash date{{QStringLiteral("type"), QStringLiteral("datetime")},
        {QStringLiteral("format"), QStringLiteral("MMM d, yyyy")}, {QStringLiteral("calendarpopup"), true}};
    const QVariantHash web{{QStringLiteral("type"), QStringLiteral("web")}};
    return {
        {"Title", ZStandardFields::Title, text("single"), {}, font("Raleway", 14), QColor(0x60A5FA),
            QStringLiteral("e.g. Introduction to Quantum Mechanics"), nullptr},
        {"Description", ZStandardFields::Description, text("single"), {}, font("Inter", 11, true), textColor,
            QStringLiteral("Brief description of this item"), nullptr},
        {"Keywords", ZStandardFields::Keywords, text("delim"), {}, font("Inter", 10), muted,
            shipped ? QStringLiteral("keyword1; keyword2") : QStringLiteral("Semicolon-separated keywords"), nullptr},
        {"Notes", ZStandardFields::Notes, text("multiple"), {}, valueFont, textColor, QString(), nullptr},
        {"Relevant Date", ZStandardFields::Date, date,
            shipped ? QVariant(QDateTime(QDate(2000, 1, 1), QTime(0, 0))) : QVariant(), valueFont, dateAccent,
            shipped ? QString() : QStringLiteral("Date this item is relevant to"), "calendar_today"},
        {"Source", ZStandardFields::Link, web,
            shipped ? QStringList{QStringLiteral("Source name"), QStringLiteral("https://")}
                    : QStringList{QString(), QString()},
            valueFont, QColor(0x7DD3FC), shipped ? QString() : QStringLiteral("URL, video, or any web reference"),
            "link"},
        {"Role", ZStandardFields::Role, combo(RoleListFile), {}, valueFont, QColor(0xF0ABFC),
            shipped ? QString() : QStringLiteral("Item's role in the collection"), nullptr},
        {"Flag", ZStandardFields::Flagged, combo(FlagListFile), {}, valueFont, QColor(0xFB923C),
            shipped ? QString() : QStringLiteral("Workflow status"), "flag"},
    };
}

// The device pixel ratio is fixed at 1.0, so size 24 gives a picture for 24 pixels on a
// high-density screen too, and the saved data does not vary with the display.
QPixmap iconPixmap(const QIcon& icon, int size)
{
    return icon.pixmap(QSize(size, size), 1.0, QIcon::Normal, QIcon::Off);
}

QPixmap dot(const QColor& colour)
{
    QPixmap pixmap(10, 10);
    // A new QPixmap has undefined content, so it is cleared before painting; the corners around
    // the circle stay transparent.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0, 0, 10, 10));
    return pixmap;
}

// An invalid colour, the default, leaves both the text colour and the dot unset, so the view's own
// text colour applies.
QStandardItem* listRow(const QString& text, const QColor& colour = QColor(), bool withDot = true)
{
    auto* item = new QStandardItem(text);
    item->setData(font("Inter", 11), Qt::FontRole);
    if (colour.isValid()) {
        item->setData(QBrush(colour), Qt::ForegroundRole);
        if (withDot)
            item->setData(dot(colour), Qt::DecorationRole);
    }
    return item;
}

// Takes ownership of the rows and deletes them whether or not a file is written. False covers both
// an existing file and a failed write, so it is not an error by itself.
bool writeListIfMissing(const QDir& dir, const char* name, const QList<QStandardItem*>& rows)
{
    const QString path = dir.filePath(QLatin1String(name));
    bool written = false;
    if (!QFile::exists(path))
        written = ZValueListFile::write(path, rows);
    qDeleteAll(rows);
    return written;
}

} // namespace

// Column 0 holds the field's name and column 1 its value. The rows have no parent, so nothing else
// deletes them.
QList<ZTreeItem*> fieldRows(Variant variant)
{
    const bool dark = darkFor(variant);
    const QColor nameColour = dark ? QColor(0x9B, 0xAA, 0xB5) : QColor(0x6B, 0x72, 0x80);
    QList<ZTreeItem*> rows;
    for (const Field& f : fields(variant)) {
        auto* row = new ZTreeItem(nullptr);
        const QString name = QLatin1String(f.name);
        row->setData(text("single"), 0, ZTreeItem::ValueTypeRole);
        row->setData(name, 0, Qt::EditRole);
        row->setData(font("Inter", 10), 0, Qt::FontRole);
        row->setData(QBrush(nameColour), 0, Qt::ForegroundRole);
        row->setData(QBrush(), 0, Qt::BackgroundRole);
        row->setData(name, 0, Qt::ToolTipRole);
        // The icon goes on the name cell but is tinted with the value's colour, which ties the two
        // cells together visually. It is rendered at three sizes: 24, 16 and 48.
        if (f.icon) {
            const QIcon icon = ZIconUtils::loadSvgIcon(QLatin1String(f.icon), f.colour);
            QList<QVariant> pictures{iconPixmap(icon, 24), iconPixmap(icon, 16), iconPixmap(icon, 48)};
            takeCellPixmaps(row, pictures, 0);
        }
        // The value comes after the type (its text depends on it) and before
        // the font and colours (so they are the field's own).
        row->setData(f.properties, 1, ZTreeItem::ValueTypeRole);
        row->setData(f.value, 1, Qt::EditRole);
        row->setData(f.font, 1, Qt::FontRole);
        row->setData(QBrush(f.colour), 1, Qt::ForegroundRole);
        row->setData(QBrush(), 1, Qt::BackgroundRole);
        // An empty tooltip is not stored, so the role stays unset for fields without a hint.
        if (!f.toolTip.isEmpty())
            row->setData(f.toolTip, 1, Qt::ToolTipRole);
        // The uuid comes from ZStandardFields and not from a generator, so a field has the same
        // identity in every definition written from here. The link file and row id stay empty.
        row->fieldUuid = QLatin1String(f.uuid);
        row->linkFile.clear();
        row->rowId.clear();
        rows.append(row);
    }
    return rows;
}

// The variants offer different names: ten in a chosen order for the compiled-in list, eight in
// alphabetical order for the generated one. None has a colour, so these rows carry no dot.
QList<QStandardItem*> roleListRows(Variant variant)
{
    const QStringList names = variant == Variant::CompiledIn
        ? QStringList{QStringLiteral("Introduction"), QStringLiteral("Overview"), QStringLiteral("Reference"),
            QStringLiteral("Primary Source"), QStringLiteral("Example"), QStringLiteral("Case Study"),
            QStringLiteral("Tool"), QStringLiteral("Deep Dive"), QStringLiteral("Exercise"),
            QStringLiteral("Background")}
        : QStringList{QStringLiteral("Background"), QStringLiteral("Deep Dive"), QStringLiteral("Example"),
            QStringLiteral("Overview"), QStringLiteral("Reference"), QStringLiteral("Related"),
            QStringLiteral("Supplement"), QStringLiteral("Tool")};
    QList<QStandardItem*> rows;
    for (const QString& name : names)
        rows.append(listRow(name));
    return rows;
}

// Both variants have the same four names in the same order; only the colours differ. The
// compiled-in "None" has no colour and therefore no dot, while the generated one gets a grey dot.
QList<QStandardItem*> flagListRows(Variant variant)
{
    if (variant == Variant::CompiledIn)
        return {listRow(QStringLiteral("None")), listRow(QStringLiteral("Unread"), QColor(0x60A5FA)),
            listRow(QStringLiteral("Review"), QColor(0xFB923C)), listRow(QStringLiteral("Outdated"), QColor(0xF87171))};
    return {listRow(QStringLiteral("None"), QColor(0x94A3B8)), listRow(QStringLiteral("Unread"), QColor(0xA5B4FC)),
        listRow(QStringLiteral("Review"), QColor(0xFB923C)), listRow(QStringLiteral("Outdated"), QColor(0xFCA5A5))};
}

bool write(const QDir& dir, Variant variant)
{
    const QList<ZTreeItem*> rows = fieldRows(variant);
    const bool written = ZDtgRecords::saveFile(dir.filePath(QLatin1String(DefinitionFile)), rows, false);
    // Deleted before the result is checked, so the rows are freed on failure too.
    qDeleteAll(rows);
    // The lists serve the definition's combo fields, so they are not attempted when the definition
    // could not be saved.
    if (!written)
        return false;
    // The results are ignored because false may just mean that the user already has the list. The
    // return value of write therefore speaks for the definition alone.
    writeListIfMissing(dir, RoleListFile, roleListRows(variant));
    writeListIfMissing(dir, FlagListFile, flagListRows(variant));
    return true;
}

} // namespace ZStandardTemplate
