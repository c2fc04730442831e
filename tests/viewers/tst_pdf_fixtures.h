#pragma once

// PDF files made by the tests themselves: QPdfWriter pages of given sizes
// with words at known places, and a small hand-written PDF (its xref
// computed here) for link annotations, an outline and rotated pages.

#include <QByteArray>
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

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace PdfFixture
