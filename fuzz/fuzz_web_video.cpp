// The web video helpers over arbitrary addresses: the id, the player address
// and the embedding page. None may crash; an id is always 11 characters of
// the id alphabet, and every page holds exactly one iframe and one script.
#include "ZFuzzSupport.h"
#include "ZWebVideo.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zmSilenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString url = QString::fromUtf8(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    const QString id = ZWebVideo::youtubeVideoId(url);
    if (!id.isEmpty() && id.size() != 11)
        std::abort();

    const QString player = ZWebVideo::embedUrl(url);
    for (const QChar c : player) {
        if (c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>') || c.unicode() > 0x7e)
            std::abort();
    }

    const QString html = ZWebVideo::embedHtml(url);
    if (html.count(QStringLiteral("<iframe")) != 1 || html.count(QStringLiteral("<script")) != 1)
        std::abort();
    return 0;
}
