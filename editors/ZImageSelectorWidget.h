#pragma once

#include <QPixmap>
#include <QSize>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// A small form for choosing a decoration picture and its display size. It
// holds no picture: it emits requests and the host feeds back the size. The
// controls carry the form's object names and its handlers are connected by
// name. GUI thread only.
class ZImageSelectorWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZImageSelectorWidget(QWidget* parent = nullptr);

    // With "Keep Aspect Ratio" ticked: height = width / ratio (rounded),
    // written without signals; otherwise nothing. ratio must be > 0.
    void setWidthSpinbox(int width, double ratio);
    void setHeightSpinbox(int height, double ratio);

    QGroupBox* image_groupBox = nullptr;
    QLineEdit* changeImage_lineEdit = nullptr;
    QPushButton* changeImage_pushButton = nullptr;
    QPushButton* clearDecoration_pushButton = nullptr;
    QLabel* imageWidth_label = nullptr;
    QSpinBox* imageWidth_spinBox = nullptr;
    QLabel* imageHeight_label = nullptr;
    QSpinBox* imageHeight_spinBox = nullptr;
    QCheckBox* aspectRatio_checkBox = nullptr;
    QPushButton* rotate_pushButton = nullptr;
    QPushButton* resetSize_pushButton = nullptr;
    QPushButton* applySize_pushButton = nullptr;

signals:
    void changeImage(const QPixmap& pixmap);
    void clearImage();
    void changeImageSize(int width, int height, bool aspectRatio);
    void rotateImage();
    void imageWidthSpinboxChanged(int width);
    void imageHeightSpinboxChanged(int height);
    void resetSize();

public slots:
    void updateImageStatus(bool disable, QSize imageSize = QSize());

private slots:
    void on_changeImage_pushButton_clicked();
    void on_changeImage_lineEdit_textChanged(const QString& text);
    void on_clearDecoration_pushButton_clicked();
    void on_imageWidth_spinBox_valueChanged(int value);
    void on_imageHeight_spinBox_valueChanged(int value);
    void on_applySize_pushButton_clicked();
    void on_rotate_pushButton_clicked();
    void on_resetSize_pushButton_clicked();

private:
    void showSize(int width, int height);
};
