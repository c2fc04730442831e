#pragma once

#include <QHash>
#include <QPoint>
#include <QSize>
#include <QVariant>
#include <QWidget>

#include <memory>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QTimer;
class QToolButton;
class QWebEngineView;
class ZEpubUrlSchemeHandler;
class ZReaderDocument;

// A book read inline over its board item: one chapter at a time, previous
// and next, a chapter or location label, close, chapter ends crossed by
// scrolling, and the reading position kept per file. Scroll positions and
// heights are compared in one unit, so zoom does not shift the edges.
// GUI thread.
class ZInlineEpubWidget : public QWidget
{
    Q_OBJECT

public:
    ZInlineEpubWidget(const QString& path, const QHash<QString, QVariant>& settings, QWidget* parent = nullptr);
    ~ZInlineEpubWidget() override;

    void showToolbar();
    int currentSpineIndex() const { return spineIndex; }
    QWebEngineView* pageView() const { return view; }

signals:
    void closeRequested();

public slots:
    void onGeometryUpdated(QPoint offset, QSize size);
    void goToPrev();
    void goToNext();
    void onUrlChanged(const QUrl& url);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Shows a document `ZReaderOpen` opened (null shows nothing), at the
    // place the settings or the stored position say.
    void showDocument(std::shared_ptr<ZReaderDocument> opened, const QHash<QString, QVariant>& settings);
    void updateNavLabel();
    void repositionOverlays();
    void beginFadeOut();
    void onScrollPoll();
    void goToSpine(int index, bool openAtEnd);
    void pageForward();
    void pageBackward();
    void onLoadFinished(bool ok);
    void onScrollPositionChanged(const QPointF& position);
    // The page's scroll position and scrollable height (contents minus the
    // visible part), in CSS pixels.
    double cssScrollY() const;
    double cssScrollRange() const;
    void placeView();

    QWebEngineView* view = nullptr;
    ZEpubUrlSchemeHandler* handler = nullptr;
    std::shared_ptr<ZReaderDocument> document;
    int spineIndex = 0;
    bool navigating = false;
    int bottomHits = 0;
    int topHits = 0;
    bool scrollToEndOnLoad = false;
    double scrollFraction = 0.0;
    int navMode = 0;
    QString documentPath;
    bool rememberPosition = false;
    double pendingScrollFraction = -1.0;
    QPoint contentPos;
    QSize contentSize = QSize(-1, -1);
    QWidget* toolbar = nullptr;
    QToolButton* prevButton = nullptr;
    QToolButton* navLabel = nullptr;
    QToolButton* nextButton = nullptr;
    QToolButton* closeButton = nullptr;
    QGraphicsOpacityEffect* opacity = nullptr;
    QPropertyAnimation* fadeIn = nullptr;
    QPropertyAnimation* fadeOut = nullptr;
    QTimer* hideTimer = nullptr;
    QTimer* scrollPollTimer = nullptr;
    // Says a document opened in the background is on its way (or could not
    // be opened); over the page.
    QLabel* loadingLabel = nullptr;
    int prevHeight = 0;
    int prevWidth = 0;
    int nextWidth = 0;
    int closeWidth = 0;
};
