#pragma once

#include <QtGlobal>

#include <optional>

class QDataStream;

// The 12-byte header of every binary file of the program: magic, format
// version and data-stream version, big-endian. Stateless; any thread.
struct ZFileHeader
{
    static constexpr quint32 MagicItem = 0x5A49544D; // "ZITM"
    static constexpr quint32 MagicEnvironment = 0x5A454E56; // "ZENV"
    static constexpr quint32 MagicDataTag = 0x5A445447; // "ZDTG"
    static constexpr quint32 MagicHierarchy = MagicDataTag + 1; // "ZDTH"
    static constexpr quint32 MagicValueList = 0x5A44544C; // "ZDTL"

    // The data-stream version written: the newest this Qt actually encodes,
    // capped at 24, so the label always matches the bytes.
    static int writtenStreamVersion();

    struct Versions
    {
        quint32 formatVersion = 0;
        quint32 streamVersion = 0;
    };

    // Writes the header and leaves the stream at the written stream version.
    static void write(QDataStream& stream, quint32 magic, quint32 formatVersion);

    // Reads the header. On the expected magic, sets the stream to the stored
    // version (capped at what this Qt can decode) and returns both versions;
    // otherwise logs the mismatch, marks the stream corrupt and returns none.
    static std::optional<Versions> read(QDataStream& stream, quint32 expectedMagic);
};
