/*
 * Draws a dimmed overlay whose centred panel holds four stacked lists: the main menu and the pages
 * for routes, playlists and environments. m_page names the page shown and currentList() maps it to
 * its list. Controller and keyboard steps end in stepNavigate(), and a selection, mouse clicks
 * included, in activateCurrent(). Routes, playlists and view settings are changed directly through
 * nav and view; the rest leaves as signals. List heights are set by hand, so a rebuilt list goes
 * through sizeList() before remeasure() fits the stack and the panel around it.
 */
#include "ZGamepadStartMenu.h"

#include "ZBoardNavigation.h"
#include "ZCssRgba.h"
#include "ZDataRoot.h"
#include "ZEnvironmentView.h"
#include "ZMiniMap.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

const char* const Accent = "#20A4F3";
const QColor ArmedQuitColour(255, 107, 107);
constexpr int PanelWidth = 420;
constexpr int RowHeight = 46;
// Used by both the delegate's sizeHint() and sizeList(); the two must agree or the main list gets
// a scroll bar or a gap.
constexpr int SeparatorHeight = 14;
constexpr int ListPadding = 4;
constexpr int EnvRowsShown = 8;

QString mainHint()
{
    return QStringLiteral("A / Start  Select    B  Back / Dismiss");
}

QString listStyleSheet()
{
    return QStringLiteral("QListWidget { background: transparent; border: none; outline: none; }"
                          "QListWidget::item { color: white; padding: 0px 24px; min-height: 44px;  border-radius: "
                          "8px; font-family: \"Raleway\"; font-size: 15px; }"
                          "QListWidget::item:selected { background: %1; color: %2; }")
        .arg(cssRgba(Accent, 60), QLatin1String(Accent));
}

QString quitLabel()
{
    return QStringLiteral("Quit Zelmor");
}

// Paints the title with a gradient pen that runs over the picture's width. The picture is the
// text's size plus 12 by 6 pixels, so centring leaves 6 at each side and 3 above and below.
QPixmap titlePicture()
{
    QFont font(QStringLiteral("Raleway"), 22);
    font.setWeight(QFont::Light);
    const QString text = QStringLiteral("Zelmor");
    const QSize textSize = QFontMetrics(font).size(0, text);
    QPixmap picture(textSize.width() + 12, textSize.height() + 6);
    // A new pixmap holds undefined pixels; without the fill they would show behind the letters.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    QLinearGradient gradient(0, 0, picture.width(), 0);
    gradient.setColorAt(0, QColor(QStringLiteral("#E82EFE")));
    gradient.setColorAt(1, QColor(QLatin1String(Accent)));
    painter.setPen(QPen(QBrush(gradient), 1));
    painter.drawText(picture.rect(), Qt::AlignCenter, text);
    return picture;
}

// (name, id) pairs sorted by name, then id.
template <class Table, class NameOf> QList<std::pair<QString, QString>> sortedByName(const Table& table, NameOf nameOf)
{
    // A hash has no useful order of its own. QString compares by code unit, so "Zoo" comes before
    // "apple"; equal names fall back to the id and keep a steady order.
    QList<std::pair<QString, QString>> pairs;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        pairs.append({nameOf(it.value()), it.key()});
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

} // namespace

// The list's style sheet sets the item colour and overrides the item's own foreground. For an item
// with a colour of its own, the style first draws the row without text, keeping background and
// selection, and the text then goes on top in that colour. White or no colour equals the style
// sheet's result and takes the normal path.
void ZOwnColourDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant foreground = index.data(Qt::ForegroundRole);
    const QColor own = foreground.canConvert<QBrush>() ? foreground.value<QBrush>().color() : QColor();
    if (!own.isValid() || own == QColor(Qt::white)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Measured before the text is cleared, since the layout of the row depends on it.
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    const QString text = opt.text;
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(own);
    painter->drawText(textRect, int(opt.displayAlignment) | Qt::TextSingleLine, text);
    painter->restore();
}

// Expects the list as the delegate's parent, for the width of its viewport; otherwise the row's
// own width serves. At 400 pixels the separator runs from 40 to 360, at mid-height of the row.
void MenuListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.data(Qt::UserRole).toString() != QLatin1String("separator")) {
        ZOwnColourDelegate::paint(painter, option, index);
        return;
    }
    const auto* list = qobject_cast<const QListWidget*>(parent());
    const int w = list ? list->viewport()->width() : option.rect.width();
    const int y = (option.rect.top() + option.rect.bottom()) / 2;
    painter->save();
    painter->setPen(QPen(QColor(32, 164, 243, 55), 1, Qt::SolidLine));
    painter->drawLine(w / 10, y, w - w / 10, y);
    painter->restore();
}

QSize MenuListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.data(Qt::UserRole).toString() == QLatin1String("separator"))
        return QSize(0, SeparatorHeight);
    return QStyledItemDelegate::sizeHint(option, index);
}

QListWidget* ZGamepadStartMenu::makeList(QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setStyleSheet(listStyleSheet());
    // Without focus the list leaves key presses to the menu's keyPressEvent(), whose steps also
    // skip separators and disarm quit.
    list->setFocusPolicy(Qt::NoFocus);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows' Raleway at 15 px; the style sheet's font on the item alone does not reach the text.
    QFont font(QStringLiteral("Raleway"));
    font.setPixelSize(15);
    list->setFont(font);
    // One pixel around each 44-pixel row: rows fall every 46 pixels, as the list heights count them.
    list->setSpacing(1);
    return list;
}

ZGamepadStartMenu::ZGamepadStartMenu(
    ZBoardNavigation* nav, ZEnvironmentView* view, bool sidePanelsShown, const QString& goBackPath, QWidget* parent)
    : QWidget(parent)
    , nav(nav)
    , view(view)
    , sidePanelsShown(sidePanelsShown)
    , goBackPath(goBackPath)
{
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("startMenuPanel"));
    m_panel->setFixedWidth(PanelWidth);
    m_panel->setAttribute(Qt::WA_StyledBackground, true);
    m_panel->setStyleSheet(
        QStringLiteral("QWidget {  background-color: %1;  border: 1px solid %2;  border-radius: 16px;}")
            .arg(QStringLiteral("#0A2239"), cssRgba(Accent, 100)));
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(16, 20, 16, 16);
    layout->setSpacing(8);

    m_titleLabel = new QLabel(m_panel);
    m_titleLabel->setPixmap(titlePicture());
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; }"));

    m_pageStack = new QStackedWidget(m_panel);
    // The panel's frame is for the panel: the stack and the environments'
    // scroll bar inside it draw none of their own.
    m_pageStack->setStyleSheet(QStringLiteral(
        "QStackedWidget { border: none; background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 6px; border: none; }"
        "QScrollBar::handle:vertical { background: %1; border: none; border-radius: 3px; "
        "min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; border: none; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; border: none; }")
                                   .arg(cssRgba(Accent, 100)));
    m_mainList = makeList(m_pageStack);
    m_mainList->setItemDelegate(new MenuListDelegate(m_mainList));
    m_routeList = makeList(m_pageStack);
    m_playlistList = makeList(m_pageStack);
    m_routeList->setItemDelegate(new ZOwnColourDelegate(m_routeList));
    m_playlistList->setItemDelegate(new ZOwnColourDelegate(m_playlistList));
    m_envList = makeList(m_pageStack);
    // setPage() uses the page value as the stack index, so this order has to match the page
    // constants.
    for (QListWidget* list : {m_mainList, m_routeList, m_playlistList, m_envList}) {
        m_pageStack->addWidget(list);
        connect(list, &QListWidget::itemClicked, this, [this] { activateCurrent(); });
    }

    m_hintLabel = new QLabel(mainHint(), m_panel);
    m_hintLabel->setFont(QFont(QStringLiteral("Raleway"), 10));
    m_hintLabel->setStyleSheet(
        QStringLiteral("QLabel { color: rgba(255,255,255,90); background: transparent; border: none; }"));
    m_hintLabel->setAlignment(Qt::AlignCenter);

    layout->addWidget(m_titleLabel);
    layout->addSpacing(4);
    layout->addWidget(m_pageStack);
    layout->addSpacing(4);
    layout->addWidget(m_hintLabel);

    setFocusPolicy(Qt::StrongFocus);
    if (parent)
        parent->installEventFilter(this);
    // Comes after the panel is complete: it sizes the list and remeasures the stack. The
    // environment list is not filled here but on entering its page, which is when the folder is
    // read.
    updateMainMenuLabels();
    buildRouteList();
    buildPlaylistList();

    m_repeatTimer = new QTimer(this);
    m_repeatTimer->setSingleShot(false);
    connect(m_repeatTimer, &QTimer::timeout, this, &ZGamepadStartMenu::onRepeatTick);
    if (m_mainList->count() > 0)
        m_mainList->setCurrentRow(0);
}

void ZGamepadStartMenu::setBackdrop(const QPixmap& picture)
{
    backdrop = picture;
    update();
}

// The id in Qt::UserRole is what activateCurrent() and disarmQuit() go by; row numbers shift when
// Go Back is present.
void ZGamepadStartMenu::addMainEntry(const QString& id, const QString& label)
{
    auto* item = new QListWidgetItem(label, m_mainList);
    item->setData(Qt::UserRole, id);
    item->setForeground(Qt::white);
    // Without the enabled flag stepNavigate() steps over the row and it cannot be selected.
    if (id == QLatin1String("separator"))
        item->setFlags(Qt::NoItemFlags);
}

// Rebuilds the main menu from the current state of nav, view and the top window. The current row
// goes back to the first entry, and a pending quit is forgotten with its red label.
void ZGamepadStartMenu::updateMainMenuLabels()
{
    m_mainList->clear();
    m_quitArmed = false;
    // With no nav this is a default-made iterator; the nav test below comes first, so it is
    // neither compared nor read.
    const auto route
        = nav ? nav->waypoints().constFind(nav->currentRouteId()) : QHash<QString, ZWaypointStruct>::const_iterator();
    const QString routeName = nav && !nav->currentRouteId().isEmpty() && route != nav->waypoints().constEnd()
        ? route->routeName
        : QStringLiteral("(none)");
    const auto playlist = nav ? nav->playlists().constFind(nav->currentPlaylistId())
                              : QHash<QString, ZPlaylistStruct>::const_iterator();
    const QString playlistName = nav && !nav->currentPlaylistId().isEmpty() && playlist != nav->playlists().constEnd()
        ? playlist->playlistName
        : QStringLiteral("(none)");
    const QWidget* top = parentWidget() ? parentWidget()->window() : nullptr;
    const bool miniMapShown = view && view->miniMap() && view->miniMap()->isVisible();
    const bool arrowsNavigate = view && view->arrowNavMode();

    addMainEntry(QStringLiteral("route"), QStringLiteral("Waypoint Route   \u203A   %1").arg(routeName));
    addMainEntry(QStringLiteral("playlist"), QStringLiteral("Playlist   \u203A   %1").arg(playlistName));
    addMainEntry(QStringLiteral("fullscreen"),
        top && top->isFullScreen() ? QStringLiteral("Exit Fullscreen") : QStringLiteral("Enter Fullscreen"));
    addMainEntry(QStringLiteral("sidepanels"),
        sidePanelsShown ? QStringLiteral("Hide Side Panels") : QStringLiteral("Show Navigation Panel"));
    addMainEntry(
        QStringLiteral("minimap"), miniMapShown ? QStringLiteral("Hide Mini-Map") : QStringLiteral("Show Mini-Map"));
    addMainEntry(QStringLiteral("arrowkeys"),
        arrowsNavigate ? QStringLiteral("Arrow Keys: Current: Navigate Items")
                       : QStringLiteral("Arrow Keys: Current: Pan Canvas"));
    addMainEntry(QStringLiteral("openenv"), QStringLiteral("Open Environment\u2026"));
    // completeBaseName() drops just the last suffix: /x/plan.v2.env shows as plan.v2.
    if (!goBackPath.isEmpty())
        addMainEntry(
            QStringLiteral("goback"), QStringLiteral("Go Back  (%1)").arg(QFileInfo(goBackPath).completeBaseName()));
    addMainEntry(QStringLiteral("separator"), QString());
    addMainEntry(QStringLiteral("closeenv"), QStringLiteral("Close Environment"));
    addMainEntry(QStringLiteral("quit"), quitLabel());

    int first = 0;
    for (int row = 0; row < m_mainList->count(); ++row) {
        if (m_mainList->item(row)->data(Qt::UserRole).toString() != QLatin1String("separator")) {
            first = row;
            break;
        }
    }
    m_mainList->setCurrentRow(first);
    sizeList(m_mainList);
    remeasure();
}

// Row n of the list and routeIds[n] belong together, as applyRouteSelection() turns a row into an
// id; fill and clear them as a pair. Without nav the list is left empty.
void ZGamepadStartMenu::buildRouteList()
{
    m_routeList->clear();
    routeIds.clear();
    if (nav) {
        const auto pairs = sortedByName(nav->waypoints(), [](const ZWaypointStruct& r) { return r.routeName; });
        for (const auto& [name, id] : pairs) {
            routeIds.append(id);
            // Names are the user's text, shown as plain text.
            auto* item = new QListWidgetItem(name, m_routeList);
            if (id == nav->currentRouteId())
                item->setForeground(QColor(QLatin1String(Accent)));
        }
    }
    sizeList(m_routeList);
}

void ZGamepadStartMenu::buildPlaylistList()
{
    m_playlistList->clear();
    playlistIds.clear();
    if (nav) {
        const auto pairs = sortedByName(nav->playlists(), [](const ZPlaylistStruct& p) { return p.playlistName; });
        for (const auto& [name, id] : pairs) {
            playlistIds.append(id);
            auto* item = new QListWidgetItem(name, m_playlistList);
            if (id == nav->currentPlaylistId())
                item->setForeground(QColor(QLatin1String(Accent)));
        }
    }
    sizeList(m_playlistList);
}

// Read from disk at each entry to the page, so files added meanwhile appear. A missing env folder
// gives an empty list.
void ZGamepadStartMenu::buildEnvList()
{
    m_envList->clear();
    envPaths.clear();
    const QDir envDir(QDir(ZM::dataRoot()).filePath(QStringLiteral("env")));
    if (envDir.exists()) {
        const QFileInfoList files = envDir.entryInfoList({QStringLiteral("*.env")}, QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            envPaths.append(file.absoluteFilePath());
            new QListWidgetItem(file.completeBaseName(), m_envList);
        }
    }
    sizeList(m_envList);
}

// Fixes the height from the row count. An empty sub-page still gets one row, 4 + 46 = 50 pixels.
// The environment list stops growing at eight rows, 4 + 8 * 46 = 372, and scrolls beyond that. The
// main menu without Go Back has nine entries and a separator, 4 + 9 * 46 + 14 = 432.
void ZGamepadStartMenu::sizeList(QListWidget* list)
{
    int height = ListPadding;
    if (list == m_mainList) {
        for (int row = 0; row < list->count(); ++row) {
            const bool separator = list->item(row)->data(Qt::UserRole).toString() == QLatin1String("separator");
            height += separator ? SeparatorHeight : RowHeight;
        }
    } else if (list == m_envList) {
        height += RowHeight * std::min(std::max(int(list->count()), 1), EnvRowsShown);
    } else {
        height += RowHeight * std::max(int(list->count()), 1);
    }
    list->setFixedHeight(height);
}

void ZGamepadStartMenu::remeasure()
{
    // The stack takes the height of the page shown, not of its tallest page.
    m_pageStack->setFixedHeight(currentList()->height());
    m_panel->adjustSize();
    m_panel->adjustSize();
    positionPanel();
}

void ZGamepadStartMenu::positionPanel()
{
    m_panel->adjustSize();
    m_panel->move((width() - m_panel->width()) / 2, (height() - m_panel->height()) / 2);
}

// m_page and the stack index change together, before remeasure() asks currentList() which height
// to take.
void ZGamepadStartMenu::setPage(int page, const QString& hint)
{
    m_page = page;
    m_pageStack->setCurrentIndex(page);
    m_hintLabel->setText(hint);
    remeasure();
}

// The list is rebuilt before setPage(), which measures its new height. A freshly filled list may
// have no current row, so the first one is selected.
void ZGamepadStartMenu::enterRoutePage()
{
    buildRouteList();
    setPage(RoutePage, QStringLiteral("A / Start  Select Route    B  Back"));
    if (m_routeList->count() > 0)
        m_routeList->setCurrentRow(0);
}

void ZGamepadStartMenu::enterPlaylistPage()
{
    buildPlaylistList();
    setPage(PlaylistPage, QStringLiteral("A / Start  Select Playlist    B  Back"));
    if (m_playlistList->count() > 0)
        m_playlistList->setCurrentRow(0);
}

// The page opens even with no environments, showing an empty list where activation does nothing;
// routes and playlists are not entered when empty.
void ZGamepadStartMenu::enterEnvPage()
{
    buildEnvList();
    setPage(EnvPage, QStringLiteral("A / Start  Open Environment    B  Back"));
    if (m_envList->count() > 0)
        m_envList->setCurrentRow(0);
}

QListWidget* ZGamepadStartMenu::currentList() const
{
    switch (m_page) {
    case RoutePage:
        return m_routeList;
    case PlaylistPage:
        return m_playlistList;
    case EnvPage:
        return m_envList;
    default:
        return m_mainList;
    }
}

QString ZGamepadStartMenu::currentId() const
{
    const QListWidgetItem* item = m_mainList->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void ZGamepadStartMenu::activateCurrent()
{
    // A direction still held would otherwise go on moving the selection on the page opened next.
    m_repeatTimer->stop();
    switch (m_page) {
    case EnvPage:
        applyEnvSelection();
        return;
    case PlaylistPage:
        applyPlaylistSelection();
        return;
    case RoutePage:
        applyRouteSelection();
        return;
    default:
        break;
    }
    QListWidgetItem* item = m_mainList->currentItem();
    if (!item)
        return;
    const QString id = item->data(Qt::UserRole).toString();
    // A mouse click can reach another entry without stepNavigate(), so a pending quit is taken
    // back here too.
    if (id != QLatin1String("quit"))
        disarmQuit();
    if (id == QLatin1String("route")) {
        if (nav && !nav->waypoints().isEmpty())
            enterRoutePage();
    } else if (id == QLatin1String("playlist")) {
        if (nav && !nav->playlists().isEmpty())
            enterPlaylistPage();
    } else if (id == QLatin1String("fullscreen")) {
        emit requestToggleFullscreen();
        dismiss();
    } else if (id == QLatin1String("sidepanels")) {
        sidePanelsShown = !sidePanelsShown;
        emit requestToggleSidePanels();
        dismiss();
    } else if (id == QLatin1String("minimap")) {
        if (view)
            view->toggleMiniMap();
        dismiss();
    } else if (id == QLatin1String("arrowkeys")) {
        // The menu stays open here and the row is relabelled in place from the view's actual mode.
        if (view) {
            view->setArrowNavMode(!view->arrowNavMode());
            item->setText(view->arrowNavMode() ? QStringLiteral("Arrow Keys: Current: Navigate Items")
                                               : QStringLiteral("Arrow Keys: Current: Pan Canvas"));
        }
    } else if (id == QLatin1String("openenv")) {
        enterEnvPage();
    } else if (id == QLatin1String("goback")) {
        emit requestGoBack();
        close();
    } else if (id == QLatin1String("closeenv")) {
        emit requestCloseEnvironment();
    } else if (id == QLatin1String("quit")) {
        // Quit takes two presses: the first arms it and changes the label, the second emits
        // requestQuit().
        if (!m_quitArmed) {
            m_quitArmed = true;
            item->setText(QStringLiteral("Confirm Quit?  (A again)"));
            item->setForeground(ArmedQuitColour);
        } else {
            // Disarmed first: when a window refuses to close, the menu stays as it was before the first A.
            disarmQuit();
            emit requestQuit();
        }
    }
}

void ZGamepadStartMenu::applyRouteSelection()
{
    // currentRow() is -1 without a selection, and the route may be gone since the list was built;
    // both cases return without a change.
    const int row = m_routeList->currentRow();
    if (!nav || row < 0 || row >= routeIds.size())
        return;
    const QString routeId = routeIds.at(row);
    const auto route = nav->waypoints().constFind(routeId);
    if (route == nav->waypoints().constEnd())
        return;
    // A route with waypoints jumps to its first; an empty one just becomes current with no
    // waypoint.
    if (!route->waypointOrder.isEmpty()) {
        nav->gotoWaypoint(
            {{QStringLiteral("route"), routeId}, {QStringLiteral("waypoint"), route->waypointOrder.first()}}, true);
    } else {
        nav->setCurrentWaypoint(routeId, QString());
    }
    emit contextSelected(0);
    // On a sub-page dismiss() goes back to the main page rather than closing, so the rebuilt
    // labels show the new route at once.
    dismiss();
    updateMainMenuLabels();
}

void ZGamepadStartMenu::applyPlaylistSelection()
{
    const int row = m_playlistList->currentRow();
    if (!nav || row < 0 || row >= playlistIds.size())
        return;
    const QString playlistId = playlistIds.at(row);
    const auto playlist = nav->playlists().constFind(playlistId);
    if (playlist == nav->playlists().constEnd())
        return;
    // An empty playlist has no item to make current, so nav is left as it was; the page is still
    // left and contextSelected(1) sent.
    if (!playlist->itemOrder.isEmpty())
        nav->setCurrentPlaylistItem(playlistId, playlist->itemOrder.first());
    emit contextSelected(1);
    dismiss();
    updateMainMenuLabels();
}

void ZGamepadStartMenu::applyEnvSelection()
{
    const int row = m_envList->currentRow();
    if (row < 0 || row >= envPaths.size())
        return;
    emit requestOpenEnvironment(envPaths.at(row));
    close();
}

// Returns at once when nothing is armed, so callers need not check. The quit row is found by id
// because its row number varies.
void ZGamepadStartMenu::disarmQuit()
{
    if (!m_quitArmed)
        return;
    m_quitArmed = false;
    for (int row = 0; row < m_mainList->count(); ++row) {
        QListWidgetItem* item = m_mainList->item(row);
        if (item->data(Qt::UserRole).toString() == QLatin1String("quit")) {
            item->setText(quitLabel());
            item->setForeground(Qt::white);
            break;
        }
    }
}

// Works one level at a time: from a sub-page it returns to the main menu, from there it closes the
// overlay.
void ZGamepadStartMenu::dismiss()
{
    if (m_page != MainPage) {
        setPage(MainPage, mainHint());
        sizeList(m_mainList);
        remeasure();
        return;
    }
    disarmQuit();
    close();
}

// Moves by step without wrapping and passes over disabled rows: without Go Back, down from row 6
// meets the separator at 7 and lands on 8. The loop ends at the first and last row, so it cannot
// run forever. With no current row, -1, either direction lands on row 0.
void ZGamepadStartMenu::stepNavigate(int step)
{
    QListWidget* list = currentList();
    const int count = list->count();
    if (count == 0)
        return;
    const auto clamp = [count](int row) { return std::clamp(row, 0, count - 1); };
    int target = clamp(list->currentRow() + step);
    while (target != 0 && target != count - 1 && !(list->item(target)->flags() & Qt::ItemIsEnabled))
        target = clamp(target + step);
    // At an end nothing moves and a pending quit stays armed, as Quit is the last row.
    if (target == list->currentRow())
        return;
    list->setCurrentRow(target);
    if (list == m_mainList)
        disarmQuit();
}

void ZGamepadStartMenu::startRepeat(int dir)
{
    repeatDir = dir;
    repeatCount = 0;
    m_repeatTimer->setInterval(RepeatFirstMs);
    m_repeatTimer->start();
}

void ZGamepadStartMenu::stepAndRepeat(int dir)
{
    stepNavigate(dir);
    startRepeat(dir);
}

void ZGamepadStartMenu::navigateUp()
{
    stepAndRepeat(-1);
}

void ZGamepadStartMenu::navigateDown()
{
    stepAndRepeat(+1);
}

// The interval changes after ticks 1, 4 and 8, where n is 0, 3 and 7: ticks 2 to 4 run at
// RepeatSecondMs, 5 to 8 at RepeatThirdMs and the rest at RepeatFastMs.
void ZGamepadStartMenu::onRepeatTick()
{
    stepNavigate(repeatDir);
    const int n = repeatCount++;
    if (n == 0)
        m_repeatTimer->setInterval(RepeatSecondMs);
    else if (n == 3)
        m_repeatTimer->setInterval(RepeatThirdMs);
    else if (n == 7)
        m_repeatTimer->setInterval(RepeatFastMs);
}

void ZGamepadStartMenu::dpadReleased()
{
    m_repeatTimer->stop();
    repeatCount = 0;
}

void ZGamepadStartMenu::leftStickMoved(float, float y)
{
    // Positive y moves down. Exactly 0.5 still counts as centred, so 0.5 gives 0 and 0.6 gives 1.
    const int d = y > 0.5f ? 1 : (y < -0.5f ? -1 : 0);
    // Further reports in the same direction are ignored, or each small move of the stick would
    // step a row.
    if (d == stickDir)
        return;
    stickDir = d;
    if (d != 0) {
        stepAndRepeat(d);
    } else {
        m_repeatTimer->stop();
        repeatCount = 0;
    }
}

// Returns early when the stick was centred, which leaves a repeat started by the D-pad running;
// both share one timer.
void ZGamepadStartMenu::leftStickReleased()
{
    if (stickDir == 0)
        return;
    stickDir = 0;
    m_repeatTimer->stop();
    repeatCount = 0;
}

// Setting the size leads to resizeEvent(), which centres the panel again. The parent still gets
// its event, as nothing is filtered out.
bool ZGamepadStartMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        resize(parentWidget()->size());
    return QWidget::eventFilter(watched, event);
}

void ZGamepadStartMenu::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        if (!event->isAutoRepeat())
            dismiss();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ignoring auto-repeat keeps a held Enter from arming quit and confirming it in one press.
        if (!event->isAutoRepeat())
            activateCurrent();
        return;
    // Here the keyboard's own auto-repeat does the repeating, so no timer is started.
    case Qt::Key_Up:
        stepNavigate(-1);
        return;
    case Qt::Key_Down:
        stepNavigate(+1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// The backdrop is stretched to the overlay's size, then covered with black at 160 of 255, about 63
// percent. A null backdrop leaves just the dimming.
void ZGamepadStartMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!backdrop.isNull())
        painter.drawPixmap(rect(), backdrop);
    painter.fillRect(rect(), QColor(0, 0, 0, 160));
}

void ZGamepadStartMenu::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    positionPanel();
}

// closed() goes out before the base class handles the event, so listeners hear of it while the
// menu still exists.
void ZGamepadStartMenu::closeEvent(QCloseEvent* event)
{
    emit closed();
    QWidget::closeEvent(event);
}
