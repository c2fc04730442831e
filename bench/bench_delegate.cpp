// DataTag cells with rich-text values: the row heights of a 200-row tree and
// painting it once, each beside laying out (or drawing) the same 200
// documents with a bare QTextDocument, the floor any delegate pays.
#include "ZDataRoot.h"
#include "ZDtgRecords.h"
#include "ZTreeDelegate.h"
#include "ZTreeItem.h"
#include "ZTreeModel.h"
#include "ZTreeModelMime.h"
#include "ZTreeView.h"

#include <benchmark/benchmark.h>

#include <QHeaderView>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QTextDocument>

#include <cmath>
#include <memory>

namespace {

constexpr int Rows = 200;
constexpr int ValueWidth = 360;

QString htmlValue(int i)
{
    return QStringLiteral("<p>Entry %1 with <b>bold words</b>, <i>a phrase in italics</i> and a "
                          "<a href=\"https://example.org/%1\">link</a> that wraps over lines.</p>"
                          "<p>Second paragraph %1 of the value.</p>")
        .arg(i);
}

struct Fixture
{
    std::unique_ptr<ZTreeView> view;
    QList<QModelIndex> values;
    QStringList html;

    Fixture()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("zm.*=false"));
        QList<ZTreeItem*> rows;
        QVariantHash rich;
        rich.insert(QStringLiteral("type"), QStringLiteral("text"));
        rich.insert(QStringLiteral("numlines"), QStringLiteral("multiple"));
        for (int i = 0; i < Rows; ++i) {
            auto* row = new ZTreeItem(nullptr);
            row->setData(QStringLiteral("Field %1").arg(i), 0, Qt::EditRole);
            row->setData(rich, 1, ZTreeItem::ValueTypeRole);
            row->setData(htmlValue(i), 1, Qt::EditRole);
            html << htmlValue(i);
            rows << row;
        }
        const QString path = libraryFolder(QStringLiteral("dtg")).filePath(QStringLiteral("bench.dtg"));
        ZDtgRecords::saveFile(path, rows, false);
        qDeleteAll(rows);
        view = std::make_unique<ZTreeView>();
        view->header()->setStretchLastSection(false);
        view->open(path, false);
        view->setColumnWidth(0, 150);
        view->setColumnWidth(1, ValueWidth);
        view->resize(600, 800);
        for (int i = 0; i < Rows; ++i)
            values << view->model()->index(i, 1);
    }

    QStyleOptionViewItem option() const
    {
        QStyleOptionViewItem o;
        o.initFrom(view->viewport());
        o.widget = view.get();
        return o;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The font a value cell lays its document out in (the cell's own).
QFont cellFont()
{
    return fixture().values.first().data(Qt::FontRole).value<QFont>();
}

// The text width a value cell lays its document out in.
int textWidth()
{
    Fixture& f = fixture();
    return f.view->treeDelegate()->getTextWidth(f.option(), f.values.first(), false);
}

void BM_SizeHintsOfRichTextTree(benchmark::State& state)
{
    Fixture& f = fixture();
    const QStyleOptionViewItem option = f.option();
    ZTreeDelegate* delegate = f.view->treeDelegate();
    for (auto _ : state) {
        int total = 0;
        for (const QModelIndex& index : std::as_const(f.values))
            total += delegate->sizeHint(option, index).height();
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_SizeHintsOfRichTextTree)->Unit(benchmark::kMillisecond);

void BM_BareDocumentsLayout(benchmark::State& state)
{
    Fixture& f = fixture();
    const int width = textWidth();
    const QFont font = cellFont();
    for (auto _ : state) {
        int total = 0;
        for (const QString& text : std::as_const(f.html)) {
            QTextDocument document;
            document.setDefaultFont(font);
            document.setHtml(text);
            document.setTextWidth(width);
            total += int(std::ceil(document.size().height()));
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_BareDocumentsLayout)->Unit(benchmark::kMillisecond);

void BM_PaintRichTextTree(benchmark::State& state)
{
    Fixture& f = fixture();
    ZTreeDelegate* delegate = f.view->treeDelegate();
    QStyleOptionViewItem option = f.option();
    QImage canvas(ValueWidth, 200, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&canvas);
        for (const QModelIndex& index : std::as_const(f.values)) {
            option.rect = QRect(0, 0, ValueWidth, 120);
            delegate->paint(&painter, option, index);
        }
    }
}
BENCHMARK(BM_PaintRichTextTree)->Unit(benchmark::kMillisecond);

void BM_BareDocumentsDraw(benchmark::State& state)
{
    Fixture& f = fixture();
    const int width = textWidth();
    const QFont font = cellFont();
    QImage canvas(ValueWidth, 200, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&canvas);
        for (const QString& text : std::as_const(f.html)) {
            QTextDocument document;
            document.setDefaultFont(font);
            document.setHtml(text);
            document.setTextWidth(width);
            document.drawContents(&painter);
        }
    }
}
BENCHMARK(BM_BareDocumentsDraw)->Unit(benchmark::kMillisecond);

} // namespace
