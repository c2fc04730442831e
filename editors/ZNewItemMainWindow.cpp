#include "ZNewItemMainWindow.h"

#include "ZItem.h"

#include <QFileInfo>
#include <QImage>
#include <QMimeData>

ZNewItemMainWindow::ZNewItemMainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_item(std::make_shared<ZItem>())
{
    setWindowFlag(Qt::Window);
    isNewItem = true;
}

ZNewItemMainWindow::ZNewItemMainWindow(QWidget* parent, const QMimeData* data)
    : ZNewItemMainWindow(parent)
{
    if (!data)
        return;
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull()) {
            m_item->image = image;
            m_item->hasImage = true;
            m_item->imageChanged = true;
        }
    }
    if (data->hasText())
        m_item->target = data->text().trimmed();
}

ZNewItemMainWindow::ZNewItemMainWindow(const QString& templatePath, QWidget* parent)
    : QMainWindow(parent)
    , m_templatePath(templatePath)
{
    setWindowFlag(Qt::Window);
    m_item = ZItem::getTemplateFromStore(QFileInfo(templatePath).completeBaseName());
    if (!m_item)
        m_item = std::make_shared<ZItem>();
}

ZNewItemMainWindow::ZNewItemMainWindow(std::shared_ptr<ZItem> item, ZGraphicsItem* graphic, QWidget* parent)
    : QMainWindow(parent)
    , m_item(std::move(item))
    , m_graphic(graphic)
{
    setWindowFlag(Qt::Window);
}

ZNewItemMainWindow::~ZNewItemMainWindow() = default;

void ZNewItemMainWindow::loadFromTemplate(const QString& templatePath)
{
    const QString name = QFileInfo(templatePath).completeBaseName();
    const std::shared_ptr<ZItem> templ = ZItem::getTemplateFromStore(name);
    if (!templ || !m_item)
        return;
    m_item->templateRef = name;
    m_item->datatagFilename = templ->datatagFilename;
    m_item->datatagValues = templ->effectiveDatatagValues();
    const QImage picture = templ->effectiveImage();
    if (!picture.isNull()) {
        m_item->image = picture;
        m_item->hasImage = true;
        m_item->imageChanged = true;
    }
}

void ZNewItemMainWindow::setDirtyBaseline(bool dirty)
{
    m_dirty = dirty;
    setWindowModified(dirty);
}
