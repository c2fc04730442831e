#pragma once

// Fixtures for the board tests: items written with the program's own item
// writer into the binary's data root, environment files written with the
// environment writer, pictures of one colour, and drivers for modal dialogs
// and the event loop (no real waiting).

#include "ZDataRoot.h"
#include "ZEnvironmentFile.h"
#include "ZItem.h"
#include "ZTestSettle.h"
#include "ZTestSupport.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace BoardFixture {

inline QImage solidImage(QSize size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

struct ItemSpec
{
    QImage image;
    QString label;
    QString title;
    QString target;
    QString targetType = QStringLiteral("none");
    QColor labelForeground = Qt::black;
    QColor labelBackground = QColor(0, 0, 0, 0);
    int labelPosition = 1;
    Qt::Alignment labelAlignment = Qt::AlignHCenter | Qt::AlignTop;
    QHash<QString, QVariant> settings;
};

// Writes <data root>/itm/<name>.itm with the item writer and returns the record written.
inline ZItem writeItem(const QString& name, const ItemSpec& spec)
{
    ZItem item;
    item.filename = name;
    item.target = spec.target;
    item.targetType = spec.targetType;
    item.hasImage = !spec.image.isNull();
    item.image = spec.image;
    item.imageChanged = true;
    item.hasLabel = !spec.label.isEmpty();
    item.label = spec.label;
    item.labelFont = QFont(QStringLiteral("DejaVu Sans"), 14);
    item.labelForeground = spec.labelForeground;
    item.labelBackground = spec.labelBackground;
    item.labelPosition = spec.labelPosition;
    item.labelAlignment = spec.labelAlignment;
    item.settings = spec.settings;
    if (!spec.title.isEmpty())
        item.datatagValues.insert(QLatin1String(ZItem::TitleFieldUuid), QVariantList{spec.title});
    item.saveToFile();
    return item;
}

inline QString envPath(const QString& name)
{
    return libraryFolder(QStringLiteral("env")).filePath(name);
}

// Writes the environment file `name` in the library's env folder; returns its path.
inline QString writeEnv(const QString& name, const ZEnvironmentData& header, const QList<ZItemPlacement>& placements)
{
    const QString path = envPath(name);
    ZEnvironmentFile::write(path, header, placements);
    return path;
}

inline void writeBackground(const QString& name, QSize size, const QColor& colour)
{
    solidImage(size, colour).save(libraryFolder(QStringLiteral("env")).filePath(name));
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Runs queued work (zero-delay timers, posted events) until `done` holds, at
// most `rounds` times; never waits for real time to pass.
inline bool pumpUntil(const std::function<bool()>& done, int rounds = 500)
{
    for (int i = 0; i < rounds && !done(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return done();
}

using ZTest::pump;

using ZTest::settleBackground;
using ZTest::settlePool;

using ZTest::onNextModal;

// The widget's child of type T whose text is `text`; null when none.
template <class T> T* childWithText(const QWidget* parent, const QString& text)
{
    const QList<T*> children = parent->findChildren<T*>();
    for (T* child : children) {
        if (child->text() == text)
            return child;
    }
    return nullptr;
}

} // namespace BoardFixture
