// Shows the item editor on a new item and on an edited media item, on each
// of its tabs, in the light and the dark theme, and saves each as
// item-editor-<state>.png. Usage: item_editor_preview [output folder]
// (default /tmp/zelmor-item-editor).
#include "ZItem.h"
#include "ZNewItemMainWindow.h"
#include "ZPreviewProgram.h"
#include "ZTheme.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Builds a new item on each call, so a caller may change its copy freely: main() turns one into a
// search item without touching the next preview.
std::shared_ptr<ZItem> mediaItem()
{
    auto item = std::make_shared<ZItem>();
    item->filename = QStringLiteral("Blade Runner _1982__media _audio_video_");
    item->label = QStringLiteral("Blade Runner (1982)");
    item->hasLabel = true;
    item->hasImage = true;
    item->targetType = QStringLiteral("media (audio/video)");
    item->target = QStringLiteral("/media/films/blade-runner.mkv");
    item->labelForeground = QColor(0xF5, 0xF5, 0xF5);
    item->labelBackground = QColor(0x1E, 0x29, 0x3B);
    item->datatagFilename = QStringLiteral("standard");
    item->datatagValues = {{QString::fromLatin1(ZItem::TitleFieldUuid), QVariantList{QStringLiteral("Blade Runner")}}};
    item->settings = {{QStringLiteral("openWithZelmor"), true}, {QStringLiteral("mediaStart"), QTime(0, 1, 30)},
        {QStringLiteral("mediaStop"), QTime(1, 57, 0)}};
    // The pixels of a new QImage are uninitialised; the opaque gradient covers the whole 320 by
    // 200 rectangle, so none of them reach the preview.
    QImage picture(320, 200, QImage::Format_ARGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 320, 200);
    gradient.setColorAt(0, QColor(0xF9, 0x73, 0x16));
    gradient.setColorAt(1, QColor(0x7C, 0x3A, 0xED));
    painter.fillRect(picture.rect(), gradient);
    // Painting has to finish before the picture is shared with the item, since copying a QImage
    // under an active painter forces a deep copy.
    painter.end();
    item->image = picture;
    return item;
}

} // namespace

int main(int argc, char** argv)
{
    // Built before the QApplication and therefore destroyed after it, while start() runs once the
    // application exists.
    ZTest::PreviewProgram preview;
    QApplication app(argc, argv);
    const QString out = preview.start(argc, argv, QStringLiteral("/tmp/zelmor-item-editor"));

    // Gathers the results with &=, which doesn't short-circuit: after one failed save the later
    // images are still attempted.
    bool ok = true;
    for (const bool dark : {false, true}) {
        // The theme is set before the editors of this pass are constructed, so they start out in
        // it.
        ZTheme::setMode(dark ? ZTheme::Dark : ZTheme::Light);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        {
            // Each editor has its own block, so it is destroyed before the next one is shown.
            ZNewItemMainWindow editor(nullptr);
            editor.resize(1000, 700);
            editor.show();
            ok &= ZTest::savePreview(
                &editor, out + QStringLiteral("/item-editor-new-settings-") + theme + QStringLiteral(".png"));
            editor.tabWidget->setCurrentIndex(1);
            ok &= ZTest::savePreview(
                &editor, out + QStringLiteral("/item-editor-new-datatags-") + theme + QStringLiteral(".png"));
            editor.setWindowModified(false);
        }
        {
            ZNewItemMainWindow editor(mediaItem(), nullptr, nullptr);
            editor.resize(1000, 700);
            editor.show();
            ok &= ZTest::savePreview(
                &editor, out + QStringLiteral("/item-editor-media-settings-") + theme + QStringLiteral(".png"));
            editor.tabWidget->setCurrentIndex(1);
            ok &= ZTest::savePreview(
                &editor, out + QStringLiteral("/item-editor-media-datatags-") + theme + QStringLiteral(".png"));
            editor.setWindowModified(false);
        }
        {
            // Keeps the picture, label and data tags of the media item; just the type and the now
            // empty target differ.
            auto search = mediaItem();
            search->targetType = QStringLiteral("item search");
            search->target.clear();
            ZNewItemMainWindow editor(search, nullptr, nullptr);
            editor.resize(1000, 700);
            editor.show();
            // QTabWidget ignores an index it doesn't have, so if this type offered fewer than
            // three tabs, the image would repeat the page already showing.
            editor.tabWidget->setCurrentIndex(2);
            ok &= ZTest::savePreview(
                &editor, out + QStringLiteral("/item-editor-search-criteria-") + theme + QStringLiteral(".png"));
            editor.tabWidget->setCurrentIndex(3);
            ok &= ZTest::savePreview(
                &editor, out + QStringLiteral("/item-editor-search-display-") + theme + QStringLiteral(".png"));
            editor.setWindowModified(false);
        }
    }
    // Two themes with six images each make twelve saves; a single failure turns the exit code into
    // 1.
    return ok ? 0 : 1;
}
