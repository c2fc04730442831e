/*
 * Shows one 3D model in a Qt OpenGL widget, with upload and drawing both cut into time slices on
 * the GUI thread. loadModel passes a model to uploadModel, or keeps it until initializeGL;
 * continueUpload fills m_staged turn by turn and moves it to m_gpuMeshes when the last mesh is up.
 * paintGL gathers what it shows in a FrameKey, has planFrame list the draw steps when a frame
 * starts afresh, and drawSteps works through them until its slice is spent. The key holds
 * m_modelGeneration, so steps that index old meshes do not run over new ones. GL work outside the
 * GL callbacks needs makeCurrent first.
 */
#include "Z3dView.h"

#include "Z3dShaders.h"
#include "ZLogging.h"
#include "ZTestHooks.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <QSet>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace {

// Both lights stand in world space, where loadModel's offset has put the model's centre at the
// origin. They do not scale with the model's radius.
const QVector3D kKeyLightPos(5000.f, 8000.f, 6000.f);
const QVector3D kLightColor(1.f, 1.f, 1.f);
constexpr float kKeyIntensity = 3.f;
const QVector3D kFillLightPos(-4000.f, -2000.f, -5000.f);
constexpr float kFillIntensity = 0.5f;
const QVector3D kSkyColor(0.18f, 0.20f, 0.24f);
const QVector3D kGroundColor(0.05f, 0.04f, 0.04f);

// Set by tests; negative: the view's own slices.
int g_uploadSlice = -1;
// With 0 the budget test in drawSteps holds after the first draw, so each turn draws exactly one
// step.
int g_frameSlice = -1;

// A mesh is drawn in runs of at most this many indices, so that a frame can
// stop inside a large one.
constexpr int kStepIndices = 3 * 65536;

// Turns a mesh's alpha mode into the number given to uAlphaMode: 1 becomes 0, 2 becomes 1, and 0
// or 3, say, becomes 2.
int shaderAlphaMode(int meshMode)
{
    switch (meshMode) {
    case 1:
        return 0; // opaque: every alpha ignored
    case 2:
        return 1; // mask
    default:
        return 2; // legacy, blend and anything unknown
    }
}

// A mesh's picture slots, in the order of the view's texture slots.
std::array<QImage*, 6> picturesOf(Z3dMesh& mesh)
{
    // This order is the slot number used by m_pictureKeys and uploadTex, and uploadMesh lists its
    // textures in the same order. A change here must be made in all of them, or pictures land in
    // the wrong map.
    return {&mesh.albedoTex, &mesh.normalTex, &mesh.roughTex, &mesh.metalTex, &mesh.aoTex, &mesh.emissiveTex};
}

std::array<const QImage*, 6> picturesOf(const Z3dMesh& mesh)
{
    return {&mesh.albedoTex, &mesh.normalTex, &mesh.roughTex, &mesh.metalTex, &mesh.aoTex, &mesh.emissiveTex};
}

// Triangles drawn, every placement counted.
int triangleCount(const Z3dModel& model)
{
    // A mesh without placements is drawn once, so it counts once: 300 indices give 100 triangles
    // with no placement and 400 with four. The sum is kept in 64 bits and capped, as many
    // placements can pass the range of int.
    qint64 count = 0;
    for (const Z3dMesh& mesh : model.meshes)
        count += qint64(mesh.indices.size() / 3) * qMax(qsizetype(1), mesh.placements.size());
    return int(qMin(count, qint64(INT_MAX)));
}

} // namespace

// Both timers are single shots of 0 ms: each start gives one more turn after the events already
// waiting, and the code that runs then decides whether to start the timer again.
Z3dView::Z3dView(QWidget* parent)
    : QOpenGLWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    m_uploadTimer.setSingleShot(true);
    m_uploadTimer.setInterval(0);
    // A timer callback runs without a current context, unlike uploadModel's own call of
    // continueUpload, whose callers have made it current.
    connect(&m_uploadTimer, &QTimer::timeout, this, [this] {
        makeCurrent();
        continueUpload();
        doneCurrent();
    });
    // A frame in progress is kept between paints and added to.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setInterval(0);
    connect(&m_frameTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

// The GL objects must go while the context is current, so they are destroyed here and not left to
// the members' destructors. If initializeGL never ran there are none, and makeCurrent is skipped.
Z3dView::~Z3dView()
{
    // A view closed before the frame that would end its load's busy cursor.
    if (restoreCursorAfterPaint)
        QGuiApplication::restoreOverrideCursor();
    if (m_glReady) {
        makeCurrent();
        clearMeshes();
        m_environment.destroy(this);
        doneCurrent();
    }
}

// Qt calls this with the context current, so a model that waited for it can be uploaded directly.
// m_glReady is set first; from then on loadModel uploads at once instead of storing the model.
void Z3dView::initializeGL()
{
    initializeOpenGLFunctions();
    m_glReady = true;
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_MULTISAMPLE);
    glClearColor(0.08f, 0.10f, 0.13f, 1.f);
    m_program = new QOpenGLShaderProgram(this);
    m_program->addCacheableShaderFromSourceCode(QOpenGLShader::Vertex, Z3dShaders::vertexSource());
    m_program->addCacheableShaderFromSourceCode(QOpenGLShader::Fragment, Z3dShaders::fragmentSource());
    // A failed link is not fatal: paintGL then only clears the view, while uploads go on as usual.
    m_programOk = m_program->link();
    if (!m_programOk)
        qCWarning(lc3d).noquote() << "Z3dView shader:" << m_program->log();
    // Set once per placement: looked up once.
    m_uMvp = m_program->uniformLocation("uMVP");
    m_uModel = m_program->uniformLocation("uModel");
    m_uNormalMat = m_program->uniformLocation("uNormalMat");
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    if (m_hasPendingModel) {
        Z3dModel model = std::move(m_pendingModel);
        // The members are reset before the upload, so the waiting model is not held a second time
        // beside m_uploading.
        m_pendingModel = Z3dModel();
        m_hasPendingModel = false;
        uploadModel(std::move(model));
    }
}

void Z3dView::resizeGL(int w, int h)
{
    glViewport(0, 0, w, h);
    // The framebuffer is new: no frame goes on in it.
    m_frame = Frame();
}

// Needs the context current, since it destroys the old meshes and uploads the first slice before
// it returns. The old model is gone from here on, so the view is empty until the new one is
// complete.
void Z3dView::uploadModel(Z3dModel model)
{
    clearMeshes();
    m_drawnTriangles = triangleCount(model);
    m_uploading = std::move(model);
    m_uploadNext = 0;
    m_pictureKeys.clear();
    for (const Z3dMesh& mesh : std::as_const(m_uploading.meshes)) {
        std::array<qint64, 6> keys{};
        const auto images = picturesOf(mesh);
        // Copies of a QImage that share their pixels share a cache key, which is how one picture
        // is recognised in several slots. The keys are all read before the first upload, because
        // uploadTex empties the slots and a null image has no key to find its texture by.
        for (size_t slot = 0; slot < images.size(); ++slot)
            keys[slot] = images[slot]->isNull() ? 0 : images[slot]->cacheKey();
        m_pictureKeys.append(keys);
    }
    continueUpload();
}

// Uploads at least one mesh a turn, however small the budget. With a budget of 0, three meshes
// take three turns: the first inside uploadModel, the other two from the timer. A model without
// meshes skips the loop and is reported at once with a mesh count of 0.
void Z3dView::continueUpload()
{
    QElapsedTimer slice;
    slice.start();
    const int budget = g_uploadSlice >= 0 ? g_uploadSlice : kUploadSliceMilliseconds;
    while (m_uploadNext < m_uploading.meshes.size()) {
        uploadMesh(m_uploadNext++);
        if (m_uploadNext < m_uploading.meshes.size() && slice.elapsed() >= budget) {
            // The rest on the next turn: input and painting go on between.
            m_uploadTimer.start();
            return;
        }
    }
    // uploadModel has already cleared m_gpuMeshes, so no mesh with live GL objects is overwritten
    // here. The new generation makes any earlier frame key unequal.
    m_gpuMeshes = std::move(m_staged);
    m_staged.clear();
    ++m_modelGeneration;
    // The pictures live on in the textures; the model's copy can go.
    m_uploading = Z3dModel();
    // From here the meshes are the only owners of their textures, so clearMeshes frees a texture
    // when the last mesh using it lets go.
    m_uploadedTextures.clear();
    m_pictureKeys.clear();
    emit statsChanged(int(m_gpuMeshes.size()), m_drawnTriangles);
    update();
}

// Counts distinct texture objects, so two meshes sharing one picture add one. Meshes still in
// m_staged are not counted.
int Z3dView::textureCount() const
{
    QSet<const QOpenGLTexture*> textures;
    for (const auto& mesh : m_gpuMeshes) {
        for (const auto* tex :
            {&mesh->albedoTex, &mesh->normalTex, &mesh->roughTex, &mesh->metalTex, &mesh->aoTex, &mesh->emissiveTex}) {
            if (*tex)
                textures.insert(tex->get());
        }
    }
    return int(textures.size());
}

void Z3dView::loadModel(Z3dModel model)
{
    // Moves the model's centre to the origin, so a home camera worked out from the radius alone
    // fits it.
    m_modelOffset = -model.center;
    m_homeCamera = Z3dCameraMath::homeCamera(model.radius);
    m_camera = m_homeCamera;
    if (m_glReady) {
        makeCurrent();
        uploadModel(std::move(model));
        doneCurrent();
        update();
    } else {
        // A second load before initializeGL replaces the waiting model; only the latest is
        // uploaded.
        m_pendingModel = std::move(model);
        m_hasPendingModel = true;
    }
}

void Z3dView::clearModel()
{
    if (!m_glReady)
        return;
    makeCurrent();
    clearMeshes();
    doneCurrent();
    update();
}

// Also abandons an upload in progress, so it can be called at any point between two slices. The
// context must be current. The timers are stopped first, so that no later turn works on meshes
// that are gone.
void Z3dView::clearMeshes()
{
    m_uploadTimer.stop();
    m_frameTimer.stop();
    // The steps in m_frame hold indices into m_gpuMeshes; the changed generation keeps paintGL
    // from going on with them.
    ++m_modelGeneration;
    m_uploading = Z3dModel();
    m_uploadNext = 0;
    m_uploadedTextures.clear();
    m_pictureKeys.clear();
    // Meshes staged by an unfinished upload own GL objects too, so both lists are emptied the same
    // way.
    for (auto* meshes : {&m_gpuMeshes, &m_staged}) {
        for (auto& mesh : *meshes) {
            for (auto* tex : {&mesh->albedoTex, &mesh->normalTex, &mesh->roughTex, &mesh->metalTex, &mesh->aoTex,
                     &mesh->emissiveTex})
                tex->reset();
            mesh->ibo.destroy();
            mesh->vbo.destroy();
            mesh->vao.destroy();
        }
        meshes->clear();
    }
}

std::shared_ptr<QOpenGLTexture> Z3dView::uploadTex(qsizetype mesh, int slot)
{
    // A null result means the slot has no picture; bindMaterial then switches the map's flag off.
    const qint64 key = m_pictureKeys[mesh][size_t(slot)];
    if (key == 0)
        return nullptr;
    // Meshes hold copies of one image for one picture: it goes up once.
    const auto uploaded = m_uploadedTextures.constFind(key);
    if (uploaded != m_uploadedTextures.constEnd())
        return *uploaded;
    // The model's pictures are RGBA8888, and rows go up as they are (the
    // shader turns v round): the driver reads the model's own pixels.
    QImage pixels = std::move(*picturesOf(m_uploading.meshes[mesh])[size_t(slot)]);
    if (pixels.format() != QImage::Format_RGBA8888)
        pixels = pixels.convertToFormat(QImage::Format_RGBA8888);
    auto texture = std::make_shared<QOpenGLTexture>(QOpenGLTexture::Target2D);
    texture->setFormat(QOpenGLTexture::RGBA8_UNorm);
    texture->setSize(pixels.width(), pixels.height());
    // The level count has to be set before allocateStorage, which fixes the size of the texture's
    // storage.
    texture->setMipLevels(texture->maximumMipLevels());
    texture->allocateStorage(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8);
    texture->setData(0, QOpenGLTexture::RGBA, QOpenGLTexture::UInt8, pixels.constBits());
    // The texture holds the pixels now: every slot that names the picture
    // lets it go, so that the smaller levels are made while the program no
    // longer holds it (unless the caller kept a copy).
    pixels = QImage();
    // Earlier meshes cannot hold this key: they would have made the texture, and the lookup above
    // would have found it. The scan can therefore start at the present mesh, but takes all six of
    // its slots.
    for (qsizetype m = mesh; m < m_uploading.meshes.size(); ++m) {
        const auto images = picturesOf(m_uploading.meshes[m]);
        for (size_t s = 0; s < images.size(); ++s) {
            if (m_pictureKeys[m][s] == key)
                *images[s] = QImage();
        }
    }
    texture->generateMipMaps();
    texture->setMinificationFilter(QOpenGLTexture::LinearMipMapLinear);
    texture->setMagnificationFilter(QOpenGLTexture::Linear);
    texture->setWrapMode(QOpenGLTexture::Repeat);
    m_uploadedTextures.insert(key, texture);
    return texture;
}

// Copies the mesh's material, works out its placements, fetches its textures and fills its
// buffers. The result waits in m_staged and is not drawn until continueUpload has the whole model.
void Z3dView::uploadMesh(qsizetype index)
{
    const Z3dMesh& mesh = m_uploading.meshes[index];
    auto gpu = std::make_unique<GpuMesh>();
    gpu->indexCount = int(mesh.indices.size());
    gpu->albedo = mesh.albedo;
    gpu->albedoFactor = mesh.albedoFactor;
    gpu->metallic = mesh.metallic;
    gpu->roughness = mesh.roughness;
    gpu->emissive = mesh.emissive;
    gpu->opacity = mesh.opacity;
    gpu->alphaCutoff = mesh.alphaCutoff;
    gpu->transparent = mesh.transparent;
    gpu->isGlass = mesh.isGlass;
    gpu->aoUseUv1 = mesh.aoUseUv1;
    gpu->uvMat = mesh.uvMat;
    gpu->alphaMode = shaderAlphaMode(mesh.alphaMode);
    if (!mesh.vertices.isEmpty()) {
        // The centre is the middle of the bounding box and serves to sort transparent meshes:
        // corners (0,0,0) and (2,4,6) give (1,2,3). The start values are inverted so that the
        // first vertex replaces them. A mesh without vertices keeps the zero vector, as the box
        // would otherwise be meaningless.
        QVector3D lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
        for (const Z3dVertex& v : mesh.vertices) {
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], v.position[c]);
                hi[c] = std::max(hi[c], v.position[c]);
            }
        }
        gpu->center = (lo + hi) / 2.f;
    }
    // Each mesh gets at least one placement, the identity if the model names none, so the drawing
    // code needs no special case. Normal matrices and centres are worked out once here rather than
    // for each frame.
    if (mesh.placements.isEmpty()) {
        gpu->placements.append({QMatrix4x4(), QMatrix4x4().normalMatrix(), gpu->center});
    } else {
        gpu->placements.reserve(mesh.placements.size());
        for (const QMatrix4x4& at : mesh.placements)
            gpu->placements.append({at, at.normalMatrix(), at.map(gpu->center)});
    }
    int slot = 0;
    for (auto* texture :
        {&gpu->albedoTex, &gpu->normalTex, &gpu->roughTex, &gpu->metalTex, &gpu->aoTex, &gpu->emissiveTex})
        *texture = uploadTex(index, slot++);

    // The vertex array must be bound before the index buffer, because it records that binding and
    // drawSteps binds nothing else before it draws. The attribute pointers likewise record the
    // vertex buffer bound at the time of the call.
    gpu->vao.create();
    gpu->vao.bind();
    gpu->vbo.create();
    gpu->vbo.bind();
    gpu->vbo.allocate(mesh.vertices.constData(), int(mesh.vertices.size() * sizeof(Z3dVertex)));
    gpu->ibo.create();
    gpu->ibo.bind();
    gpu->ibo.allocate(mesh.indices.constData(), int(mesh.indices.size() * sizeof(quint32)));
    // The position in this table is the attribute's location in the shader, so the order must
    // match the shader's inputs. The offsets are bytes into one interleaved Z3dVertex.
    const struct
    {
        int components;
        size_t offset;
    } attributes[]
        = {{3, offsetof(Z3dVertex, position)}, {3, offsetof(Z3dVertex, normal)}, {2, offsetof(Z3dVertex, uv)},
            {3, offsetof(Z3dVertex, tangent)}, {4, offsetof(Z3dVertex, color)}, {2, offsetof(Z3dVertex, uv1)}};
    for (GLuint location = 0; location < 6; ++location) {
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, attributes[location].components, GL_FLOAT, GL_FALSE, sizeof(Z3dVertex),
            reinterpret_cast<const void*>(attributes[location].offset));
    }
    // The vertex array is released first, so that releasing the vertex buffer changes nothing it
    // has recorded. The index buffer is left alone, as its binding belongs to the vertex array.
    gpu->vao.release();
    gpu->vbo.release();
    m_staged.push_back(std::move(gpu));
}

// Called from paintGL and run once per view, as the flag is set before anything else. The work
// waits for the next turn because makeCurrent and doneCurrent must not disturb the paint in
// progress. Until it is done, uHasEnv stays false; afterwards the changed key makes paintGL draw a
// new frame.
void Z3dView::scheduleEnvironment()
{
    m_envScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // The shared textures already exist, so this view can take them up without any cubes being
        // computed.
        if (Z3dEnvironment::s_irr != 0) {
            makeCurrent();
            m_environment.init(this);
            doneCurrent();
            m_envReady = true;
            update();
            return;
        }
        // The cubes are computed on the thread pool; only the upload runs
        // here, once they are done.
        m_envWatcher = new QFutureWatcher<Z3dEnvironment::Cubes>(this);
        connect(m_envWatcher, &QFutureWatcher<Z3dEnvironment::Cubes>::finished, this, [this] {
            const QFuture<Z3dEnvironment::Cubes> future = m_envWatcher->future();
            // The watcher is still sending its signal here, so it can only be deleted later.
            m_envWatcher->deleteLater();
            m_envWatcher = nullptr;
            makeCurrent();
            // Tested again because another view may have uploaded the shared cubes while this one
            // waited. Only the view that uploads them releases the shared build.
            if (Z3dEnvironment::s_irr != 0) {
                m_environment.init(this);
            } else {
                m_environment.init(this, future.result());
                Z3dEnvironment::releaseSharedBuild();
            }
            doneCurrent();
            m_envReady = true;
            update();
        });
        // Set after the connection is made, so that a build already finished still reaches the
        // handler.
        m_envWatcher->setFuture(Z3dEnvironment::sharedBuild());
    });
}

// Runs for every update and for every further turn of a slow frame. It either clears an empty
// view, leaves a finished frame alone, goes on with an unfinished one, or starts afresh.
void Z3dView::paintGL()
{
    if (!m_envReady && !m_envScheduled)
        scheduleEnvironment();
    if (m_gpuMeshes.empty() || !m_programOk) {
        // Without meshes the busy cursor stays, since a model may still be on its way up.
        m_frameTimer.stop();
        m_frame = Frame();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Nothing can be drawn; the busy cursor still goes.
        if (!m_gpuMeshes.empty())
            endBusyCursor();
        return;
    }

    // A view without width or height keeps the aspect 1, which avoids a division by zero.
    float aspect = 1.f;
    if (width() >= 1 && height() > 0 && float(width()) / float(height()) > 0.f)
        aspect = float(width()) / float(height());
    FrameKey key;
    key.modelBase.translate(m_modelOffset);
    QMatrix4x4 projection;
    projection.perspective(m_camera.fov, aspect, m_camera.nearPlane, m_camera.farPlane);
    key.eye = m_camera.eye();
    QMatrix4x4 view;
    view.lookAt(key.eye, m_camera.target, m_camera.up());
    key.viewProjection = projection * view;
    // With the headlight on, the key light sits at the eye and the fill light opposite it through
    // the origin: an eye at (0,0,10) puts the fill at (0,0,-10).
    key.light = m_switches.headlight ? key.eye : kKeyLightPos;
    key.fill = m_switches.headlight ? -key.eye : kFillLightPos;
    key.wireframe = m_switches.wireframe;
    key.hasEnv = m_environment.irradianceTex != 0;
    key.size = size();
    key.models = m_modelGeneration;

    // A frame drawn in one go is drawn again whole; one that took several
    // turns goes on where it stopped, and once whole stays as it is, until
    // something it shows changes.
    const bool whole = m_frame.next >= m_frame.steps.size();
    // With an equal key there are three cases: an unfinished frame goes on, one finished in
    // several turns is kept, and one finished in a single turn is drawn again. An unequal or
    // invalid key starts afresh.
    const bool goesOn = m_frame.valid && (!whole || m_frame.turns > 1) && m_frame.key == key;
    // Nothing is cleared or drawn, so the picture kept by PartialUpdate stays on show.
    if (goesOn && whole) {
        endBusyCursor();
        return;
    }
    if (!goesOn) {
        // The frame before took more than one turn: so will this one.
        const bool slow = m_frame.valid && m_frame.key.models == key.models && (m_frame.turns > 1 || !whole);
        m_frameTimer.stop();
        m_frame = Frame();
        m_frame.key = key;
        m_frame.valid = true;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        planFrame(key.eye, slow);
    }
    // Counted after the restart above, so a frame drawn in one go ends with 1.
    ++m_frame.turns;

    glPolygonMode(GL_FRONT_AND_BACK, key.wireframe ? GL_LINE : GL_FILL);
    m_program->bind();
    m_viewProjection = key.viewProjection;
    m_modelBase = key.modelBase;
    m_lastLightPos = key.light;
    m_lastFillPos = key.fill;
    m_program->setUniformValue("uLightPos", m_lastLightPos);
    m_program->setUniformValue("uFillPos", m_lastFillPos);
    m_program->setUniformValue("uLightColor", kLightColor);
    m_program->setUniformValue("uKeyIntensity", kKeyIntensity);
    m_program->setUniformValue("uFillIntensity", kFillIntensity);
    m_program->setUniformValue("uSkyColor", kSkyColor);
    m_program->setUniformValue("uGroundColor", kGroundColor);
    m_program->setUniformValue("uEyePos", key.eye);

    m_program->setUniformValue("uHasEnv", key.hasEnv);
    m_program->setUniformValue("uPrefilteredMips", 5.0f);
    // The samplers must never share a unit with a 2D map, even unused.
    m_program->setUniformValue("uIrradianceMap", 5);
    m_program->setUniformValue("uPrefilteredMap", 6);
    if (key.hasEnv) {
        glActiveTexture(GL_TEXTURE5);
        glBindTexture(GL_TEXTURE_CUBE_MAP, m_environment.irradianceTex);
        glActiveTexture(GL_TEXTURE6);
        glBindTexture(GL_TEXTURE_CUBE_MAP, m_environment.prefilteredTex);
        // Leaves unit 0 active again, as code that binds a texture without naming a unit would
        // expect.
        glActiveTexture(GL_TEXTURE0);
    }
    drawSteps();
    m_program->release();
    // Polygon mode is context state and would otherwise carry over into whatever is drawn there
    // next.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // The rest of the frame on a later turn, with input handled between.
    if (m_frame.next < m_frame.steps.size())
        m_frameTimer.start();
    // Reached after the first turn that draws, even if the frame still needs more turns.
    endBusyCursor();
}

// Override cursors form a stack, so the flag is cleared to pop exactly one for the one the host
// pushed.
void Z3dView::endBusyCursor()
{
    if (restoreCursorAfterPaint) {
        restoreCursorAfterPaint = false;
        QGuiApplication::restoreOverrideCursor();
    }
}

void Z3dView::planFrame(const QVector3D& eye, bool spread)
{
    // Cuts one placement into runs: 500000 indices become runs of 196608, 196608 and 106784. The
    // limit is a multiple of 3, so no triangle is split. A mesh without indices adds no step.
    auto addRuns = [this](int mesh, qsizetype placement, bool transparent) {
        const int count = m_gpuMeshes[size_t(mesh)]->indexCount;
        for (int first = 0; first < count; first += kStepIndices)
            m_frame.steps.append({mesh, placement, first, std::min(kStepIndices, count - first), transparent});
    };
    QList<std::pair<int, qsizetype>> transparent;
    for (size_t i = 0; i < m_gpuMeshes.size(); ++i) {
        for (qsizetype p = 0; p < m_gpuMeshes[i]->placements.size(); ++p) {
            if (m_gpuMeshes[i]->transparent)
                transparent.append({int(i), p});
            else
                addRuns(int(i), p, false);
        }
    }
    if (spread) {
        // Every stride-th opaque step first, then the next of each stride:
        // while the camera moves, the first turns of each frame show the
        // whole model thinly rather than one end of it. Opaque draws test
        // depth against each other, so their order shows nowhere but where
        // two surfaces meet at one depth.
        const qsizetype count = m_frame.steps.size();
        // The stride is about the square root of the step count: 10 steps give a stride of 3 and
        // the order 0, 3, 6, 9, 1, 4, 7, 2, 5, 8. Only opaque steps are in the list at this point,
        // so the transparent order is not disturbed.
        const auto stride = std::max(qsizetype(1), qsizetype(std::sqrt(double(count))));
        QList<DrawStep> spreadSteps;
        spreadSteps.reserve(count);
        for (qsizetype start = 0; start < stride; ++start) {
            for (qsizetype i = start; i < count; i += stride)
                spreadSteps.append(m_frame.steps[i]);
        }
        m_frame.steps = std::move(spreadSteps);
    }
    // Holds one entry per placement, so a transparent mesh placed three times appears three times.
    m_lastTransparentOrder.clear();
    if (transparent.isEmpty())
        return;
    const QMatrix4x4& model = m_frame.key.modelBase;
    auto distance = [&](const std::pair<int, qsizetype>& at) {
        // Stored centres do not include the model's offset, so it is applied before measuring from
        // the eye. Squared lengths sort the same as lengths and need no root.
        return (model.map(m_gpuMeshes[size_t(at.first)]->placements[at.second].center) - eye).lengthSquared();
    };
    // Blending needs the farthest drawn first. The stable sort keeps placements at equal distance
    // in mesh order, so their order does not change from frame to frame.
    std::stable_sort(transparent.begin(), transparent.end(),
        [&](const auto& a, const auto& b) { return distance(a) > distance(b); });
    for (const auto& at : std::as_const(transparent)) {
        // Appended after all opaque steps; drawSteps relies on that and switches to blending only
        // once.
        addRuns(at.first, at.second, true);
        m_lastTransparentOrder.append(at.first);
    }
}

// Needs the program bound and m_viewProjection and m_modelBase set by paintGL. It takes up at
// m_frame.next, so the GL state is set from scratch on each call and left clean at the end.
void Z3dView::drawSteps()
{
    QElapsedTimer slice;
    slice.start();
    const int budget = m_frameUnbounded ? INT_MAX : g_frameSlice >= 0 ? g_frameSlice : kFrameSliceMilliseconds;
    GpuMesh* bound = nullptr;
    bool blending = false;
    // Each turn starts in the opaque state; one that resumes among transparent steps switches at
    // its first step, as blending is still false.
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    while (m_frame.next < m_frame.steps.size()) {
        const DrawStep& step = m_frame.steps[m_frame.next++];
        if (step.transparent != blending) {
            blending = step.transparent;
            if (blending) {
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                // Transparent surfaces are still tested against the opaque depth but do not write
                // their own, so they do not cut off one another.
                glDepthMask(GL_FALSE);
            }
        }
        GpuMesh& mesh = *m_gpuMeshes[size_t(step.mesh)];
        // Consecutive steps of one mesh share its material and vertex array, so further runs and
        // placements only set the matrices.
        if (bound != &mesh) {
            if (bound) {
                bound->vao.release();
                releaseMaterial(*bound);
            }
            bound = &mesh;
            bindMaterial(mesh);
            mesh.vao.bind();
        }
        const Placement& placement = mesh.placements[step.placement];
        // The placement acts first, then the offset that centres the whole model.
        const QMatrix4x4 model = m_modelBase * placement.at;
        m_program->setUniformValue(m_uMvp, m_viewProjection * model);
        m_program->setUniformValue(m_uModel, model);
        // The model's offset moves but does not turn: the placement's own
        // normal matrix holds.
        m_program->setUniformValue(m_uNormalMat, placement.normal);
        // The last argument is a byte offset into the bound index buffer: first index 196608
        // becomes 786432. Both factors are widened first, so the product does not overflow int on
        // 64-bit systems.
        glDrawElements(GL_TRIANGLES, step.indexCount, GL_UNSIGNED_INT,
            reinterpret_cast<const void*>(qintptr(step.firstIndex) * qintptr(sizeof(quint32))));
        // Tested after the draw, so every turn gets at least one step further and a frame always
        // comes to its end.
        if (slice.elapsed() >= budget)
            break;
    }
    if (bound) {
        bound->vao.release();
        releaseMaterial(*bound);
    }
    // The depth mask must be on again before the next frame, since glClear leaves the depth buffer
    // untouched while it is off.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// grabFramebuffer paints through paintGL, where the flag lifts the time budget in drawSteps. It is
// reset at once, so that ordinary paints stay sliced.
QImage Z3dView::grabWholeFrame()
{
    m_frameUnbounded = true;
    const QImage frame = grabFramebuffer();
    m_frameUnbounded = false;
    return frame;
}

// Pairs each texture with its unit and uniform names, for binding and releasing alike. The
// emissive map has unit 7 because paintGL gives 5 and 6 to the cube maps.
std::array<Z3dView::MaterialMap, 6> Z3dView::materialMaps(const GpuMesh& m)
{
    return {{{m.albedoTex.get(), 0, "uHasAlbedo", "uAlbedoTex"}, {m.normalTex.get(), 1, "uHasNormal", "uNormalTex"},
        {m.roughTex.get(), 2, "uHasRough", "uRoughTex"}, {m.metalTex.get(), 3, "uHasMetal", "uMetalTex"},
        {m.aoTex.get(), 4, "uHasAO", "uAoTex"}, {m.emissiveTex.get(), 7, "uHasEmissive", "uEmissiveTex"}}};
}

void Z3dView::bindMaterial(GpuMesh& m)
{
    m_program->setUniformValue("uAlbedo", m.albedo);
    m_program->setUniformValue("uAlbedoFactor", m.albedoFactor);
    m_program->setUniformValue("uMetallic", m.metallic);
    m_program->setUniformValue("uRoughness", m.roughness);
    m_program->setUniformValue("uOpacity", m.opacity);
    m_program->setUniformValue("uAlphaMode", m.alphaMode);
    m_program->setUniformValue("uAlphaCutoff", m.alphaCutoff);
    m_program->setUniformValue("uAoUseUv1", m.aoUseUv1);
    m_program->setUniformValue("uUvMat", m.uvMat);
    for (const MaterialMap& map : materialMaps(m)) {
        m_program->setUniformValue(map.flag, map.texture != nullptr);
        // Unused samplers still point at their own unit.
        m_program->setUniformValue(map.sampler, map.unit);
        if (map.texture)
            map.texture->bind(GLuint(map.unit), QOpenGLTexture::ResetTextureUnit);
    }
    m_program->setUniformValue("uEmissive", m.emissive);
    m_program->setUniformValue("uIsGlass", m.isGlass);
}

void Z3dView::releaseMaterial(GpuMesh& m)
{
    for (const MaterialMap& map : materialMaps(m)) {
        if (map.texture)
            map.texture->release(GLuint(map.unit), QOpenGLTexture::ResetTextureUnit);
    }
}

void Z3dView::resetCamera()
{
    m_camera = m_homeCamera;
    update();
}

void Z3dView::setCamera(const Z3dCamera& camera)
{
    m_camera = camera;
    update();
}

void Z3dView::setWireframe(bool on)
{
    m_switches.wireframe = on;
    update();
}

void Z3dView::setHeadlight(bool on)
{
    m_switches.headlight = on;
    update();
}

void Z3dView::gamepadOrbit(float x, float y)
{
    Z3dCameraMath::gamepadOrbit(m_camera, x, y);
    update();
}

void Z3dView::gamepadPan(float x, float y)
{
    Z3dCameraMath::gamepadPan(m_camera, x, y);
    update();
}

void Z3dView::gamepadZoom(float left, float right)
{
    // Repaints only when the camera code reports a change, so polling an idle trigger costs no
    // frame.
    if (Z3dCameraMath::gamepadZoom(m_camera, left, right))
        update();
}

void Z3dView::mousePressEvent(QMouseEvent* event)
{
    // Gives the first move a starting point, so the camera does not jump by the distance from an
    // older position.
    m_lastMousePos = event->position().toPoint();
    if (event->button() == Qt::RightButton)
        m_panning = true;
    else if (event->button() == Qt::LeftButton)
        m_orbiting = true;
    // With the grab, moves and the release still arrive when the pointer leaves the widget during
    // a drag.
    grabMouse();
    setFocus(Qt::OtherFocusReason);
    event->accept();
}

void Z3dView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const QPoint delta = pos - m_lastMousePos;
    // Kept up to date without a button too, as mouse tracking is on.
    m_lastMousePos = pos;
    if (m_orbiting) {
        // A drag of 10 pixels right and 10 down passes 4 and -4. With both buttons held the same
        // move orbits and pans.
        Z3dCameraMath::orbitCamera(m_camera, float(delta.x()) * 0.4f, -float(delta.y()) * 0.4f);
        update();
    }
    if (m_panning) {
        Z3dCameraMath::pan(m_camera, float(delta.x()), float(delta.y()));
        update();
    }
}

void Z3dView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        m_panning = false;
    else if (event->button() == Qt::LeftButton)
        m_orbiting = false;
    // While one of the two buttons is still down the grab stays, so its drag goes on.
    if (!m_orbiting && !m_panning)
        releaseMouse();
}

void Z3dView::wheelEvent(QWheelEvent* event)
{
    Z3dCameraMath::wheel(m_camera, event->angleDelta().y());
    update();
}

// Applies to every view in the process from its next slice; a negative value brings back the
// built-in budget.
void ZTestHooks::set3dUploadSlice(int milliseconds)
{
    g_uploadSlice = milliseconds;
}

void ZTestHooks::set3dFrameSlice(int milliseconds)
{
    g_frameSlice = milliseconds;
}

void Z3dView::keyPressEvent(QKeyEvent* event)
{
    // Read before applyKey, which may flip the switch. The signal is sent only for a change made
    // by key; setWireframe sends none, so a host that answers by calling it starts no loop.
    const bool wasWireframe = m_switches.wireframe;
    if (!Z3dCameraMath::applyKey(event->key(), m_camera, m_homeCamera, m_switches)) {
        // Keys the camera code does not use go to the base class, which can pass them on to the
        // parent.
        QOpenGLWidget::keyPressEvent(event);
        return;
    }
    if (m_switches.wireframe != wasWireframe)
        emit wireframeToggled(m_switches.wireframe);
    update();
}
