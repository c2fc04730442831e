#pragma once

#include "Z3dViewerBase.h"
#include "ZViewerCommons.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QVariantMap>

// The 3D viewer's name, program identifier and file suffixes. Any thread.
ZViewerDescriptor modelViewerDescriptor();

// The stand-alone 3D model viewer: a frameless window filled by a Z3dView,
// with a fading toolbar along the bottom and a drag strip along the top.
// Loads on a worker thread; keeps its geometry and one camera per file.
// GUI thread only.
class Z3dWindow : public Z3dViewerBase
{
    Q_OBJECT
public:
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
    void layoutChildren() override;

    QWidget* dragStrip() const { return m_dragStrip; }
    QString currentPath() const { return m_currentPath; }

    // Set by the creator: closing hands a picture and the view state over.
    bool captureMode = false;

    void gamepadY() override;

signals:
    // Capture mode, on close with a file open: an opaque picture the size of
    // the view's framebuffer and the eight-key view state.
    void frameCaptured(const QImage& image, const QVariantMap& viewState);
    // A load finished and its model is on screen.
    void modelShown();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void chooseFile();
    void placeModel(const Z3dLoadOutcome& outcome, const QString& path, const QVariantMap& params, bool wasVisible);
    void reportIfEmpty(const Z3dLoadOutcome& outcome, const QString& path);

    QPushButton* m_openButton = nullptr;
    QWidget* m_dragStrip = nullptr;
    bool m_dragging = false;
    QPoint m_dragOffset;
    QString m_currentPath;
    // The file whose model is on screen; the camera is saved under it.
    QString m_shownPath;
};
