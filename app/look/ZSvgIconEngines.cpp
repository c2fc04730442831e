/*
 * Draws icons from SVG data in memory, either a single drawing or a base with a badge over its
 * corner. Each engine has its own draw(), which paint() runs on the caller's painter and the
 * pixmap methods run on a new transparent pixmap. Disabled icons are dimmed alike on both paths.
 * The SVG is parsed again at each drawing.
 */
#include "ZIconUtils.h"

#include <QPainter>
#include <QSvgRenderer>

using namespace ZIconUtils;

namespace {

constexpr qreal DisabledOpacity = 0.35;

void renderSvg(QPainter* painter, const QByteArray& svg, const QRectF& rect)
{
    QSvgRenderer renderer(svg);
    renderer.render(painter, rect);
}

// The shared frame of both engines: the drawing at 35 % opacity when the
// icon is disabled, relative to the painter's own opacity.
template <typename Draw> void paintWithMode(QPainter* painter, QIcon::Mode mode, Draw draw)
{
    // setOpacity() replaces the value, so the dimming is multiplied in: a painter at 0.5 draws a
    // disabled icon at 0.175 and gets its 0.5 back afterwards.
    const qreal opacity = painter->opacity();
    if (mode == QIcon::Disabled)
        painter->setOpacity(opacity * DisabledOpacity);
    draw();
    painter->setOpacity(opacity);
}

template <typename Draw> QPixmap renderPixmap(const QSize& size, QIcon::Mode mode, qreal scale, Draw draw)
{
    // The size is in logical units: 16 × 16 at scale 1.5 gives 24 × 24 pixels. A side that rounds
    // to 0 yields a null pixmap, which cannot be painted on.
    const int width = qRound(size.width() * scale);
    const int height = qRound(size.height() * scale);
    if (width < 1 || height < 1)
        return QPixmap();
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is changed and returned.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (mode == QIcon::Disabled)
            painter.setOpacity(DisabledOpacity);
        draw(&painter, QRectF(0, 0, width, height));
    }
    // Set only after drawing, which works in whole pixels; set earlier, the painter would scale
    // the 24-pixel rectangle by 1.5 again and overrun the pixmap.
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

} // namespace

// ---------------------------------------------------------------------------

SvgIconEngine::SvgIconEngine(const QByteArray& svg)
    : m_svg(svg)
{ }

SvgIconEngine::~SvgIconEngine() = default;

void SvgIconEngine::draw(QPainter* painter, const QRectF& rect)
{
    renderSvg(painter, m_svg, rect);
}

void SvgIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State)
{
    paintWithMode(painter, mode, [&] { draw(painter, QRectF(rect)); });
}

QPixmap SvgIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QIconEngine* SvgIconEngine::clone() const
{
    return new SvgIconEngine(m_svg);
}

QPixmap SvgIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale)
{
    return renderPixmap(size, mode, scale, [&](QPainter* painter, const QRectF& rect) { draw(painter, rect); });
}

// ---------------------------------------------------------------------------

CompositeSvgIconEngine::CompositeSvgIconEngine(const QByteArray& base, const QByteArray& badge, const QColor& halo)
    : m_base(base)
    , m_badge(badge)
    , m_halo(halo)
{ }

CompositeSvgIconEngine::~CompositeSvgIconEngine() = default;

// On the icons' 24-unit grid the base fills 22 × 22 from the top left and the
// badge sits on a 12.5-unit disc that reaches the lower right corner.
void CompositeSvgIconEngine::draw(QPainter* painter, const QRectF& rect)
{
    // The shorter side sets the scale, so in an oblong rectangle the icon stays square at the top
    // left. At 48 the base is 44 wide, and the disc starts at 23 and is 25 wide, ending at 48.
    const qreal s = qMin(rect.width(), rect.height());
    renderSvg(painter, m_base, QRectF(rect.x(), rect.y(), s * 22 / 24, s * 22 / 24));
    const QRectF disc(rect.x() + s * 11.5 / 24, rect.y() + s * 11.5 / 24, s * 12.5 / 24, s * 12.5 / 24);
    // The painter may be the caller's, so its pen and brush are put back.
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_halo);
    painter->drawEllipse(disc);
    painter->restore();
    // Drawn last and in the disc's own square, so the halo separates the badge from the base
    // beneath.
    renderSvg(painter, m_badge, disc);
}

void CompositeSvgIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State)
{
    paintWithMode(painter, mode, [&] { draw(painter, QRectF(rect)); });
}

QPixmap CompositeSvgIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QIconEngine* CompositeSvgIconEngine::clone() const
{
    // The caller owns the copy; the byte arrays share their data until one is changed.
    return new CompositeSvgIconEngine(m_base, m_badge, m_halo);
}

QPixmap CompositeSvgIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale)
{
    return renderPixmap(size, mode, scale, [&](QPainter* painter, const QRectF& rect) { draw(painter, rect); });
}
