#pragma once

#include "ZReaderDocument.h"

#include <QHash>
#include <QStringList>

class QIODevice;
class QuaZip;
class QXmlStreamReader;

// The reader document of an EPUB file. The zip archive stays open while the
// book is open and every file is read from it on demand, bounded in size;
// nothing is unpacked to disk. GUI thread.
class ZEpubBook : public ZReaderDocument
{
public:
    struct ManifestItem
    {
        QString id;
        QString href;
        QString mediaType;
        QStringList properties;
    };

    // Nav lists and NCX points nested deeper than this are left out.
    static constexpr int MaxTocDepth = 64;

    ZEpubBook();
    ~ZEpubBook() override;
    ZEpubBook(const ZEpubBook&) = delete;
    ZEpubBook& operator=(const ZEpubBook&) = delete;

    bool open(const QString& path);
    // Opens the archive held by `device` (taken over), as `open` does a file.
    bool openDevice(QIODevice* device, const QString& nameForLog);
    void close();

    bool isOpen() const override;
    bool readFile(const QString& bookPath, QByteArray& out) const override;
    QString spineItemPath(int index) const override;

    static QString resolveHref(const QString& baseDir, const QString& reference);

private:
    bool openArchive(QuaZip* archive, const QString& nameForLog);
    bool parseContainer();
    bool parseOpf();
    bool parseToc();
    bool parseNavDoc(const QString& bookPath);
    bool parseNcx(const QString& bookPath);
    QList<TocEntry> parseNavList(QXmlStreamReader& xml, const QString& baseDir, int depth);
    TocEntry parseNavPoint(QXmlStreamReader& xml, const QString& baseDir, int depth);

    QuaZip* zip = nullptr;
    QString opfPath;
    QString opfDir;
    QHash<QString, ManifestItem> manifest;
    // Manifest ids in the package's order, so the nav candidates are tried
    // in a fixed order.
    QStringList manifestOrder;
    QIODevice* ownedDevice = nullptr;
};
