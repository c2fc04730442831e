/*
 * Fills the library folders through the program's own save calls, and runs unzip and python3 as
 * child processes whose result comes back as a Run. An ItemSpec passes through makeItem to
 * writeItem or writeTemplate, writeEnv places items by name, and placedItems reads those names
 * back in file order. The helpers that touch the library share the folders under the current data
 * root, so clearLibrary has to run before a test that counts on an empty library. The void writers
 * use ASSERT_TRUE, which leaves only the helper, so the calling test carries on after a failed
 * write.
 */
#pragma once

// A library written by the program's own writers, archives listed and made by
// Info-ZIP and Python, and a snapshot of every file under a folder.
#include "ZDataRoot.h"
#include "ZEnvironmentFile.h"
#include "ZItem.h"
#include "ZTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

namespace ArchiveTest {

struct Run
{
    int code = -1;
    QByteArray out;
};

inline Run run(const QString& program, const QStringList& arguments, const QString& folder = QString())
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    // Blocks for at most 120000 ms, two minutes, and needs no event loop. Without the wait, the
    // exit code and output would be read while the program is still running.
    process.waitForFinished(120000);
    // A crash becomes -1 because exitCode() means something only after a normal exit. Standard
    // error is not part of `out`.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput()};
}

inline QStringList unzipList(const QString& archive)
{
    // -Z1 prints bare entry names, one to a line with no header, so "a\nb\n" becomes {a, b}.
    // Skipping empty parts drops the piece after the last newline.
    const Run listing = run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
    return QString::fromUtf8(listing.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

inline QByteArray unzipEntry(const QString& archive, const QString& entry)
{
    // -p sends the entry's bytes to standard output without messages. The exit code is dropped, so
    // a missing entry and an empty one both give an empty array, and unzip reads *, ? and [ in
    // `entry` as a pattern.
    return run(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, entry}).out;
}

// Runs a Python script that writes the archive `archive` with zipfile; the
// script sees the path as `out`.
inline bool pythonZip(const QString& archive, const QString& body)
{
    // With -c, sys.argv[0] is "-c" itself, so the archive path is argv[1]. `body` follows at top
    // level and must start without indentation; an uncaught exception gives exit code 1 and so
    // false.
    const QString script = QStringLiteral("import zipfile, sys\nout = sys.argv[1]\n") + body;
    return run(QStringLiteral("python3"), {QStringLiteral("-c"), script, archive}).code == 0;
}

// Every file and link below `root` with its bytes ("->target" for a link).
inline QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> files;
    // QDir::System is needed for links whose target does not exist. Plain folders get no entry, so
    // adding an empty folder does not change the snapshot.
    QDirIterator it(
        root, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // Relative keys let snapshots of two different roots be compared: /a/env/x.env below /a
        // becomes env/x.env.
        const QString key = QDir(root).relativeFilePath(path);
        files.insert(key, info.isSymLink() ? "->" + info.symLinkTarget().toUtf8() : ZTest::readAll(path));
    }
    return files;
}

inline void clearLibrary()
{
    // Removing itm takes itm/data with it, so files placed through dataFile() go as well.
    for (const QString& folder : {QStringLiteral("env"), QStringLiteral("itm"), QStringLiteral("dtg")})
        QDir(QDir(ZM::dataRoot()).filePath(folder)).removeRecursively();
    ZItem::clearItemStore();
    ZItem::clearTemplateStore();
}

inline QString envFile(const QString& name)
{
    return libraryFolder(QStringLiteral("env")).filePath(name + QStringLiteral(".env"));
}

inline QString dataFile(const QString& name)
{
    return libraryFolder(QStringLiteral("itm/data")).filePath(name);
}

struct ItemSpec
{
    ItemSpec(const QString& name, const QString& target = QString(),
        const QString& targetType = QStringLiteral("website/webvideo"), const QString& templateRef = QString(),
        const QString& datatag = QString(), const QHash<QString, QVariant>& settings = {})
        : name(name)
        , target(target)
        , targetType(targetType)
        , templateRef(templateRef)
        , datatag(datatag)
        , settings(settings)
    { }
    QString name;
    QString target;
    QString targetType;
    QString templateRef;
    QString datatag;
    QHash<QString, QVariant> settings;
};

inline ZItem makeItem(const ItemSpec& spec)
{
    ZItem item;
    item.filename = spec.name;
    item.target = spec.target;
    item.targetType = spec.targetType;
    item.templateRef = spec.templateRef;
    item.datatagFilename = spec.datatag;
    item.settings = spec.settings;
    item.label = spec.name;
    return item;
}

inline void writeItem(const ItemSpec& spec)
{
    ZItem item = makeItem(spec);
    ASSERT_TRUE(item.saveToDir(libraryFolder(QStringLiteral("itm"))));
}

inline void writeTemplate(const ItemSpec& spec)
{
    ZItem item = makeItem(spec);
    ASSERT_TRUE(item.saveToDir(ZItem::templateDir()));
}

inline void writeDefinition(const QString& name, const QByteArray& body = "definition")
{
    ASSERT_TRUE(ZTest::writeAll(libraryFolder(QStringLiteral("dtg")).filePath(name + QStringLiteral(".dtg")),
        QByteArrayLiteral("ZDTG") + body));
}

inline QString writeEnv(const QString& name, const QStringList& items, const QString& background = QString())
{
    ZEnvironmentData header;
    header.bgFilename = background;
    QList<ZItemPlacement> placements;
    int x = 0;
    for (const QString& item : items) {
        ZItemPlacement placement;
        placement.filename = item;
        // x grows before it is used, so the items land at x 150, 300, 450 and so on, all at y 80.
        // A name listed twice gives two placements.
        placement.pos = QPointF(x += 150, 80);
        placements.append(placement);
    }
    const QString path = envFile(name);
    // EXPECT_TRUE rather than ASSERT_TRUE, because a fatal assertion cannot stand in a function
    // that returns a value. The path is returned even when the write failed.
    EXPECT_TRUE(ZEnvironmentFile::write(path, header, placements));
    return path;
}

inline QStringList placedItems(const QString& envPath)
{
    QStringList names;
    // A file that cannot be read gives the same empty list as an environment with no placements.
    const std::optional<ZEnvironmentFile> file = ZEnvironmentFile::read(envPath);
    if (file) {
        for (const ZItemPlacement& placement : file->placements)
            names.append(placement.filename);
    }
    return names;
}

} // namespace ArchiveTest
