#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

// Lists the items that no environment places, each checked at first, and
// lets the user choose which of them to delete. Modal; GUI thread only.
class ZUnusedItemsDialog : public QDialog
{
    Q_OBJECT

public:
    // `names`: item file names without ".itm".
    ZUnusedItemsDialog(const QStringList& names, QWidget* parent);

    // The names of the checked rows, in list order.
    QStringList checkedNames() const;

    QListWidget* list() const { return m_list; }
    QPushButton* removeCheckedButton() const { return m_removeChecked; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void setAllChecked(bool checked);

    QListWidget* m_list = nullptr;
    QPushButton* m_selectAll = nullptr;
    QPushButton* m_selectNone = nullptr;
    QPushButton* m_removeChecked = nullptr;
    QPushButton* m_cancel = nullptr;
};
