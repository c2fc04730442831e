/*
 * Stores rows of two cells and turns typed values into the text and pictures a view shows. Storing
 * a value or its type properties runs the formatter, which overwrites the cell's text by type. A
 * cell keeps an original picture, a decoration and a small one; a sharper rendition is scaled from
 * the original on demand and cached in the cell. Rows are streamed as flat records without their
 * children, so the tree's shape has to be stored separately.
 */
#include "ZTreeItem.h"

#include "ZDatagValues.h"
#include "ZDisplayScale.h"
#include "ZDtgStreamReader.h"
#include "ZStoredValueWriter.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QRegularExpression>
#include <QScreen>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Decimals beyond this show nothing a double holds; a larger count read from
// a file would only make a huge text.
constexpr int MaxDecimals = 64;
constexpr int SmallDecorationEdge = 48;

QString newDataText()
{
    return QCoreApplication::translate("ZTreeItem", "New Data");
}

QVariantHash defaultTypeProperties()
{
    return {{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("numlines"), QStringLiteral("single")}};
}

QPixmap toPixmap(const QVariant& value)
{
    if (value.typeId() == QMetaType::QImage)
        return QPixmap::fromImage(value.value<QImage>());
    return value.value<QPixmap>();
}

QBrush toBrush(const QVariant& value)
{
    if (value.typeId() == QMetaType::QColor)
        return QBrush(value.value<QColor>());
    return value.value<QBrush>();
}

// Fits the picture into the square and keeps its shape: 200 by 100 becomes 48 by 24, and smaller
// pictures are enlarged.
QPixmap smallCopy(const QPixmap& decoration)
{
    if (decoration.isNull())
        return QPixmap();
    return decoration.scaled(SmallDecorationEdge, SmallDecorationEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Converting a double outside the int range is undefined, so the limits are tested first. The
// tests are negated so that NaN, which fails any such comparison, leaves at the first one with the
// smallest int.
int roundedClamped(double value)
{
    const double rounded = std::round(value);
    if (!(rounded > double(std::numeric_limits<int>::min())))
        return std::numeric_limits<int>::min();
    if (!(rounded < double(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::max();
    return int(rounded);
}

// Six significant digits: 0.5 stays 0.5, while 1234567 becomes 1.23457e+06.
QString general(double value)
{
    return QString::number(value, 'g', 6);
}

// Without k, m or b the decimals are fixed, so 5 with numDec 2 shows as 5.00. Otherwise the amount
// is scaled and trailing zeros go: 2500000 with k, m and numDec 2 prints as 2.50 and ends up as
// 2.5M behind the symbol.
QString currencyText(double d, const QVariantHash& props)
{
    const bool k = props.value(QStringLiteral("k")).toBool();
    const bool m = props.value(QStringLiteral("m")).toBool();
    const bool b = props.value(QStringLiteral("b")).toBool();
    const int decimals = std::clamp(props.value(QStringLiteral("numDec")).toInt(), 0, MaxDecimals);
    const QString symbol = QLocale().currencySymbol(QLocale::CurrencySymbol);
    if (!k && !m && !b)
        return symbol + QString::number(d, 'f', decimals);

    // Units are chosen on the signed value, so a negative amount is below
    // every threshold.
    enum class Unit { K, M, B } unit = Unit::K;
    // With b set, an amount under a billion moves on to m if that is set, else to k. With b alone
    // it stays in billions, so 500000000 at one decimal becomes 0.5B.
    bool tryMillions = !b;
    if (b) {
        if (d / 1e9 < 1 && m)
            tryMillions = true;
        else if (d / 1e9 < 1 && k)
            unit = Unit::K;
        else
            unit = Unit::B;
    }
    // 500000 with k and m becomes 500K; with m alone it stays in millions, 0.5M at one decimal.
    if (tryMillions)
        unit = m ? ((d / 1e6 < 1 && k) ? Unit::K : Unit::M) : Unit::K;

    const double scaled = unit == Unit::B ? d / 1e9 : unit == Unit::M ? d / 1e6 : d / 1000;
    QString s = QString::number(scaled, 'f', decimals);
    // Only a fraction may lose its zeros; without this test 500 printed with no decimals would
    // shrink to 5. The zeros go first, since the point is last only once they are gone.
    if (s.contains(QLatin1Char('.'))) {
        static const QRegularExpression trailingZeros(QStringLiteral("0+$"));
        static const QRegularExpression trailingPoint(QStringLiteral("\\.$"));
        s.remove(trailingZeros);
        s.remove(trailingPoint);
    }
    if (s.isEmpty())
        s = QStringLiteral("0");
    const QChar letter = unit == Unit::B ? QLatin1Char('B') : unit == Unit::M ? QLatin1Char('M') : QLatin1Char('K');
    return symbol + s + letter;
}

QString numberText(const QVariant& value, const QVariantHash& props)
{
    const double d = value.toDouble();
    const QString display = props.value(QStringLiteral("display")).toString();
    if (display == QLatin1String("currency"))
        return currencyText(d, props);
    const double max = props.value(QStringLiteral("max")).toDouble();
    if (display == QLatin1String("percent")) {
        // Scaling by 10000 before rounding keeps two decimals of the percentage: 1 of 3 gives
        // 3333.33, rounded to 3333, shown as 33.33%. A missing max reads as 0 and makes the
        // quotient infinite or NaN.
        const double x = d * 10000 / max;
        // Without a usable whole the share has no value; show the number.
        if (!std::isfinite(x))
            return general(d);
        return general(std::round(x) / 100.0) + QLatin1Char('%');
    }
    if (display == QLatin1String("ratio"))
        return general(d) + QLatin1Char('/') + general(max);
    return general(d);
}

} // namespace

ZTreeItem::Cell::Cell()
    : value(newDataText())
    , text(newDataText())
    , font(QGuiApplication::font())
    , foreground(QGuiApplication::palette().brush(QPalette::Text))
    , background(Qt::NoBrush)
{ }

ZTreeItem::ZTreeItem(ZTreeItem* parent)
    : fieldUuid(QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_parent(parent)
{
    for (Cell& c : m_cells) {
        c.typeProperties = defaultTypeProperties();
        c.font = QFont(QStringLiteral("Inter"), 12, QFont::Normal, false);
    }
}

// The parent's list is not touched. A row deleted by itself has to be taken out with removeChild
// first, or the parent would keep the dead pointer and delete it a second time.
ZTreeItem::~ZTreeItem()
{
    qDeleteAll(m_children);
}

ZTreeItem* ZTreeItem::child(int row) const
{
    return row >= 0 && row < m_children.size() ? m_children.at(row) : nullptr;
}

int ZTreeItem::row() const
{
    return m_parent ? int(m_parent->m_children.indexOf(this)) : 0;
}

int ZTreeItem::indexOfChild(const ZTreeItem* child) const
{
    return int(m_children.indexOf(child));
}

// The child must no longer be listed under another parent: that list is not updated here, and both
// parents would delete the row.
void ZTreeItem::insertChild(int position, ZTreeItem* child)
{
    position = std::clamp(position, 0, childCount());
    child->m_parent = this;
    m_children.insert(position, child);
}

void ZTreeItem::appendChild(ZTreeItem* child)
{
    insertChild(childCount(), child);
}

bool ZTreeItem::removeChild(ZTreeItem* child)
{
    return m_children.removeOne(child);
}

void ZTreeItem::deleteChildren()
{
    const QList<ZTreeItem*> children = std::exchange(m_children, {});
    qDeleteAll(children);
}

void ZTreeItem::detachChildren()
{
    for (ZTreeItem* c : std::as_const(m_children))
        c->m_parent = nullptr;
    m_children.clear();
}

// The decoration is returned as stored; the rendition for the screen comes from displayDecoration.
// The link and ID roles answer the same for both columns.
QVariant ZTreeItem::data(int role, int column) const
{
    if (column != 0 && column != 1)
        return {};
    const Cell& c = m_cells[column];
    switch (role) {
    case Qt::DisplayRole:
        return c.text;
    case Qt::DecorationRole:
        return c.decoration;
    case Qt::EditRole:
        return c.value;
    case Qt::ToolTipRole:
        return c.toolTip;
    case Qt::StatusTipRole:
        return c.statusTip;
    case Qt::FontRole:
        return c.font;
    case Qt::TextAlignmentRole:
        return int(c.alignment);
    case Qt::BackgroundRole:
        return c.background.style() == Qt::NoBrush ? QVariant() : QVariant(c.background);
    case Qt::ForegroundRole:
        return c.foreground;
    case ValueTypeRole:
        return c.typeProperties;
    case SmallDecorationRole:
        return c.smallDecoration;
    case LinkFileRole:
        return linkFile;
    case LinkKindRole:
        return int(linkKind);
    case FieldUuidRole:
        return fieldUuid;
    case RowIdRole:
        return rowId;
    default:
        return {};
    }
}

// Setting the value or the type properties rebuilds the display text, so a text set through
// DisplayRole lasts only until the next such call.
bool ZTreeItem::setData(const QVariant& value, int column, int role)
{
    if (column != 0 && column != 1)
        return false;
    Cell& c = m_cells[column];
    switch (role) {
    case Qt::DisplayRole:
        c.text = value.toString();
        return true;
    case Qt::DecorationRole:
        c.decoration = toPixmap(value);
        return true;
    case Qt::EditRole:
        c.value = value;
        formatDisplayText(column);
        return true;
    case Qt::ToolTipRole:
        c.toolTip = value.toString();
        return true;
    case Qt::StatusTipRole:
        c.statusTip = value.toString();
        return true;
    case Qt::FontRole:
        c.font = value.value<QFont>();
        return true;
    case Qt::TextAlignmentRole:
        c.alignment = value.toInt();
        return true;
    case Qt::BackgroundRole:
        c.background = toBrush(value);
        return true;
    case Qt::ForegroundRole:
        c.foreground = toBrush(value);
        return true;
    case ValueTypeRole:
        c.typeProperties = value.toHash();
        formatDisplayText(column);
        return true;
    case SmallDecorationRole:
        c.smallDecoration = toPixmap(value);
        return true;
    // The row roles store their value but report no change, so nothing is
    // announced for them.
    case LinkFileRole:
        linkFile = value.toString();
        return false;
    case LinkKindRole:
        linkKind = value.toInt();
        return false;
    case FieldUuidRole:
        fieldUuid = value.toString();
        return false;
    case RowIdRole:
        rowId = value.toString();
        return false;
    default:
        return false;
    }
}

void ZTreeItem::formatDisplayText(int column)
{
    if (column != 0 && column != 1)
        return;
    Cell& c = m_cells[column];
    const QString type = c.typeProperties.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("number")) {
        c.text = numberText(c.value, c.typeProperties);
    } else if (type == QLatin1String("datetime")) {
        const QString format = c.typeProperties.value(QStringLiteral("format")).toString();
        c.text = c.value.toDateTime().toString(format);
        // An empty or invalid date shows midnight of 1 January 2000 in the chosen format, so
        // yyyy-MM-dd gives 2000-01-01. The stored value is not changed.
        if (c.text.isEmpty())
            c.text = QDateTime(QDate(2000, 1, 1), QTime(0, 0)).toString(format);
    } else if (type == QLatin1String("web")) {
        c.font.setUnderline(true);
        c.foreground.setColor(QGuiApplication::palette().color(QPalette::Link));
        c.text = webValueName(c.value);
    } else {
        c.text = c.value.toString();
    }
}

// Returns the stored picture unless a sharper one can be made. For a stored 48 by 48, an original
// of 400 by 400 and a ratio of 2, the original is scaled to 96 by 96 pixels and still takes up 48
// by 48 on screen.
QPixmap ZTreeItem::displayDecoration(int role, int column, double dpr)
{
    if ((column != 0 && column != 1) || (role != Qt::DecorationRole && role != SmallDecorationRole))
        return QPixmap();
    Cell& c = m_cells[column];
    const QPixmap& shown = role == SmallDecorationRole ? c.smallDecoration : c.decoration;
    DisplayCache& slot = role == SmallDecorationRole ? c.smallDecorationCache : c.decorationCache;
    if (shown.isNull())
        return shown;
    if (dpr <= 0)
        dpr = screenRenderRatio();
    const QPixmap& source = c.originalImage;
    if (dpr <= 1 || source.isNull() || source.size() == shown.size())
        return shown;
    // The cached rendition holds while original, ratio and size are all unchanged. The cache key
    // changes with the pixmap's content, so replacing the original needs no explicit reset.
    if (!slot.pixmap.isNull() && slot.sourceKey == source.cacheKey() && slot.dpr == dpr && slot.size == shown.size())
        return slot.pixmap;
    slot.pixmap = hiDpiScaled(source, shown.size(), Qt::IgnoreAspectRatio, dpr);
    slot.sourceKey = source.cacheKey();
    slot.dpr = dpr;
    slot.size = shown.size();
    return slot.pixmap;
}

void ZTreeItem::copyItemDataFrom(const ZTreeItem* source, bool deep)
{
    if (!source || source == this)
        return;
    m_cells[0] = source->m_cells[0];
    m_cells[1] = source->m_cells[1];
    linkFile = source->linkFile;
    linkKind = source->linkKind;
    // The copy takes over the source's UUID in place of its own fresh one, so values looked up by
    // UUID reach both rows.
    fieldUuid = source->fieldUuid;
    rowId = source->rowId;
    if (!deep)
        return;
    for (const ZTreeItem* sourceChild : source->m_children) {
        auto* copy = new ZTreeItem(this);
        copy->copyItemDataFrom(sourceChild, true);
        m_children.append(copy);
    }
}

// The field order is the stored format and has to match readRecord step by step. The small
// decoration is left out because reading makes it again from the decoration.
void ZTreeItem::writeRecord(QDataStream& stream) const
{
    for (const Cell& c : m_cells) {
        // A font, alone or inside a value, is made one Qt's writer can take.
        stream << ZStoredValueWriter::streamableHash(c.typeProperties) << ZStoredValueWriter::streamableValue(c.value)
               << c.text << ZStoredValueWriter::streamableFont(c.font) << c.foreground << c.background
               << c.decoration << c.originalImage << c.toolTip << c.statusTip << qint32(c.alignment);
    }
    stream << qint32(linkKind) << linkFile << fieldUuid << rowId;
}

bool ZTreeItem::readRecord(ZDtgStreamReader& reader)
{
    // Everything is read into temporaries and the reader is asked once at the end, so a record
    // that breaks off halfway changes nothing. The new cells bring empty display caches with them.
    Cell read[2];
    for (Cell& c : read) {
        c.typeProperties = reader.readVariantHash();
        c.value = reader.readVariant();
        c.text = reader.readString();
        c.font = reader.readFont();
        c.foreground = reader.readBrush();
        c.background = reader.readBrush();
        c.decoration = reader.readPixmap();
        c.originalImage = reader.readPixmap();
        c.toolTip = reader.readString();
        c.statusTip = reader.readString();
        c.alignment = reader.readInt32();
    }
    const qint32 kind = reader.readInt32();
    const QString file = reader.readString();
    const QString uuid = reader.readString();
    const QString id = reader.readString();
    if (!reader.ok())
        return false;
    for (Cell& c : read)
        c.smallDecoration = smallCopy(c.decoration);
    m_cells[0] = std::move(read[0]);
    m_cells[1] = std::move(read[1]);
    linkKind = kind;
    linkFile = file;
    fieldUuid = uuid;
    rowId = id;
    return true;
}

QDataStream& operator<<(QDataStream& stream, const ZTreeItem& item)
{
    item.writeRecord(stream);
    return stream;
}

QDataStream& operator>>(QDataStream& stream, ZTreeItem& item)
{
    ZDtgStreamReader reader(stream);
    item.readRecord(reader);
    return stream;
}

// A null row writes nothing, not even a marker, so the reading side has to skip the same row or it
// would take the bytes that follow.
QDataStream& operator<<(QDataStream& stream, const ZTreeItem* item)
{
    if (item)
        item->writeRecord(stream);
    return stream;
}

QDataStream& operator>>(QDataStream& stream, ZTreeItem* item)
{
    if (item)
        stream >> *item;
    return stream;
}

// ZTreeModel::insertItemData expects the pictures in this order too, behind the value at place 0.
QVariantList treeItemDecorations(const ZTreeItem* item, int column)
{
    if (!item)
        return {QPixmap(), QPixmap(), QPixmap()};
    const ZTreeItem::Cell& c = item->cell(column);
    return {c.originalImage, c.decoration, c.smallDecoration};
}

double screenRenderRatio()
{
    double ratio = 1.0;
    const auto screens = QGuiApplication::screens();
    for (const QScreen* screen : screens)
        ratio = std::max(ratio, screen->devicePixelRatio());
    // A bias of 1.2 raises a ratio of 1.5 to 1.8, while 0.8 leaves it at 1.5.
    const double biased = ratio * ZDisplayScale::qualityBiasRef();
    return biased > ratio ? biased : ratio;
}

QPixmap hiDpiScaled(const QPixmap& source, const QSize& size, Qt::AspectRatioMode mode, double dpr)
{
    if (source.isNull() || size.width() <= 0 || size.height() <= 0)
        return QPixmap();
    if (dpr <= 0)
        dpr = screenRenderRatio();
    // 48 by 32 at a ratio of 1.5 becomes 72 by 48 real pixels.
    const QSize target(roundedClamped(size.width() * dpr), roundedClamped(size.height() * dpr));
    QPixmap scaled = source.scaled(target, mode, Qt::SmoothTransformation);
    // Without the ratio set, the pixmap would be drawn at its full pixel size, 1.5 times too large
    // in that case.
    scaled.setDevicePixelRatio(dpr);
    return scaled;
}
