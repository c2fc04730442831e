#include "ZWebVideo.h"

#include "ZServiceHosts.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QRegularExpression& idPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{11}\\z"));
    return pattern;
}

QString hostOf(const char* key)
{
    return ZServiceHosts::host(QString::fromLatin1(key)).toLower();
}

QString bareDomain(const QString& host)
{
    return host.startsWith(QLatin1String("www.")) ? host.mid(4) : host;
}

QStringList shortHosts()
{
    const QString shortHost = bareDomain(hostOf(ZServiceHosts::VideoSiteShort));
    return {shortHost, QStringLiteral("www.") + shortHost};
}

QStringList mainHosts()
{
    const QString domain = bareDomain(hostOf(ZServiceHosts::VideoSite));
    return {QStringLiteral("www.") + domain, domain, QStringLiteral("m.") + domain, QStringLiteral("music.") + domain};
}

QString embedPrefix()
{
    return ZServiceHosts::host(QString::fromLatin1(ZServiceHosts::VideoSiteEmbed));
}

QString loopbackOrigin()
{
    return ZServiceHosts::host(QString::fromLatin1(ZServiceHosts::LoopbackOrigin));
}

QString section(const QString& path, int index)
{
    return path.section(QLatin1Char('/'), index, index);
}

QString withoutTrailingS(QString value)
{
    if (value.endsWith(QLatin1Char('s')))
        value.chop(1);
    return value;
}

// The id goes into the path, never into the query, whatever it holds.
QUrl embedAddress(const QString& id)
{
    QUrl address(embedPrefix());
    address.setPath(QStringLiteral("/embed/") + id, QUrl::DecodedMode);
    return address;
}

QUrl playlistAddress(const QString& list)
{
    QUrl address(embedPrefix());
    address.setPath(QStringLiteral("/embed/videoseries"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("list"), QString(list).replace(QLatin1Char('%'), QLatin1String("%25")));
    address.setQuery(query);
    return address;
}

QString queryValue(const QUrlQuery& query, const QString& key)
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

// Query values taken decoded and put back through QUrlQuery must keep a
// literal '%' literal.
QString encodedValue(const QString& value)
{
    return QString(value).replace(QLatin1Char('%'), QLatin1String("%25"));
}

void addPlayerParameters(QUrlQuery& query)
{
    query.removeAllQueryItems(QStringLiteral("autoplay"));
    query.addQueryItem(QStringLiteral("autoplay"), QStringLiteral("1"));
    query.removeAllQueryItems(QStringLiteral("mute"));
}

// A JavaScript string literal for text of our own configuration.
QString jsString(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QLatin1Char('<') || c == QLatin1Char('>')
            || c.unicode() < 0x20 || c.unicode() > 0x7e)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

} // namespace

QString ZWebVideo::youtubeVideoId(const QString& url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString host = parsed.host(QUrl::FullyDecoded).toLower();
    QString candidate;
    if (host.isEmpty())
        return {};
    if (shortHosts().contains(host)) {
        const QString path = parsed.path(QUrl::FullyDecoded).mid(1);
        candidate = path.section(QLatin1Char('/'), 0, 0);
    } else if (mainHosts().contains(host)) {
        const QString path = parsed.path(QUrl::FullyDecoded);
        if (path == QLatin1String("/watch"))
            candidate = queryValue(QUrlQuery(parsed), QStringLiteral("v"));
        else if (path.startsWith(QLatin1String("/shorts/")) || path.startsWith(QLatin1String("/embed/"))
            || path.startsWith(QLatin1String("/live/")))
            candidate = section(path, 2);
        else
            return {};
    } else {
        return {};
    }
    if (candidate == QLatin1String("videoseries") || !idPattern().match(candidate).hasMatch())
        return {};
    return candidate;
}

QString ZWebVideo::embedUrl(const QString& url)
{
    QUrl in(url, QUrl::TolerantMode);
    const QString origin = loopbackOrigin();
    if (url.contains(QLatin1String("embed"))) {
        QUrlQuery query(in);
        if (query.hasQueryItem(QStringLiteral("t"))) {
            const QString start = withoutTrailingS(queryValue(query, QStringLiteral("t")));
            query.removeAllQueryItems(QStringLiteral("t"));
            query.addQueryItem(QStringLiteral("start"), encodedValue(start));
        }
        addPlayerParameters(query);
        if (!query.hasQueryItem(QStringLiteral("enablejsapi")))
            query.addQueryItem(QStringLiteral("enablejsapi"), QStringLiteral("1"));
        if (!query.hasQueryItem(QStringLiteral("origin")))
            query.addQueryItem(QStringLiteral("origin"), encodedValue(origin));
        in.setQuery(query);
        return QString::fromLatin1(in.toEncoded(QUrl::FullyEncoded));
    }

    const QUrlQuery inQuery(in);
    const QString host = in.host(QUrl::FullyDecoded).toLower();
    const QString path = in.path(QUrl::FullyDecoded);
    const QString shortDomain = bareDomain(hostOf(ZServiceHosts::VideoSiteShort));
    QUrl out;
    if (!shortDomain.isEmpty() && host.contains(shortDomain)) {
        out = embedAddress(QString(path).remove(QLatin1Char('/')));
    } else if (path.startsWith(QLatin1String("/shorts/")) || path.startsWith(QLatin1String("/live/"))) {
        out = embedAddress(section(path, 2));
    } else if (path.contains(QLatin1String("playlist"))) {
        out = playlistAddress(queryValue(inQuery, QStringLiteral("list")));
    } else if (path.contains(QLatin1String("watch"))) {
        if (inQuery.hasQueryItem(QStringLiteral("list")) && !inQuery.hasQueryItem(QStringLiteral("index")))
            out = playlistAddress(queryValue(inQuery, QStringLiteral("list")));
        else
            out = embedAddress(queryValue(inQuery, QStringLiteral("v")));
    } else {
        out = in;
    }

    QUrlQuery query(out);
    if (inQuery.hasQueryItem(QStringLiteral("t")))
        query.addQueryItem(
            QStringLiteral("start"), encodedValue(withoutTrailingS(queryValue(inQuery, QStringLiteral("t")))));
    if (inQuery.hasQueryItem(QStringLiteral("end")))
        query.addQueryItem(QStringLiteral("end"), encodedValue(queryValue(inQuery, QStringLiteral("end"))));
    addPlayerParameters(query);
    query.addQueryItem(QStringLiteral("enablejsapi"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("origin"), encodedValue(origin));
    out.setQuery(query);
    return QString::fromLatin1(out.toEncoded(QUrl::FullyEncoded));
}

QString ZWebVideo::embedBaseUrl()
{
    return loopbackOrigin() + QLatin1Char('/');
}

QString ZWebVideo::volumeStorageKey()
{
    return QStringLiteral("zelmor.ytVolume");
}

QString ZWebVideo::embedHtml(const QString& url)
{
    const QString player = embedUrl(url).toHtmlEscaped();
    const QString api = jsString(embedPrefix() + QStringLiteral("/iframe_api"));
    const QString key = jsString(volumeStorageKey());
    QString html;
    html += QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
                           "*{margin:0;padding:0;box-sizing:border-box}body{background:#000;overflow:hidden}"
                           "iframe{position:fixed;top:0;left:0;width:100%;height:100%;border:0}"
                           "</style></head><body>");
    html += QStringLiteral("<iframe id=\"ytplayer\" data-src=\"") + player
        + QStringLiteral("\" frameborder=\"0\" allow=\"accelerometer; autoplay; clipboard-write; encrypted-media; "
                         "gyroscope; picture-in-picture\" allowfullscreen></iframe>");
    html += QStringLiteral("<script>(function(){"
                           "var api=document.createElement('script');api.src=")
        + api
        + QStringLiteral(";document.head.appendChild(api);"
                         "var KEY=")
        + key
        + QStringLiteral(";var ready=false,apiLoaded=false,started=false,settle=null;"
                         "function attach(){"
                         "if(!apiLoaded||!started||window.ytp)return;"
                         "window.ytp=new YT.Player('ytplayer',{events:{"
                         "onReady:function(e){var p=(e&&e.target)?e.target:window.ytp;var v=null;"
                         "try{v=window.localStorage.getItem(KEY);}catch(x){v=null;}"
                         "if(v!==null&&v!==''&&isFinite(Number(v))){p.setVolume(Math.max(0,Math.min(100,Number(v))));}"
                         "ready=true;},"
                         "onVolumeChange:function(e){"
                         "if(!ready||!e||!e.data)return;"
                         "var p=e.target?e.target:window.ytp;"
                         "if(e.data.muted||(p&&p.isMuted&&p.isMuted()))return;"
                         "var vol=(typeof e.data.volume==='number')?e.data.volume:(p&&p.getVolume?p.getVolume():0);"
                         "if(!(vol>0))return;"
                         "try{window.localStorage.setItem(KEY,String(vol));}catch(x){}"
                         "}}});}"
                         "window.onYouTubeIframeAPIReady=function(){apiLoaded=true;attach();};"
                         "function start(){if(started)return;started=true;if(settle){clearTimeout(settle);settle=null;}"
                         "var f=document.getElementById('ytplayer');f.src=f.getAttribute('data-src');"
                         "try{f.focus();}catch(x){}attach();}"
                         "if(window.innerWidth>0&&window.innerHeight>0){start();}else{"
                         "window.addEventListener('resize',function(){"
                         "if(started||!(window.innerWidth>0&&window.innerHeight>0))return;"
                         "if(settle)clearTimeout(settle);settle=setTimeout(start,200);});"
                         "setTimeout(start,3000);}"
                         "})();</script></body></html>");
    return html;
}

QString ZWebVideo::ytpCall(const QString& js)
{
    return QStringLiteral("if(window.ytp&&ytp.getPlayerState){%1}").arg(js);
}

QString ZWebVideo::ytpVolumeStepJs(int step)
{
    if (step >= 1)
        return ytpCall(QStringLiteral("ytp.unMute();ytp.setVolume(Math.min(100,ytp.getVolume()+%1));").arg(step));
    return ytpCall(QStringLiteral("ytp.setVolume(Math.max(0,ytp.getVolume()-%1));").arg(-static_cast<qint64>(step)));
}

bool ZWebVideo::isPlayerSurface(const QSizeF& size, const QPointF& pos)
{
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal x = pos.x();
    const qreal y = pos.y();
    return x >= 0 && x < w && y >= qMax(0.1 * h, 72.0) && y < h - qMax(0.18 * h, 140.0);
}

QString ZWebVideo::playPauseJs()
{
    return QStringLiteral("if(ytp.getPlayerState()==1){ytp.pauseVideo();}else{ytp.playVideo();}");
}

QString ZWebVideo::muteToggleJs()
{
    return QStringLiteral("if(ytp.isMuted()){ytp.unMute();}else{ytp.mute();}");
}

QString ZWebVideo::seekJs(int seconds)
{
    if (seconds < 0)
        return QStringLiteral("ytp.seekTo(Math.max(0,ytp.getCurrentTime()-%1),true);").arg(-seconds);
    return QStringLiteral("ytp.seekTo(ytp.getCurrentTime()+%1,true);").arg(seconds);
}

QString ZWebVideo::currentTimeJs()
{
    return QStringLiteral("(window.ytp && window.ytp.getCurrentTime) ? Math.floor(window.ytp.getCurrentTime()) : -1");
}
