// Item pictures: decoding a 4032 × 3024 JPEG dropped on the editor's
// preview against a bare QImageReader::read of the same file, and applying
// a dropped picture (fit, preview, badge).
#include "ZNewItemMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZPictureReader.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QStandardPaths>
#include <QUrl>

namespace {

QString photoPath()
{
    static const QString path = [] {
        const QString file = QDir::temp().filePath(QStringLiteral("zm_bench_photo_4032x3024.jpg"));
        QImage image(4032, 3024, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 4032, 3024);
        gradient.setColorAt(0, Qt::darkBlue);
        gradient.setColorAt(1, Qt::yellow);
        painter.fillRect(image.rect(), gradient);
        for (int i = 0; i < 200; ++i)
            painter.fillRect((i * 197) % 4000, (i * 113) % 3000, 60, 40, QColor::fromHsv((i * 37) % 360, 200, 220));
        painter.end();
        QImageWriter writer(file, "jpeg");
        writer.setQuality(90);
        writer.write(image);
        return file;
    }();
    return path;
}

void BM_BareReaderRead(benchmark::State& state)
{
    const QString path = photoPath();
    for (auto _ : state) {
        QImageReader reader(path);
        QImage image = reader.read();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BareReaderRead)->Unit(benchmark::kMillisecond);

void BM_DroppedFileDecode(benchmark::State& state)
{
    const QString path = photoPath();
    for (auto _ : state) {
        ZPictureReader::Result result = ZPictureReader::readFile(path);
        benchmark::DoNotOptimize(result.image.constBits());
    }
}
BENCHMARK(BM_DroppedFileDecode)->Unit(benchmark::kMillisecond);

// The part of applying that is the pixmap conversion alone, for comparison.
void BM_PixmapFromDecodedPhoto(benchmark::State& state)
{
    QImageReader reader(photoPath());
    const QImage photo = reader.read();
    for (auto _ : state) {
        QPixmap pixmap = QPixmap::fromImage(photo);
        benchmark::DoNotOptimize(pixmap.cacheKey());
    }
}
BENCHMARK(BM_PixmapFromDecodedPhoto)->Unit(benchmark::kMillisecond);

void BM_ApplyDroppedPicture(benchmark::State& state)
{
    QImageReader reader(photoPath());
    const QImage photo = reader.read();
    ZNewItemMainWindow editor(nullptr);
    editor.settingsWidget->itemTargetType_comboBox->setCurrentText(QStringLiteral("File"));
    QLabel* preview = editor.settingsWidget->itemImage_label;
    for (auto _ : state) {
        // Decoded already: what is measured is the picture taken, fitted and shown with its badge.
        QMimeData data;
        data.setImageData(photo);
        editor.imageChanged = false;
        // A drop is delivered only after its drag entered.
        QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(preview, &enter);
        QDropEvent drop(QPointF(4, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(preview, &drop);
        if (!editor.imageChanged) {
            state.SkipWithError("the drop was not taken");
            break;
        }
    }
}
BENCHMARK(BM_ApplyDroppedPicture)->Unit(benchmark::kMillisecond);

} // namespace
