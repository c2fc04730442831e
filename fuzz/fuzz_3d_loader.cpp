// The 3D model import as the reader program runs it, over arbitrary files:
// the first byte picks the file kind (and so the assimp reader: glTF text,
// binary glTF, STL, OBJ, Collada, PLY, FBX), the rest becomes the file. The load
// must return without crashing; a failed load must leave the start values;
// the model must come through the reader's binary form unchanged.
//
// assimp 5.2.5 crashes inside its Collada reader on a float array shorter
// than its accessor and inside its OBJ reader on faces naming vertices it
// lost, aborts in its triangulation on damaged PLY files and hangs in its
// PLY reader on a damaged header. No check of ours can prevent these, which
// is why the viewer reads every model in a reader program of its own. Those
// three kinds, and FBX, whose reader is as large, are read here the same
// way: in a child process of this one (forked, so running this build's
// code), under CPU, memory and wall-clock
// limits, and its form read back by the viewer's decoder. Its death is the
// viewer's "could not be read"; a form it wrote that does not decode is a
// finding.
#include "Z3dLoader.h"
#include "Z3dModelStream.h"
#include "Z3dReaderProgram.h"
#include "ZFuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QElapsedTimer>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Removed when the run ends through exit().
QTemporaryDir* workDir()
{
    static QTemporaryDir dir;
    return &dir;
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

} // namespace

// assimp 5.2.5's readers leak their half-built scene when they give up on a
// malformed file (STL among them). Those leaks are inside the library,
// which we do not build; leaks in our own code are still reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libassimp.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zmSilenceQtMessages();
    return 0;
}

namespace {

// The reader program's limits, smaller: a child that passes one is killed.
constexpr int kChildCpuSeconds = 2;
constexpr int kChildWallMilliseconds = 2000;
constexpr qint64 kChildResidentBytes = qint64(1) << 30;

qint64 residentBytes(pid_t pid)
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

[[noreturn]] void runChild(const QString& path, int out)
{
    // Die as the reader program would: no reports, no crash files, no
    // fuzzer handlers.
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGXCPU})
        std::signal(sig, SIG_DFL);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0)
        ::dup2(null, STDERR_FILENO);
    if (::chdir(workDir()->path().toLocal8Bit().constData()) != 0)
        _exit(Z3dReaderProgram::kExitUsage);
    const rlimit cpu{kChildCpuSeconds, kChildCpuSeconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    _exit(Z3dReaderProgram::serve(path, out));
}

// Reads path in a forked child; true when the child wrote a form whole and
// ended well, with the decoded model in model.
bool readInChild(const QString& path, Z3dModel& model)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        runChild(path, fds[1]);
    }
    ::close(fds[1]);
    QByteArray form;
    QElapsedTimer clock;
    clock.start();
    bool killed = false;
    for (;;) {
        if (clock.elapsed() > kChildWallMilliseconds || residentBytes(pid) > kChildResidentBytes) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        pollfd wait{fds[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, 50);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        char chunk[65536];
        const ssize_t got = ::read(fds[0], chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        form.append(chunk, got);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (killed || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    const QString fault = Z3dModelStream::decode(form, model);
    if (!fault.isEmpty())
        zmFuzzFail(qPrintable(QStringLiteral("the reader wrote a form its decoder refuses: ") + fault));
    return true;
}

void checkModel(const Z3dModel& model)
{
    if (!model.error.isEmpty() && (!model.meshes.isEmpty() || model.radius != 1.f))
        zmFuzzFail("a failed load has meshes or bounds");
    for (const Z3dMesh& mesh : model.meshes) {
        for (const QImage* image :
            {&mesh.albedoTex, &mesh.normalTex, &mesh.roughTex, &mesh.metalTex, &mesh.aoTex, &mesh.emissiveTex}) {
            if (!image->isNull() && image->format() != QImage::Format_RGBA8888)
                zmFuzzFail("a texture is not RGBA8888");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    struct Kind
    {
        const char* suffix;
        bool inChild;
    };
    static const Kind kKinds[]
        = {{"gltf", false}, {"glb", false}, {"stl", false}, {"obj", true}, {"dae", true}, {"ply", true}, {"fbx", true}};
    const Kind& kind = kKinds[data[0] % (sizeof(kKinds) / sizeof(kKinds[0]))];
    QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QDir dir(workDir()->path());
    const QString path = dir.filePath(QStringLiteral("model.") + QLatin1String(kind.suffix));
    writeBytes(path, body);
    Z3dModel model;
    if (kind.inChild) {
        if (!readInChild(path, model))
            return 0;
    } else {
        model = Z3dLoader::readInProcess(path);
        const QByteArray form = Z3dModelStream::encode(model);
        Z3dModel back;
        const QString fault = Z3dModelStream::decode(form, back);
        if (!fault.isEmpty())
            zmFuzzFail(qPrintable(QStringLiteral("a model's form is refused: ") + fault));
        if (Z3dModelStream::encode(back) != form)
            zmFuzzFail("a model changed on its way through the form");
    }
    checkModel(model);
    return 0;
}
