#pragma once

// The fixture library of the agent fuzz targets, written by the library's
// own writers into a fresh data root inside a folder of its own, with a
// sibling folder that nothing may write into. Between inputs the library is
// put back byte for byte and files an input created are removed.
#include "ZAtomicFile.h"
#include "ZEnvironmentFile.h"
#include "ZFuzzSupport.h"
#include "ZItem.h"
#include "ZItemJsonApi.h"
#include "ZTestHooks.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QSaveFile>

#include <cstdlib>
#include <unistd.h>

namespace AgentFuzz {

struct Library
{
    QString top; // holds "data" (the data root) and "outside"
    QString root;
    QMap<QString, QByteArray> files; // every file of the data root by path
    QStringList topEntries;
};

inline Library& library()
{
    static Library instance;
    return instance;
}

inline QMap<QString, QByteArray> filesBelow(const QString& folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        out.insert(path, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
    }
    return out;
}

inline QStringList topEntries()
{
    return QDir(library().top).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Builds the library once, from LLVMFuzzerInitialize. Commits skip the data
// sync: nothing here survives a power cut, and the sync would slow the
// fuzzer a hundredfold.
inline void makeLibrary()
{
    Library& lib = library();
    lib.top = zmMakeFuzzRoot("agent", "outside/config");
    lib.root = lib.top + QStringLiteral("/data");
    QDir().mkpath(lib.top + QStringLiteral("/outside"));
    ZTestHooks::setAtomicCommitStep([](QSaveFile& file) { return file.flush() && file.commit(); });

    QImage picture(48, 32, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QPainter(&picture).drawEllipse(4, 4, 30, 20);
    for (const char* name : {"fa", "fb"}) {
        ZItem item;
        item.filename = QLatin1String(name);
        item.label = QStringLiteral("Label ") + QLatin1String(name);
        item.image = picture;
        item.hasImage = item.imageChanged = true;
        item.datatagValues.insert(QLatin1String(ZItemJsonApi::TitleFieldUuid), QVariantList{QStringLiteral("Title")});
        if (!item.saveToFile())
            std::abort();
    }
    ZEnvironmentFile env;
    ZItemPlacement placement;
    placement.filename = QStringLiteral("fa");
    env.placements = {placement, placement};
    placement.filename = QStringLiteral("fb");
    env.placements.append(placement);
    const QString envPath = lib.root + QStringLiteral("/env/board.env");
    QDir().mkpath(QFileInfo(envPath).path());
    if (!ZEnvironmentFile::write(envPath, env.header, env.placements))
        std::abort();
    lib.files = filesBelow(lib.root);
    lib.topEntries = topEntries();
}

// Fails the run when anything was written outside the data root.
inline void checkOutside()
{
    if (topEntries() != library().topEntries)
        zmFuzzFail("something was created next to the data root");
    const QMap<QString, QByteArray> outside = filesBelow(library().top + QStringLiteral("/outside"));
    for (auto it = outside.begin(); it != outside.end(); ++it) {
        if (!it.key().contains(QLatin1String("/outside/config/")))
            zmFuzzFail("a file was written outside the data root");
    }
}

// Puts every fixture file back and removes files an input created.
inline void restoreLibrary()
{
    const QMap<QString, QByteArray> now = filesBelow(library().root);
    for (auto it = now.begin(); it != now.end(); ++it) {
        if (!library().files.contains(it.key()))
            QFile::remove(it.key());
    }
    for (auto it = library().files.begin(); it != library().files.end(); ++it) {
        if (now.value(it.key()) == it.value())
            continue;
        QFile f(it.key());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(it.value()) != it.value().size())
            std::abort();
    }
}

} // namespace AgentFuzz
