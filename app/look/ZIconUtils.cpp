/*
 * Loads SVG icons from the resources, colours them for the current theme, hands them to buttons
 * and actions, and supplies the larger pictures that stand for items. One shared state holds the
 * icon caches, the badge pictures and the lists of registered objects. A registered object carries
 * its icon name as a property, from which refreshAllIcons rebuilds the icon after a theme change.
 * targetTypeIcon chooses between a supplied image, a drawn tile and a system icon, and keeps
 * pictures that many items share through sharedBadge.
 */
#include "ZIconUtils.h"

#include "ZResources.h"
#include "ZTheme.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPointer>
#include <QStandardPaths>
#include <QToolButton>

namespace {

constexpr int IconSize = 22;
constexpr int TileSize = 192;

struct IconState
{
    QHash<QString, QIcon> darkCache;
    QHash<QString, QIcon> lightCache;
    // The lists do not own their objects: one destroyed elsewhere leaves a null entry, which the
    // next refreshAllIcons removes.
    QList<QPointer<QToolButton>> buttons;
    QList<QPointer<QAction>> actions;
    QPixmap browserIcon;
    // Badge pictures by kind, size, theme and device pixel ratio: every item
    // of a kind shows the same one.
    QHash<QString, QPixmap> badges;
};

// Built on the first call, so no icon or pixmap is constructed during static initialisation.
IconState& state()
{
    static IconState s;
    return s;
}

const char* iconNameProperty()
{
    return "iconName";
}
const char* iconBadgeProperty()
{
    return "iconBadge";
}

QString themeIconColour()
{
    return ZTheme::isDark() ? QStringLiteral("#e8e8e8") : QStringLiteral("#1a1a1a");
}

// Opposite in brightness to themeIconColour(), so a badge drawn in that colour stands out on its
// disc.
QColor haloColour()
{
    return ZTheme::isDark() ? QColor(QStringLiteral("#1e1e1e")) : QColor(QStringLiteral("#f5f5f5"));
}

// The badge picture cached under `kind`, drawn by `draw` the first time;
// a null picture is not kept.
template <typename Draw> QPixmap sharedBadge(const QString& kind, int size, Draw draw)
{
    // Everything that alters the pixels is in the key: the 192-pixel tile for "3d model" in the
    // dark theme at ratio 2 is kept under "tile:3d model|192|1|2".
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(kind)
                            .arg(size)
                            .arg(ZTheme::isDark() ? 1 : 0)
                            .arg(qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
    QHash<QString, QPixmap>& badges = state().badges;
    const auto found = badges.constFind(key);
    if (found != badges.constEnd())
        return *found;
    const QPixmap drawn = draw();
    if (!drawn.isNull())
        badges.insert(key, drawn);
    return drawn;
}

// Empty bytes, as from a missing resource, become a null icon, which lets iconBtn fall back to
// text.
QIcon iconFromBytes(const QByteArray& svg)
{
    return svg.isEmpty() ? QIcon() : QIcon(new ZIconUtils::SvgIconEngine(svg));
}

// Used both when a button is made and when it is refreshed, so the two give the same kind of icon.
QIcon buttonIcon(const QString& name, const QString& badge)
{
    return badge.isEmpty() ? ZIconUtils::loadSvgIcon(name) : ZIconUtils::compositeIcon(name, badge);
}

} // namespace

QByteArray ZIconUtils::loadRecolouredSvg(const QString& name, const QString& colour)
{
    QFile file(ZResources::iconPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = file.readAll();
    file.close();
    // The icons carry no fill on their root element, so one added at the end of
    // its start tag colours every path that has none of its own.
    const qsizetype end = bytes.indexOf('>');
    // The first closing bracket is taken for the end of the root's start tag, so an icon file has
    // to begin with its svg element; a prolog or comment before it would receive the fill instead.
    if (!bytes.isEmpty() && end > 0)
        bytes.insert(end, QStringLiteral(" fill=\"%1\"").arg(colour).toUtf8());
    return bytes;
}

QIcon ZIconUtils::loadSvgIcon(const QString& name)
{
    IconState& s = state();
    // One cache per theme, so an icon coloured for the other theme is not returned after a switch.
    QHash<QString, QIcon>& cache = ZTheme::isDark() ? s.darkCache : s.lightCache;
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.insert(name, iconFromBytes(loadRecolouredSvg(name, themeIconColour())));
    return it.value();
}

QIcon ZIconUtils::loadSvgIcon(const QString& name, const QColor& colour)
{
    return iconFromBytes(loadRecolouredSvg(name, colour.name(QColor::HexRgb)));
}

QIcon ZIconUtils::compositeIcon(const QString& name, const QString& badge)
{
    const QString colour = themeIconColour();
    const QByteArray base = loadRecolouredSvg(name, colour);
    const QByteArray badgeBytes = loadRecolouredSvg(badge, colour);
    // With a missing badge, iconBtn therefore shows its text, not the plain icon.
    if (base.isEmpty() || badgeBytes.isEmpty())
        return QIcon();
    return QIcon(new CompositeSvgIconEngine(base, badgeBytes, haloColour()));
}

QToolButton* ZIconUtils::iconBtn(
    const QString& name, const QString& text, const QString& toolTip, bool checkable, int size, const QString& badge)
{
    auto* button = new QToolButton;
    const QIcon icon = buttonIcon(name, badge);
    if (icon.isNull()) {
        button->setText(text);
    } else {
        button->setIcon(icon);
        button->setIconSize(QSize(IconSize, IconSize));
    }
    button->setFixedSize(size, size);
    button->setToolTip(toolTip);
    button->setCheckable(checkable);
    // Set even when no icon was found, because refreshAllIcons reads the name back from here. An
    // unset badge property reads back as an empty string, which means no badge.
    button->setProperty(iconNameProperty(), name);
    if (!badge.isEmpty())
        button->setProperty(iconBadgeProperty(), badge);
    state().buttons.append(button);
    return button;
}

QToolButton* ZIconUtils::actionBtn(QAction* action, int size)
{
    auto* button = new QToolButton;
    // The button follows its default action, so giving the registered action a new icon updates
    // this button as well.
    button->setDefaultAction(action);
    button->setIconSize(QSize(IconSize, IconSize));
    button->setFixedSize(size, size);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return button;
}

QAction* ZIconUtils::iconAction(const QString& name, const QString& text, QWidget* parent)
{
    auto* action = new QAction(loadSvgIcon(name), text, parent);
    action->setProperty(iconNameProperty(), name);
    state().actions.append(action);
    return action;
}

// A null action is ignored. Registering an action again under another name replaces the property,
// and the refresh then uses the latest name; the repeated list entry only sets the same icon
// twice.
void ZIconUtils::registerIcon(QAction* action, const QString& name)
{
    if (!action)
        return;
    action->setIcon(loadSvgIcon(name));
    action->setProperty(iconNameProperty(), name);
    state().actions.append(action);
}

// Also drops the badge pictures. Icons already handed out stay valid, since QIcon and QPixmap
// share their data by reference count, and the registration lists are kept.
void ZIconUtils::clearCache()
{
    IconState& s = state();
    s.darkCache.clear();
    s.lightCache.clear();
    s.browserIcon = QPixmap();
    s.badges.clear();
}

// Call this after the theme has switched: colours are taken from ZTheme::isDark() while the icons
// are rebuilt. Unbadged icons of the same name are rendered from one cache entry, which the first
// of them refills.
void ZIconUtils::refreshAllIcons()
{
    clearCache();
    IconState& s = state();
    s.buttons.removeIf([](const QPointer<QToolButton>& b) { return b.isNull(); });
    s.actions.removeIf([](const QPointer<QAction>& a) { return a.isNull(); });
    // Refreshing sets icons only; a copy keeps the walk safe should a slot
    // register more objects meanwhile.
    const QList<QPointer<QToolButton>> buttons = s.buttons;
    for (const QPointer<QToolButton>& button : buttons) {
        // A slot run by an earlier setIcon may have destroyed this button since the null entries
        // were removed.
        if (!button)
            continue;
        const QString name = button->property(iconNameProperty()).toString();
        const QString badge = button->property(iconBadgeProperty()).toString();
        button->setIcon(buttonIcon(name, badge));
    }
    const QList<QPointer<QAction>> actions = s.actions;
    for (const QPointer<QAction>& action : actions) {
        if (action)
            action->setIcon(loadSvgIcon(action->property(iconNameProperty()).toString()));
    }
}

// ---------------------------------------------------------------------------
// Pictures of item targets.

QPixmap ZIconUtils::zelmorTypeIcon(const QString& targetType, const QString& suffix)
{
    if (suffix == QLatin1String("env"))
        return QGuiApplication::windowIcon().pixmap(QSize(TileSize, TileSize), QIcon::Normal, QIcon::Off);

    struct Glyph
    {
        const char* type;
        const char* name;
        const char* colour;
    };
    // Compared exactly, in lower case; targetTypeIcon lowers the type before passing it on. A type
    // not listed, such as "website/webvideo", keeps the default glyph and colour set below.
    static const Glyph glyphs[] = {
        {"media (audio/video)", "play_circle", "#e82efe"},
        {"document/e-book", "menu_book", "#20a4f3"},
        {"3d model", "view_in_ar", "#59f8e8"},
        {"item search", "search", "#59f8e8"},
    };
    QString glyph = QStringLiteral("language");
    QColor colour(QStringLiteral("#20a4f3"));
    for (const Glyph& g : glyphs) {
        if (targetType == QLatin1String(g.type)) {
            glyph = QLatin1String(g.name);
            colour = QColor(QLatin1String(g.colour));
            break;
        }
    }

    QPixmap tile(TileSize, TileSize);
    // A new pixmap starts with undefined content, and the rounded rectangle leaves the corners
    // unpainted.
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QStringLiteral("#0a2239")));
    painter.drawRoundedRect(QRectF(0, 0, TileSize, TileSize), 40, 40, Qt::AbsoluteSize);
    // Centred on the tile: 32 + 128 + 32 = 192.
    loadSvgIcon(glyph, colour).paint(&painter, QRect(32, 32, 128, 128), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    return tile;
}

QPixmap ZIconUtils::systemIconPixmap(const QIcon& icon)
{
    const QPixmap large = icon.pixmap(QSize(TileSize, TileSize), QIcon::Normal, QIcon::Off);
    if (large.isNull())
        return large;
    // Some systems answer a large request with their small icon drawn in the
    // top left corner of a large transparent canvas.
    const QImage image = large.toImage().convertToFormat(QImage::Format_ARGB32);
    // Starts as an inverted box, so the first visible pixel sets all four edges; right stays -1
    // when no pixel is visible.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        // The cast relies on the conversion to ARGB32, where each pixel is one QRgb.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Nearly transparent pixels count as empty, so a faint edge does not widen the box.
            if (qAlpha(line[x]) > 16) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    const bool hasBounds = right >= 0;
    const int boundsWidth = right - left + 1;
    const int boundsHeight = bottom - top + 1;
    // A 48-pixel drawing in the corner of a 192-pixel canvas passes, as 96 <= 192, and is asked
    // for again at 48. One 100 pixels wide gives 200 and keeps the large pixmap.
    if (hasBounds && left <= 1 && top <= 1 && 2 * boundsWidth <= image.width() && 2 * boundsHeight <= image.height())
        return icon.pixmap(QSize(48, 48), QIcon::Normal, QIcon::Off);
    return large;
}

QString ZIconUtils::browserIconProbePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty())
        return QString();
    const QString probe = folder + QStringLiteral("/browser-icon-probe.html");
    if (!QFileInfo::exists(probe)) {
        QDir().mkpath(folder);
        // Only the name's suffix matters to the icon provider; nothing is written.
        QFile file(probe);
        // Opening for writing is what creates the file; if the folder could not be made, this
        // fails and the caller gets an empty path.
        if (!file.open(QIODevice::WriteOnly))
            return QString();
    }
    return probe;
}

QPixmap ZIconUtils::defaultBrowserIcon()
{
    IconState& s = state();
    // A null result is not remembered: the next call asks the system again.
    if (s.browserIcon.isNull()) {
        QString probe = browserIconProbePath();
        if (probe.isEmpty())
            probe = QStringLiteral("tmp.html");
        s.browserIcon = systemIconPixmap(QFileIconProvider().icon(QFileInfo(probe)));
    }
    return s.browserIcon;
}

// The supplied image is used for "website/webvideo" only, and an unknown type gives a null pixmap.
QPixmap ZIconUtils::targetTypeIcon(
    const QString& targetType, const QFileInfo& file, bool openWithZelmor, const QImage& image)
{
    const QString type = targetType.toLower();
    const QString suffix = file.suffix().toLower();
    // Drawn once per kind and shared by every item showing it.
    const auto tile = [&] {
        return sharedBadge(QStringLiteral("tile:") + type, TileSize, [&] { return zelmorTypeIcon(type, QString()); });
    };
    // The system's icons stand for file types; one named by the icon theme
    // is drawn once per name.
    const auto systemIcon = [&] {
        const QIcon icon = QFileIconProvider().icon(file);
        // Without a name there is no key to share the picture under, so it is fetched on each
        // call.
        if (icon.name().isEmpty())
            return systemIconPixmap(icon);
        return sharedBadge(QStringLiteral("system:") + icon.name(), TileSize, [&] { return systemIconPixmap(icon); });
    };

    // Tested before the type, so a file with this suffix shows the application icon whatever its
    // type. The window icon's cache key is part of the kind, so a replaced window icon is drawn
    // afresh.
    if (suffix == QLatin1String("env"))
        return sharedBadge(QStringLiteral("env:%1").arg(QGuiApplication::windowIcon().cacheKey()), TileSize,
            [&] { return zelmorTypeIcon(type, suffix); });
    if (type == QLatin1String("website/webvideo")) {
        if (!image.isNull())
            return QPixmap::fromImage(image);
        // The browser icon has its own cache in the state and needs no sharedBadge entry.
        return openWithZelmor ? tile() : defaultBrowserIcon();
    }
    if (type == QLatin1String("3d model") || type == QLatin1String("item search"))
        return tile();
    if (type == QLatin1String("media (audio/video)") || type == QLatin1String("document/e-book"))
        return openWithZelmor ? tile() : systemIcon();
    if (type == QLatin1String("file"))
        return systemIcon();
    return QPixmap();
}
