#pragma once

#include <QHash>
#include <QModelIndex>
#include <QVariant>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class ZTreeView;
class ZValueTypeList;

// The value-type panel beside a DataTag field tree: a type choice with one
// settings page per type; "Set Current" writes the value-type properties of
// the form into the selected cells of the tree, "Load From Current" reads the
// current cell's back. It also hosts the value-list editor that combo fields
// draw from. The controls carry the form's object names; the on_ handlers
// are connected by name. GUI thread only; the tree is not owned.
class ZValueTypeWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZValueTypeWidget(QWidget* parent = nullptr);
    ~ZValueTypeWidget() override;

    QSize sizeHint() const override;
    // The properties the form describes now, as Set Current writes them
    // for every type but the combo box (whose list must be saved first).
    QHash<QString, QVariant> formProperties() const;

    ZTreeView* treeView = nullptr;

    QPushButton* loadFromCurrent_pushButton = nullptr;
    QPushButton* value_setCurrent_pushButton = nullptr;
    QComboBox* value_comboBox = nullptr;
    QStackedWidget* pages = nullptr;
    QCheckBox* HTML_checkBox_2 = nullptr;
    QPushButton* valueStr_save_pushButton = nullptr;
    QPushButton* valueStr_load_pushButton = nullptr;
    QPushButton* valueStr_save_as_pushButton = nullptr;
    QPushButton* valueStr_add_pushButton = nullptr;
    QPushButton* valueStr_remove_pushButton = nullptr;
    QCheckBox* valueStr_checkBox = nullptr;
    QCheckBox* enableSorting_checkBox = nullptr;
    QGroupBox* sortOrder_groupBox = nullptr;
    QRadioButton* ascending_radioButton = nullptr;
    QRadioButton* descending_radioButton = nullptr;
    QLabel* valueStr_filename_label = nullptr;
    ZValueTypeList* valueStr_listView = nullptr;
    QSpinBox* valueNum_numDec_spinBox = nullptr;
    QDoubleSpinBox* valueNum_max_doubleSpinBox = nullptr;
    QDoubleSpinBox* valueNum_min_doubleSpinBox = nullptr;
    QGroupBox* valueNum_display_groupBox = nullptr;
    QRadioButton* valueNum_num_radioButton = nullptr;
    QRadioButton* valueNum_currency_radioButton = nullptr;
    QCheckBox* valueNum_thousand_checkBox = nullptr;
    QCheckBox* valueNum_million_checkBox = nullptr;
    QCheckBox* valueNum_billion_checkBox = nullptr;
    QRadioButton* valueNum_percentage_radioButton = nullptr;
    QRadioButton* valueNum_ratio_radioButton = nullptr;
    QCheckBox* valueNum_visAid_checkBox = nullptr;
    QGroupBox* valueNum_visAid_groupBox = nullptr;
    QRadioButton* valueNum_slider_radioButton = nullptr;
    QRadioButton* valueNum_progbar_radioButton = nullptr;
    QRadioButton* valueNum_rating_radioButton = nullptr;
    QLineEdit* valueDateTime_lineEdit = nullptr;
    QCheckBox* valueDateTime_calendarpopup_checkBox = nullptr;
    QCheckBox* trainingModeList_checkBox = nullptr;
    QPushButton* moveUp_pushButton = nullptr;
    QPushButton* moveDown_pushButton = nullptr;
    QPushButton* moveIn_pushButton = nullptr;
    QPushButton* moveOut_pushButton = nullptr;

signals:
    void indexChanged(QModelIndex currentIndex, QModelIndex previousIndex);

public slots:
    void openList();
    // Both false when the list was not saved (a failed or cancelled save).
    bool saveList();
    bool saveAsList();
    // The save question; false (stop) on Cancel, and on Yes when the save
    // did not take place, so nothing unsaved is lost.
    bool saveListChanges();
    void sort(bool enableSort);
    void checkListModified(int index);
    void updateListModified();
    void on_value_comboBox_currentIndexChanged(int index);
    void on_value_setCurrent_pushButton_clicked();
    void on_valueNum_numDec_spinBox_valueChanged(int decimals);
    void on_loadFromCurrent_pushButton_clicked();

private:
    QWidget* buildListPage();
    QWidget* buildNumberPage();
    QWidget* buildDatePage();
    void showListName();
    // The name a combo field stores: bare inside the definitions folder
    // (the lists travel with the library), the full path elsewhere.
    QString storedListName() const;
};
