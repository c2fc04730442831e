#pragma once

#include "ZPictureReader.h"

#include <memory>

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

#include "ZStoredValueReader.h"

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
    struct Made
    {
        QString item; // the item made
        QString target; // what it opens (a target key)
        QString look; // its label, picture and values, as one text
    };
    QHash<QString, Made> madeFor;
    // Paths the canvas names outside its folder, named once each.
    QSet<QString> outside;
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
    // What the picture file's read may hold of the import's picture budget,
    // taken in node order before it is drawn and given back once its item
    // is written; the edge it is read at to hold no more, and whether that
    // edge is smaller than its use asks, to fit the budget.
    std::shared_ptr<ZPictureReader::Budget::Lease> pictureHold;
    int pictureEdge = 0;
    bool pictureEdgeForBudget = false;
    QSize size;
    QString colour;
    // Settings the item's JSON cannot carry, set on the item once written.
    QHash<QString, QVariant> typedSettings;
    ZStoredValueReader::PictureTypes settingPictureTypes;
    // The DataTag values our export carried for the item, with their types,
    // put on the item once written in place of those made from the node.
    bool hasTypedValues = false;
    QHash<QString, QVariant> typedValues;
    ZStoredValueReader::PictureTypes valuePictureTypes;
    bool hasDatatag = false;
    QString datatagFilename;
    // Carried settings stand for all of the item's own: the ones the import
    // made from the node's kind (not its place) give way to them.
    bool settingsCarried = false;
    // The label's look and the aspect lock as stored, when carried.
    QHash<QString, QVariant> look;
    // What writeNode managed.
    bool textWritten = false;
    bool itemWritten = false;
};

namespace ZCanvasImportDetail {

// File-name-safe text: separators, wildcards, quotes and control characters
// become spaces, white space runs one space, a run of full stops one, none
// at either end; at most 60 characters.
QString safeName(const QString& text);
QString resolveVaultPath(const ZCanvasImportContext& context, const QString& path);
// Whether a file the canvas names (resolved) may be read: only inside the
// canvas's folder, links that lead out included. A path outside is named
// once in `warnings`, and nothing of it is read.
bool mayRead(ZCanvasImportContext& context, const QString& path, QStringList* warnings);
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
// An item's values or settings as one text (Base64 of their stored form,
// pictures as the types they were stored as), and back; decoding gives
// false for text that does not read as such a hash. `streamVersion` is the
// data-stream version the text was written in (as the member says).
constexpr qsizetype MaxStoredValuesText = 256 * 1024 * 1024;
QString encodeStoredValues(const QHash<QString, QVariant>& values, int pictureType,
    const ZStoredValueReader::PictureTypes& pictureTypes, int streamVersion);
bool decodeStoredValues(const QString& text, int streamVersion, QHash<QString, QVariant>* values,
    ZStoredValueReader::PictureTypes* pictureTypes);
// Two hashes of stored values hold the same, value by value in their stored
// bytes (a font or picture read back compares unequal to the one it was
// written from; its bytes do not).
bool sameStoredValues(const QHash<QString, QVariant>& a, const QHash<QString, QVariant>& b,
    const ZStoredValueReader::PictureTypes& types);
// Settings an import makes from the node itself (its id and colour), never
// taken from what the member carries.
bool isNodeOwnSetting(const QString& key);
ZCanvasPendingNode prepareNode(ZCanvasImportContext& context, const ZCanvasJson& node, const QString& id,
    const QString& type, int width, int height);
void drawNode(ZCanvasPendingNode& pending, int longEdge);
// The edge a node's picture file is read at: as large as its full-size tier
// may be.
int pictureFileEdge(int longEdge);
// Holds what the node's picture file will take once read in `budget`,
// waiting for earlier nodes to give theirs back when it is full; the read's
// edge made smaller when the picture alone would not fit it. With
// `keepGoing`, the wait asks it between short slices; false when it said
// stop (nothing held).
bool reservePicture(ZCanvasPendingNode& pending, int longEdge, ZPictureReader::Budget& budget,
    const std::function<bool()>& keepGoing = {});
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
