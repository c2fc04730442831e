#include "ZValueListFile.h"

#include "ZAtomicFile.h"
#include "ZDtgStreamReader.h"
#include "ZFileHeader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QStandardItem>

bool ZValueListFile::read(
    QIODevice* device, QList<QStandardItem*>* entries, QString* error, ZDtgStreamReader::Pictures pictures)
{
    entries->clear();
    QDataStream stream(device);
    if (!ZFileHeader::read(stream, ZFileHeader::MagicValueList)) {
        if (error)
            *error = QCoreApplication::translate("ZValueListFile", "The file is not a value list.");
        return false;
    }
    ZDtgStreamReader reader(stream, pictures);
    QList<QStandardItem*> read;
    while (!reader.atEnd()) {
        auto* entry = new QStandardItem;
        if (!reader.readStandardItem(entry)) {
            delete entry;
            break;
        }
        read.append(entry);
    }
    if (!reader.ok()) {
        qDeleteAll(read);
        if (error)
            *error = QCoreApplication::translate("ZValueListFile", "The value list is damaged (entry %1: %2).")
                         .arg(read.size() + 1)
                         .arg(reader.error());
        return false;
    }
    *entries = read;
    return true;
}

bool ZValueListFile::readFile(
    const QString& path, QList<QStandardItem*>* entries, QString* error, ZDtgStreamReader::Pictures pictures)
{
    entries->clear();
    // A device or pipe named by a file could block the reader for ever.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        if (error)
            *error = QCoreApplication::translate("ZValueListFile", "Not a regular file");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The bounded reader asks for the bytes left at every field; on a file
    // each answer is a system call, on memory it is free.
    if (file.size() > MaxFileBytes) {
        if (error)
            *error = QCoreApplication::translate("ZValueListFile", "The file is too large for a value list.");
        return false;
    }
    QByteArray bytes = file.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return read(&buffer, entries, error, pictures);
}

bool ZValueListFile::write(const QString& path, const QList<QStandardItem*>& entries, QString* error)
{
    return writeFileAtomically(
        path,
        [&](QIODevice* device) {
            QDataStream stream(device);
            ZFileHeader::write(stream, ZFileHeader::MagicValueList, 1);
            for (const QStandardItem* entry : entries)
                entry->write(stream);
            return stream.status() == QDataStream::Ok;
        },
        error);
}
