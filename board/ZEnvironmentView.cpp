// The board's construction, selection, scale conversions, environment
// picture and context pill.
#include "ZEnvironmentView.h"
#include "ZSearchExecutor.h"

#include "ZAtomicFile.h"
#include "ZBackgroundItem.h"
#include "ZBoardNavMath.h"
#include "ZBoardNavigation.h"
#include "ZDataRoot.h"
#include "ZDisplayScale.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZLogging.h"
#include "ZPathVariables.h"
#include "ZTargetExecutor.h"
#include "ZTestHooks.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPauseAnimation>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSequentialAnimationGroup>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int IndicatorSide = 150;
constexpr int GroupItemType = 10;
constexpr int ContextPillPauseMs = 2000;
constexpr int ContextPillFadeMs = 1500;
constexpr int ContextPillMargin = 16;
constexpr double MinQualityBias = 0.5;
constexpr double MaxQualityBias = 3.0;
constexpr int Prewarm3dDelayMs = 500;

QSettings boardSettings()
{
    return QSettings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor"));
}

QString cssRgba(const QColor& colour)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

void registerBoardFonts()
{
    static const bool registered = [] {
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/fonts/Raleway-Regular.ttf"));
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/fonts/Raleway-Light.ttf"));
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

QDir libraryDir(const QString& name)
{
    return libraryFolder(name);
}

ZEnvironmentView::ZEnvironmentView(QUndoStack* stack, QMainWindow* window)
    : QGraphicsView(window)
    , m_undoStack(stack)
    , m_fileName(tr("Untitled"))
{
    buildWindowBoard();
}

ZEnvironmentView::ZEnvironmentView(const QString& path)
    : QGraphicsView(static_cast<QWidget*>(nullptr))
    , m_offscreen(true)
    , m_fileName(tr("Untitled"))
{
    setScene(new QGraphicsScene(this));
    placed->setScene(scene());
    if (!path.isEmpty())
        open(path, false);
}

void ZEnvironmentView::setNavPanel(ZBoardNavPanel* panel)
{
    m_navPanel = panel;
    m_navPanelWidget = panel ? panel->panelWidget() : nullptr;
}

ZBoardNavPanel* ZEnvironmentView::navPanel() const
{
    // The panel may be destroyed before the board (the window's docks go
    // first); the guarded widget tells.
    return m_navPanelWidget ? m_navPanel : nullptr;
}

namespace {

// Keeps the window's activation and deactivation from the scene once the
// scene has been made active (see holdSceneActive()).
class SceneActivationHold : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void ZEnvironmentView::holdSceneActive(QGraphicsScene* scene)
{
    // When its window becomes active or inactive, Qt's scene sorts every
    // item it holds in stacking order and sends each top-level one the
    // event: at each Alt+Tab on a board of many graphics the window's thread
    // was held for a large part of a second, and none of the graphics does
    // anything with it. The scene is made active once, while it is still
    // empty, and stays so. What the window's activation gives the board
    // still comes through the view's focus events, which pass: the scene
    // lets its focus graphic go when the window loses the keyboard and gives
    // it back when the window has it again. Nothing on the board draws by
    // whether its window is the active one.
    const QString name = QStringLiteral("sceneActivationHold");
    if (!scene || scene->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    if (!scene->isActive()) {
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(scene, &activate);
    }
    auto* hold = new SceneActivationHold(scene);
    hold->setObjectName(name);
    scene->installEventFilter(hold);
}

ZEnvironmentView::~ZEnvironmentView()
{
    // A save's write is never cut short; the window has settled (and
    // reported) its saves before it closes, so this only logs.
    for (PendingSave& pending : m_pendingSaves) {
        pending.written.waitForFinished();
        if (!pending.written.result().error.isEmpty())
            qCWarning(lcEnv).noquote() << "save: failed to write" << pending.path << "-"
                                       << pending.written.result().error;
    }
    cancelPastes();
    // The scene is deleted with the board's children, after this class is
    // gone; the selection changes its clearing emits must not reach the board.
    if (QGraphicsScene* shown = scene())
        shown->disconnect(this);
    // The kept 3D host is a child of the top-level window, which may outlive
    // the board; it must not.
    destroyInlinePlayer();
    // The index goes with the board's children, before the executor: the
    // searches' readers close first, so that the index's connection is the
    // file's last and leaves it whole in the rollback journal.
    if (m_searchExecutor)
        m_searchExecutor->closeReaders();
}

void ZEnvironmentView::adoptLodQualityBias(double bias)
{
    m_lodQualityBias = bias;
    ZDisplayScale::qualityBiasRef() = std::clamp(bias, MinQualityBias, MaxQualityBias);
}

void ZEnvironmentView::setLodQualityBias(double bias)
{
    adoptLodQualityBias(bias);
    flushVisibleItemLod();
}

void ZEnvironmentView::buildWindowBoard()
{
    QSettings settings = boardSettings();
    adoptLodQualityBias(settings.value(QStringLiteral("display/lodQualityBias"), 1.0).toDouble());

    setRenderHints(QPainter::SmoothPixmapTransform);
    setOptimizationFlags(QGraphicsView::DontSavePainterState);
    setFrameShape(QFrame::NoFrame);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::NoAnchor);

    auto* boardScene = new QGraphicsScene(this);
    holdSceneActive(boardScene);
    setScene(boardScene);
    placed->setScene(scene());

    const QString background = defaultBackgroundFile();
    m_bgFilename = background;
    // The new board's first frame shows it: read at once, within the caps
    // of every background (the file in the library can be replaced).
    QPixmap pixmap;
    loadBackground(libraryDir(QStringLiteral("env")).filePath(background), true,
        [&pixmap](const QImage& image, const QString&) { pixmap = QPixmap::fromImage(image); });
    if (pixmap.isNull()) {
        pixmap = QPixmap(2000, 1000);
        pixmap.fill(Qt::white);
    }
    installBackground(pixmap);

    setupMiniMap();

    m_panTimer = new QTimer(this);
    viewport()->setMouseTracking(true);

    buildPlaylistIndicators();

    m_navigationMode = settings.value(QStringLiteral("navigationMode"), 0).toInt();
    m_arrowNavMode = settings.value(QStringLiteral("arrowNavMode"), false).toBool();
    m_smoothTextZoom = settings.value(QStringLiteral("performance/smoothTextZoom"), false).toBool();

    buildWaypointLabel();
    m_navigationManager = ZBoardNavigation::create(m_waypointLabel, this);
    buildNavigation();
    buildContextPill();

    connectNavigationManager();
    buildOpening();
    connectPlaylistNavigation();
    connect(
        ZPathVariables::instance(), &ZPathVariables::variablesChanged, this, &ZEnvironmentView::updatePathVarBadges);

    QTimer::singleShot(0, this, &ZEnvironmentView::initFinish);
    m_backgroundItem->setAcceptDrops(true);
    initDb();
    buildSearch();
    scheduleIndexReconcile();
    setupEditing();
}

void ZEnvironmentView::buildPlaylistIndicators()
{
    const auto makeIndicator = [this](const QString& resource) {
        auto* label = new QLabel(this);
        label->setPixmap(
            QPixmap(resource).scaled(IndicatorSide, IndicatorSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        label->setGraphicsEffect(new QGraphicsOpacityEffect(label));
        label->hide();
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        return label;
    };
    m_playIndicator = makeIndicator(QStringLiteral(":/icons/images/play_icon.png"));
    m_pauseIndicator = makeIndicator(QStringLiteral(":/icons/images/pause_icon.png"));
}

void ZEnvironmentView::buildWaypointLabel()
{
    registerBoardFonts();
    m_waypointLabel = new QLabel(this);
    QFont font(QStringLiteral("Raleway"), 34);
    font.setWeight(QFont::Weight(400));
    m_waypointLabel->setFont(font);
    m_waypointLabel->setStyleSheet(QStringLiteral("QLabel { color: white; }"));
    m_waypointLabel->setWordWrap(true);
    m_waypointLabel->setAlignment(Qt::AlignHCenter);
    m_waypointLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_waypointLabel->hide();

    // The label sits centred along the bottom edge, clear of the scroll bars.
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* row = new QHBoxLayout;
    row->addWidget(m_waypointLabel);
    row->addSpacing(verticalScrollBar()->height() + 5);
    layout->addLayout(row);
    layout->addSpacing(horizontalScrollBar()->height() + 5);
}

void ZEnvironmentView::buildContextPill()
{
    m_contextPill = new QLabel(viewport());
    m_contextPill->setAlignment(Qt::AlignCenter);
    m_contextPill->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_contextPill->hide();
    auto* effect = new QGraphicsOpacityEffect(m_contextPill);
    m_contextPill->setGraphicsEffect(effect);
    m_contextPill->setStyleSheet(QStringLiteral("QLabel {  background-color: %1;  color: %2;  border: 1px solid %3;  "
                                                "border-radius: 12px;  padding: 6px 16px;  font-family: 'Raleway';  "
                                                "font-size: 13px;  font-weight: 400;}")
                                     .arg(cssRgba(QColor(0x0A, 0x22, 0x39, 210)), QStringLiteral("#20A4F3"),
                                         cssRgba(QColor(0x20, 0xA4, 0xF3, 70))));

    m_contextPillFade = new QSequentialAnimationGroup(this);
    m_contextPillFade->addPause(ContextPillPauseMs);
    auto* fade = new QPropertyAnimation(effect, "opacity", m_contextPillFade);
    fade->setDuration(ContextPillFadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::OutQuad);
    m_contextPillFade->addAnimation(fade);
    connect(m_contextPillFade, &QSequentialAnimationGroup::finished, m_contextPill, &QLabel::hide);
}

void ZEnvironmentView::showContextPill(const QString& text)
{
    if (!m_contextPill)
        return;
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_contextPill->graphicsEffect()))
        effect->setOpacity(1.0);
    m_contextPill->setText(text);
    m_contextPill->adjustSize();
    m_contextPill->move(viewport()->width() - m_contextPill->width() - ContextPillMargin,
        viewport()->height() - m_contextPill->height() - ContextPillMargin);
    m_contextPill->raise();
    m_contextPill->show();
    m_contextPillFade->stop();
    m_contextPillFade->start();
}

QString ZEnvironmentView::defaultBackgroundFile()
{
    static const char* const suffixes[] = {"png", "bmp", "gif", "jpg", "jpeg", "tif", "tiff", "webp"};
    const QDir envDir = libraryDir(QStringLiteral("env"));
    for (const char* suffix : suffixes) {
        const QString name = QStringLiteral("bgnd.") + QLatin1String(suffix);
        if (QFileInfo::exists(envDir.filePath(name)))
            return name;
    }
    const QString name = QStringLiteral("bgnd.png");
    QFile resource(QStringLiteral(":/env/bgnd.png"));
    QString error;
    const bool copied = resource.open(QIODevice::ReadOnly)
        && writeFileAtomically(
            envDir.filePath(name),
            [&resource](QIODevice* device) {
                const QByteArray bytes = resource.readAll();
                return device->write(bytes) == bytes.size();
            },
            &error);
    if (!copied)
        qCWarning(lcEnv).noquote() << "defaultBackgroundFile: could not copy the default background:"
                                   << (error.isEmpty() ? resource.errorString() : error);
    return name;
}

void ZEnvironmentView::installBackground(const QPixmap& pixmap, const QSize& awaited)
{
    m_backgroundItem = new ZBackgroundItem(pixmap, this);
    if (pixmap.isNull() && awaited.isValid() && !awaited.isEmpty())
        m_backgroundItem->awaitPicture(awaited);
    scene()->addItem(m_backgroundItem);
    setBoardRect(m_backgroundItem->boundingRect());
}

// Qt's scene index divides only the scene's rectangle: a graphic beyond it
// lands in a cell on its edge, and every lookup that reaches that edge (each
// frame of a pan along it, each repaint of a view that shows the whole
// background) visits all such graphics, so a board whose graphics lie off its
// background pans at the cost of the whole board. The index takes its
// rectangle from the scene's sceneRectChanged signal, so it is told a
// rectangle that holds the graphics as well, while the scene's rectangle,
// which the minimap, the scroll range and the renders read, stays the
// background's.
void ZEnvironmentView::setBoardRect(const QRectF& rect)
{
    m_boardRect = rect;
    setSceneRect(rect);
    scene()->setSceneRect(rect);
    m_indexReach = rect.united(scene()->itemsBoundingRect().intersected(indexLimit()));
    m_pendingReach = QRectF();
    widenIndex();
    fitIndexDepth();
    fitViewToGraphics();
}

// A board without a background picture has no rectangle of its own; its
// view is given the bounds of what the scene holds as an open leaves them,
// and after an edit step, a paste or a change of selection those and what
// it shows, so what is in view stays where it is and the rest can be
// scrolled to. Left to the scene's rectangle, the view would follow those
// bounds whenever Qt takes them again, at the first repaint after any item
// grew (a selection's glow, size handles, a graphic kept hidden for an
// undo) or when the index's own reach is told through the scene: the first
// click after a delete and leaving edit mode moved the whole board.
void ZEnvironmentView::fitViewToGraphics(bool keepShown)
{
    if (!scene() || !m_boardRect.isEmpty())
        return;
    // As an open leaves the board, the scene's own rectangle, taken once:
    // the bounds of every item it has held. After that the bounds grow as
    // graphics join, move and change size (coverInIndex): taken from the
    // scene on every change of selection, they would have Qt unite the
    // bounds of the whole board whenever any graphic had changed.
    if (!keepShown || m_graphicsBounds.isNull())
        m_graphicsBounds = scene()->sceneRect();
    QRectF bounds = m_graphicsBounds;
    const QRectF shown = mapToScene(viewport()->rect()).boundingRect();
    if (keepShown)
        bounds |= shown;
    // A null rectangle would hand the view back to the scene's.
    if (bounds.isEmpty())
        bounds = QRectF(0, 0, 1, 1);
    if (bounds == sceneRect())
        return;
    setSceneRect(bounds);
    if (keepShown)
        centerOn(shown.center());
}

// No view reaches further from the background than the zoom limit lets a
// window show around it; graphics beyond that are left to the index's edge
// cells, which no lookup of a view then reaches, so that one graphic far
// away does not make every cell of the index a large one.
QRectF ZEnvironmentView::indexLimit() const
{
    // The board's rectangle as set, not the view's: a board without a
    // background picture sets an empty one, which the view and the scene
    // take as none and answer with the bounds of every graphic, a walk of
    // the whole board for each graphic placed.
    const QRectF board = m_boardRect;
    const qreal margin = IndexReachPerBoardSide * std::max(board.width(), board.height());
    return board.adjusted(-margin, -margin, margin, margin);
}

void ZEnvironmentView::coverInIndex(const QRectF& sceneBounds)
{
    if (sceneBounds.isEmpty())
        return;
    if (!m_backgroundItem) {
        if (m_boardRect.isEmpty())
            m_graphicsBounds |= sceneBounds;
        return;
    }
    const QRectF wanted = sceneBounds.intersected(indexLimit());
    if (wanted.isEmpty() || m_indexReach.contains(wanted))
        return;
    m_pendingReach = m_pendingReach.isNull() ? wanted : m_pendingReach.united(wanted);
    if (m_reachQueued)
        return;
    // Graphics placed one after another are taken in together: each widening
    // has the whole index built again.
    m_reachQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_reachQueued = false;
        widenIndex();
    });
}

void ZEnvironmentView::widenIndex()
{
    if (!scene() || !m_backgroundItem)
        return;
    if (!m_pendingReach.isNull() && !m_indexReach.contains(m_pendingReach)) {
        const QRectF before = m_indexReach;
        QRectF reach = before.united(m_pendingReach);
        // Room on the sides that grew, so that graphics spreading further
        // widen it a few times, not once per graphic.
        const qreal dx = reach.width() / 4;
        const qreal dy = reach.height() / 4;
        reach.adjust(reach.left() < before.left() ? -dx : 0, reach.top() < before.top() ? -dy : 0,
            reach.right() > before.right() ? dx : 0, reach.bottom() > before.bottom() ? dy : 0);
        m_indexReach = reach.intersected(indexLimit());
    }
    m_pendingReach = QRectF();
    if (m_indexReach != scene()->sceneRect())
        emit scene()->sceneRectChanged(m_indexReach);
}

namespace {

// The index's tree has 2^depth cells; Qt never makes it shallower than this.
constexpr int MinIndexDepth = 5;
// A quarter of a million cells, about one for each graphic up to that many.
constexpr int MaxIndexDepth = 18;

int indexDepthFor(int graphics)
{
    int depth = MinIndexDepth;
    while (depth < MaxIndexDepth && (1 << depth) < graphics)
        ++depth;
    return depth;
}

} // namespace

void ZEnvironmentView::fitIndexDepthSoon()
{
    if (m_depthQueued)
        return;
    // Graphics placed one after another are taken in together: each change
    // of depth has the whole index built again.
    m_depthQueued = true;
    QTimer::singleShot(0, this, &ZEnvironmentView::fitIndexDepth);
}

// Qt's index picks the depth of its tree from the number of items when it is
// first built and keeps it from then on: a board whose graphics join it a
// few at a time (an open, a paste) keeps the few large cells its first
// graphics were given, and every lookup, such as each strip of a pan, visits
// the thousands of graphics in a cell. The board sets the depth by its own
// graphics instead, as Qt would for that many items: a cell for about each
// graphic. It deepens as soon as the board outgrows it and grows shallower
// only once the board has shrunk to a quarter, so a board going up and down
// across one size does not have its index built again each time.
void ZEnvironmentView::fitIndexDepth()
{
    m_depthQueued = false;
    if (!scene())
        return;
    const int wanted = indexDepthFor(placed->size());
    const int depth = scene()->bspTreeDepth();
    if (depth == 0 || wanted > depth || wanted < depth - 1)
        scene()->setBspTreeDepth(wanted);
}

void ZEnvironmentView::initFinish()
{
    // A render: the minimap's first picture may already be drawn, and a
    // cleared one would stay black on a board nothing else invalidates.
    refreshMiniMap();
    if (boardSettings().value(QStringLiteral("performance/preload3dViewer"), false).toBool())
        QTimer::singleShot(ZTestHooks::scaledMs(Prewarm3dDelayMs), this, &ZEnvironmentView::prewarmInline3dHost);
    connect(
        scene(), &QGraphicsScene::selectionChanged, this, &ZEnvironmentView::onSelectionChanged, Qt::UniqueConnection);
}

void ZEnvironmentView::onSelectionChanged()
{
    std::shared_ptr<ZItem> first;
    QList<QString> names;
    QGraphicsItem* childParent = nullptr;
    bool anyChild = false;
    const QList<QGraphicsItem*> selected = scene()->selectedItems();
    for (QGraphicsItem* candidate : selected) {
        if (!candidate->data(0).toBool())
            continue;
        auto* graphic = dynamic_cast<ZGraphicsItem*>(candidate);
        if (!graphic || !graphic->item())
            continue;
        if (!first)
            first = ZItem::peekItemFromStore(graphic->item()->filename);
        names.append(graphic->item()->filename);
        // With its glow, which a selection adds around it.
        if (m_boardRect.isEmpty() && !m_graphicsBounds.isNull())
            m_graphicsBounds |= graphic->sceneBoundingRect();
        if (!anyChild && graphic->parentItem()) {
            anyChild = true;
            childParent = graphic->parentItem();
        }
    }
    emit itemSelected(first);
    emit itemsSelected(names);
    // The glows and handles of the selection show on the minimap in edit mode.
    if (m_editMode)
        refreshMiniMap();
    // A selected graphic's glow widens what the view may be zoomed out to.
    fitViewToGraphics(true);
    if (anyChild) {
        if (childParent->type() == GroupItemType)
            setInlineNavContext(childParent);
    } else {
        clearInlineNavContext();
    }
}

QList<ZGraphicsItem*> ZEnvironmentView::boardItems() const
{
    return placed->boardGraphics();
}

double ZEnvironmentView::computeScaleForPercent(double percent) const
{
    return ZBoardNavMath::scaleForPercent(
        percent, viewport()->size(), m_backgroundItem ? m_backgroundItem->boundingRect() : QRectF(), m_currentScale);
}

double ZEnvironmentView::currentZoomPercent() const
{
    return ZBoardNavMath::visiblePercent(
        m_currentScale, viewport()->size(), m_backgroundItem ? m_backgroundItem->boundingRect() : QRectF());
}

void ZEnvironmentView::showAtScale(double s)
{
    resetTransform();
    scale(s, s);
    m_currentScale = s;
}

void ZTestHooks::setBoardScale(ZEnvironmentView& board, double scale)
{
    board.m_currentScale = scale;
}

void ZTestHooks::setBoardEditFlag(ZEnvironmentView& board, bool on)
{
    board.m_editMode = on;
}

void ZEnvironmentView::fitToTakeOff()
{
    showAtScale(computeScaleForPercent(m_takeOffPct));
    if (m_backgroundItem)
        centerOn(m_backgroundItem);
    flushVisibleItemLod();
}

QUrl ZEnvironmentView::setTargetUrl(ZItem* item) const
{
    return ZTargetExecutor::setTargetUrl(item);
}

void ZEnvironmentView::closeEvent(QCloseEvent* event)
{
    QGraphicsView::closeEvent(event);
}
