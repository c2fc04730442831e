// The readers of the protocol-icon layer over arbitrary bytes: desktop-file
// values, icon references and stored command lines. Each must return without
// crashing, and what it returns must come from its input.
#include "ZFuzzSupport.h"
#include "ZProtocolIcon.h"
#include "ZProtocolIconXdg.h"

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
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    const QString icon = ZProtocolIconXdg::desktopEntryValue(bytes, QStringLiteral("Icon"));
    ZProtocolIconXdg::desktopEntryValue(bytes, QStringLiteral("Name"));
    if (icon.size() > bytes.size())
        std::abort();

    QString path;
    int index = -1;
    bool resource = false;
    const bool found = ZProtocolIcon::parseDefaultIcon(text, &path, &index, &resource);
    if (found && path.isEmpty())
        std::abort();
    if (!found && (!path.isEmpty() || index != 0 || resource))
        std::abort();
    if (found && !text.contains(path))
        std::abort();

    // A deterministic accept test, so the search over prefixes is exercised
    // without touching the file system.
    const QString program
        = ZProtocolIcon::parseCommandExe(text, [](const QString& candidate) { return candidate.size() % 7 == 3; });
    if (!program.isEmpty() && !text.contains(program.section(QLatin1Char(' '), 0, 0)))
        std::abort();
    ZProtocolIcon::cleanScheme(text);
    ZProtocolIconXdg::isValidScheme(text);
    return 0;
}
