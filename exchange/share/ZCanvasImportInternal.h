#pragma once

#include "ZCanvasImport.h"
#include "ZItem.h"

#include <QImage>
#include <QJsonObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

struct ZCanvasJson;

// What one canvas import shares with its node conversions.
struct ZCanvasImportContext
{
    QString nameStem;
    QString vaultRoot;
    QSet<QString> usedItemNames; // lower case
    // Text files and items this import writes, named before they are written.
    QSet<QString> usedTextFiles;
    QSet<QString> madeItems;
    ZCanvasImport::Result* result = nullptr;
};

// One node on its way to an item: named and described in node order
// (prepareNode), its picture drawn and encoded on any thread (drawNode), its
// files written and its counts and notes added in node order (finishNode).
// Preparing writes nothing, so nodes are prepared ahead of the writes.
struct ZCanvasPendingNode
{
    enum Kind { Nothing, Reused, Text, File, Link, Group };
    Kind kind = Nothing;
    QString id;
    QString name;
    QJsonObject record;
    QStringList warnings;
    // Draws the item's picture; runs on any thread and reads no shared state.
    std::function<QImage()> draw;
    ZItem::EncodedPicture picture;
    // A text node's own file.
    QString textPath;
    QByteArray textBytes;
    // A file node whose file is a picture: that picture is read when its
    // item is written, the card is drawn when the picture does not read.
    QString pictureFile;
    QString fallbackMarkdown;
    QSize size;
    QString colour;
};

namespace ZCanvasImportDetail {

// File-name-safe text: separators, wildcards, quotes, full stops and control
// characters become spaces, white space runs one space, at most 60 characters.
QString safeName(const QString& text);
QString resolveVaultPath(const ZCanvasImportContext& context, const QString& path);
QString dataSubdir(const QString& name);
ZCanvasPendingNode prepareNode(ZCanvasImportContext& context, const ZCanvasJson& node, const QString& id,
    const QString& type, int width, int height);
void drawNode(ZCanvasPendingNode& pending, int longEdge);
// The node as an item: the name of the item placed for it, or empty.
QString finishNode(ZCanvasImportContext& context, ZCanvasPendingNode& pending);

} // namespace ZCanvasImportDetail
