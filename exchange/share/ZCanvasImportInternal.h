#pragma once

#include "ZCanvasImport.h"

#include <QSet>
#include <QString>

struct ZCanvasJson;

// What one canvas import shares with its node conversions.
struct ZCanvasImportContext
{
    QString nameStem;
    QString vaultRoot;
    QSet<QString> usedItemNames; // lower case
    ZCanvasImport::Result* result = nullptr;
};

namespace ZCanvasImportDetail {

// File-name-safe text: separators, wildcards, quotes, full stops and control
// characters become spaces, white space runs one space, at most 60 characters.
QString safeName(const QString& text);
QString resolveVaultPath(const ZCanvasImportContext& context, const QString& path);
QString dataSubdir(const QString& name);
// The node as an item: the name of the item placed for it, or empty.
QString convertNode(ZCanvasImportContext& context, const ZCanvasJson& node, const QString& id, const QString& type,
    int width, int height);

} // namespace ZCanvasImportDetail
