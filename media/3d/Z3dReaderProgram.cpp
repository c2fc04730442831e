#include "Z3dReaderProgram.h"

#include "Z3dLoader.h"
#include "Z3dModelStream.h"

#include "ZPictureReader.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kPipeBytes = 1 << 20;

[[noreturn]] void outOfMemory()
{
    _exit(Z3dReaderProgram::kExitOutOfMemory);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

class FdSink : public Z3dModelStream::Sink
{
public:
    explicit FdSink(int fd)
        : m_fd(fd)
    { }
    bool write(const char* data, qsizetype size) override
    {
        return writeAll(m_fd, QByteArray::fromRawData(data, size));
    }

private:
    int m_fd;
};

Z3dModel oneTriangle()
{
    Z3dMesh mesh;
    mesh.vertices.resize(3);
    mesh.vertices[1].position[0] = 1.f;
    mesh.vertices[2].position[1] = 1.f;
    mesh.indices = {0, 1, 2};
    Z3dModel model;
    model.meshes << mesh;
    return model;
}

int misbehave(const QString& fault, int fd)
{
    if (fault == QLatin1String("abort"))
        std::abort();
    if (fault == QLatin1String("segv"))
        std::raise(SIGSEGV);
    if (fault == QLatin1String("spin")) {
        volatile quint64 n = 0;
        for (;;)
            n = n + 1;
    }
    if (fault == QLatin1String("hang")) {
        for (;;)
            ::pause();
    }
    if (fault == QLatin1String("allocate")) {
        // Reserved, never touched: the address-space limit ends this long
        // before the machine's memory is used.
        std::vector<char*> held;
        for (;;)
            held.push_back(new char[64 << 20]);
    }
    QByteArray form = Z3dModelStream::encode(oneTriangle());
    if (fault == QLatin1String("damaged")) {
        // The mesh count follows the header (32 bytes) and the length of the
        // empty error text.
        const quint32 meshes = 1000;
        form.replace(36, 4, reinterpret_cast<const char*>(&meshes), 4);
    } else if (fault == QLatin1String("cut")) {
        form.truncate(form.size() / 2);
    } else {
        return Z3dReaderProgram::kExitUsage;
    }
    return writeAll(fd, form) ? 0 : Z3dReaderProgram::kExitWriteFailed;
}

} // namespace

namespace Z3dReaderProgram {

int serve(const QString& path, int fd)
{
    const Z3dModel model = Z3dLoader::readInProcess(path);
    // Written as it is made: the form is never held whole beside the model.
    FdSink sink(fd);
    return Z3dModelStream::encode(model, sink) ? 0 : kExitWriteFailed;
}

int run(int argc, char** argv)
{
    std::set_new_handler(outOfMemory);
    std::signal(SIGPIPE, SIG_IGN);
    // The form gets its own descriptor; standard output goes to standard
    // error, where the viewer forwards it to its own.
    const int out = ::dup(STDOUT_FILENO);
    if (out < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return kExitWriteFailed;
    // A large model is megabytes; a wider pipe hands it over in far fewer
    // turns of writer and reader. Where the system refuses, the default
    // pipe still works.
    ::fcntl(out, F_SETPIPE_SZ, kPipeBytes);
    QCoreApplication app(argc, argv);
    // Textures decode under the same shared limit as in the program; each
    // read keeps its own cap below it.
    ZPictureReader::setProcessLimit();
    // The viewer logs the failure this program hands back, in its own log.
    QLoggingCategory::setFilterRules(QStringLiteral("zm.3d.warning=false"));
    QStringList args = QCoreApplication::arguments().mid(1);
    QString fault;
    if (!args.isEmpty() && args.first().startsWith(QLatin1String("--test-fault=")))
        fault = args.takeFirst().section(QLatin1Char('='), 1);
    if (!args.isEmpty() && args.first() == QLatin1String("--"))
        args.removeFirst();
    if (args.size() != 1)
        return kExitUsage;
    if (!fault.isEmpty())
        return misbehave(fault, out);
    return serve(args.first(), out);
}

} // namespace Z3dReaderProgram
