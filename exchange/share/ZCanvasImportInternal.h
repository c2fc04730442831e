#pragma once

#include "ZCanvasImport.h"
#include "ZItem.h"

#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <utility>

struct ZCanvasJson;
class ZCommitOrder;

// What one canvas import shares with its node conversions.
struct ZCanvasImportContext
{
    QString nameStem;
    QString vaultRoot;
    QSet<QString> usedItemNames; // lower case
    // Text files and items this import writes, named before they are written.
    QSet<QString> usedTextFiles;
    // For each item this import made, and each item an earlier node named
    // in its "zelmor" member: the item made and what it opens.
    QHash<QString, std::pair<QString, QString>> madeFor;
    ZCanvasImport::Result* result = nullptr;
};

// One node on its way to an item: named and described in node order
// (prepareNode), its picture drawn and encoded and its files written on any
// thread (drawNode, writeNode: the files reach their folders in node order
// through a commit order), its counts and notes added in node order
// (recordNode). Preparing writes nothing.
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
    // A node whose picture is a file: that picture is read when its item
    // is drawn, the card is drawn when the picture does not read.
    QString pictureFile;
    QString fallbackMarkdown;
    QSize size;
    QString colour;
    // Settings the item's JSON cannot carry, set on the item once written.
    QHash<QString, QVariant> typedSettings;
    // What writeNode managed.
    bool textWritten = false;
    bool itemWritten = false;
};

namespace ZCanvasImportDetail {

// File-name-safe text: separators, wildcards, quotes, full stops and control
// characters become spaces, white space runs one space, at most 60 characters.
QString safeName(const QString& text);
QString resolveVaultPath(const ZCanvasImportContext& context, const QString& path);
QString dataSubdir(const QString& name);
// Whether an item setting belongs to the saved search an "item search" item
// runs (a canvas carries these for it).
bool isSearchSetting(const QString& key);
// The saved-search settings among `settings`, as one text (Base64 of their
// stored form, in key order), and back; empty for none or for text that
// does not read as such settings.
constexpr qsizetype MaxSavedSearchText = 1024 * 1024;
QString encodeSavedSearch(const QHash<QString, QVariant>& settings);
QHash<QString, QVariant> decodeSavedSearch(const QString& text);
ZCanvasPendingNode prepareNode(ZCanvasImportContext& context, const ZCanvasJson& node, const QString& id,
    const QString& type, int width, int height);
void drawNode(ZCanvasPendingNode& pending, int longEdge);
// Every node's writes take numbers [first, first + WritesPerNode) of the
// order: a text node's own file the first (writeText), its item the others
// (writeItem), so the two are written at the same time and put in place in
// turn, the item only when its text was.
constexpr int WritesPerNode = 4;
void writeText(ZCanvasPendingNode& pending, ZCommitOrder& order, qint64 first);
void writeItem(ZCanvasPendingNode& pending, ZCommitOrder& order, qint64 first);
// The node as an item: the name of the item placed for it, or empty.
QString recordNode(ZCanvasImportContext& context, const ZCanvasPendingNode& pending);

} // namespace ZCanvasImportDetail
