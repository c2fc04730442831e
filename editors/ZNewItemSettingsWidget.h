#pragma once

#include <QPointer>
#include <QString>
#include <QTimeEdit>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// A time field for media clips. The stop field (with a start partner) never
// goes below the start time and reads "End of file" while equal to it;
// Backspace or Delete over the whole text resets a field to its minimum.
class ZStopTimeEdit : public QTimeEdit
{
    Q_OBJECT

public:
    using QTimeEdit::QTimeEdit;
    // The partner start field (not owned); shows "End of file" at once when
    // both already hold the same time.
    void setStartEdit(QTimeEdit* start);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QString textFromDateTime(const QDateTime& dateTime) const override;

private:
    QPointer<QTimeEdit> startEdit;
};

namespace Ui {

// The controls of the item settings form under their object names.
class ZNewItemSettingsWidget
{
public:
    void setupUi(QWidget* form);

    QGroupBox* itemDisplay_groupbox = nullptr;
    QCheckBox* itemDisplayImage_checkBox = nullptr;
    QCheckBox* itemDisplayLabel_checkBox = nullptr;
    QGroupBox* labelPosition_groupBox = nullptr;
    QRadioButton* labelPositionAbove_radioButton = nullptr;
    QRadioButton* labelPositionLeft_radioButton = nullptr;
    QRadioButton* labelPositionRight_radioButton = nullptr;
    QRadioButton* labelPositionBelow_radioButton = nullptr;
    QLabel* itemTarget_label = nullptr;
    QComboBox* itemTargetType_comboBox = nullptr;
    QLineEdit* itemTargetPath_lineEdit = nullptr;
    QPushButton* itemTargetPathBrowse_pushButton = nullptr;
    QCheckBox* linkOnly_checkBox = nullptr;
    QWidget* inputParameters_row = nullptr;
    QLabel* inputParameters_label = nullptr;
    QPlainTextEdit* inputParameters_plainTextEdit = nullptr;
    QPushButton* grabFavIcon_pushButton = nullptr;
    QPushButton* searchImage_pushButton = nullptr;
    QPushButton* generateImage_pushButton = nullptr;
    QLabel* label_9 = nullptr;
    QCheckBox* alwaysOpenAtThisView_checkBox = nullptr;
    QWidget* waypoint_block = nullptr;
    QLabel* label_7 = nullptr;
    QComboBox* route_comboBox = nullptr;
    QLabel* label_8 = nullptr;
    QComboBox* waypoint_comboBox = nullptr;
    QWidget* envDisplay_block = nullptr;
    QLabel* envDisplayLabel = nullptr;
    QRadioButton* envOpenWindow_radioButton = nullptr;
    QRadioButton* envInline_radioButton = nullptr;
    QLabel* envInlineThumbnailNote = nullptr;
    QCheckBox* searchLimit_checkBox = nullptr;
    QWidget* media_block = nullptr;
    QLabel* label = nullptr;
    ZStopTimeEdit* startTime_timeEdit = nullptr;
    QLabel* label_2 = nullptr;
    ZStopTimeEdit* stopTime_timeEdit = nullptr;
    QGroupBox* media_groupBox = nullptr;
    QRadioButton* none_radioButton = nullptr;
    QRadioButton* fullscreen_radioButton = nullptr;
    QRadioButton* minimized_radioButton = nullptr;
    QWidget* pdf_row = nullptr;
    QGroupBox* pdf_groupBox = nullptr;
    QRadioButton* pageNum_radioButton = nullptr;
    QRadioButton* namedDest_radioButton = nullptr;
    QLineEdit* pdf_namedDest_lineEdit = nullptr;
    QSpinBox* pdf_pageNum_spinBox = nullptr;
    QWidget* openMode_block = nullptr;
    QRadioButton* openWithZelmor_radioButton = nullptr;
    QCheckBox* playInline_checkBox = nullptr;
    QRadioButton* openWithDefault_radioButton = nullptr;
    QLabel* itemLabelLabel_label = nullptr;
    QLineEdit* itemLabel_lineEdit = nullptr;
    QLabel* itemLabelPreview_label = nullptr;
    QLabel* itemImage_label = nullptr;
    QLabel* itemLabel_label = nullptr;
};

} // namespace Ui

// The "Item Settings" tab of the item editor: what an item shows, what it
// opens and how. It holds no item; the editor window fills and reads its
// controls. The form keeps its controls consistent with the target type and
// text and reports user edits through its window's modified flag only.
// GUI thread only.
class ZNewItemSettingsWidget : public QWidget, public Ui::ZNewItemSettingsWidget
{
    Q_OBJECT

public:
    explicit ZNewItemSettingsWidget(QWidget* parent = nullptr);

    QString fileFilter;
    QLabel* vlcNote = nullptr;
    QLabel* pdfNote = nullptr;

public slots:
    void targetComboBoxIndexChanged(int index);
    void checkDisplayCheckboxes();
    void labelTextChanged(const QString& text);
    void openFilename();
    void on_waypoint_comboBox_currentIndexChanged(int index);
    void updateNotices();
    void updateMediaSettingsVisibility();
    void applyStreamState();
    void syncStreamState();

private:
    void markModified();
    void setClipRowsVisible(bool visible);
    void setClipRowsEnabled(bool enabled);
};
