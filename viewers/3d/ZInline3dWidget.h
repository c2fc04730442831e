#pragma once

#include "Z3dLoader.h"
#include "ZGamepadReceiver.h"

#include <QMap>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QWidget>

class QPushButton;
class Z3dView;
class ZFadeWidget;
struct Z3dModel;

// A 3D model shown in a frame over its board item: a Z3dView filling the
// widget and a fading toolbar with reset, wireframe and close. The camera is
// kept per file in ZCameraStore, with a shared fallback. GUI thread only.
class ZInline3dWidget : public QWidget, public ZGamepadReceiver
{
    Q_OBJECT
public:
    static constexpr int ToolbarHeight = 58;

    // An empty path makes a widget ready for a later openFile.
    explicit ZInline3dWidget(const QString& path = QString(), QWidget* parent = nullptr);
    ~ZInline3dWidget() override;

    // Shows another model file; params: the eight-key view state, or empty.
    // Of overlapping loads the last one asked for is shown.
    void openFile(const QString& path, const QMap<QString, QVariant>& params = {});
    void layoutChildren();

    Z3dView* view() const { return m_view; }
    QPushButton* resetButton() const { return m_resetButton; }
    QPushButton* wireframeButton() const { return m_wireframeButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QString path() const { return m_path; }

    void gamepadA() override;
    void gamepadX() override;
    void gamepadY() override;
    void gamepadLeftStick(float x, float y) override;
    void gamepadRightStick(float x, float y) override;
    void gamepadLeftTrigger(float value) override;
    void gamepadRightTrigger(float value) override;

public slots:
    void onGeometryUpdated(QPoint contentOffset, QSize naturalSize);
    void onFullScreenChanged(bool on);

signals:
    void closeRequested();
    void modelLoaded();
    void fullScreenRequested(bool on);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Kills the reader of the latest load, if it still runs.
    void cancelLoad();
    void saveShownCamera();
    void finishLoad(const Z3dModel& model, const QString& path, const QMap<QString, QVariant>& params, int generation);

    Z3dView* m_view = nullptr;
    ZFadeWidget* m_toolbar = nullptr;
    QPushButton* m_resetButton = nullptr;
    QPushButton* m_wireframeButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QString m_path;
    // The file whose model is on screen (empty during a load).
    QString m_shownPath;
    bool m_fileCamera = false;
    bool m_fullScreen = false;
    int m_generation = 0;
    // Loads started and not yet finished; each holds one busy cursor.
    int m_pendingLoads = 0;
    // Set to end the latest load's reader program.
    Z3dLoadCancel m_loadCancel;
};
