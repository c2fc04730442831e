#pragma once

#include "Z3dLoader.h"
#include "ZGamepadReceiver.h"
#include "ZViewerCommons.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QPushButton;
class Z3dView;
class ZFadeWidget;
struct Z3dModel;

// The 3D viewer's name, program identifier and file suffixes. Any thread.
ZViewerDescriptor modelViewerDescriptor();

// The stand-alone 3D model viewer: a frameless window filled by a Z3dView,
// with a fading toolbar along the bottom and a drag strip along the top.
// Loads on a worker thread; keeps its geometry and one camera per file.
// GUI thread only.
class Z3dWindow : public QWidget, public ZGamepadReceiver
{
    Q_OBJECT
public:
    static constexpr int ToolbarHeight = 58;
    static constexpr int DragStripHeight = 8;
    static QString settingsName() { return QStringLiteral("Zelmor3d"); }

    // A window made ahead of time and not yet taken; the first user takes it
    // and sets it back to null.
    static Z3dWindow* s_prewarm;

    explicit Z3dWindow(QWidget* parent = nullptr);
    ~Z3dWindow() override;

    // Starts loading and returns at once; a hidden window shows itself when
    // the load ends. params: the eight-key view state, or empty for the
    // file's stored camera. Of overlapping loads the last one asked for is
    // shown.
    void openFile(const QString& path, const QVariantMap& params = {});
    void restoreWindowState();
    void toggleFullScreen();
    void layoutChildren();

    Z3dView* view() const { return m_view; }
    QPushButton* wireframeButton() const { return m_wireframeButton; }
    QWidget* dragStrip() const { return m_dragStrip; }
    ZFadeWidget* toolbar() const { return m_toolbar; }
    QString currentPath() const { return m_currentPath; }

    // Set by the creator: closing hands a picture and the view state over.
    bool captureMode = false;

    void gamepadA() override;
    void gamepadX() override;
    void gamepadY() override;
    void gamepadLeftStick(float x, float y) override;
    void gamepadRightStick(float x, float y) override;
    void gamepadLeftTrigger(float value) override;
    void gamepadRightTrigger(float value) override;

signals:
    // Capture mode, on close with a file open: an opaque picture the size of
    // the view's framebuffer and the eight-key view state.
    void frameCaptured(const QImage& image, const QVariantMap& viewState);
    // A load finished and its model is on screen.
    void modelShown();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Kills the reader of the latest load, if it still runs.
    void cancelLoad();
    void chooseFile();
    void finishLoad(
        const Z3dModel& model, const QString& path, const QVariantMap& params, bool wasVisible, int generation);

    Z3dView* m_view = nullptr;
    ZFadeWidget* m_toolbar = nullptr;
    QPushButton* m_openButton = nullptr;
    QPushButton* m_fitButton = nullptr;
    QPushButton* m_wireframeButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QWidget* m_dragStrip = nullptr;
    bool m_dragging = false;
    QPoint m_dragOffset;
    QString m_currentPath;
    // The file whose model is on screen; the camera is saved under it.
    QString m_shownPath;
    int m_generation = 0;
    // Loads started and not yet finished; each holds one busy cursor.
    int m_pendingLoads = 0;
    // Set to end the latest load's reader program.
    Z3dLoadCancel m_loadCancel;
};
