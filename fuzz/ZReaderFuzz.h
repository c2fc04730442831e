#pragma once

// Walks everything an opened reader document offers, as the reader would:
// the contents, every spine file and the location arithmetic.

#include "ZReaderDocument.h"

#include <QSet>

inline int zmWalkToc(const QList<ZReaderDocument::TocEntry>& entries)
{
    int n = 0;
    for (const auto& e : entries)
        n += 1 + e.href.size() + e.title.size() + zmWalkToc(e.children);
    return n;
}

inline void zmWalkDocument(const ZReaderDocument& doc)
{
    volatile int sink = zmWalkToc(doc.toc);
    // A spine may name one file thousands of times; the reader shows one
    // at a time, so each is read here once.
    QSet<QString> read;
    for (int i = 0; i < doc.spine.size(); ++i) {
        QByteArray bytes;
        const QString path = doc.spineItemPath(i);
        if (!path.isEmpty() && !read.contains(path)) {
            read.insert(path);
            if (doc.readFile(path, bytes))
                sink = sink + ZReaderDocument::countTextChars(bytes) + doc.mimeTypeFor(path, bytes).size();
        }
        sink = sink + doc.urlForSpineIndex(i).toString().size() + doc.locationAt(i, 0.5) + doc.chapterLocations(i);
    }
    sink = sink + doc.totalLocations();
    (void)sink;
}
