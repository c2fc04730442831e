#pragma once

#include "ZEnvironmentData.h"

#include <QtGlobal>

#include <optional>

class QDataStream;

// Reads and writes the records of an environment (.env) file and of the item
// clipboard: the file header with the header record, then placement records
// until the end. Stateless; any thread that owns the stream.
//
// A file is written as writeHeader, then writeItem per item (bottom-most
// first), and read as readHeader, then readItem while the stream is Ok and
// not at its end.
class ZEnvironmentSerializer
{
public:
    // Format versions: the writer produces 5, 6 or 7 by content; the reader
    // takes any number, reading above 7 as 7.
    static constexpr quint32 PlainVersion = 5;
    static constexpr quint32 RoundTripVersion = 6;
    static constexpr quint32 AdvanceOnFinishVersion = 7;

    // None when the file is refused: another magic (logged as the mismatch)
    // or a file header cut short. A refused stream must not be read further.
    // A damaged body still gives the header as far as it was read, with the
    // fields that could not be read at their defaults; the stream's status
    // then is not Ok (and the warning is logged).
    using ReadResult = std::optional<ZEnvironmentData>;

    // Both header functions set the stream to big-endian and double
    // precision; the header sets its data-stream version.
    //
    // Writes the file header and the header record; a playlist entry value of
    // a type the reader would refuse fails the stream (WriteFailed), so a
    // written file always reads back. Returns the stream.
    static QDataStream& writeHeader(QDataStream& stream, const ZEnvironmentData& data);
    static ReadResult readHeader(QDataStream& stream);

    static void writeItem(QDataStream& stream, const ZItemPlacement& placement);
    // Fields keep their defaults where the stream runs out. An item file name
    // that is not a safe file name comes back empty (logged): callers skip
    // placements without a name. After a damaged record the rest of the
    // device is skipped, so a loop until the end stops.
    static ZItemPlacement readItem(QDataStream& stream);

    // The version writeHeader uses for this content.
    static quint32 formatVersionFor(const ZEnvironmentData& data);
};
