#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// A JSON Canvas file (as note-taking applications write it) becomes a new
// environment: each text, file, link and group node an item of the library,
// placed in the canvas's own arrangement on a new board with a background,
// and the file's bytes kept with the environment so that a later canvas
// export can merge the board's changes into them. Static functions; GUI
// thread (items get rendered pictures). The canvas comes from outside:
// every name it leads to is made safe before it becomes a file name.
class ZCanvasImport
{
public:
    ZCanvasImport() = delete;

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
    static Result run(const QString& canvasPath, const QString& envName, const std::function<bool()>& keepGoing);
    // The nearest folder from the canvas file's own upward that holds a
    // ".obsidian" folder; the canvas file's folder when there is none.
    static QString vaultRoot(const QString& canvasPath);
};
