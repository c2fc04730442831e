// A stand-in for the program in tests that need real processes: runs the real
// start-up sequence with main windows that only report what they are asked
// to do, one JSON line per event on standard output. Set up by environment:
//   ZM_PROBE_RUN_ROOT, ZM_PROBE_TEMP_ROOT  per-user socket folder roots
//   ZM_PROBE_TIME_SCALE                    scales the hand-off time limits
//   ZM_PROBE_NO_SLEEP=1                    the hand-off's pauses return at once
//   ZM_PROBE_LAUNCHES=n                    keep running until n launches arrived
//   ZM_PROBE_THROW=std|unknown             the first window throws
//   ZM_PROBE_FILEOPEN=url                  a file-open event before the first window
//   ZM_PROBE_FILEOPEN_LATER=url            a file-open event after it
//   ZM_PROBE_3D=1                          a 3D viewer stand-in for the pre-warm
//   ZM_PROBE_PRINT_NAME=1                  print the socket name and exit
#include "ZApplication.h"
#include "ZFileAssociations.h"
#include "ZLaunchWindows.h"
#include "ZLocalEndpoint.h"
#include "ZPrompt.h"
#include "ZSingleInstance.h"
#include "ZStartup.h"
#include "ZTestHooks.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileOpenEvent>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSurfaceFormat>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <stdexcept>

namespace {

void emitLine(const QJsonObject& event)
{
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

int launchesWanted()
{
    return qEnvironmentVariableIntValue("ZM_PROBE_LAUNCHES");
}

class ProbeWindows : public ZLaunchWindows
{
public:
    void addLaunchOptions(QCommandLineParser& parser) override
    {
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOption(QCommandLineOption({QStringLiteral("f"), QStringLiteral("fullscreen")}, QStringLiteral("x")));
    }
    bool hasActiveWindow() override { return m_windows > 0; }
    void openInNewWindow(const QString& path) override
    {
        emitLine({{"event", "openInNewWindow"}, {"path", path}});
        launched();
    }
    void bringToFront() override
    {
        emitLine({{"event", "bringToFront"}});
        launched();
    }
    void createWindow(const QStringList& args) override
    {
        const QByteArray mode = qgetenv("ZM_PROBE_THROW");
        if (mode == "std")
            throw std::runtime_error("board exploded: \xc3\xbc");
        if (mode == "unknown")
            throw 42;
        ++m_windows;
        emitLine({{"event", "createWindow"}, {"args", QJsonArray::fromStringList(args)}});
    }

private:
    void launched()
    {
        if (++m_launches >= launchesWanted())
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

    int m_windows = 0;
    int m_launches = 0;
};

class ProbePrompt : public ZPrompt::Handler
{
public:
    ZPrompt::Button message(const ZPrompt::Message& m) override
    {
        emitLine({{"event", "prompt"}, {"kind", int(m.kind)}, {"title", m.title}, {"text", m.text},
            {"buttons", int(m.buttons)}});
        return ZPrompt::Ok;
    }
    QStringList files(const ZPrompt::FileRequest&) override { return {}; }
};

class QuietAssociation : public ZFileAssocBackend
{
public:
    QString currentEnvHandlerPath() override { return {}; }
    bool isEnvHandlerRunningBundle() override { return true; }
    bool registerEnvToRunningBundle() override { return true; }
};

void sendFileOpen(const QByteArray& url)
{
    QFileOpenEvent event(QUrl(QString::fromUtf8(url)));
    QCoreApplication::sendEvent(QCoreApplication::instance(), &event);
}

void reportProcessSetUp()
{
    const QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    emitLine({{"event", "process"}, {"scale", QString::fromUtf8(qgetenv("QT_AUTO_SCREEN_SCALE_FACTOR"))},
        {"chromium", QString::fromUtf8(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"))},
        {"shareContexts", QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)},
        {"depth", format.depthBufferSize()}, {"samples", format.samples()}, {"major", format.majorVersion()},
        {"minor", format.minorVersion()}, {"core", format.profile() == QSurfaceFormat::CoreProfile}});
}

} // namespace

int main(int argc, char** argv)
{
    ZTestHooks::setLocalEndpointRoots(
        qEnvironmentVariable("ZM_PROBE_RUN_ROOT"), qEnvironmentVariable("ZM_PROBE_TEMP_ROOT"));
    if (qEnvironmentVariableIsSet("ZM_PROBE_TIME_SCALE"))
        ZTestHooks::setTimeScale(qEnvironmentVariable("ZM_PROBE_TIME_SCALE").toDouble());
    if (qEnvironmentVariableIntValue("ZM_PROBE_NO_SLEEP") == 1)
        ZTestHooks::setSleeper([](int) {});

    if (qEnvironmentVariableIntValue("ZM_PROBE_PRINT_NAME") == 1) {
        QCoreApplication app(argc, argv);
        emitLine({{"event", "name"}, {"name", ZSingleInstance::serverName()}});
        return 0;
    }

    ZStartupSeams seams;
    seams.windows = [] { return std::make_unique<ProbeWindows>(); };
    seams.afterApplication = [] {
        ZPrompt::setHandler(std::make_unique<ProbePrompt>());
        ZFileAssociations::setBackend(std::make_unique<QuietAssociation>());
        reportProcessSetUp();
        if (qEnvironmentVariableIsSet("ZM_PROBE_FILEOPEN"))
            sendFileOpen(qgetenv("ZM_PROBE_FILEOPEN"));
    };
    if (qEnvironmentVariableIntValue("ZM_PROBE_3D") == 1) {
        seams.make3dViewer = [] {
            auto* viewer = new QWidget;
            viewer->setObjectName(QStringLiteral("prewarm3d"));
            viewer->move(40, 50);
            return viewer;
        };
    }
    seams.afterFirstWindow = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("prewarm3d"))
                emitLine({{"event", "prewarm"}, {"visible", widget->isVisible()}, {"x", widget->pos().x()},
                    {"y", widget->pos().y()}});
        }
        if (qEnvironmentVariableIsSet("ZM_PROBE_FILEOPEN_LATER"))
            sendFileOpen(qgetenv("ZM_PROBE_FILEOPEN_LATER"));
        emitLine({{"event", "started"}, {"status", ZSingleInstance::self()->status()},
            {"styleSheet", !qApp->styleSheet().isEmpty()},
            {"families", QJsonArray::fromStringList(QFontDatabase::families())}});
        if (launchesWanted() <= 0)
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    };
    return ZStartup::run(argc, argv, seams);
}
