#pragma once

#include <QMainWindow>
#include <QString>

#include <memory>

class QMimeData;
class ZGraphicsItem;
class ZItem;

// The item editor window: on a new blank item, on a new item prefilled from
// dropped data or a template, on a template file, or on an item placed on a
// board. It is a separate window whose parent is the board's top-level
// window; it reports a saved new item through addNewItem and a saved change
// through updateMapView. GUI thread only.
class ZNewItemMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // A new blank item.
    explicit ZNewItemMainWindow(QWidget* parent);
    // A new item prefilled from dropped data (its text as target, its image as picture).
    ZNewItemMainWindow(QWidget* parent, const QMimeData* data);
    // The template file at `templatePath`, edited as a template.
    ZNewItemMainWindow(const QString& templatePath, QWidget* parent);
    // An item on a board; `graphic` is the board graphic it was opened from (not owned).
    ZNewItemMainWindow(std::shared_ptr<ZItem> item, ZGraphicsItem* graphic, QWidget* parent);
    ~ZNewItemMainWindow() override;

    // Prefills the new item from a template: its values, picture and template reference.
    void loadFromTemplate(const QString& templatePath);
    // The editor starts out as modified.
    void setDirtyBaseline(bool dirty);
    bool isDirty() const { return m_dirty; }

    std::shared_ptr<ZItem> editedItem() const { return m_item; }
    ZGraphicsItem* graphic() const { return m_graphic; }
    QString templatePath() const { return m_templatePath; }

    // Saving commits the edited item as a new item.
    bool isNewItem = false;

signals:
    // A new item was created and saved; the board places it.
    void addNewItem(std::shared_ptr<ZItem> item);
    // A save changed the item.
    void updateMapView();

private:
    std::shared_ptr<ZItem> m_item;
    ZGraphicsItem* m_graphic = nullptr;
    QString m_templatePath;
    bool m_dirty = false;
};
