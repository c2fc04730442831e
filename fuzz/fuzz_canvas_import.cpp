// Bytes from outside as a JSON Canvas file, imported into a scratch library:
// nothing crashes, an import either succeeds or says why, and whatever it
// wrote stays inside the library. Each input handles at most eight nodes
// (through the import's own stop callback) so large canvases stay quick.
#include "ZCanvasImport.h"
#include "ZFuzzSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString g_root;
QString g_vault;
QString g_canvas;

} // namespace

// Fontconfig keeps caches for the process's life that the leak checker
// reports at exit; they are not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zmSilenceQtMessages();
    const QDir base(zmMakeFuzzRoot("canvas"));
    g_root = base.filePath(QStringLiteral("data"));
    g_vault = base.filePath(QStringLiteral("vault"));
    g_canvas = QDir(g_vault).filePath(QStringLiteral("board.canvas"));
    QDir().mkpath(QDir(g_vault).filePath(QStringLiteral(".obsidian")));
    QFile note(QDir(g_vault).filePath(QStringLiteral("note.md")));
    if (!note.open(QIODevice::WriteOnly) || note.write("# Note\n\ntext") < 0)
        std::abort();
    note.close();
    // Files no import may read: a link to an endless device and pipes
    // nothing writes to (seeds name them).
    QFile::link(QStringLiteral("/dev/zero"), QDir(g_vault).filePath(QStringLiteral("zero.md")));
    for (const char* pipe : {"pipe.md", "pipe.png"})
        ::mkfifo(QFile::encodeName(QDir(g_vault).filePath(QLatin1String(pipe))).constData(), 0600);
    zmStartFuzzApplication<QGuiApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QFile file(g_canvas);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
    file.close();
    int budget = 8;
    const ZCanvasImport::Result result = ZCanvasImport::run(g_canvas, QString(), [&budget] { return budget-- > 0; });
    if (!result.ok && result.error.isEmpty())
        zmFuzzFail("a failed import without a reason");
    // Only the library and the vault hold files; nothing else appeared.
    QDirIterator it(
        QFileInfo(g_root).absolutePath(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.startsWith(g_root + QLatin1Char('/')) && !path.startsWith(g_vault + QLatin1Char('/'))
            && !path.contains(QLatin1String("/config/")))
            zmFuzzFail("a file outside the library");
    }
    for (const QString& folder : {QStringLiteral("env"), QStringLiteral("itm")})
        QDir(QDir(g_root).filePath(folder)).removeRecursively();
    return 0;
}
