#pragma once

#include "ZMetaFetcher.h"

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <functional>

class QComboBox;
class QDialogButtonBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QToolButton;

// Finds a picture for an item by title: runs the art search on the global
// thread pool, shows the candidates as a grid of thumbnails and downloads
// the one picked. Opened modally by the item editor; widgets and downloads
// on the GUI thread.
class ZImageSearchDialog : public QDialog
{
    Q_OBJECT

public:
    ZImageSearchDialog(const QString& title, const QString& contentType, QWidget* parent = nullptr);

    // Valid after exec() returned Accepted.
    QPixmap chosenImage() const { return m_chosenImage; }
    QString chosenSource() const { return m_chosenSource; }
    QString chosenTitle() const { return m_chosenTitle; }

    // Every download of the dialog sends this User-Agent.
    static QByteArray userAgent();

    // The art search the dialog runs on a pool thread (tests replace it
    // through ZTestHooks).
    using Search = std::function<QList<ZMetaFetcher::ArtCandidate>(const QString&, const QString&, int)>;

public slots:
    void startSearch();
    void onSearchFinished();
    void onThumbClicked();
    void onAcceptClicked();
    void reject() override;

private:
    void setBusy(bool busy, const QString& text);
    void clearResults();
    void populateResults();
    QNetworkReply* download(const QString& url);

    QLineEdit* m_titleEdit = nullptr;
    QComboBox* m_typeCombo = nullptr;
    QPushButton* m_searchButton = nullptr;
    QLabel* m_statusLabel = nullptr;
    QGridLayout* m_grid = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QNetworkAccessManager* m_network = nullptr;
    QList<ZMetaFetcher::ArtCandidate> m_candidates;
    QList<QToolButton*> m_thumbButtons;
    QPointer<QNetworkReply> m_imageReply;
    int m_selectedIndex = -1;
    QPixmap m_chosenImage;
    QString m_chosenSource;
    QString m_chosenTitle;
    bool m_searching = false;
};
