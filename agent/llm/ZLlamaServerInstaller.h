#pragma once

#include <QString>

#include <functional>

// Puts the llama.cpp server program into ZLlmClientLocal::serverBinDir():
// finds one already there, or downloads the release archive, checks it and
// unpacks it. The archive is fetched only from an https address on the
// archive host (or from any address when a SHA-256 for it is set, which a
// mismatch then refuses); it is saved in a private temporary folder and
// unpacked into a staging folder first, so a damaged or hostile archive
// leaves the server folder as it was. Entries that would leave the folder,
// absolute names and symbolic links refuse the whole archive; only the found
// server program is made executable. GUI thread (waits in a local event loop).
class ZLlamaServerInstaller
{
public:
    using Status = std::function<void(const QString&)>;

    // The server program below serverBinDir(), or empty.
    static QString findInServerDir();
    // True when the program is there at the end, its path then stored in
    // "agent/llamaServerPath". Progress and failures go to `status`
    // ("Failed: …" on failure).
    static bool ensure(const Status& status);

    // Unpacks `zipPath` into `folder` with the checks above; false with
    // `error` set, and `folder` untouched, when the archive is refused.
    static bool unpack(const QString& zipPath, const QString& folder, QString* error);

    static constexpr const char* ZipFileName = "llama-server-download.zip";
};
