#pragma once

// Shared fixtures of the item editor tests: items and templates written by
// the library's own writer, a second definition sharing the Title field,
// and the Value cell of a field row by its name.

#include "ZDataRoot.h"
#include "ZDtgRecords.h"
#include "ZItem.h"
#include "ZNewItemMainWindow.h"
#include "ZStandardTemplate.h"
#include "ZTestSupport.h"
#include "ZTreeItem.h"
#include "ZTreeModel.h"
#include "ZTreeView.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <memory>

namespace ItemEditorTest {

inline void resetLibrary()
{
    ZItem::clearItemStore();
    ZItem::clearTemplateStore();
    QDir(libraryFolder(QStringLiteral("itm")).filePath(QStringLiteral("data"))).removeRecursively();
    QDir templates = ZItem::templateDir();
    for (const QString& name : templates.entryList(QDir::Files))
        templates.remove(name);
    QDir items = libraryFolder(QStringLiteral("itm"));
    for (const QString& name : items.entryList(QDir::Files))
        items.remove(name);
}

inline QImage solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

inline ZItem labelledItem(const QString& name, const QString& label)
{
    ZItem item;
    item.filename = name;
    item.label = label;
    item.hasLabel = true;
    item.targetType = QStringLiteral("none");
    item.labelForeground = Qt::black;
    item.labelBackground = Qt::white;
    item.datatagFilename = QStringLiteral("standard");
    return item;
}

inline std::shared_ptr<ZItem> mediaItem(const QString& name)
{
    auto item = std::make_shared<ZItem>(labelledItem(name, name + QStringLiteral(" label")));
    item->targetType = QStringLiteral("media (audio/video)");
    item->target = QStringLiteral("/media/clip.ogg");
    return item;
}

// Writes `templ` into the template folder; the path of its file.
inline QString writeTemplate(const ZItem& templ)
{
    ZItem copy = templ;
    EXPECT_TRUE(copy.saveToDir(ZItem::templateDir()));
    ZItem::clearTemplateStore();
    return ZItem::templateDir().filePath(templ.filename + QStringLiteral(".itm"));
}

// A definition `name`.dtg of one field "Name" with the standard Title's
// uuid and, when given, a default value.
inline void writeOtherDefinition(const QString& name, const QVariant& defaultValue = QVariant())
{
    QList<ZTreeItem*> rows = ZStandardTemplate::fieldRows(ZStandardTemplate::Variant::Generated);
    ZTreeItem* title = rows.takeFirst();
    qDeleteAll(rows);
    title->setData(QStringLiteral("Name"), 0, Qt::EditRole);
    if (defaultValue.isValid())
        title->setData(defaultValue, 1, Qt::EditRole);
    EXPECT_TRUE(ZDtgRecords::saveFile(
        libraryFolder(QStringLiteral("dtg")).filePath(name + QStringLiteral(".dtg")), {title}, false));
    delete title;
}

inline QModelIndex valueCell(const ZNewItemMainWindow& editor, const QString& field)
{
    ZTreeModel* model = editor.treeview->treeModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data(Qt::EditRole).toString() == field)
            return model->index(row, 1);
    }
    ADD_FAILURE() << "no field " << field.toStdString();
    return {};
}

inline QVariant valueOf(const ZNewItemMainWindow& editor, const QString& field)
{
    return valueCell(editor, field).data(Qt::EditRole);
}

inline void setValueOf(ZNewItemMainWindow& editor, const QString& field, const QVariant& value)
{
    editor.treeview->treeModel()->setData(valueCell(editor, field), value, Qt::EditRole);
}

} // namespace ItemEditorTest

namespace ItemEditorTest {

// Keeps a file the editor saved under the data root as <suite.test>/<its
// path below the data root>, for review.
inline void keepSaved(const QString& path)
{
    const QString relative = QDir(ZM::dataRoot()).relativeFilePath(QFileInfo(path).absoluteFilePath());
    ZTest::keepFile(path, ZTest::currentTestName() + QLatin1Char('/') + relative);
}

} // namespace ItemEditorTest
