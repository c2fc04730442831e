#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QCheckBox;
class QPushButton;

// Lists the item files an opened environment places but the library lacks,
// and lets the user have the environment saved without them. Modal; GUI
// thread only.
class ZMissingItemsDialog : public QDialog
{
    Q_OBJECT

public:
    // `missing`: item file names without ".itm".
    ZMissingItemsDialog(const QStringList& missing, QWidget* parent);

    // The user asked for the environment to be saved without the missing
    // items of checkedNames().
    bool saveRequested() const { return m_save; }
    // The names (without ".itm") whose boxes are ticked.
    QStringList checkedNames() const;

    QList<QCheckBox*> checkBoxes() const { return m_boxes; }
    QPushButton* removeCheckedButton() const { return m_removeChecked; }
    QPushButton* removeAllButton() const { return m_removeAll; }
    QPushButton* ignoreAllButton() const { return m_ignoreAll; }

private:
    void removeChecked();
    void removeAll();

    QList<QCheckBox*> m_boxes;
    QStringList m_names;
    QPushButton* m_removeChecked = nullptr;
    QPushButton* m_removeAll = nullptr;
    QPushButton* m_ignoreAll = nullptr;
    bool m_save = false;
};
