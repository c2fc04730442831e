// The update index as the checker reads it: every parser over the same bytes,
// and the version found compared as the checker compares it.
#include "ZFuzzSupport.h"
#include "ZUpdateChecker.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zmSilenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString version = ZUpdateChecker::parseAppVersion(bytes);
    const QString url = ZUpdateChecker::parseDownloadUrl(bytes);
    (void)ZUpdateChecker::isNewer(version, QStringLiteral("1.13.49"));
    (void)ZUpdateChecker::parseHasUpdates(bytes);
    (void)ZUpdateChecker::isWellFormed(ZUpdateChecker::updatesDocument(bytes));
    (void)ZUpdateChecker::installerUrlFor(url);
    return 0;
}
