#pragma once

#include <QHash>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QPdfDocument;
class QPdfView;
class QPropertyAnimation;
class QTimer;
class QToolButton;
class ZPdfLinkHandler;
class ZPdfLoader;
class ZScrollHandle;

// A PDF shown inside the board's inline frame: continuous pages at custom
// zoom, links, text selection, Control-wheel zoom and a small bar (previous,
// page, next, close) that fades in while the pointer is over it. The board
// places it in its inline host and feeds it the host's geometryUpdated.
// Stores the reading position on destruction when it opened from the stored
// position. GUI thread only.
class ZInlinePdfWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int FadeInMs = 150;
    static constexpr int FadeOutMs = 400;
    static constexpr int HideDelayMs = 3000;

    ZInlinePdfWidget(const QString& path, const QHash<QString, QVariant>& settings, QWidget* parent = nullptr);
    ~ZInlinePdfWidget() override;

    void updatePageLabel();
    void repositionOverlays();
    void beginFadeOut();
    void showToolbar();

    // For tests: the parts they look at and step.
    QPdfView* view() const { return m_view; }
    QPdfDocument* document() const { return m_document; }
    QWidget* toolbar() const { return m_overlay; }
    QToolButton* nextButton() const { return m_nextButton; }
    QToolButton* previousButton() const { return m_previousButton; }
    QLabel* pageLabel() const { return m_pageLabel; }
    // Says the file is being opened, or why it shows no pages; null once
    // the pages show.
    QLabel* faultLabel() const { return m_faultLabel; }
    // True while the file is being read.
    bool isOpening() const;
    QGraphicsOpacityEffect* opacityEffect() const { return m_opacity; }
    QPropertyAnimation* fadeIn() const { return m_fadeIn; }
    QPropertyAnimation* fadeOut() const { return m_fadeOut; }
    QTimer* hideTimer() const { return m_hideTimer; }

signals:
    void closeRequested();

public slots:
    void onGeometryUpdated(QPoint origin, QSize size);
    void onCurrentPageChanged(int page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void goToPage(int page);
    void startFadeIn();
    void onLoaded(const QHash<QString, QVariant>& settings);
    // Shows `next` (a child of this widget) in place of
    // the document shown, which is let go of off the GUI thread with its
    // links.
    void replaceDocument(QPdfDocument* next);

    QPdfDocument* m_document = nullptr;
    ZPdfLoader* m_loader = nullptr;
    ZPdfLinkHandler* m_links = nullptr;
    QPdfView* m_view = nullptr;
    ZScrollHandle* m_verticalHandle = nullptr;
    ZScrollHandle* m_horizontalHandle = nullptr;
    QWidget* m_overlay = nullptr;
    QToolButton* m_previousButton = nullptr;
    QToolButton* m_nextButton = nullptr;
    QLabel* m_pageLabel = nullptr;
    QLabel* m_faultLabel = nullptr;
    QToolButton* m_closeButton = nullptr;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QPropertyAnimation* m_fadeIn = nullptr;
    QPropertyAnimation* m_fadeOut = nullptr;
    QTimer* m_hideTimer = nullptr;
    QString m_path;
    bool m_rememberPosition = false;
    QPoint m_viewOrigin;
    QSize m_viewSize = QSize(-1, -1);
    int m_buttonHeight = 0;
    int m_previousWidth = 0;
    int m_nextWidth = 0;
    int m_closeWidth = 0;
};
