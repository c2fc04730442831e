#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QByteArray;
class QIODevice;
class QMimeData;

// The one reader of pictures from outside (files, the clipboard, drops,
// downloads, documents, media and model files): QImageReader with the format
// taken from the content and, unless asked otherwise, EXIF orientation
// applied. Each read has its own cap on the decoded picture, checked from the
// size and format the reader announces before anything is decoded and again
// on what came out; the process-wide limit Qt applies to every decode is set
// once, by each program's main, through setProcessLimit. Payloads handed over
// in memory larger than MaxPayloadBytes are refused without being decoded.
//
// A read may also name the largest picture its use shows (`fitEdge`): a larger
// picture is decoded at that size, JPEG and SVG by their own scaled decode,
// PNG row by row, so that no more than the shown picture is ever held; and
// the budget of its job (one import, one paste), shared by the job's reads.
// SVG is drawn without anything it names outside itself: a reference to
// another file or address is taken out before the SVG renderer sees it. A
// format with no signature (TGA) is read when the read names it
// (Options::formatHint, a file's suffix), within the same caps.
// Any thread (QImage only).
namespace ZPictureReader {

constexpr int AllocationLimitMb = 400;
// The cap on a picture found inside something else: a document's cover, a
// media file's art or frame, a model's texture, a downloaded thumbnail.
constexpr int EmbeddedPictureCapMb = 256;
constexpr qint64 MaxPayloadBytes = qint64(256) * 1024 * 1024;
// A picture decoded at a smaller size may declare at most this many pixels:
// each is still read once, so this bounds the time a decode takes.
constexpr qint64 MaxScaledSourcePixels = qint64(512) * 1024 * 1024;
// An SVG, once uncompressed, is read up to this size.
constexpr qint64 MaxSvgBytes = qint64(32) * 1024 * 1024;

// What the pictures of one job (one import, one paste, one batch of
// pictures made) may hold decoded at once, together. A read takes its
// picture's bytes before it decodes, as its header declares them, and holds
// them in a lease that gives them back when the last copy of it goes: the
// job drops the lease with the picture once it has stored it. A read that
// finds the budget full waits for bytes to come back rather than being
// refused, so a job of any size finishes; a single picture larger than the
// whole budget is read scaled down to fit it, and says so (Result::scaled).
// A job waits only where the holders can give back without it: on its own
// thread or threads of its own, never on a pool task that a holder needs.
// Any thread.
class Budget
{
public:
    // What one job's pictures may hold by default.
    static constexpr qint64 DefaultJobBytes = qint64(256) * 1024 * 1024;

    explicit Budget(qint64 bytes = DefaultJobBytes);
    Budget(const Budget&) = delete;
    Budget& operator=(const Budget&) = delete;

    // Bytes held of a budget, given back when it goes (or on release). The
    // budget must outlive its leases.
    class Lease
    {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        ~Lease() { release(); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        void release();

    private:
        friend class Budget;
        Budget* m_budget = nullptr;
        qint64 m_bytes = 0;
    };

    // Waits until `bytes` (at most the whole budget: more is held as the
    // whole) fit beside what is held, then holds them.
    Lease take(qint64 bytes);
    // As take, waiting at most `timeout`: nothing when the bytes did not
    // fit by then. A thread that must keep answering (a window's) waits in
    // short slices of this.
    std::optional<Lease> tryTake(qint64 bytes, std::chrono::milliseconds timeout);

    qint64 total() const { return m_total; }
    qint64 held() const;
    // The most the budget held at once since it was made.
    qint64 peak() const;

private:
    void giveBack(qint64 bytes);

    const qint64 m_total;
    mutable std::mutex m_mutex;
    std::condition_variable m_returned;
    qint64 m_held = 0;
    qint64 m_peak = 0;
};

struct Options
{
    // The most the decoded picture may take, in MiB. A cap above the
    // process-wide limit is bounded by that limit.
    int capMb = AllocationLimitMb;
    // Turn the picture as its EXIF orientation says; off for pictures used
    // as stored (textures, board backgrounds).
    bool upright = true;
    // The longest edge the use shows: a larger picture is decoded scaled
    // down to fit inside a square of that edge, its proportions kept. 0: the
    // picture's own size.
    int fitEdge = 0;
    // A drawing (SVG) is drawn as large as fits that square even where it
    // declares less, as an icon is drawn at the size it is shown.
    bool drawingFillsFit = false;
    // The job the read belongs to, whose budget the read waits in; null
    // when it belongs to none.
    Budget* budget = nullptr;
    // The format of a picture whose content does not say what it is (a TGA
    // has no signature), from its file's suffix or the name its container
    // gives it: read as that format only when the content names none. A
    // file's read takes its suffix when none is given.
    QByteArray formatHint = QByteArray();
};

struct Result
{
    QImage image;
    QString error; // the reader's reason when image is null
    // The size the picture declares, as shown (after its turn); invalid when
    // the reader could not tell.
    QSize declared;
    // Whether the image is smaller than the picture declares, to fit its use
    // or its job's budget.
    bool scaled = false;
    // What the image holds of its job's budget: the job lets go of it with
    // the image, once the picture is stored. Null without a budget.
    std::shared_ptr<Budget::Lease> hold;
};

// What a read of a picture declaring `declared` holds of its job's budget,
// taken before its decode: `options.fitEdge` made smaller when the picture
// would not fit the whole budget, so that a read with the options it gives
// back holds no more than the lease. Waits, as a read does, for the bytes
// to be free. A picture whose size is unknown holds what its fit edge
// allows (nothing when it has none).
// With `keepWaiting`, a full budget is waited for in short slices with a
// call to it between them; when it answers false the reservation holds
// nothing and says it stopped.
struct Reservation
{
    std::shared_ptr<Budget::Lease> hold;
    Options options;
    bool stopped = false;
};
Reservation reserve(
    Budget& budget, const QSize& declared, Options options, const std::function<bool()>& keepWaiting = {});

// `size` scaled down, proportions kept, to fit inside `fit` (at least 1 x 1);
// unchanged when it already fits or `fit` is empty.
QSize fitted(const QSize& size, const QSize& fit);

// Sets Qt's process-wide decode limit. Called once by a program's main
// before any picture is read, never per decode: the value is shared by every
// thread.
void setProcessLimit(int mb = AllocationLimitMb);

// The reads of a picture (readFile, readDevice, readBytes, readMimeData)
// the calling thread has begun since it started.
int readsOnThisThread();

Result readFile(const QString& path, const Options& options = {});
Result readDevice(QIODevice* device, const Options& options = {});
Result readBytes(const QByteArray& bytes, const Options& options = {});
// `read` run on the pool while the window's thread turns its event loop,
// the user's clicks and keys waiting until it is done: for a picture the
// user has just handed a window, which goes where the user asked for it
// once it comes. Run where it is called when called off the window's thread.
Result readWaiting(std::function<Result()> read);

// The size a picture declares, read from its header without decoding it
// (a drawing from its text with nothing it names outside itself, which
// the SVG reader would otherwise load to tell its size); invalid when the
// reader cannot tell. `upright`: as its EXIF orientation turns it.
QSize declaredSize(const QString& path, bool upright = false);
QSize declaredSize(const QByteArray& bytes, bool upright = false);

// Whether the data offers a picture: an image/* format or an in-process image.
bool hasPicture(const QMimeData* data);
// The picture of clipboard or drag data: the bytes of its first image/*
// format that decodes (PNG first), else an image put there by this process.
Result readMimeData(const QMimeData* data, const Options& options = {});

} // namespace ZPictureReader

namespace ZPictureReaderDetail {

// The SVG written again without any address that leads out of it (an href
// that is not a fragment or inline data), without its document type,
// processing instructions and comments; empty when it is not well-formed.
QByteArray withoutOutsideReferences(const QByteArray& svg);

} // namespace ZPictureReaderDetail
