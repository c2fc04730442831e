#pragma once

#include <QPixmap>
#include <QSize>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QSpinBox;

// The decoration-image panel of the editors' ribbon: load, clear, and the
// display size with an optional locked ratio. It holds no image; it emits
// the user's requests and the host feeds the state back. GUI thread only.
class ZRibbonSidebar : public QWidget
{
    Q_OBJECT

public:
    explicit ZRibbonSidebar(QWidget* parent = nullptr);

    void setGroupTitle(const QString& title);
    void setSizeControlsVisible(bool visible);
    void setKeepInMemoryVisible(bool visible);
    bool keepInMemory() const;
    void setKeepInMemory(bool keep);
    bool aspectRatioMode() const;
    void setAspectRatioMode(bool locked);
    // Writes the width (and the linked height while the ratio is locked and
    // ratio > 0) without emitting the spin-box signals; ratio is w / h.
    void setWidthSpinbox(int width, double ratio);
    void setHeightSpinbox(int height, double ratio);

    QGroupBox* groupBox = nullptr;
    QPushButton* loadButton = nullptr;
    QPushButton* clearButton = nullptr;
    QWidget* sizeControls = nullptr;
    QSpinBox* widthSpinBox = nullptr;
    QSpinBox* heightSpinBox = nullptr;
    QCheckBox* lockRatio = nullptr;
    QPushButton* resetButton = nullptr;
    QPushButton* applyButton = nullptr;
    QCheckBox* keepInMemoryBox = nullptr;

signals:
    void changeImage(const QPixmap& pixmap);
    void clearImage();
    void changeImageSize(int width, int height, bool aspectRatio);
    void imageWidthSpinboxChanged(int width);
    void imageHeightSpinboxChanged(int height);
    void resetSize();
    void keepInMemoryChanged(bool keep);

public slots:
    void updateImageStatus(bool disable, QSize imageSize = QSize());
    void onLoadClicked();
    void onClearClicked();
    void onApplyClicked();
    void onResetClicked();
    void onWidthChanged(int value);
    void onHeightChanged(int value);

private:
    bool updating = false;
};
