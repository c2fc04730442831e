#pragma once

#include "ZDocumentWindow.h"
#include "ZReaderPage.h"
#include "ZViewerTitleBar.h"

#include <QFuture>
#include <QHash>
#include <QVariant>

#include <functional>
#include <memory>

class QDockWidget;
class QLabel;
class QLineEdit;
class QPushButton;
class QSizeGrip;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWebEngineView;
class ZEpubUrlSchemeHandler;
class ZReaderDocument;

// The page view with the fading controls, the search bar and the size grip
// laid over it.
class ZEpubOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit ZEpubOverlay(QWidget* parent = nullptr);
    QWidget* view = nullptr;
    QWidget* controls = nullptr;
    QWidget* searchBar = nullptr;
    QSizeGrip* grip = nullptr;
    // The sheet that says a document is being opened, over the page.
    QWidget* loading = nullptr;
    void layoutChildren();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// The stand-alone reader of EPUB books and Markdown documents: one chapter
// at a time, chapter and page turning, progress, zoom, find, contents, full
// screen, controller input, dropped files, and the reading place kept per
// file. GUI thread.
class ZEpubWindow : public ZDocumentWindow
{
    Q_OBJECT

public:
    explicit ZEpubWindow(QWidget* parent = nullptr);
    ~ZEpubWindow() override;

    bool openBook(const QString& path, const QHash<QString, QVariant>& settings);
    int currentSpineIndex() const;
    double currentScrollFraction() const;
    int currentZoomPercent() const;
    // A window opened to pick a picture from a page stores no reading
    // position, so the user's place in the book is never moved by it.
    void setPickingCapture(bool picking);

public slots:
    void goToIndex(int spineIndex, double scrollFraction = 0);
    void setZoomPercent(int percent);
    QPixmap grabContentPixmap();
    void openBookDialog();
    void goToNext();
    void goToPrev();
    void onTocItemClicked(QTreeWidgetItem* item, int column);
    void onUrlChanged(const QUrl& url);
    void zoomBy(double factor) override;
    void zoomReset();
    void toggleSearch();
    void onSearchTextChanged(const QString& text);
    void searchNext();
    void searchPrev();
    void revealControls();
    void onScrollPoll();
    void checkScrollBottom();
    void checkScrollTop();
    void pageForward();
    void pageBackward();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows a document `ZReaderOpen` opened (null: says it could not be).
    bool showDocument(
        std::shared_ptr<ZReaderDocument> opened, const QString& path, const QHash<QString, QVariant>& settings);
    // Makes `opened` the document shown, at its start, with its title and
    // contents; false, after saying why, for one that cannot be shown.
    bool takeDocument(std::shared_ptr<ZReaderDocument> opened, const QString& path);
    // The loading sheet for `path` while `opening` runs on the pool; once it
    // is done, `show` gets the document unless a later open began. The
    // sheet stays until the page has loaded, or goes when `show` refuses.
    using Opening = QFuture<std::shared_ptr<ZReaderDocument>>;
    void openInBackground(const QString& path, const Opening& opening,
        std::function<bool(std::shared_ptr<ZReaderDocument>)> show);
    // A clicked link from the Markdown file shown to another file of its
    // book opens that file as an opened file does, rendered on the pool;
    // false for any other link.
    bool followMarkdownLink(const QUrl& url);
    // Shows a file of the book shown that a link led to, at the link's
    // anchor or at its top.
    bool showFollowed(std::shared_ptr<ZReaderDocument> opened, const QString& path, const QUrl& link);
    // The loading sheet for the file at `path` over the page; an empty path
    // takes it away.
    void setLoading(const QString& path);
    void goToSpine(int index);
    void updateWindowTitle();
    void populateToc();
    void syncTocToUrl(const QUrl& url);
    void updateNavDisplay();
    void updateProgressDisplay();
    void setupOverlay();
    void setupSearchBar();
    void setupTocDock();
    void onLoadFinished(bool ok);
    void onThemeChanged(bool dark);
    void applyZoom();
    void runScript(const QString& script, const std::function<void(const QVariant&)>& done = {});
    void closeSearchBar();
    void storePosition() override;

    QWebEngineView* view = nullptr;
    ZEpubOverlay* overlay = nullptr;
    // Dragging it moves the frameless window.
    ZViewerTitleBar* controlsBar = nullptr;
    QPushButton* navButton = nullptr;
    QPushButton* progressButton = nullptr;
    QLabel* zoomLabel = nullptr;
    QWidget* searchBar = nullptr;
    QLineEdit* searchField = nullptr;
    QDockWidget* tocDock = nullptr;
    QTreeWidget* tocTree = nullptr;
    ZEpubUrlSchemeHandler* handler = nullptr;
    std::shared_ptr<ZReaderDocument> document;
    QString documentPath;
    int spineIndex = 0;
    double zoom = 1.0;
    bool rememberPosition = false;
    QTimer* scrollPollTimer = nullptr;
    double scrollFraction = 0.0;
    bool navigating = false;
    int bottomHits = 0;
    int topHits = 0;
    bool scrollToEndOnLoad = false;
    double pendingScrollFraction = -1.0;
    int navMode = 0;
    int progressMode = 0;
    bool pickingCapture = false;
    // Counts the opens started: a document opened in the background is
    // shown only when no later open began meanwhile.
    int openGeneration = 0;
    bool openingInBackground = false;
    QLabel* loadingLabel = nullptr;
};
