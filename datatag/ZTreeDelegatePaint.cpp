// The painting half of the DataTag delegate: wrapped rich and plain text in
// value cells, hints in empty cells, number aids (stars, progress bar,
// slider) and the plain look of training mode, with the sizes they need.
#include "ZTreeDelegate.h"

#include "ZDatagValues.h"
#include "ZReadableColour.h"
#include "ZTreeItem.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QStyleOptionSlider>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeView>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr int MaxStars = 10;

QStyle* styleOf(const QStyleOptionViewItem& option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

QRect textRect(const QStyleOptionViewItem& option)
{
    return styleOf(option)->subElementRect(QStyle::SE_ItemViewItemText, &option, option.widget);
}

struct CellType
{
    QVariantHash props;
    QString type;
    bool visualAid = false;
    QString vis;
    bool html = false;
};

CellType cellType(const QModelIndex& index)
{
    CellType t;
    t.props = index.data(ZTreeItem::ValueTypeRole).toHash();
    t.type = t.props.value(QStringLiteral("type")).toString();
    t.visualAid = t.type == QLatin1String("number") && t.props.value(QStringLiteral("visaid")).toBool();
    t.vis = t.props.value(QStringLiteral("vis")).toString();
    t.html = t.props.value(QStringLiteral("numlines")).toString() == QLatin1String("multiple");
    return t;
}

double rangeOf(const QVariantHash& props)
{
    const double range
        = std::abs(props.value(QStringLiteral("max")).toDouble() - props.value(QStringLiteral("min")).toDouble());
    return range == 0.0 ? 1.0 : range;
}

QPainterPath starPath(double r)
{
    const double inner = 0.45 * r;
    QPainterPath path;
    path.moveTo(r * std::cos(qDegreesToRadians(90.0)), -r);
    for (int i = 1; i <= 9; ++i) {
        const double angle = qDegreesToRadians(i * 36.0 + 90.0);
        const double radius = i % 2 == 0 ? r : inner;
        path.lineTo(radius * std::cos(angle), -radius * std::sin(angle));
    }
    path.closeSubpath();
    return path;
}

void drawStar(QPainter* painter, const QPainterPath& path, bool full)
{
    const QColor line = full ? QColor(0xE8, 0xA8, 0x00) : QColor(0xDA, 0xD5, 0xCC);
    const QColor fill = full ? QColor(0xFC, 0xC4, 0x19) : QColor(0xE8, 0xE4, 0xDD);
    painter->setPen(QPen(QBrush(line), 0.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(fill);
    painter->drawPath(path);
}

// Sizes measured before, keyed by everything that decides them (text,
// font, width, the option's look, the style): a view asks for each row's
// size several times while it lays itself out, result grids show the same
// field names and hints in every tree, and laying text out is the dearest
// part of it. Shared by every delegate, as they all live on the GUI thread;
// the cost of an entry is its key's length.
QCache<QString, QSize>& measuredSizes()
{
    static QCache<QString, QSize> sizes(1 << 21);
    return sizes;
}

QSize remembered(const QString& key, const std::function<QSize()>& measure)
{
    QCache<QString, QSize>& sizes = measuredSizes();
    if (const QSize* known = sizes.object(key))
        return *known;
    const QSize size = measure();
    sizes.insert(key, new QSize(size), key.size());
    return size;
}

} // namespace

void ZTreeDelegate::applyFontOverride(QStyleOptionViewItem& option) const
{
    bool applied = false;
    if (!fontFamily.isEmpty()) {
        option.font.setFamily(fontFamily);
        applied = true;
    }
    if (pointSize >= 1) {
        option.font.setPointSize(pointSize);
        applied = true;
    }
    if (applied)
        option.fontMetrics = QFontMetrics(option.font);
}

bool ZTreeDelegate::isShowingHint(const QModelIndex& index) const
{
    return index.isValid() && index.model() && index.column() != 0 && index.data(ZTreeItem::LinkKindRole).toInt() != 2
        && datatagValueText(index.data(Qt::EditRole)).trimmed().isEmpty()
        && !index.data(Qt::ToolTipRole).toString().isEmpty();
}

QColor ZTreeDelegate::shownColour(const QColor& colour, const QModelIndex& index, const QPalette& palette)
{
    if (!colour.isValid())
        return colour;
    const QBrush background = index.data(Qt::BackgroundRole).value<QBrush>();
    if (background.style() != Qt::NoBrush && background.color().alpha() == 255)
        return ZReadableColour::readableOn(colour, background.color());
    // The view draws its cells on its base and, every other row, on the
    // alternate base, or on the window colour where a panel shows the tree
    // on its own ground: the colour reads on each of them.
    QColor shown = colour;
    for (QPalette::ColorRole ground : {QPalette::Base, QPalette::AlternateBase, QPalette::Window})
        shown = ZReadableColour::readableOn(shown, palette.color(ground));
    return shown;
}

void ZTreeDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!isShowingHint(index)) {
        // A colour stored with the field was chosen on one theme and may not
        // read on the other: it is shown adjusted, the file keeps it.
        const QBrush stored = index.data(Qt::ForegroundRole).value<QBrush>();
        if (stored.style() != Qt::NoBrush) {
            const QBrush shown(shownColour(stored.color(), index, option->palette));
            option->palette.setBrush(QPalette::All, QPalette::Text, shown);
            option->palette.setBrush(QPalette::All, QPalette::WindowText, shown);
        }
        return;
    }
    option->text = index.data(Qt::ToolTipRole).toString();
    const QColor hint = shownColour(option->palette.color(QPalette::PlaceholderText), index, option->palette);
    option->palette.setBrush(QPalette::All, QPalette::Text, QBrush(hint));
    option->palette.setBrush(QPalette::All, QPalette::WindowText, QBrush(hint));
}

int ZTreeDelegate::getTextWidth(const QStyleOptionViewItem& option, const QModelIndex& index, bool noFallback) const
{
    if (!option.widget)
        return std::max(0, option.rect.width());
    QStyleOptionViewItem copy(option);
    initStyleOption(&copy, index);
    applyFontOverride(copy);
    return textWidthOf(copy, index, noFallback);
}

int ZTreeDelegate::textWidthOf(QStyleOptionViewItem copy, const QModelIndex& index, bool noFallback) const
{
    // The text rectangle's width is what the cell leaves beside check and
    // decoration, whatever the text; a stand-in spares the style measuring a
    // long value.
    if (!copy.text.isEmpty())
        copy.text = QStringLiteral("x");
    if (copy.rect.width() > 0)
        return std::max(0, textRectWidth(copy));
    if (noFallback)
        return 0;
    const auto* tree = qobject_cast<const QTreeView*>(copy.widget);
    if (!tree || tree->columnWidth(index.column()) <= 0)
        return 0;
    copy.rect = QRect(0, 0, tree->columnWidth(index.column()), 24);
    return std::max(0, textRectWidth(copy));
}

namespace {

// A key's numbers are written as their bits, 16 at a time: keys are
// compared, never read.
void appendNumber(QString& key, qint64 value)
{
    for (int shift = 0; shift < 64; shift += 16)
        key.append(QChar(char16_t((quint64(value) >> shift) & 0xffff)));
}

} // namespace

QString ZTreeDelegate::lookKey(const QStyleOptionViewItem& option) const
{
    QString key;
    key.reserve(64 + option.text.size());
    appendNumber(key, qint64(quintptr(styleOf(option))));
    appendNumber(key, int(option.features));
    appendNumber(key, (qint64(option.decorationSize.width()) << 32) | quint32(option.decorationSize.height()));
    appendNumber(key, (qint64(option.decorationPosition) << 48) | (qint64(option.direction) << 32)
            | (qint64(option.checkState) << 16) | qint64(option.displayAlignment & 0xffff));
    key += fontKey(option.font);
    key += QChar(0);
    return key;
}

int ZTreeDelegate::textRectWidth(const QStyleOptionViewItem& option) const
{
    QString key = QStringLiteral("r");
    appendNumber(key, (qint64(option.rect.width()) << 32) | quint32(option.rect.height()));
    key += lookKey(option) + option.text;
    return remembered(key, [&] { return QSize(textRect(option).width(), 0); }).width();
}

void ZTreeDelegate::setupDocument(QTextDocument& document, const QString& text, int width, bool html)
{
    QTextOption textOption = document.defaultTextOption();
    textOption.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(textOption);
    // Every paragraph is kept: a value of several paragraphs is shown and
    // measured whole.
    if (html)
        document.setHtml(text);
    else
        document.setPlainText(text);
    document.setTextWidth(width);
}

QStyleOptionViewItem ZTreeDelegate::plainOption(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem plain(option);
    const QWidget* widget = option.widget;
    if (widget)
        plain.font = widget->font();
    plain.fontMetrics = QFontMetrics(plain.font);
    plain.displayAlignment = Qt::AlignLeft;
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    plain.palette.setBrush(QPalette::All, QPalette::Text, palette.brush(QPalette::WindowText));
    plain.icon = QIcon();
    plain.decorationSize = QSize(-1, -1);
    plain.features &= ~QStyleOptionViewItem::HasDecoration;
    plain.index = index;
    const QVariant display = index.data(Qt::DisplayRole);
    if (display.isValid() && !display.isNull()) {
        plain.text = displayText(display, plain.locale);
        plain.features |= QStyleOptionViewItem::HasDisplay;
    }
    plain.backgroundBrush = palette.brush(QPalette::Base);
    return plain;
}

void ZTreeDelegate::paintVisualAid(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const CellType t = cellType(index);
    QStyleOptionViewItem copy(option);
    initStyleOption(&copy, index);
    applyFontOverride(copy);
    copy.displayAlignment = (copy.displayAlignment & Qt::AlignVertical_Mask) | Qt::AlignLeft;
    QStyle* style = styleOf(copy);
    const QRect r = textRect(copy);
    const int advance = copy.fontMetrics.horizontalAdvance(copy.text);
    style->drawControl(QStyle::CE_ItemViewItem, &copy, painter, copy.widget);

    const int x0 = r.left() + advance + 8;
    const int width = std::max(10, r.right() - x0);
    const double min = t.props.value(QStringLiteral("min")).toDouble();
    const double range = rangeOf(t.props);
    const double value = index.data(Qt::EditRole).toDouble();
    const int percent = std::clamp(int((value - min) / range * 100.0), 0, 100);
    const QRect area(x0, r.top(), width, r.height());

    if (t.vis == QLatin1String("progbar")) {
        QStyleOptionProgressBar bar;
        bar.rect = area;
        // Qt 6 styles read a progress bar's direction from its state.
        bar.state = (copy.state & QStyle::State_Enabled) | QStyle::State_Horizontal;
        bar.palette = copy.palette;
        bar.maximum = 100;
        bar.progress = percent;
        style->drawControl(QStyle::CE_ProgressBar, &bar, painter, copy.widget);
        return;
    }
    if (t.vis == QLatin1String("slider")) {
        QStyleOptionSlider slider;
        slider.rect = area;
        slider.state = copy.state & QStyle::State_Enabled;
        slider.palette = copy.palette;
        slider.maximum = 100;
        slider.sliderPosition = percent;
        slider.sliderValue = percent;
        style->drawComplexControl(QStyle::CC_Slider, &slider, painter, copy.widget);
        return;
    }
    if (t.vis != QLatin1String("rating"))
        return;

    const int count = std::min(range < 2.0 ? 1 : int(range), MaxStars);
    const int h = r.height();
    const double size = h < 10 ? 6.0 : double(h - 4);
    const double radius = size / 2.0;
    const QPainterPath star = starPath(radius);
    const double filled = (value - min) * count / range;
    const int full = int(filled);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->translate(x0 + radius, r.top() + h / 2.0);
    for (int i = 0; i < count; ++i) {
        if (i < full) {
            drawStar(painter, star, true);
        } else if (filled > i) {
            drawStar(painter, star, false);
            painter->setClipRect(QRectF(-radius, -radius, 2 * radius * (filled - i), 2 * radius), Qt::ReplaceClip);
            drawStar(painter, star, true);
            painter->setClipping(false);
        } else {
            drawStar(painter, star, false);
        }
        painter->translate(1.1 * size, 0);
    }
    painter->restore();
}

void ZTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const CellType t = cellType(index);
    if (index.data(ZTreeItem::LinkKindRole).toInt() == 2 && index.column() != 0
        && index.data(ZTreeItem::LinkFileRole).toString().isEmpty())
        return;

    if (t.type != QLatin1String("text") || index.column() == 0) {
        if (t.visualAid) {
            paintVisualAid(painter, option, index);
            return;
        }
        if (trainingMode) {
            const QStyleOptionViewItem plain = plainOption(option, index);
            styleOf(plain)->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
            return;
        }
        QStyleOptionViewItem copy(option);
        initStyleOption(&copy, index);
        applyFontOverride(copy);
        styleOf(copy)->drawControl(QStyle::CE_ItemViewItem, &copy, painter, copy.widget);
        return;
    }

    QStyleOptionViewItem copy(option);
    initStyleOption(&copy, index);
    applyFontOverride(copy);
    const QString text = copy.text;
    copy.text.clear();
    // The text rectangle's width does not depend on the text, so this is
    // the width getTextWidth gives without its fallback.
    const QRect r = copy.widget && copy.rect.width() > 0 ? textRect(copy) : QRect();
    if (r.width() <= 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyle* style = styleOf(copy);
    style->drawControl(QStyle::CE_ItemViewItem, &copy, painter, copy.widget);

    QTextDocument document;
    document.setDefaultFont(copy.font);
    setupDocument(document, text, r.width(), t.html);

    const int alignment = index.data(Qt::TextAlignmentRole).toInt();
    const int height = int(std::ceil(document.size().height()));
    int top = r.top();
    if (alignment & Qt::AlignVCenter)
        top = r.top() + r.height() / 2 - height / 2;
    else if (alignment & Qt::AlignBottom)
        top = r.bottom() + 1 - height;
    const QRect area(QPoint(r.left(), top), QPoint(r.right(), top + height - 1));

    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    if (option.state & QStyle::State_Selected) {
        QTextCharFormat format;
        format.setBackground(copy.palette.brush(QPalette::Highlight));
        format.setForeground(copy.palette.brush(QPalette::HighlightedText));
        all.mergeCharFormat(format);
    } else if (isShowingHint(index)) {
        QTextCharFormat format;
        format.setForeground(QBrush(copy.palette.color(QPalette::PlaceholderText)));
        all.mergeCharFormat(format);
    }

    painter->save();
    painter->setClipRect(area, Qt::ReplaceClip);
    painter->translate(area.topLeft());
    document.drawContents(painter);
    painter->restore();
}

QSize ZTreeDelegate::itemSize(const QStyleOptionViewItem& option) const
{
    // Only wrapped text takes its size from the cell's.
    QString key = QStringLiteral("s");
    appendNumber(key, option.features & QStyleOptionViewItem::WrapText ? option.rect.width() : -1);
    key += lookKey(option) + option.text;
    return remembered(key, [&] {
        return styleOf(option)->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), option.widget);
    });
}

QSize ZTreeDelegate::standardSize(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant value = index.data(Qt::SizeHintRole);
    if (value.isValid())
        return qvariant_cast<QSize>(value);
    QStyleOptionViewItem copy(option);
    initStyleOption(&copy, index);
    return itemSize(copy);
}

QString ZTreeDelegate::fontKey(const QFont& font) const
{
    if (m_fontKey.isEmpty() || !(font == m_keyedFont) || font.resolveMask() != m_keyedFont.resolveMask()) {
        m_keyedFont = font;
        m_fontKey = font.key();
    }
    return m_fontKey;
}

QSize ZTreeDelegate::textSize(const QString& text, const QFont& font, int width, bool html) const
{
    const auto measure = [&](const QString& key, int layoutWidth) {
        return remembered(key, [&] {
            QTextDocument document;
            document.setDefaultFont(font);
            setupDocument(document, text, layoutWidth, html);
            return QSize(int(std::ceil(document.idealWidth())), int(std::ceil(document.size().height())));
        });
    };
    const QString font_ = fontKey(font);
    if (!html) {
        // Plain text that fits its width unbroken is laid out as at any
        // wider width: one measurement unwrapped serves every such width,
        // as a view narrows and widens its columns. Near the edge the text
        // is laid out at the width itself.
        const QString key = QLatin1Char('u') + font_ + QChar(0) + text;
        const QSize unwrapped = measure(key, -1);
        if (unwrapped.width() + 2 <= width)
            return unwrapped;
    }
    QString key = html ? QStringLiteral("h") : QStringLiteral("p");
    appendNumber(key, width);
    key += font_ + QChar(0) + text;
    return measure(key, width);
}

QSize ZTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const CellType t = cellType(index);
    if (t.type != QLatin1String("text") || index.column() == 0) {
        if (t.visualAid && t.vis == QLatin1String("rating")) {
            const QSize standard = standardSize(option, index);
            QStyleOptionViewItem copy(option);
            initStyleOption(&copy, index);
            applyFontOverride(copy);
            copy.rect = QRect(option.rect.topLeft(), standard);
            const QRect r = textRect(copy);
            // At least one star, as painting draws.
            const int stars = std::clamp(
                int(t.props.value(QStringLiteral("max")).toDouble() - t.props.value(QStringLiteral("min")).toDouble()),
                1, MaxStars);
            return QSize(int(double(r.height() - 2) * stars + r.right() + 1), r.height());
        }
        if (t.visualAid)
            return standardSize(option, index);
        if (trainingMode)
            return itemSize(plainOption(option, index));
        return standardSize(option, index);
    }

    QStyleOptionViewItem copy(option);
    initStyleOption(&copy, index);
    applyFontOverride(copy);
    const int width = option.widget ? textWidthOf(copy, index, false) : std::max(0, option.rect.width());
    if (width == 0)
        return standardSize(option, index);
    const QSize laidOut = textSize(copy.text, copy.font, width, t.html);
    int height = laidOut.height();
    if (copy.features & QStyleOptionViewItem::HasDecoration)
        height = std::max(height, copy.decorationSize.height());

    // As wide as the standard item around the text as laid out: the width
    // of the raw value would count HTML markup, and measuring the text once
    // more unwrapped would double the cost of every row.
    copy.text.clear();
    return QSize(itemSize(copy).width() + laidOut.width(), height);
}
