// The path-variable file reader over arbitrary bytes: the list and the older
// object form, then a registry opened over the file as the program opens
// its own (a damaged file is set aside, the defaults seeded and saved), and
// substitution with whatever values were read.
#include "ZFuzzSupport.h"
#include "ZPathVariables.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {

QString scratch;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    zmSilenceQtMessages();
    static QTemporaryDir root;
    qputenv("ZELMOR_DATA_DIR", root.path().toUtf8());
    qputenv("HOME", root.path().toUtf8());
    static QCoreApplication app(*argc, *argv);
    scratch = root.path() + QStringLiteral("/vars");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A fresh folder each time: a damaged file is set aside next to it.
    QDir(scratch).removeRecursively();
    QDir().mkpath(scratch);
    const QString path = scratch + QStringLiteral("/pathVariables.json");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            return 0;
    }
    ZPathVariables::VariableList read;
    ZPathVariables::ReadFailure failure = ZPathVariables::ReadFailure::None;
    (void)ZPathVariables::readFile(path, &read, &failure);

    ZPathVariables registry(path);
    for (const ZPathVariables::Variable& variable : registry.variables()) {
        const QString text = QStringLiteral("${") + variable.first + QStringLiteral("}/x ") + variable.second;
        (void)registry.substitute(text);
        (void)registry.undefinedIn(text);
        (void)registry.networkPathAllowed(registry.substitute(text));
    }
    for (int mode = ZPathVariables::OrderAdded; mode <= ZPathVariables::ValueDescending; ++mode)
        (void)ZPathVariables::sortedOrder(read, ZPathVariables::SortMode(mode));
    return 0;
}
