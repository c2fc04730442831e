#include "ZWebWindowParts.h"

#include "ZViewerWindowState.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRect>
#include <QSizeGrip>
#include <QTimer>
#include <QWebEngineView>
#include <QtGui/qguiapplication_platform.h>
#include <QtMath>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void paintSpinner(QWidget* widget, int angle)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(widget->rect(), Qt::black);
    painter.setPen(Qt::NoPen);
    const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
    const struct
    {
        int offset;
        QColor colour;
    } dots[] = {
        {0, QColor(0x20, 0xA4, 0xF3, 255)},
        {120, QColor(0xE8, 0x2E, 0xFE, 170)},
        {240, QColor(0x59, 0xF8, 0xE8, 60)},
    };
    for (const auto& dot : dots) {
        const qreal a = qDegreesToRadians(qreal(angle + dot.offset));
        painter.setBrush(dot.colour);
        painter.drawEllipse(QPointF(centre.x() + 18 * qCos(a), centre.y() + 18 * qSin(a)), 5.0, 5.0);
    }
}

// The spinner's own little window: no frame, no focus, no shadow, and
// pointer input passes through to the web window beneath. As a tool window
// of the web window it stays above it and goes with it when minimised.
class SpinnerFace : public QWidget
{
public:
    explicit SpinnerFace(ZWebSpinner* spinner)
        : QWidget(spinner,
            Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput
                | Qt::NoDropShadowWindowHint)
        , m_spinner(spinner)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(ZWebSpinner::Size, ZWebSpinner::Size);
    }

protected:
    void paintEvent(QPaintEvent*) override { paintSpinner(this, m_spinner->angle()); }

private:
    ZWebSpinner* m_spinner;
};

// Only there are windows put where the program asks.
bool placesWindows()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

struct FreeReply
{
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

template <typename T> Reply<T> reply(T* answer, xcb_generic_error_t* error)
{
    std::free(error);
    return Reply<T>(answer);
}

// The children of the root window that hold each of `windows`: the window
// itself, or the frame a window manager put it in; 0 where the server
// cannot say (or for 0). The windows are walked up side by side, so each
// level costs one round trip to the server for all of them.
std::vector<xcb_window_t> stackedWindowsOf(
    xcb_connection_t* connection, std::vector<xcb_window_t> windows, xcb_window_t* root)
{
    std::vector<xcb_window_t> found(windows.size(), 0);
    std::vector<xcb_query_tree_cookie_t> cookies(windows.size());
    for (int depth = 0; depth < 16; ++depth) {
        bool asked = false;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (windows[i]) {
                cookies[i] = xcb_query_tree(connection, windows[i]);
                asked = true;
            }
        }
        if (!asked)
            break;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (!windows[i])
                continue;
            xcb_generic_error_t* error = nullptr;
            auto tree = reply(xcb_query_tree_reply(connection, cookies[i], &error), error);
            if (!tree) {
                windows[i] = 0;
                continue;
            }
            *root = tree->root;
            if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) {
                found[i] = windows[i];
                windows[i] = 0;
            } else {
                windows[i] = tree->parent;
            }
        }
    }
    return found;
}

} // namespace

bool liesOnTop(const QWidget* window, const QWidget* over)
{
    if (!placesWindows() || !window || !window->internalWinId())
        return false;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    // Where the server has one screen, its root is known and its stacking
    // order is asked for with the first question; each round trip to a busy
    // server holds up the load that asks.
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_window_t onlyRoot = xcb_setup_roots_length(setup) == 1 ? xcb_setup_roots_iterator(setup).data->root : 0;
    xcb_query_tree_cookie_t rootCookie{};
    if (onlyRoot)
        rootCookie = xcb_query_tree(connection, onlyRoot);
    const xcb_window_t overId
        = over && over->isVisible() && over->internalWinId() ? xcb_window_t(over->internalWinId()) : 0;
    xcb_window_t root = onlyRoot;
    const std::vector<xcb_window_t> stacked
        = stackedWindowsOf(connection, {xcb_window_t(window->internalWinId()), overId}, &root);
    if (!onlyRoot && root)
        rootCookie = xcb_query_tree(connection, root);
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_query_tree_reply_t> tree;
    if (root)
        tree = reply(xcb_query_tree_reply(connection, rootCookie, &error), error);
    const xcb_window_t mine = stacked[0];
    const xcb_window_t allowed = stacked[1];
    if (!mine || !tree)
        return false;

    // The root's children come bottom to top; any shown window that draws
    // over part of ours and lies above it, but `over`, covers it.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    const xcb_window_t* found = std::find(children, children + count, mine);
    if (found == children + count)
        return false;
    // Ours first: one that is not shown (say, minimised) is on top of nothing.
    // Each window's state and place are asked for together.
    std::vector<xcb_window_t> above{mine};
    for (const xcb_window_t* child = found + 1; child < children + count; ++child) {
        if (*child != allowed)
            above.push_back(*child);
    }
    std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
    std::vector<xcb_get_geometry_cookie_t> geometryCookies;
    for (const xcb_window_t w : above) {
        attributeCookies.push_back(xcb_get_window_attributes(connection, w));
        geometryCookies.push_back(xcb_get_geometry(connection, w));
    }
    std::vector<QRect> rects;
    for (std::size_t i = 0; i < above.size(); ++i) {
        error = nullptr;
        auto attributes = reply(xcb_get_window_attributes_reply(connection, attributeCookies[i], &error), error);
        error = nullptr;
        auto geometry = reply(xcb_get_geometry_reply(connection, geometryCookies[i], &error), error);
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE
            && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
        if (!shown && i == 0) {
            for (std::size_t rest = 1; rest < above.size(); ++rest) {
                xcb_discard_reply(connection, attributeCookies[rest].sequence);
                xcb_discard_reply(connection, geometryCookies[rest].sequence);
            }
            return false;
        }
        if (!shown)
            continue;
        if (!geometry)
            rects.emplace_back();
        else
            rects.emplace_back(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                geometry->height + 2 * geometry->border_width);
    }
    if (rects.empty() || rects.front().isEmpty())
        return false;
    return std::none_of(
        rects.begin() + 1, rects.end(), [&](const QRect& rect) { return rect.intersects(rects.front()); });
}

ZWebSpinner::ZWebSpinner(QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setFixedSize(Size, Size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(TickMs);
    connect(m_timer, &QTimer::timeout, this, &ZWebSpinner::turn);
    if (placesWindows())
        m_face = new SpinnerFace(this);
    hide();
}

void ZWebSpinner::turn()
{
    m_angle = (m_angle + 4) % 360;
    repaintFace();
}

void ZWebSpinner::setAngle(int degrees)
{
    m_angle = ((degrees % 360) + 360) % 360;
    repaintFace();
}

void ZWebSpinner::repaintFace()
{
    if (m_face && m_face->isVisible())
        m_face->update();
    else
        update();
}

void ZWebSpinner::start()
{
    m_timer->start();
    // The window may be raised over the face after this; the face goes back
    // on top in the next turn.
    if (m_face && isVisible())
        queueFaceSync();
}

void ZWebSpinner::stop()
{
    m_timer->stop();
}

void ZWebSpinner::paintEvent(QPaintEvent*)
{
    paintSpinner(this, m_angle);
}

void ZWebSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_face)
        return;
    QWidget* host = window();
    if (host != m_host) {
        if (m_host)
            m_host->removeEventFilter(this);
        m_host = host;
        if (host != this)
            host->installEventFilter(this);
    }
    // A window shown now is mapped after this event; the face follows in the
    // next turn so that it lies above the window, not under it.
    queueFaceSync();
}

void ZWebSpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_face && !m_face->isHidden())
        m_face->hide();
}

void ZWebSpinner::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (m_face && isVisible())
        queueFaceSync();
}

bool ZWebSpinner::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
        case QEvent::WindowActivate:
            queueFaceSync();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ZWebSpinner::queueFaceSync()
{
    if (m_syncQueued)
        return;
    m_syncQueued = true;
    QMetaObject::invokeMethod(this, &ZWebSpinner::syncFace, Qt::QueuedConnection);
}

void ZWebSpinner::syncFace()
{
    m_syncQueued = false;
    const QWidget* host = window();
    const bool wanted = isVisible() && host != this && host->isVisible() && !host->isMinimized();
    if (!wanted) {
        if (!m_face->isHidden())
            m_face->hide();
        return;
    }
    m_face->move(mapToGlobal(QPoint(0, 0)));
    if (m_face->isHidden()) {
        m_face->show();
        m_face->update();
    }
    m_face->raise();
}

ZWebOverlay::ZWebOverlay(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Window, Qt::black);
    setPalette(p);
}

void ZWebOverlay::layoutChildren()
{
    const int w = width();
    const int h = height();
    const bool whole = window()->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    const QRect viewRect = whole ? QRect(0, 0, w, h) : QRect(QPoint(4, 0), QPoint(w - 5, h - 5));
    if (view)
        view->setGeometry(viewRect);
    if (cover)
        cover->setGeometry(viewRect);
    if (toolbar)
        toolbar->setGeometry(0, 0, w, ZWebControlsBar::Height);
    if (closeOverlay)
        closeOverlay->setGeometry(w - 42, 4, 36, 36);
    if (sizeGrip)
        sizeGrip->setGeometry(w - 16, h - 16, 16, 16);
    if (spinner)
        spinner->move((w - ZWebSpinner::Size) / 2, (h - ZWebSpinner::Size) / 2);
}

void ZWebOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}
