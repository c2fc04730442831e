#pragma once

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QIconEngine>
#include <QPixmap>
#include <QString>

class QAction;
class QFileInfo;
class QImage;
class QToolButton;
class QWidget;

// The program's icons: monochrome SVGs from ":/icons/icons/" recoloured for
// the theme in effect and cached per theme, badged icons, buttons and actions
// that follow theme changes, and the pictures that stand for item targets.
// GUI thread only: the caches and registration lists are unsynchronised.
namespace ZIconUtils {

// Draws SVG bytes at any size, so icons stay sharp on high-density screens.
class SvgIconEngine : public QIconEngine
{
public:
    explicit SvgIconEngine(const QByteArray& svg);
    ~SvgIconEngine() override;

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;

    const QByteArray& svg() const { return m_svg; }

private:
    void draw(QPainter* painter, const QRectF& rect);

    QByteArray m_svg;
};

// An icon with a small badge icon on a disc of the halo colour in its lower
// right corner.
class CompositeSvgIconEngine : public QIconEngine
{
public:
    CompositeSvgIconEngine(const QByteArray& base, const QByteArray& badge, const QColor& halo);
    ~CompositeSvgIconEngine() override;

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;

    QColor halo() const { return m_halo; }

private:
    void draw(QPainter* painter, const QRectF& rect);

    QByteArray m_base;
    QByteArray m_badge;
    QColor m_halo;
};

// The resource SVG of that name with fill="<colour>" added to its root
// element; empty when there is no such icon.
QByteArray loadRecolouredSvg(const QString& name, const QString& colour);

// The theme-coloured icon, from the cache of the current theme; null (and
// cached as null) when there is no such icon. Keeps its colour when the theme
// changes later.
QIcon loadSvgIcon(const QString& name);
// The icon in that colour (alpha dropped); not cached.
QIcon loadSvgIcon(const QString& name, const QColor& colour);
// The theme-coloured icon with the badge icon in its lower right corner; not
// cached; null when either icon is missing.
QIcon compositeIcon(const QString& name, const QString& badge);

// A new button without parent (the caller's layout adopts it) showing the
// icon at 22 × 22, or text when there is no such icon; registered, so its
// icon follows theme changes while it lives.
QToolButton* iconBtn(const QString& name, const QString& text, const QString& toolTip, bool checkable, int size,
    const QString& badge = QString());
// A new button without parent showing the action; the button itself is not
// registered (register the action).
QToolButton* actionBtn(QAction* action, int size);
// A new action owned by parent with the theme-coloured icon; registered.
QAction* iconAction(const QString& name, const QString& text, QWidget* parent);
// Sets the action's icon and its "iconName" and registers it, so theme
// changes re-render it.
void registerIcon(QAction* action, const QString& name);

// Empties both icon caches and the cached browser icon.
void clearCache();
// Re-icons every registered button and action that still exists for the
// theme now in effect, and forgets the destroyed ones.
void refreshAllIcons();

// The 192 × 192 tile of a target type, or the application icon for suffix "env".
QPixmap zelmorTypeIcon(const QString& targetType, const QString& suffix);
// A large pixmap of a system icon, or its 48-pixel rendering when the system
// draws it small in the corner of the large one.
QPixmap systemIconPixmap(const QIcon& icon);
// An empty "browser-icon-probe.html" in the cache folder, made when missing;
// empty when that fails.
QString browserIconProbePath();
// The system's icon for HTML files (the default browser's), cached.
QPixmap defaultBrowserIcon();
// The picture of an item without an image of its own.
QPixmap targetTypeIcon(const QString& targetType, const QFileInfo& file, bool openWithZelmor, const QImage& image);

} // namespace ZIconUtils
