#pragma once

#include "Z3dCamera.h"
#include "Z3dEnvironment.h"
#include "Z3dModel.h"

#include <QFutureWatcher>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QOpenGLVertexArrayObject>
#include <QOpenGLWidget>
#include <QHash>
#include <QPoint>
#include <QTimer>

#include <array>
#include <memory>
#include <vector>

// The OpenGL widget that shows one 3D model with an orbit camera, lit by a
// key and a fill light and the shared lighting maps. GUI thread only; hosts
// hand it finished models by value.
class Z3dView : public QOpenGLWidget, protected QOpenGLFunctions_3_3_Core
{
    Q_OBJECT
public:
    explicit Z3dView(QWidget* parent = nullptr);
    ~Z3dView() override;

    // Shows a model in place of the previous one and fits the camera to it.
    // Before the first show the model waits and is uploaded on show. A large
    // model goes to the GPU over several turns of the event loop, none much
    // longer than kUploadSliceMilliseconds (one picture or mesh at least), and
    // is drawn once it is all there. Each picture's pixels are let go as soon
    // as its texture holds them, before its smaller levels are made: given
    // the only copy, the program never holds a picture twice while the
    // driver holds it too.
    void loadModel(Z3dModel model);
    void clearModel();

    const Z3dCamera& camera() const { return m_camera; }
    const Z3dCamera& homeCamera() const { return m_homeCamera; }
    void resetCamera();
    // Taken as it is, limits included; the next zoom step clamps.
    void setCamera(const Z3dCamera& camera);
    bool wireframe() const { return m_switches.wireframe; }
    void setWireframe(bool on);
    bool headlight() const { return m_switches.headlight; }
    void setHeadlight(bool on);

    void gamepadOrbit(float x, float y);
    void gamepadPan(float x, float y);
    void gamepadZoom(float left, float right);

    // Set by a host that pushed an override cursor before a load: the first
    // frame that draws a model pops it once.
    bool restoreCursorAfterPaint = false;

    // The lights as the last frame set them (world space).
    QVector3D lastLightPos() const { return m_lastLightPos; }
    QVector3D lastFillPos() const { return m_lastFillPos; }
    // Indices of the transparent meshes in the order the last frame drew them.
    const QList<int>& lastTransparentOrder() const { return m_lastTransparentOrder; }
    bool environmentReady() const { return m_envReady; }
    const Z3dEnvironment& environment() const { return m_environment; }

    static constexpr int kUploadSliceMilliseconds = 40;
    // True while a model is still going to the GPU.
    bool uploading() const { return m_uploadTimer.isActive(); }
    // A frame that takes longer than this (a mesh placed by thousands of
    // nodes under a software renderer) is drawn over several turns of the
    // event loop, the rest of it added on each, so that input is answered
    // between; a frame asked for meanwhile (the camera moved) starts again.
    static constexpr int kFrameSliceMilliseconds = 50;
    // True while the present frame is not yet drawn whole.
    bool drawingFrame() const { return m_frame.valid && m_frame.next < m_frame.steps.size(); }
    // Turns of the event loop the last frame took: 1 for any frame drawn in
    // one go.
    int lastFrameTurns() const { return m_frame.turns; }
    // The present frame as grabFramebuffer gives it, with the rest of a frame
    // in progress drawn first, all at once.
    QImage grabWholeFrame();
    // Pictures on the GPU now: one per picture of the model, however many
    // meshes use it.
    int textureCount() const;

signals:
    // Once each time a model's meshes are on the GPU.
    void statsChanged(int meshCount, int triCount);
    // The F key flipped the wireframe switch; hosts keep their buttons in step.
    void wireframeToggled(bool on);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Placement
    {
        QMatrix4x4 at;
        QMatrix3x3 normal;
        // The mesh's centre where it stands.
        QVector3D center;
    };
    struct GpuMesh
    {
        QOpenGLVertexArrayObject vao;
        QOpenGLBuffer vbo{QOpenGLBuffer::VertexBuffer};
        QOpenGLBuffer ibo{QOpenGLBuffer::IndexBuffer};
        int indexCount = 0;
        QVector3D albedo, albedoFactor, emissive, center;
        float metallic = 0.f, roughness = 0.5f, opacity = 1.f, alphaCutoff = 0.5f;
        bool transparent = false, isGlass = false, aoUseUv1 = false;
        QMatrix3x3 uvMat;
        // Meshes that share a picture share its texture.
        std::shared_ptr<QOpenGLTexture> albedoTex, normalTex, roughTex, metalTex, aoTex, emissiveTex;
        int alphaMode = 2;
        QList<Placement> placements;
    };

    void uploadMesh(qsizetype index);
    // The texture of the picture in one of the uploading model's slots;
    // made on the picture's first use, after which every slot that holds
    // the picture lets it go.
    std::shared_ptr<QOpenGLTexture> uploadTex(qsizetype mesh, int slot);
    void clearMeshes();
    // The frame's next steps, until the slice is spent (one step at least).
    void drawSteps();
    struct MaterialMap
    {
        QOpenGLTexture* texture;
        int unit;
        const char* flag;
        const char* sampler;
    };
    static std::array<MaterialMap, 6> materialMaps(const GpuMesh& mesh);
    void bindMaterial(GpuMesh& mesh);
    void releaseMaterial(GpuMesh& mesh);
    // The steps of a new frame: opaque meshes in order, each at every
    // placement, then each placement of a transparent mesh far to near; a
    // large mesh in runs of triangles. Spread: the opaque steps spread over
    // the model, for a frame known to take several turns.
    void planFrame(const QVector3D& eye, bool spread);
    void uploadModel(Z3dModel model);
    // Uploads the next meshes of m_uploading for one slice, with the
    // context current; shows the model when the last is up.
    void continueUpload();
    void scheduleEnvironment();
    // Gives back the busy cursor a host left for the first frame, once.
    void endBusyCursor();

    QOpenGLShaderProgram* m_program = nullptr;
    bool m_programOk = false;
    Z3dEnvironment m_environment;
    std::vector<std::unique_ptr<GpuMesh>> m_gpuMeshes;
    Z3dCamera m_camera;
    Z3dCamera m_homeCamera;
    QVector3D m_modelOffset;
    Z3dCameraMath::Switches m_switches;
    bool m_glReady = false;
    bool m_envScheduled = false;
    bool m_envReady = false;
    Z3dModel m_pendingModel;
    bool m_hasPendingModel = false;
    // The model going to the GPU, its next mesh, the meshes up so far and
    // the textures made for its pictures (by cache key).
    Z3dModel m_uploading;
    qsizetype m_uploadNext = 0;
    std::vector<std::unique_ptr<GpuMesh>> m_staged;
    QHash<qint64, std::shared_ptr<QOpenGLTexture>> m_uploadedTextures;
    // Each uploading mesh's pictures by cache key (0: none), kept when the
    // pixels go.
    QList<std::array<qint64, 6>> m_pictureKeys;
    QTimer m_uploadTimer;
    // What a frame shows: a frame in progress goes on only while this holds.
    struct FrameKey
    {
        QMatrix4x4 viewProjection;
        QMatrix4x4 modelBase;
        QVector3D light, fill, eye;
        bool wireframe = false;
        bool hasEnv = false;
        QSize size;
        quint64 models = 0;
        bool operator==(const FrameKey&) const = default;
    };
    // One draw: a run of a mesh's indices at one of its placements.
    struct DrawStep
    {
        int mesh = 0;
        qsizetype placement = 0;
        int firstIndex = 0;
        int indexCount = 0;
        bool transparent = false;
    };
    struct Frame
    {
        FrameKey key;
        QList<DrawStep> steps;
        qsizetype next = 0;
        int turns = 0;
        bool valid = false;
    };
    Frame m_frame;
    QTimer m_frameTimer;
    // Set while a frame is drawn to its end in one paint.
    bool m_frameUnbounded = false;
    // Counts the models shown, so that a frame never goes on over another.
    quint64 m_modelGeneration = 0;
    int m_drawnTriangles = 0;
    int m_uMvp = -1;
    int m_uModel = -1;
    int m_uNormalMat = -1;
    QMatrix4x4 m_viewProjection;
    QMatrix4x4 m_modelBase;
    QPoint m_lastMousePos;
    bool m_orbiting = false;
    bool m_panning = false;
    QFutureWatcher<Z3dEnvironment::Cubes>* m_envWatcher = nullptr;
    QVector3D m_lastLightPos, m_lastFillPos;
    QList<int> m_lastTransparentOrder;
};
