#pragma once

#include "Z3dLoader.h"
#include "ZGamepadReceiver.h"

#include <QMap>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QPushButton;
class QLabel;
class Z3dView;
class ZFadeWidget;
struct Z3dModel;

// What a finished load leaves its host to act on; the model itself goes to
// the view, which keeps the only copy of its pictures.
struct Z3dLoadOutcome
{
    // The model had something to draw.
    bool shown = false;
    // Why nothing was read, when the reader said.
    QString error;
};

// What the 3D viewer window and the inline 3D widget both are: a Z3dView
// filling the widget, a fading toolbar along the bottom with fit, wireframe
// and close buttons, models loaded on a worker thread under a busy cursor,
// the file's own camera, and the gamepad's camera controls. Each holder
// places the buttons in the toolbar's layout and lays its children out.
// GUI thread only.
class Z3dViewerBase : public QWidget, public ZGamepadReceiver
{
    Q_OBJECT
public:
    static constexpr int ToolbarHeight = 58;

    ~Z3dViewerBase() override;

    Z3dView* view() const { return m_view; }
    QPushButton* wireframeButton() const { return m_wireframeButton; }
    ZFadeWidget* toolbar() const { return m_toolbar; }
    // Places the view, the toolbar and the holder's own parts; on every resize.
    virtual void layoutChildren() = 0;

    void gamepadA() override;
    void gamepadX() override;
    void gamepadLeftStick(float x, float y) override;
    void gamepadRightStick(float x, float y) override;
    void gamepadLeftTrigger(float value) override;
    void gamepadRightTrigger(float value) override;

protected:
    // `closeTip` is the close button's tool tip.
    Z3dViewerBase(QWidget* parent, Qt::WindowFlags flags, const QString& closeTip);

    // A flat toolbar button with a white icon, not yet in the layout.
    QPushButton* toolButton(const QString& icon, const QString& tooltip);
    QHBoxLayout* toolbarLayout() const { return m_toolbarLayout; }
    void resizeEvent(QResizeEvent* event) override;

    // Clears the view and reads `path` on a worker thread. For the latest
    // load only, `placed` runs once its model is in the view, before the busy
    // cursor is given back (or kept until the first frame is painted), and
    // `settled` right after; the loads it replaces only give back their cursor.
    void startLoad(const QString& path, std::function<void(const Z3dLoadOutcome&)> placed,
        std::function<void(const Z3dLoadOutcome&)> settled);
    // The view state in `params`, else the camera stored for `path`; whether
    // either was there.
    bool placeCamera(const QMap<QString, QVariant>& params, const QString& path);
    // The loads still running are shown by nobody: their readers are killed
    // and their ends only give back the busy cursor.
    void abandonLoads();

    // A line of text over the view ("modelNotice"), saying why it shows
    // nothing; empty hides it. Every load clears it.
    void showNotice(const QString& text);

    QPushButton* m_fitButton = nullptr;
    QPushButton* m_closeButton = nullptr;

private:
    // Kills the reader of the latest load, if it still runs.
    void cancelLoad();

    Z3dView* m_view = nullptr;
    QLabel* m_notice = nullptr;
    ZFadeWidget* m_toolbar = nullptr;
    QHBoxLayout* m_toolbarLayout = nullptr;
    QPushButton* m_wireframeButton = nullptr;
    int m_generation = 0;
    // Loads started and not yet finished; each holds one busy cursor.
    int m_pendingLoads = 0;
    // Set to end the latest load's reader program.
    Z3dLoadCancel m_loadCancel;
};
