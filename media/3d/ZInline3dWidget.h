#pragma once

#include "Z3dViewerBase.h"

#include <QMap>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVariant>

// A 3D model shown in a frame over its board item: a Z3dView filling the
// widget and a fading toolbar with reset, wireframe and close. The camera is
// kept per file in ZCameraStore, with a shared fallback. GUI thread only.
class ZInline3dWidget : public Z3dViewerBase
{
    Q_OBJECT
public:
    // An empty path makes a widget ready for a later openFile.
    explicit ZInline3dWidget(const QString& path = QString(), QWidget* parent = nullptr);
    ~ZInline3dWidget() override;

    // Shows another model file; params: the eight-key view state, or empty.
    // Of overlapping loads the last one asked for is shown.
    void openFile(const QString& path, const QMap<QString, QVariant>& params = {});
    void layoutChildren() override;

    QPushButton* resetButton() const { return m_fitButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QString path() const { return m_path; }

    void gamepadY() override;

public slots:
    void onGeometryUpdated(QPoint contentOffset, QSize naturalSize);
    void onFullScreenChanged(bool on);

signals:
    void closeRequested();
    void modelLoaded();
    void fullScreenRequested(bool on);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void saveShownCamera();
    void placeModel(const Z3dLoadOutcome& outcome, const QString& path, const QMap<QString, QVariant>& params);

    QString m_path;
    // The file whose model is on screen (empty during a load).
    QString m_shownPath;
    bool m_fileCamera = false;
    bool m_fullScreen = false;
};
