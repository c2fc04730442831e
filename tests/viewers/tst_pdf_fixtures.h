#pragma once

// PDF files made by the tests themselves: QPdfWriter pages of given sizes
// with words at known places, and a small hand-written PDF (its xref
// computed here) for link annotations, an outline and rotated pages.

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>

namespace PdfFixture {

// A read of a 100,000-page file takes seconds on a quiet machine and can take
// minutes on one busy several times over: the waits only catch a hang.
constexpr int OpenWaitMs = 300000;

// One word drawn at a place on a page, in points from the top-left corner.
struct Word
{
    int page = 0;
    QPointF at;
    QString text;
};

// Pages of the given sizes in points, each with its number near the top
// left and the given words; written with QPdfWriter at 72 dpi.
inline bool writePages(const QString& path, const QList<QSizeF>& sizes, const QList<Word>& words = {})
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    if (sizes.isEmpty())
        return false;
    writer.setPageSize(QPageSize(sizes.first(), QPageSize::Point));
    QPainter painter(&writer);
    if (!painter.isActive())
        return false;
    QFont font = painter.font();
    font.setPointSizeF(12);
    painter.setFont(font);
    for (int i = 0; i < sizes.size(); ++i) {
        if (i > 0) {
            writer.setPageSize(QPageSize(sizes.at(i), QPageSize::Point));
            writer.newPage();
        }
        painter.drawText(QPointF(20, 30), QStringLiteral("Page %1").arg(i + 1));
        for (const Word& w : words)
            if (w.page == i)
                painter.drawText(w.at, w.text);
    }
    return painter.end();
}

// A link annotation for the hand-written PDF: a rectangle in points from
// the top-left corner, and either a URI or a page (0-based) with a location
// (points from the top-left corner) and zoom.
struct Link
{
    int page = 0;
    QRectF rect;
    QByteArray uri;
    int targetPage = -1;
    QPointF location;
    double zoom = 0;
};

inline Link uriLink(int page, QRectF rect, const QByteArray& uri)
{
    Link l;
    l.page = page;
    l.rect = rect;
    l.uri = uri;
    return l;
}

inline Link gotoLink(int page, QRectF rect, int targetPage, QPointF location, double zoom)
{
    Link l;
    l.page = page;
    l.rect = rect;
    l.targetPage = targetPage;
    l.location = location;
    l.zoom = zoom;
    return l;
}

struct OutlineEntry
{
    QByteArray title;
    int page = 0;
    QList<OutlineEntry> children;
};

inline QByteArray assemble(const QList<QByteArray>& objects);

inline QByteArray num(double v)
{
    return QByteArray::number(v, 'f', 3);
}

// A PDF of `pages` pages of `size` points; rotated pages carry /Rotate 90.
// Objects: 1 catalog, 2 pages, 3 font, then per page a page and a content
// stream, then the annotations and the outline items.
inline QByteArray buildPdf(int pages, QSizeF size, const QList<Link>& links, const QList<OutlineEntry>& outline = {},
    const QList<int>& rotated = {})
{
    QList<QByteArray> objects; // body of object n at index n - 1
    objects.resize(3);
    const int firstPage = 4;
    auto pageObj = [&](int i) { return firstPage + 2 * i; };
    const int firstAnnot = firstPage + 2 * pages;
    const double h = size.height();
    QList<QList<int>> annotsOfPage(pages);
    QList<QByteArray> annotBodies;
    for (int a = 0; a < links.size(); ++a) {
        const Link& l = links.at(a);
        const QByteArray rect = "[" + num(l.rect.left()) + " " + num(h - l.rect.bottom()) + " " + num(l.rect.right())
            + " " + num(h - l.rect.top()) + "]";
        QByteArray body = "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect " + rect;
        if (!l.uri.isEmpty())
            body += " /A << /S /URI /URI (" + l.uri + ") >>";
        else
            body += " /Dest [" + QByteArray::number(pageObj(l.targetPage)) + " 0 R /XYZ " + num(l.location.x()) + " "
                + num(h - l.location.y()) + " " + num(l.zoom) + "]";
        body += " >>";
        annotBodies.append(body);
        annotsOfPage[l.page].append(firstAnnot + a);
    }
    // Outline items, depth first.
    const int outlineRoot = firstAnnot + int(links.size());
    QList<QByteArray> outlineBodies;
    int nextId = outlineRoot + 1;
    std::function<QList<int>(const QList<OutlineEntry>&, int)> place = [&](const QList<OutlineEntry>& entries,
                                                                           int parent) {
        QList<int> ids;
        for (int k = 0; k < entries.size(); ++k)
            ids.append(nextId++);
        for (int k = 0; k < entries.size(); ++k) {
            const int id = ids.at(k);
            const QList<int> kids = place(entries.at(k).children, id);
            QByteArray body = "<< /Title (" + entries.at(k).title + ") /Parent " + QByteArray::number(parent)
                + " 0 R /Dest [" + QByteArray::number(pageObj(entries.at(k).page)) + " 0 R /XYZ 0 " + num(h) + " 0]";
            if (k > 0)
                body += " /Prev " + QByteArray::number(ids.at(k - 1)) + " 0 R";
            if (k + 1 < entries.size())
                body += " /Next " + QByteArray::number(ids.at(k + 1)) + " 0 R";
            if (!kids.isEmpty())
                body += " /First " + QByteArray::number(kids.first()) + " 0 R /Last " + QByteArray::number(kids.last())
                    + " 0 R /Count " + QByteArray::number(kids.size());
            body += " >>";
            while (outlineBodies.size() <= id - outlineRoot - 1)
                outlineBodies.append(QByteArray());
            outlineBodies[id - outlineRoot - 1] = body;
        }
        return ids;
    };
    const QList<int> top = place(outline, outlineRoot);

    objects[0] = "<< /Type /Catalog /Pages 2 0 R"
        + (top.isEmpty() ? QByteArray()
                         : " /Outlines " + QByteArray::number(outlineRoot) + " 0 R /PageMode /UseOutlines")
        + " >>";
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(pageObj(i)) + " 0 R ";
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    for (int i = 0; i < pages; ++i) {
        QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(size.width()) + " " + num(h)
            + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " + QByteArray::number(pageObj(i) + 1) + " 0 R";
        if (rotated.contains(i))
            page += " /Rotate 90";
        if (!annotsOfPage.at(i).isEmpty()) {
            page += " /Annots [";
            for (int id : annotsOfPage.at(i))
                page += QByteArray::number(id) + " 0 R ";
            page += "]";
        }
        page += " >>";
        const QByteArray content
            = "BT /F1 12 Tf 20 " + num(h - 30) + " Td (Page " + QByteArray::number(i + 1) + ") Tj ET";
        objects.append(page);
        objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    objects += annotBodies;
    if (!top.isEmpty()) {
        objects.append("<< /Type /Outlines /First " + QByteArray::number(top.first()) + " 0 R /Last "
            + QByteArray::number(top.last()) + " 0 R /Count " + QByteArray::number(top.size()) + " >>");
        objects += outlineBodies;
    }

    return assemble(objects);
}

// A PDF of the given object bodies (object n at index n - 1, object 1 the
// catalog) with its cross-reference table.
inline QByteArray assemble(const QList<QByteArray>& objects)
{
    QByteArray out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;
    for (int n = 0; n < objects.size(); ++n) {
        offsets.append(out.size());
        out += QByteArray::number(n + 1) + " 0 obj\n" + objects.at(n) + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// One page whose outline loops: item A's /Next and /First name B, and
// B's name A.
inline QByteArray loopingOutline()
{
    return assemble({"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R /PageMode /UseOutlines >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>",
        "<< /Type /Outlines /First 5 0 R /Last 5 0 R /Count 2 >>",
        "<< /Title (A) /Parent 4 0 R /Next 6 0 R /First 6 0 R /Last 6 0 R /Count 1 >>",
        "<< /Title (B) /Parent 5 0 R /Next 5 0 R /First 5 0 R /Last 5 0 R /Count 1 >>"});
}

// A page tree whose root names itself twice among its kids.
inline QByteArray loopingPageTree()
{
    return assemble({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R 2 0 R 3 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>"});
}

// An outline of `levels` levels of two items each, both with the next
// level as their children: no item is its own ancestor, yet read as a tree
// it holds 2^levels entries.
inline QByteArray sharedOutline(int levels)
{
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>",
        "<< /Type /Outlines /First 5 0 R /Last 6 0 R /Count 2 >>"};
    for (int k = 0; k < levels; ++k) {
        const QByteArray first = QByteArray::number(5 + 2 * k);
        const QByteArray second = QByteArray::number(6 + 2 * k);
        const QByteArray parent = k == 0 ? QByteArray("4") : QByteArray::number(3 + 2 * k);
        const QByteArray kids = k + 1 < levels ? " /First " + QByteArray::number(7 + 2 * k) + " 0 R /Last "
                + QByteArray::number(8 + 2 * k) + " 0 R /Count 2"
                                               : QByteArray();
        objects.append("<< /Title (L" + QByteArray::number(k) + "a) /Parent " + parent + " 0 R /Next " + second
            + " 0 R /Dest [3 0 R /Fit]" + kids + " >>");
        objects.append("<< /Title (L" + QByteArray::number(k) + "b) /Parent " + parent + " 0 R /Prev " + first
            + " 0 R /Dest [3 0 R /Fit]" + kids + " >>");
    }
    return assemble(objects);
}

// A page tree of `levels` nested page-tree nodes, one inside the other,
// above its one page: no loop, and no node is shared.
inline QList<QByteArray> deepPageTreeObjects(int levels)
{
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    for (int level = 0; level < levels; ++level) {
        const int self = 2 + level;
        const QByteArray parent = level == 0 ? QByteArray() : " /Parent " + QByteArray::number(self - 1) + " 0 R";
        objects.append("<< /Type /Pages" + parent + " /Kids [" + QByteArray::number(self + 1) + " 0 R] /Count 1 >>");
    }
    objects.append("<< /Type /Page /Parent " + QByteArray::number(levels + 1) + " 0 R /MediaBox [0 0 300 400] >>");
    return objects;
}

inline QByteArray deepPageTree(int levels)
{
    return assemble(deepPageTreeObjects(levels));
}

// `count` pages of one size in one flat list, all drawing one shared
// content stream.
inline QByteArray manyPages(int count)
{
    QList<QByteArray> objects
        = {"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(), "<< /Length 0 >>\nstream\n\nendstream"};
    QByteArray kids;
    kids.reserve(qsizetype(count) * 10);
    for (int i = 0; i < count; ++i) {
        kids += QByteArray::number(4 + i) + " 0 R ";
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R >>");
    }
    objects[1] = "<< /Type /Pages /Count " + QByteArray::number(count) + " /Kids [" + kids + "] >>";
    return assemble(objects);
}

// The objects (object 1 the catalog) with every object but the catalog
// packed into one compressed object stream, found through a
// cross-reference stream, as writers since PDF 1.5 do.
inline QByteArray assemblePacked(const QList<QByteArray>& objects)
{
    const int packedCount = int(objects.size()) - 1;
    QByteArray header;
    QByteArray body;
    for (int n = 2; n <= objects.size(); ++n) {
        header += QByteArray::number(n) + " " + QByteArray::number(body.size()) + " ";
        body += objects.at(n - 1) + "\n";
    }
    const QByteArray unpacked = header + body;
    // qCompress puts the length before zlib's own stream.
    const QByteArray packed = qCompress(unpacked, 9).mid(4);
    const int stream = int(objects.size()) + 1;
    const int xrefObject = stream + 1;
    QByteArray out = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    const qsizetype catalogAt = out.size();
    out += "1 0 obj\n" + objects.at(0) + "\nendobj\n";
    const qsizetype streamAt = out.size();
    out += QByteArray::number(stream) + " 0 obj\n<< /Type /ObjStm /N " + QByteArray::number(packedCount) + " /First "
        + QByteArray::number(header.size()) + " /Filter /FlateDecode /Length " + QByteArray::number(packed.size())
        + " >>\nstream\n" + packed + "\nendstream\nendobj\n";
    const qsizetype xrefAt = out.size();
    // Entries of 1 + 4 + 2 bytes: type, offset or stream, generation or index.
    QByteArray entries;
    const auto entry = [&](int type, quint32 field, quint16 second) {
        entries += char(type);
        for (int shift = 24; shift >= 0; shift -= 8)
            entries += char((field >> shift) & 0xff);
        entries += char(second >> 8);
        entries += char(second & 0xff);
    };
    entry(0, 0, 0xffff);
    entry(1, quint32(catalogAt), 0);
    for (int n = 2; n <= objects.size(); ++n)
        entry(2, quint32(stream), quint16(n - 2));
    entry(1, quint32(streamAt), 0);
    entry(1, quint32(xrefAt), 0);
    out += QByteArray::number(xrefObject) + " 0 obj\n<< /Type /XRef /Size " + QByteArray::number(xrefObject + 1)
        + " /W [1 4 2] /Root 1 0 R /Length " + QByteArray::number(entries.size()) + " >>\nstream\n" + entries
        + "\nendstream\nendobj\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    return out;
}

// One page locked with the user password "secret" (the standard security
// handler, revision 2, 40-bit RC4): a reader without the password sees no
// pages.
inline QByteArray passwordLocked()
{
    static const unsigned char pad[32]
        = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E,
            0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
    const QByteArray padding(reinterpret_cast<const char*>(pad), 32);
    const auto padded = [&](const QByteArray& password) { return (password + padding).left(32); };
    const auto rc4 = [](const QByteArray& key, const QByteArray& data) {
        unsigned char box[256];
        for (int i = 0; i < 256; ++i)
            box[i] = static_cast<unsigned char>(i);
        for (int i = 0, j = 0; i < 256; ++i) {
            j = (j + box[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xff;
            std::swap(box[i], box[j]);
        }
        QByteArray out = data;
        for (int n = 0, i = 0, j = 0; n < out.size(); ++n) {
            i = (i + 1) & 0xff;
            j = (j + box[i]) & 0xff;
            std::swap(box[i], box[j]);
            out[n] = char(static_cast<unsigned char>(out[n]) ^ box[(box[i] + box[j]) & 0xff]);
        }
        return out;
    };
    const QByteArray id = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const qint32 permissions = -4;
    const QByteArray ownerKey = QCryptographicHash::hash(padded("owner"), QCryptographicHash::Md5).left(5);
    const QByteArray owner = rc4(ownerKey, padded("secret"));
    QByteArray p(4, '\0');
    for (int i = 0; i < 4; ++i)
        p[i] = char((quint32(permissions) >> (8 * i)) & 0xff);
    const QByteArray fileKey
        = QCryptographicHash::hash(padded("secret") + owner + p + id, QCryptographicHash::Md5).left(5);
    const QByteArray user = rc4(fileKey, padding);
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>",
        "<< /Filter /Standard /V 1 /R 2 /O <" + owner.toHex() + "> /U <" + user.toHex() + "> /P "
            + QByteArray::number(permissions) + " >>"};
    QByteArray out = assemble(objects);
    out.replace("/Root 1 0 R >>", "/Root 1 0 R /Encrypt 4 0 R /ID [<" + id.toHex() + "> <" + id.toHex() + ">] >>");
    return out;
}

// Where a file keeps its encryption dictionary: an object of its own named
// by the trailer, the trailer itself, or a cross-reference stream.
enum class EncryptAt { Object, Trailer, CrossReferenceStream };

// One page said to be encrypted by the dictionary `encrypt`.
inline QByteArray encrypted(const QByteArray& encrypt, EncryptAt where)
{
    const QList<QByteArray> page = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>"};
    const QByteArray id = " /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]";
    QByteArray out;
    switch (where) {
    case EncryptAt::Object:
        out = assemble(page + QList<QByteArray>{encrypt});
        out.replace("/Root 1 0 R >>", "/Root 1 0 R /Encrypt 4 0 R" + id + " >>");
        break;
    case EncryptAt::Trailer:
        out = assemble(page);
        out.replace("/Root 1 0 R >>", "/Root 1 0 R /Encrypt " + encrypt + id + " >>");
        break;
    case EncryptAt::CrossReferenceStream:
        out = assemblePacked(page);
        out.replace("/Root 1 0 R /Length", "/Root 1 0 R /Encrypt " + encrypt + id + " /Length");
        break;
    }
    return out;
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace PdfFixture
