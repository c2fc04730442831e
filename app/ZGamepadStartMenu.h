#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QStackedWidget;
class QTimer;
class ZBoardNavigation;
class ZEnvironmentView;

// Draws a row whose own text colour is not white (the current route or
// playlist, the armed quit entry) in that colour: the lists' style sheet
// would paint every row's text white or, selected, blue.
class ZOwnColourDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Draws the main page's separator row as a thin line; every other row as usual.
class MenuListDelegate : public ZOwnColourDelegate
{
public:
    using ZOwnColourDelegate::ZOwnColourDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The controller's start menu over a main window: a dimmed layer with a
// panel whose main page switches route and playlist, full screen, side
// panels, minimap and arrow-key mode, opens, goes back to and closes
// environments and quits after a confirmation; sub-pages list the routes,
// the playlists and the environment files. Driven by the controller through
// the window, or by the arrow, Return and Escape keys. The navigation and
// the board are not owned and must outlive the menu. GUI thread only.
class ZGamepadStartMenu : public QWidget
{
    Q_OBJECT

public:
    enum Page { MainPage = 0, RoutePage = 1, PlaylistPage = 2, EnvPage = 3 };

    // The held d-pad repeats after 350 ms, then every 120, 80 and finally 50 ms.
    static constexpr int RepeatFirstMs = 350;
    static constexpr int RepeatSecondMs = 120;
    static constexpr int RepeatThirdMs = 80;
    static constexpr int RepeatFastMs = 50;

    ZGamepadStartMenu(ZBoardNavigation* nav, ZEnvironmentView* view, bool sidePanelsShown, const QString& goBackPath,
        QWidget* parent);

    // The window's picture, painted under the veil.
    void setBackdrop(const QPixmap& picture);

    void updateMainMenuLabels();
    void buildRouteList();
    void buildPlaylistList();
    void buildEnvList();
    void enterRoutePage();
    void enterPlaylistPage();
    void enterEnvPage();
    void applyRouteSelection();
    void applyPlaylistSelection();
    void applyEnvSelection();
    void stepNavigate(int step);
    void startRepeat(int dir);
    void onRepeatTick();
    void disarmQuit();
    void positionPanel();
    QListWidget* currentList() const;

    int page() const { return m_page; }
    bool quitArmed() const { return m_quitArmed; }
    QListWidget* mainList() const { return m_mainList; }
    QListWidget* routeList() const { return m_routeList; }
    QListWidget* playlistList() const { return m_playlistList; }
    QListWidget* envList() const { return m_envList; }
    QWidget* panel() const { return m_panel; }
    QLabel* hintLabel() const { return m_hintLabel; }
    QTimer* repeatTimer() const { return m_repeatTimer; }
    // The id ("route", "quit", …) of the main page's current row; empty when none.
    QString currentId() const;

public slots:
    void navigateUp();
    void navigateDown();
    void dpadReleased();
    void leftStickMoved(float x, float y);
    void leftStickReleased();
    void activateCurrent();
    void dismiss();

signals:
    void closed();
    void requestOpenEnvironment(const QString& path);
    void requestCloseEnvironment();
    void requestGoBack();
    void requestToggleSidePanels();
    void requestToggleFullscreen();
    void contextSelected(int context);
    // The second A on "Quit Zelmor": the window closes every window through
    // its close handling, so unsaved changes are asked about.
    void requestQuit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void addMainEntry(const QString& id, const QString& label);
    void sizeList(QListWidget* list);
    void remeasure();
    void setPage(int page, const QString& hint);
    void stepAndRepeat(int dir);
    static QListWidget* makeList(QWidget* parent);

    ZBoardNavigation* nav;
    ZEnvironmentView* view;
    QWidget* m_panel = nullptr;
    QStackedWidget* m_pageStack = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_hintLabel = nullptr;
    QListWidget* m_mainList = nullptr;
    QListWidget* m_routeList = nullptr;
    QListWidget* m_playlistList = nullptr;
    QListWidget* m_envList = nullptr;
    int m_page = MainPage;
    QList<QString> routeIds;
    QList<QString> playlistIds;
    QList<QString> envPaths;
    bool sidePanelsShown;
    QString goBackPath;
    bool m_quitArmed = false;
    QTimer* m_repeatTimer = nullptr;
    int repeatDir = 0;
    int repeatCount = 0;
    int stickDir = 0;
    QPixmap backdrop;
};
