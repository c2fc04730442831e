#pragma once

#include "ZCanvasJson.h"
#include "ZPictureReader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// A JSON Canvas file (as note-taking applications write it) becomes a new
// environment: each text, file, link and group node an item of the library,
// placed in the canvas's own arrangement on a new board with a background,
// and the file's bytes kept with the environment so that a later canvas
// export can merge the board's changes into them. Static functions; GUI
// thread (items get rendered pictures). The canvas comes from outside:
// every name it leads to is made safe before it becomes a file name.
// Reading the file (read) may run on any thread; it is capped so that a
// stranger's canvas cannot take all memory, and it is what takes time on a
// large file.
class ZCanvasImport
{
public:
    ZCanvasImport() = delete;

    // Far more than any canvas drawn by hand holds (note-taking
    // applications slow to a crawl long before), yet each item is a file
    // and a picture, and the read tree of each node costs about 2 kB.
    static constexpr int MaxNodes = 20000;
    static constexpr int MaxEdges = 50000;
    // What the read tree may take beside the file's own bytes: three times
    // the file plus this, whatever the canvas puts in its nodes or beside
    // them, so that a read never holds more than four times the file plus
    // this.
    static constexpr qint64 TreeAllowance = 64 * 1024 * 1024;

    // A canvas file as read: its bytes and its document, or why not.
    struct Canvas
    {
        enum Fault {
            None,
            CannotOpen,
            NotJson,
            NotCanvas,
            TooManyNodes,
            TooManyEdges,
            TooLarge,
            Stopped,
            NumberOutOfRange
        };
        Fault fault = None;
        QString fileName;
        QString path; // as the user writes it
        // The parser's message (NotJson), else the refusal text of a cap.
        QString detail;
        QByteArray bytes;
        ZCanvasJson document;
        int nodes = 0;
        int edges = 0;

        bool ok() const { return fault == None; }
    };

    struct Result
    {
        bool ok = false;
        QString error;
        QString envName;
        QStringList items;
        QStringList reusedItems;
        int textNodes = 0;
        int fileNodes = 0;
        int linkNodes = 0;
        int groupNodes = 0;
        int edges = 0;
        QStringList warnings;
    };

    // `envName` may be empty (the canvas file's name is used); `keepGoing`,
    // when set, is asked before each node and stops the import on false.
    // `pictures`: what the import's picture files may hold decoded at once
    // (a budget of the default size when null); a picture larger than all
    // of it is kept smaller, and the warnings say so.
    static Result run(const QString& canvasPath, const QString& envName, const std::function<bool()>& keepGoing,
        ZPictureReader::Budget* pictures = nullptr);
    // The two halves of run: the file read within the caps (any thread;
    // `cancel`, when set, stops it), then the board made from it (GUI
    // thread; the items' pictures are drawn and encoded on the thread pool
    // and their files written on threads of its own, put in place in node
    // order). A refused or stopped read keeps nothing of the parse.
    static Canvas read(const QString& canvasPath, const std::atomic<bool>* cancel = nullptr);
    static Result build(Canvas canvas, const QString& canvasPath, const QString& envName,
        const std::function<bool()>& keepGoing, ZPictureReader::Budget* pictures = nullptr);
    // The user's text for a read that failed: "This canvas has N nodes; at
    // most 20,000 can be imported." and the like for a cap, the file's
    // fault otherwise.
    static QString readError(const Canvas& canvas);
    // Gives the memory of a dropped parse back to the system: a large read
    // leaves many small blocks the allocator would otherwise keep.
    static void releaseFreedMemory();
    // The canvas text without the UTF-8 byte-order mark some editors put
    // first (not a copy: it shares `bytes`, which must outlive it).
    static QByteArray withoutByteOrderMark(const QByteArray& bytes);
    // The nearest folder from the canvas file's own upward that holds a
    // ".obsidian" folder; the canvas file's folder when there is none.
    static QString vaultRoot(const QString& canvasPath);
};
