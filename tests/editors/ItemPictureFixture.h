#pragma once

// The fixture of the item picture tests: a fresh library, a scripted prompt,
// the process's picture reader limit and doubles for every picture source
// that lives in a higher layer, recording how they were asked.

#include "EditorsTestSupport.h"
#include "ItemEditorTestSupport.h"
#include "PictureTestSupport.h"
#include "ZCaptureServices.h"
#include "ZNewItemMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZPictureReader.h"
#include "ZPictureSources.h"
#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace ItemPictureTest {

// A capture window double: a plain top-level child of the editor.
inline QWidget* windowDouble(QWidget* parent, bool deleteOnClose)
{
    auto* window = new QWidget(parent, Qt::Window);
    if (deleteOnClose)
        window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

struct SourceCalls
{
    QStringList readerPaths;
    QList<QUrl> webVideoUrls;
    QList<QRect> webVideoGeometry;
    QStringList playerPaths;
    QList<qint64> playerStarts;
    QStringList modelPaths;
    QList<QMap<QString, QVariant>> modelCameras;
    QList<QPair<QString, QString>> searches;
    QPointer<QWidget> lastWindow;
    ZPictureSources::FrameAt webDone;
    ZPictureSources::FrameAt playerDone;
    ZPictureSources::ViewAt modelDone;
    // What the reader double reports when it closes.
    int spine = 3;
    double fraction = 0.25;
    QPixmap readerPicture;
    std::optional<QPixmap> searchAnswer;
};

class PictureFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ItemEditorTest::resetLibrary();
        // The editor's capture objects are real: their downloads go to a
        // closed local port, never to the services themselves.
        for (const char* key : {ZServiceHosts::VideoSiteImages, ZServiceHosts::FaviconService, ZServiceHosts::Oembed,
                 ZServiceHosts::Wikipedia, ZServiceHosts::WikipediaRest, ZServiceHosts::Itunes, ZServiceHosts::Tvmaze,
                 ZServiceHosts::Deezer, ZServiceHosts::OpenLibrary, ZServiceHosts::OpenLibraryCovers,
                 ZServiceHosts::TmdbApi, ZServiceHosts::Steam, ZServiceHosts::MusicBrainz})
            ZTestHooks::setServiceHost(QString::fromLatin1(key), QStringLiteral("http://127.0.0.1:9"));
        saved = ZPictureSources::table();
        calls = std::make_shared<SourceCalls>();
        calls->readerPicture = QPixmap::fromImage(PictureTest::sample(300, 400));
        installDoubles();
    }
    void TearDown() override
    {
        ZPictureSources::table() = saved;
        ZTestHooks::resetServiceHosts();
    }

    void installDoubles()
    {
        ZPictureSources::Table& sources = ZPictureSources::table();
        auto record = calls;
        sources.favicons = [](QObject* parent) -> ZFaviconSource* { return new ZFaviconFetcher(parent); };
        sources.thumbnails = [](QObject* parent) -> ZThumbnailSource* { return new ZThumbnailGenerator(parent); };
        sources.mediaFrames = [](QObject* parent) -> ZMediaFrameSource* { return new ZMediaFrameGrabber(parent); };
        sources.reader = [record](QWidget* parent, const QString& path) {
            record->readerPaths.append(path);
            ZPictureSources::ReaderCapture capture;
            capture.window = windowDouble(parent, false);
            record->lastWindow = capture.window;
            capture.spineIndex = [record] { return record->spine; };
            capture.scrollFraction = [record] { return record->fraction; };
            capture.grab = [record] { return record->readerPicture; };
            return capture;
        };
        sources.webVideo
            = [record](QWidget* parent, const QUrl& url, const QRect& geometry, ZPictureSources::FrameAt done) {
                  record->webVideoUrls.append(url);
                  record->webVideoGeometry.append(geometry);
                  record->webDone = done;
                  record->lastWindow = windowDouble(parent, true);
                  return record->lastWindow.data();
              };
        sources.player = [record](QWidget* parent, const QString& path, qint64 startMs, ZPictureSources::FrameAt done) {
            record->playerPaths.append(path);
            record->playerStarts.append(startMs);
            record->playerDone = done;
            record->lastWindow = windowDouble(parent, true);
            return record->lastWindow.data();
        };
        sources.model3d = [record](QWidget* parent, const QString& path, const QMap<QString, QVariant>& camera,
                              ZPictureSources::ViewAt done) {
            record->modelPaths.append(path);
            record->modelCameras.append(camera);
            record->modelDone = done;
            record->lastWindow = windowDouble(parent, true);
            return record->lastWindow.data();
        };
        sources.imageSearch = [record](const QString& title, const QString& kind, QWidget*) {
            record->searches.append({title, kind});
            return record->searchAnswer;
        };
    }

    // A new-item editor with `type` (as the combo shows it) and `target`.
    std::unique_ptr<ZNewItemMainWindow> editorOn(const QString& type, const QString& target)
    {
        auto editor = std::make_unique<ZNewItemMainWindow>(nullptr);
        ZNewItemSettingsWidget* form = editor->settingsWidget;
        form->itemTargetType_comboBox->setCurrentText(type);
        form->itemTargetPath_lineEdit->setText(target);
        // With the picture the form finds for its target (an environment's
        // background) in place, so that it cannot come in the middle of a test.
        editor->finishPictureRead();
        return editor;
    }

    static QString dataFolder() { return ZNewItemMainWindow::dataSubDir(QStringLiteral("itm/data")).path(); }

    EditorsTest::ScriptedPrompt prompt;
    std::shared_ptr<SourceCalls> calls;
    ZPictureSources::Table saved;
};

// Calls `action` with the next pop-up menu as soon as it shows.
inline void onNextMenu(std::function<void(QMenu*)> action, int rounds = 2000)
{
    auto* timer = new QTimer;
    auto remaining = std::make_shared<int>(rounds);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, remaining, action] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            timer->stop();
            timer->deleteLater();
            action(menu);
            return;
        }
        if (--*remaining <= 0) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(0);
}

inline QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace ItemPictureTest
