#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

// Keeps the readers' refusal messages off the fuzzer's output; install from
// LLVMFuzzerInitialize.
inline void zmSilenceQtMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

// Ends the run with a finding: the fuzzer reports the abort with its input.
// The message names the target, whose program name it is.
[[noreturn]] inline void zmFuzzFail(const char* what)
{
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
    std::abort();
}

// The one application object a target needs (fonts, pictures and widgets
// want one), off screen, living as long as the process.
template <class Application> void zmStartFuzzApplication()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char* argv[] = {program_invocation_short_name, nullptr};
    static Application* app = new Application(argc, argv);
    Q_UNUSED(app);
}

// A fresh folder of the target's own under /tmp, named after `name`: the
// data root is its "data" folder and the settings live in `config` below
// it, so a run never reads or writes the user's files. Call before the
// application starts. Returns the folder.
inline QString zmMakeFuzzRoot(const char* name, const char* config = "config")
{
    QByteArray pattern = QByteArray("/tmp/zm-fuzz-") + name + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    const QString top = QString::fromLocal8Bit(pattern);
    qputenv("ZELMOR_DATA_DIR", (top + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (top + QLatin1Char('/') + QLatin1String(config)).toUtf8());
    return top;
}
