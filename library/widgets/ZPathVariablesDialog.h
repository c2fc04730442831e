#pragma once

#include "ZPathVariables.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <utility>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The "Variables" window: edits every path variable of the registry in one
// table and writes them back only on Save, recording the names that changed.
// GUI thread only; the caller runs it modally and reads renames() afterwards.
class ZPathVariablesDialog : public QDialog
{
    Q_OBJECT

public:
    // One table row as a value. The initial name is empty for rows added in
    // the dialog; the added index is the row's place in the order rows came in.
    struct Row
    {
        QString name;
        QString value;
        QString initialName;
        int addedIndex = 0;
    };
    using RenameList = QList<std::pair<QString, QString>>;

    explicit ZPathVariablesDialog(QWidget* parent = nullptr);

    // The (old name, new name) pairs recorded by the last Save.
    RenameList renames() const { return m_renames; }

    void populate();
    void addRow(const Row& row);
    void addNewRow();
    void removeSelected();
    void setSortMode(ZPathVariables::SortMode mode);
    void cycleSortForColumn(int column);
    void applySort();
    QList<Row> rowsInAddedOrder() const;
    void validateAll();
    void browseForPath(QLineEdit* edit);
    void revealJson();
    void save();

    ZPathVariables::SortMode sortMode() const { return m_sortMode; }

private:
    void applyRevealStyle(bool dark);
    QLineEdit* valueEditAt(int row) const;

    QTableWidget* m_table = nullptr;
    QLabel* m_warning = nullptr;
    QComboBox* m_sortCombo = nullptr;
    QPushButton* m_revealButton = nullptr;
    ZPathVariables::SortMode m_sortMode = ZPathVariables::OrderAdded;
    int m_nextAddedIndex = 0;
    RenameList m_renames;
};
