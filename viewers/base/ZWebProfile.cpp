#include "ZWebProfile.h"

#include "ZDataRoot.h"

#include <QDir>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace {

QWebEngineScript profileScript(const QString& name, QWebEngineScript::InjectionPoint point, const QString& source)
{
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(point);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(source);
    return script;
}

QString chromeStubSource()
{
    return QStringLiteral("if(!window.chrome){  window.chrome={    runtime:{      id:undefined,      "
                          "connect:function(){},      sendMessage:function(){},      "
                          "onMessage:{addListener:function(){}}    },    loadTimes:function(){},    "
                          "csi:function(){}  };}");
}

QString scrollbarSource()
{
    return QStringLiteral("(function(){var s=document.createElement('style');"
                          "s.textContent='::-webkit-scrollbar{width:6px}"
                          "::-webkit-scrollbar-track{background:transparent}"
                          "::-webkit-scrollbar-thumb{background:rgba(112,112,112,0.67);border-radius:3px;"
                          "min-height:20px}"
                          "::-webkit-scrollbar-thumb:hover{background:rgba(85,85,85,0.84)}';"
                          "(document.head||document.documentElement).appendChild(s);})();");
}

} // namespace

ZWebProfile* ZWebProfile::instance()
{
    static ZWebProfile* const profile = new ZWebProfile(nullptr);
    return profile;
}

ZWebProfile::ZWebProfile(QObject* parent)
    : QWebEngineProfile(QStringLiteral("ZelmorWeb"), parent)
{
    if (ZM::dataRootRedirected()) {
        const QString root = ZM::dataRoot();
        QDir().mkpath(root);
        const QString storage = QDir(root).filePath(QStringLiteral("QtWebEngine/ZelmorWeb"));
        setPersistentStoragePath(storage);
        setCachePath(storage + QStringLiteral("/cache"));
    }
    setHttpAcceptLanguage(QStringLiteral("en-US,en;q=0.9"));
    setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    s->setAttribute(QWebEngineSettings::SpatialNavigationEnabled, true);
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    scripts()->insert(
        profileScript(QStringLiteral("zweb-chrome-stub"), QWebEngineScript::DocumentCreation, chromeStubSource()));
    scripts()->insert(
        profileScript(QStringLiteral("zweb-scrollbar"), QWebEngineScript::DocumentReady, scrollbarSource()));
}
