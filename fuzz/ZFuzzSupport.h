#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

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

// The folders zmMakeFuzzRoot made, removed when the process ends through
// exit() (a fuzzer's run ends there, whether it ran out of time or inputs).
// A crash ends the process without it: scripts/fuzz.sh gives every target a
// temporary folder of its own and removes that.
struct ZFuzzRoots
{
    std::vector<std::string> paths;
    ZFuzzRoots() = default;
    ZFuzzRoots(const ZFuzzRoots&) = delete;
    ZFuzzRoots& operator=(const ZFuzzRoots&) = delete;
    ~ZFuzzRoots()
    {
        for (const std::string& path : paths) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
};

inline ZFuzzRoots& zmFuzzRoots()
{
    static ZFuzzRoots roots;
    return roots;
}

// A fresh folder of the target's own in the temporary folder ($TMPDIR, else
// /tmp), named after `name`: the data root is its "data" folder and the
// settings live in `config` below it, so a run never reads or writes the
// user's files. Removed at the end of the run. Call before the application
// starts. Returns the folder.
inline QString zmMakeFuzzRoot(const char* name, const char* config = "config")
{
    const char* tmp = std::getenv("TMPDIR");
    QByteArray pattern = (tmp && *tmp ? QByteArray(tmp) : QByteArray("/tmp")) + "/zm-fuzz-" + name + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    zmFuzzRoots().paths.push_back(pattern.toStdString());
    const QString top = QString::fromLocal8Bit(pattern);
    qputenv("ZELMOR_DATA_DIR", (top + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (top + QLatin1Char('/') + QLatin1String(config)).toUtf8());
    return top;
}
