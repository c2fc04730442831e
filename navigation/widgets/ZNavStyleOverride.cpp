#include "ZNavStyleOverride.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSettings>
#include <QStyle>
#include <QTextDocument>

#include <cmath>

namespace {

constexpr int SwatchSide = 28;
constexpr int DiscOrigin = 2;
constexpr int DiscSide = 24;
constexpr int Cell = 4;
constexpr int CheckerGrey = 160;
constexpr int BoldWeight = 700;
constexpr int NormalWeight = 400;
constexpr int BoldThreshold = 500;

QColor colorFrom(const QString& text)
{
    // An unparsable name gives an invalid colour, which counts as not set.
    return text.isEmpty() ? QColor() : QColor::fromString(text);
}

QString colorName(const QColor& color)
{
    return color.isValid() ? color.name(QColor::HexArgb) : QString();
}

} // namespace

ZNavOverride ZNavOverride::read(QSettings& settings)
{
    ZNavOverride o;
    settings.beginGroup(QStringLiteral("NavOverride"));
    o.enabled = settings.value(QStringLiteral("enabled"), false).toBool();
    o.fontFamilyOn = settings.value(QStringLiteral("fontFamilyOn"), false).toBool();
    o.fontSizeOn = settings.value(QStringLiteral("fontSizeOn"), false).toBool();
    o.textColorOn = settings.value(QStringLiteral("textColorOn"), false).toBool();
    o.bgColorOn = settings.value(QStringLiteral("bgColorOn"), false).toBool();
    o.fontFamily = settings.value(QStringLiteral("fontFamily")).toString();
    o.fontSize = settings.value(QStringLiteral("fontSize"), 0).toInt();
    o.textColor = colorFrom(settings.value(QStringLiteral("textColor")).toString());
    o.bgColor = colorFrom(settings.value(QStringLiteral("bgColor")).toString());
    settings.endGroup();
    return o;
}

void ZNavOverride::write(QSettings& settings) const
{
    settings.beginGroup(QStringLiteral("NavOverride"));
    settings.setValue(QStringLiteral("enabled"), enabled);
    settings.setValue(QStringLiteral("fontFamilyOn"), fontFamilyOn);
    settings.setValue(QStringLiteral("fontSizeOn"), fontSizeOn);
    settings.setValue(QStringLiteral("textColorOn"), textColorOn);
    settings.setValue(QStringLiteral("bgColorOn"), bgColorOn);
    settings.setValue(QStringLiteral("fontFamily"), fontFamily);
    settings.setValue(QStringLiteral("fontSize"), fontSize);
    settings.setValue(QStringLiteral("textColor"), colorName(textColor));
    settings.setValue(QStringLiteral("bgColor"), colorName(bgColor));
    settings.endGroup();
}

QIcon makeSwatchIcon(const QColor& color)
{
    QPixmap pixmap(SwatchSide, SwatchSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(DiscOrigin, DiscOrigin, DiscSide, DiscSide);
    if (color.isValid()) {
        if (color.alpha() <= 254) {
            QPainterPath clip;
            clip.addEllipse(disc);
            painter.setClipPath(clip);
            for (int row = 0; row < DiscSide / Cell; ++row) {
                for (int column = 0; column < DiscSide / Cell; ++column) {
                    const bool white = (row + column) % 2 == 0;
                    painter.fillRect(QRect(DiscOrigin + column * Cell, DiscOrigin + row * Cell, Cell, Cell),
                        white ? QColor(Qt::white) : QColor(CheckerGrey, CheckerGrey, CheckerGrey));
                }
            }
            painter.setClipping(false);
        }
        painter.setBrush(color);
        painter.setPen(QPen(QColor(0, 0, 0, 60), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawEllipse(disc);
    } else {
        painter.setBrush(QColor(CheckerGrey, CheckerGrey, CheckerGrey, 80));
        painter.setPen(QPen(QColor(140, 140, 140), 1.5));
        painter.drawEllipse(disc);
        painter.setPen(QPen(QColor(160, 60, 60, 180), 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(8, 8), QPointF(20, 20));
    }
    painter.end();
    return QIcon(pixmap);
}

QColor readableTextOn(const QColor& background)
{
    // Relative luminance (sRGB): above the crossing point near-black text
    // contrasts more than near-white text.
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double luminance = 0.2126 * channel(background.redF()) + 0.7152 * channel(background.greenF())
        + 0.0722 * channel(background.blueF());
    return luminance > 0.179 ? QColor(0x1a, 0x1a, 0x1a) : QColor(0xee, 0xee, 0xee);
}

ZNavItemDelegate::ZNavItemDelegate(const ZNavOverride* styleOverride, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_override(styleOverride)
{ }

QString ZNavItemDelegate::drawnText(const QString& text)
{
    if (!text.contains(QLatin1Char('<')))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText().trimmed();
}

QFont ZNavItemDelegate::rowFont(const QFont& viewFont, const QModelIndex& index) const
{
    QFont font = viewFont;
    const QVariant stored = index.data(FontRole);
    const QFont row = stored.canConvert<QFont>() ? stored.value<QFont>() : QFont();
    const bool rowHasFamily = stored.isValid() && !row.family().isEmpty();
    if (m_override && m_override->enabled) {
        if (m_override->fontFamilyOn && !m_override->fontFamily.isEmpty())
            font.setFamily(m_override->fontFamily);
        if (m_override->fontSizeOn && m_override->fontSize > 0)
            font.setPointSize(m_override->fontSize);
        // Under an override the row keeps only its emphasis.
        if (rowHasFamily) {
            font.setWeight(row.weight() > BoldThreshold ? QFont::Weight(BoldWeight) : QFont::Weight(NormalWeight));
            font.setItalic(row.style() != QFont::StyleNormal);
            font.setUnderline(row.underline());
        }
    } else if (rowHasFamily) {
        font = row;
    }
    return font;
}

void ZNavItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text = drawnText(opt.text);
    const QFont font = rowFont(opt.font, index);
    if (font != opt.font) {
        opt.font = font;
        opt.fontMetrics = QFontMetrics(font);
    }
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

QSize ZNavItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QFont font = rowFont(opt.font, index);
    if (font == opt.font)
        return QStyledItemDelegate::sizeHint(option, index);
    opt.font = font;
    opt.fontMetrics = QFontMetrics(font);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    return style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(-1, -1), widget);
}
