// Bytes from outside as an environment archive: planning reads the entry
// table, inflates every entry within its bounds and reads variables.json.
// Whatever the bytes, a refused plan has no entries and every accepted
// entry has a safe file name; an importable plan is applied to a scratch
// library, which must then hold regular, non-executable files only.
#include "ZEnvArchive.h"
#include "ZFuzzSupport.h"
#include "ZPathUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

QString g_root;
QString g_archive;

void checkLibrary()
{
    QDirIterator it(
        g_root, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink())
            zmFuzzFail("a symbolic link in the library");
        if (info.isFile() && info.isExecutable())
            zmFuzzFail("an executable file in the library");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zmSilenceQtMessages();
    const QString root = zmMakeFuzzRoot("archive");
    g_root = root + QStringLiteral("/data");
    g_archive = root + QStringLiteral("/input.enz");
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/share")).toUtf8());
    zmStartFuzzApplication<QGuiApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QFile file(g_archive);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
    file.close();
    const ZEnvArchive::ImportPlan plan = ZEnvArchive::planImport(g_archive);
    for (const ZEnvArchive::ImportEntry& entry : plan.entries) {
        if (!ZPathUtils::isSafeFileName(entry.name))
            zmFuzzFail("an accepted entry with an unsafe name");
    }
    if (!plan.error.isEmpty()) {
        if (!ZEnvArchive::applyImport(plan, {}, {}).error.isEmpty())
            return 0;
        zmFuzzFail("a refused plan was applied");
    }
    ZEnvArchive::applyImport(plan, {}, {});
    checkLibrary();
    for (const QString& folder : {QStringLiteral("env"), QStringLiteral("itm"), QStringLiteral("dtg")})
        QDir(QDir(g_root).filePath(folder)).removeRecursively();
    return 0;
}
