#pragma once

#include <QString>
#include <QtCore/qcontainerfwd.h>

#include <functional>
#include <optional>

class QByteArray;
class QDateTime;
class QNetworkAccessManager;
class QSaveFile;
class QSslCertificate;
class QUrl;
class ZBoardAnimation;
class ZGraphicsItem;
class ZLodManager;
class ZPictureItem;
class ZColorSchemeSource;
class ZEnvironmentView;
class ZMcpHost;
class ZMcpLineReader;
struct ZArtCandidate;
struct ZLlmModelSpec;
namespace Z3dReaderProcess {
struct Limits;
}

// The declared seam for tests: every override a test makes of the program
// (its time, outside hosts, network access, files, processes and the
// services it asks) is set here, and nowhere else. Not for production
// configuration; by default nothing is overridden. Names say what they
// replace: set<What> installs an override (null or empty takes it back),
// reset<What> puts a whole part back as it was at start.
//
// The first group is kept in this library. Each of the others is defined
// beside the code that honours it, in that code's own library, so this one
// header lists every override while no library reaches above its layer; a
// test calling one links the library it tests anyway.
class ZTestHooks
{
public:
    // ---- Time: code that would sleep or wait for one of its fixed time
    // limits asks here, so tests can step time instead of sleeping.

    // Blocks the calling thread for ms milliseconds, or hands the request to
    // the installed sleeper (tests record it and return at once).
    static void sleepMs(int ms);
    static void setSleeper(std::function<void(int)> sleeper);

    // Multiplies time limits (1.0 in production).
    static double timeScale();
    static void setTimeScale(double scale);
    static int scaledMs(int ms);

    // ---- Outside hosts (the table of ZServiceHosts).
    // Points `key` at another host, such as a local fake server; an empty
    // host restores the default.
    static void setServiceHost(const QString& key, const QString& host);
    // Every key back to its default.
    static void resetServiceHosts();

    // ---- Network access.
    // Called for every manager ZNetworkAccess::createManager makes (a test
    // can set a proxy or count them). Null restores the default.
    using NetworkManagerHook = std::function<void(QNetworkAccessManager*)>;
    static void setNetworkManagerHook(NetworkManagerHook hook);
    static NetworkManagerHook networkManagerHook();
    // Certificates the look-ups trust in addition to the usual ones (a
    // test's own server certificate); an empty list removes them. Nothing
    // else about certificate checking can be changed.
    static void setExtraCaCertificates(const QList<QSslCertificate>& certificates);
    static QList<QSslCertificate> extraCaCertificates();

    // ---- Clocks. Each returns milliseconds (or the time) the code reads in
    // place of the real clock; null restores it.

    // Every progress dialog's monotonic clock.
    static void setProgressDialogClock(std::function<qint64()> nowMs);
    // The level-of-detail throttle of one board's animation.
    static void setBoardAnimationClock(ZBoardAnimation& animation, std::function<qint64()> nowMs);
    // The boards' hand-back of freed picture memory, which waits for them
    // to be still.
    static void setLodHandBackClock(std::function<qint64()> nowMs);
    // The longest a board makes graphics before it turns the event loop
    // (negative: the program's own).
    static void setBoardEventTurnMs(int ms);
    // The MCP host's run table.
    static void setMcpClock(std::function<QDateTime()> clock);
    // Told of every ZMetaFetcher::waitMs with its unscaled length.
    static void setMetaFetchWaitObserver(std::function<void(int)> observer);

    // ---- A board graphic's parts, for tests of the part itself.

    // The level of detail of `graphic`, whose jobs a test starts, flushes
    // and cancels one step at a time.
    static ZLodManager& levelOfDetail(ZGraphicsItem& graphic);
    // The picture child of `graphic` (null without picture), to which a test
    // gives children of its own.
    static ZPictureItem* pictureOf(ZGraphicsItem& graphic);

    // ---- Display.

    // Pretends a compositing manager runs (or not); nullopt asks the display
    // again.
    static void setCompositingRunning(std::optional<bool> running);
    // The theme back to its state before the first ZTheme::setMode (light,
    // not dark, not following the system) with source as the system's
    // colour scheme; takes ownership of source (parents it to the
    // application object).
    static void resetTheme(ZColorSchemeSource* source);
    // Views made after this call compile `source` as their fragment program
    // (null restores the real one). GUI thread only.
    static void set3dFragmentSource(const char* source);
    // A 3D view's upload of a model yields to the event loop once this much
    // time is spent (a negative value restores the real slice). GUI thread.
    static void set3dUploadSlice(int milliseconds);
    // A 3D view's frame yields to the event loop once this much time is
    // spent drawing it (a negative value restores the real slice). GUI thread.
    static void set3dFrameSlice(int milliseconds);
    // Gets each URL a tree view would open on Control-click (after the
    // scheme check) in place of the desktop; null restores the desktop.
    static void setTreeViewUrlOpener(std::function<void(const QUrl&)> opener);

    // ---- The board's state alone, without what its operations do with it.

    // The scale the board's level of detail and zoom arithmetic work with,
    // while the view keeps its transform (showAtScale changes both).
    static void setBoardScale(ZEnvironmentView& board, double scale);
    // The edit-mode flag the graphics and the navigation read, without the
    // frame, handles, movable graphics and closed inline viewer setEditMode
    // brings.
    static void setBoardEditFlag(ZEnvironmentView& board, bool on);

    // ---- Files and folders.

    // Replaces "/run/user" and "/tmp" for the per-user socket folder, and
    // the session's XDG_RUNTIME_DIR with `xdgRuntimeDir` (none when empty).
    // All empty restores them, the environment's XDG_RUNTIME_DIR included.
    static void setLocalEndpointRoots(
        const QString& runUserRoot, const QString& tempRoot, const QString& xdgRuntimeDir = QString());
    // The free space an archive import plans with; negative reads the disk
    // again.
    static void setEnvArchiveFreeSpace(qint64 bytes);
    // Empties the tree model's three process-wide caches.
    static void resetTreeModelStores();
    // Replaces the sync-and-commit step of every atomic write: the step gets
    // the save file after the writer ran and returns whether the commit
    // succeeded (it may call defaultAtomicCommitStep). Null restores it.
    static void setAtomicCommitStep(std::function<bool(QSaveFile&)> step);
    static bool defaultAtomicCommitStep(QSaveFile& file);

    // ---- Work on other threads and in other processes.

    // Called with the picture's path each time a linked board's background
    // starts being decoded for the inline boards (GUI thread).
    static void setInlineBackgroundReadStarting(std::function<void(const QString&)> starting);
    // Called by a canvas read on its own thread before it parses.
    static void setCanvasReadStarting(std::function<void()> starting);
    // Called by an index pass's read-ahead worker before it reads each item
    // file (null: nothing), so a test can hold a row there. Set while no
    // pass runs.
    static void setIndexReadAheadStarting(std::function<void()> starting);
    // Called on the search worker before each search handed to it reads
    // anything (null: nothing), so a test can hold a search under way.
    static void setSearchWorkerStarting(std::function<void()> starting);
    // Whether a canvas import draws its items' pictures on the thread pool
    // (true, the default) or each on the calling thread in its turn.
    static void setCanvasCardsOnPool(bool onPool);
    // Called with the command's position just before each agent command that
    // passed validation runs (crash tests stop the process there). Any
    // thread.
    static void setAgentBeforeCommand(std::function<void(int)> hook);
    // Called by the local model server's start on its own thread right
    // before it hands the process step to the GUI thread.
    static void setLocalServerStartPause(std::function<void()> pause);
    // The 3D reader process: other limits, another reader program (empty:
    // none at all), and a --test-fault=<kind> argument for the reader of the
    // file at forPath (empty: of every file; an empty fault takes it back).
    static void set3dReaderLimits(const Z3dReaderProcess::Limits& limits);
    static void set3dReaderProgram(const QString& program);
    static void set3dReaderFault(const QString& fault, const QString& forPath = QString());
    static void reset3dReader();
    // Called on a PDF page view's render thread before it takes each page
    // from its queue (tests hold the thread there); empty to clear.
    static void setPdfRenderGate(std::function<void()> gate);
    // Called with the file's path on a PDF loader's thread before it reads
    // (tests hold a read there); empty to clear.
    static void setPdfReadStarting(std::function<void(const QString&)> starting);
    // How many PDF reads still run or wait to be dropped. GUI thread.
    static int pdfReadsAlive();
    // Called on the thread that frees PDF documents let go of, before it
    // frees each (tests hold it there); empty to clear.
    static void setPdfDisposalStarting(std::function<void()> starting);
    // Called on the thread that renders a Markdown file for the reader, just
    // before it renders (tests note the thread or hold it there); empty to
    // clear.
    static void setMarkdownRenderStarting(std::function<void()> starting);

    // ---- Services the program asks.

    // Replaces a web art search (run on a pool thread): the image search
    // dialog's, and the MCP find_art tool's. Null restores the real one.
    using ArtSearch = std::function<QList<ZArtCandidate>(const QString&, const QString&, int)>;
    static void setImageSearch(ArtSearch search);
    static void setMcpArtSearch(ArtSearch search);
    // Replaces the local model catalogue (an empty list restores it).
    static void setLocalModelCatalogue(const QList<ZLlmModelSpec>& models);

    // ---- The MCP host.

    // Fixed answers for its bridge path and Claude Code plugin folder (empty
    // meaning "not found"); resetMcpPaths searches again.
    static void setMcpPaths(const QString& bridge, const QString& pluginDir);
    static void resetMcpPaths();
    // 1 or 0 fixes ZMcpHost::isDeveloperBuild; -1 asks the build tree again.
    static void setMcpDeveloperBuild(int developer);
    // Feeds bytes to host as if they came from one bridge connection whose
    // replies go to `write`; false when the host would close that
    // connection.
    static bool feedMcpHost(ZMcpHost& host, ZMcpLineReader& reader, const QByteArray& bytes,
        const std::function<void(const QByteArray&)>& write);
    // Runs `gate` on the pool thread of each bridge search just before it
    // reads the index (null: none), so a test can hold searches there and
    // see which run at once. Set while no search runs.
    static void setMcpSearchGate(std::function<void()> gate);
    // Returns once every read and window call fed to host so far has been
    // answered and its reply handed to its `write`, so that none is still
    // running on the pool when the process ends. On the host's thread.
    static void settleMcpHost(ZMcpHost& host);
};
