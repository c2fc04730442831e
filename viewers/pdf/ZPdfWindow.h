#pragma once

#include "ZDocumentWindow.h"

#include <QHash>
#include <QModelIndex>
#include <QPointF>
#include <QString>
#include <QVariant>

#include <optional>

class QDockWidget;
class QLabel;
class QLineEdit;
class QPdfDocument;
class QPdfSearchModel;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTreeView;
class ZPdfContainer;
class ZPdfLinkHandler;
class ZPdfLoader;
class ZProgressDialog;
class ZPdfTextSelection;
class ZPdfTitleBar;
class ZPdfZoomView;
class ZScrollHandle;

// The stand-alone PDF viewer: a frameless window with one document as a
// continuous strip of pages, a fading title bar, search, bookmarks, links,
// selection, keys and controller input, and a reading position per file.
// The board keeps one per board and reuses it. GUI thread only.
class ZPdfWindow : public ZDocumentWindow
{
    Q_OBJECT

public:
    explicit ZPdfWindow(QWidget* parent = nullptr);
    ~ZPdfWindow() override;

    // Starts opening a file; it is read off the GUI thread (with progress
    // and Cancel when that takes long) and replaces the document shown once
    // it has loaded. Failures are shown to the user and leave the document
    // as it was; the previous place is stored first. A hidden window drops
    // its document at once, so that it never shows it again for another
    // file.
    void openFile(const QString& path, const QHash<QString, QVariant>& settings);
    // openFile, and the window comes up once the file has loaded; one that
    // cannot be opened leaves a hidden window hidden.
    void openAndShow(const QString& path, const QHash<QString, QVariant>& settings);
    // True while a file is being read.
    bool isOpening() const;
    ZProgressDialog* openingProgress() const { return m_progress; }
    int currentPage() const;
    int currentZoomPercent() const;

    // For tests.
    ZPdfZoomView* view() const { return m_view; }
    QPdfDocument* document() const { return m_document; }
    ZPdfTextSelection* textSelection() const { return m_selection; }
    QWidget* searchBar() const { return m_searchBar; }
    QLineEdit* searchEdit() const { return m_searchEdit; }
    QPdfSearchModel* searchModel() const { return m_searchModel; }
    QLabel* searchCountLabel() const { return m_searchCount; }
    QLabel* zoomLabel() const { return m_zoomLabel; }
    QSpinBox* pageSpin() const { return m_pageSpin; }
    QDockWidget* bookmarksDock() const { return m_bookmarksDock; }
    double zoom() const { return m_zoom; }
    QString currentPath() const { return m_currentPath; }

public slots:
    void goToPage(int page);
    void setZoomPercent(int percent);
    void setZoomMode(const QString& mode);
    void goToBookmark(const QString& title);
    void zoomBy(double factor) override;

private slots:
    void onCurrentPageChanged(int page);
    void pageSpinChanged(int value);
    void openFileDialog();
    void toggleSearch();
    void searchStringChanged(const QString& text);
    void onSearchModelReset();
    void searchNext();
    void searchPrev();
    void onBookmarkActivated(const QModelIndex& index);
    void resetZoom();
    void fitWidth();
    void fitPage();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setupOverlay();
    void setupSearchBar();
    void setupBookmarksDock();
    void updateZoomLabel();
    void jumpToSearchResult(int index);
    void applyZoom(double factor, std::optional<QPointF> anchor = std::nullopt);
    QModelIndex findBookmark(const QString& title, const QModelIndex& parent) const;
    void jumpTo(int page);
    void previousPage();
    void nextPage();
    double currentFactor();
    void onResultsArrived();
    void updateSearchCount();
    void escape();
    void storePosition() override;
    void onLoaded();
    void dropDocument();
    // Shows `next` (a child of this window) in place of
    // the document shown, which is let go of off the GUI thread with its
    // links.
    void replaceDocument(QPdfDocument* next);
    void closeProgress();

    QPdfDocument* m_document = nullptr;
    ZPdfLoader* m_loader = nullptr;
    ZProgressDialog* m_progress = nullptr;
    ZPdfLinkHandler* m_links = nullptr;
    QHash<QString, QVariant> m_openSettings;
    bool m_showWhenOpened = false;
    ZPdfZoomView* m_view = nullptr;
    // Filled from our own bounded reading of the outline, never by Qt's
    // bookmark model, which follows a looping outline until the stack ends.
    QStandardItemModel* m_bookmarkModel = nullptr;
    QPdfSearchModel* m_searchModel = nullptr;
    ZPdfTextSelection* m_selection = nullptr;
    ZPdfContainer* m_container = nullptr;
    ZPdfTitleBar* m_titleBar = nullptr;
    ZScrollHandle* m_verticalHandle = nullptr;
    ZScrollHandle* m_horizontalHandle = nullptr;
    QSpinBox* m_pageSpin = nullptr;
    QLabel* m_pageCountLabel = nullptr;
    QLabel* m_zoomLabel = nullptr;
    QWidget* m_searchBar = nullptr;
    QLineEdit* m_searchEdit = nullptr;
    QLabel* m_searchCount = nullptr;
    QDockWidget* m_bookmarksDock = nullptr;
    QTreeView* m_bookmarksTree = nullptr;
    QPushButton* m_closeButton = nullptr;
    QWidget* m_bookmarksButtonSlot = nullptr;
    double m_zoom = 1.0;
    int m_resultCount = 0;
    int m_currentResult = -1;
    QString m_currentPath;
    bool m_rememberPosition = false;
};
