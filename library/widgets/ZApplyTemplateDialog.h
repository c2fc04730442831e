#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <QVariant>

#include <memory>

#include "ZTemplateApply.h"

class QCheckBox;
class QLabel;
class ZItem;
class ZTreeRowBoxes;
class ZTreeView;

// The dialog in which the user applies a template to one item: the item's
// DataTag fields with a live preview of the merged values, a Text and a
// Decoration box per field to replace that part of the item's own value with
// the template's, and a choice for the picture. It changes nothing itself;
// after Accepted the caller reads overrides(), replaceImage(), showImage()
// and defaultValues() and applies them. GUI thread only.
class ZApplyTemplateDialog : public QDialog
{
    Q_OBJECT

public:
    struct FieldRow
    {
        QString uuid;
        QPersistentModelIndex index;
        QCheckBox* text = nullptr;
        QCheckBox* decoration = nullptr;
    };

    // The tree grows to show every row, up to this height; beyond it the
    // dialog scrolls.
    static constexpr int MaxTreeHeight = 1600;

    ZApplyTemplateDialog(std::shared_ptr<ZItem> item, std::shared_ptr<ZItem> templateItem, const QString& templateName,
        QWidget* parent = nullptr);
    ~ZApplyTemplateDialog() override;

    // The fields whose Text or Decoration box is enabled and ticked.
    QHash<QString, ZTemplateApply::Overrides> overrides() const;
    bool replaceImage() const;
    bool showImage() const;
    // The definition's own values, as opened.
    QHash<QString, QVariant> defaultValues() const { return m_defaultValues; }

    ZTreeView* tree() const { return m_tree; }
    QWidget* checkColumn() const { return m_checkColumn; }
    QCheckBox* pictureCheckBox() const { return m_pictureBox; }
    QLabel* layoutNote() const { return m_note; }
    const QList<FieldRow>& fieldRows() const { return m_rows; }

    void buildFieldRows();
    void refreshPreview();

private:
    // The tree and the column grow to the rows the boxes were placed by.
    void fitHeightToRows();
    void setUpPictureBox();

    std::shared_ptr<ZItem> m_item;
    std::shared_ptr<ZItem> m_templateItem;
    QString m_templateName;
    QHash<QString, QVariant> m_templateValues;
    QHash<QString, QVariant> m_defaultValues;
    ZTreeView* m_tree = nullptr;
    QWidget* m_checkColumn = nullptr;
    ZTreeRowBoxes* m_rowBoxes = nullptr;
    QList<FieldRow> m_rows;
    QCheckBox* m_pictureBox = nullptr;
    QLabel* m_note = nullptr;
    bool m_itemHasPicture = false;
};
