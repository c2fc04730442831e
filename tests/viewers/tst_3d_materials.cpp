/*
 * Checks how assimp materials, textures and node trees become the meshes the view draws, using
 * scenes built in memory instead of model files. The material tests set properties on an
 * aiMaterial and pass it to readMaterial, whose gltf flag chooses between the glTF rules and the
 * legacy ones. The texture tests also call the lookups directly, with pictures embedded in the
 * scene or written to the scratch folder. The scene walk tests hand a whole node tree to readScene
 * and check the joined meshes, placements, bounds and limits. Everything hung on an aiScene by
 * pointer is allocated with new, because the scene's destructor frees it.
 */
#include "Z3dMaterials.h"
#include "Z3dModelStream.h"
#include "Z3dSceneWalk.h"
#include "Z3dTestModels.h"
#include "ZTestSupport.h"

#include <QDir>

#include <assimp/GltfMaterial.h>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace Z3dTestModels;

namespace {

// A scene holding embedded textures, built in memory.
struct SceneBuilder
{
    // Owns the textures once sync has put them in its array; its destructor deletes them.
    std::unique_ptr<aiScene> scene = std::make_unique<aiScene>();
    // The same pointers in the order they were added, so textures[1] is the picture a material
    // calls "*1". They are borrowed and last as long as the scene does.
    QList<aiTexture*> textures;

    // Adds a picture as the bytes of an image file. Assimp marks this form by a height of 0, and
    // the width then holds the number of bytes.
    void addCompressed(const QByteArray& bytes)
    {
        auto* texture = new aiTexture;
        texture->mWidth = unsigned(bytes.size());
        texture->mHeight = 0;
        // Rounds up to whole texels of four bytes: 5 bytes need (5 + 3) / 4 = 2 texels. Plain
        // division would give one and the copy would run past it.
        texture->pcData = new aiTexel[(bytes.size() + 3) / 4];
        std::memcpy(texture->pcData, bytes.constData(), size_t(bytes.size()));
        textures << texture;
        sync();
    }

    // Adds a picture as raw texels, with its true width and height. A height above 0 tells the
    // reader that the data is not an image file.
    void addTexels(const QImage& image)
    {
        // On a little-endian machine this format lies in memory as blue, green, red, alpha, the
        // order of aiTexel's members, so rows can be copied as they are.
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        auto* texture = new aiTexture;
        texture->mWidth = unsigned(argb.width());
        texture->mHeight = unsigned(argb.height());
        texture->pcData = new aiTexel[size_t(argb.width()) * argb.height()];
        for (int y = 0; y < argb.height(); ++y)
            std::memcpy(texture->pcData + size_t(y) * argb.width(), argb.constScanLine(y), size_t(argb.width()) * 4);
        textures << texture;
        sync();
    }

    void sync()
    {
        // Frees the array of pointers, not the textures, which the new array takes over. On the
        // first call the array is null and delete[] does nothing.
        delete[] scene->mTextures;
        scene->mNumTextures = unsigned(textures.size());
        scene->mTextures = new aiTexture*[textures.size()];
        for (int i = 0; i < textures.size(); ++i)
            scene->mTextures[i] = textures[i];
    }
};

// The parameters after the value follow the AI_MATKEY macros, which expand to key, type and index;
// one macro at the call fills all three. The other setters are ordered likewise.
void setString(aiMaterial& m, const char* value, const char* key, unsigned type = 0, unsigned index = 0)
{
    aiString s(value);
    m.AddProperty(&s, key, type, index);
}

void setFloat(aiMaterial& m, float value, const char* key, unsigned type = 0, unsigned index = 0)
{
    // The 1 counts values, not bytes.
    m.AddProperty(&value, 1, key, type, index);
}

void setColour(aiMaterial& m, aiColor4D value, const char* key, unsigned type = 0, unsigned index = 0)
{
    m.AddProperty(&value, 1, key, type, index);
}

// Fills slot 0 of the given texture type. A path such as "*0" means the scene's embedded texture
// of that index; other paths name files.
void setTexture(aiMaterial& m, aiTextureType type, const char* path)
{
    setString(m, path, AI_MATKEY_TEXTURE(type, 0));
}

// Reads one material into a fresh mesh, so fields the material does not decide show their
// defaults. The cache is new for each call too, so no texture search sees the result of an earlier
// one. Without a folder, the scratch folder stands for the model's.
Z3dMesh read(const aiMaterial& m, bool gltf, const aiScene& scene, const QString& folder = QString())
{
    Z3dMesh mesh;
    Z3dMaterials::TextureCache cache;
    Z3dMaterials::readMaterial(mesh, m, scene, folder.isEmpty() ? ZTest::scratchDir() : folder, gltf, cache);
    return mesh;
}

void expectVec(const QVector3D& v, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(v.x(), x, 1e-5) << what;
    EXPECT_NEAR(v.y(), y, 1e-5) << what;
    EXPECT_NEAR(v.z(), z, 1e-5) << what;
}

} // namespace

// ---- glTF rules ----

TEST(Z3dMaterialsGltf, AlphaModesFollowTheFileInAnyLetterCase)
{
    const aiScene scene;
    // Mode 1 is opaque, 2 masked and 3 blended. The base colour has alpha 0.4 in every case, but
    // it becomes the opacity only when blended; the other modes keep 1. A missing cutoff reads as
    // 0.5.
    struct Case
    {
        const char* mode; // nullptr: no key
        float cutoff; // < 0: no key
        int alphaMode;
        bool transparent;
        float opacity;
        float alphaCutoff;
    } cases[] = {
        {"bLeNd", -1, 3, true, 0.4f, 0.5f},
        {"BLEND", -1, 3, true, 0.4f, 0.5f},
        {"MASK", 0.3f, 2, false, 1.f, 0.3f},
        {"mask", -1, 2, false, 1.f, 0.5f},
        {"OPAQUE", -1, 1, false, 1.f, 0.5f},
        {nullptr, -1, 1, false, 1.f, 0.5f},
    };
    for (const Case& c : cases) {
        aiMaterial m;
        setColour(m, aiColor4D(0.2f, 0.4f, 0.6f, 0.4f), AI_MATKEY_BASE_COLOR);
        if (c.mode)
            setString(m, c.mode, AI_MATKEY_GLTF_ALPHAMODE);
        if (c.cutoff >= 0)
            setFloat(m, c.cutoff, AI_MATKEY_GLTF_ALPHACUTOFF);
        const Z3dMesh mesh = read(m, true, scene);
        // The mode may be null, so the messages need a text in its place.
        const char* label = c.mode ? c.mode : "(none)";
        EXPECT_EQ(mesh.alphaMode, c.alphaMode) << label;
        EXPECT_EQ(mesh.transparent, c.transparent) << label;
        EXPECT_NEAR(mesh.opacity, c.opacity, 1e-6) << label;
        EXPECT_NEAR(mesh.alphaCutoff, c.alphaCutoff, 1e-6) << label;
        expectVec(mesh.albedo, 0.2f, 0.4f, 0.6f, label);
        expectVec(mesh.albedoFactor, 0.2f, 0.4f, 0.6f, label);
    }
}

TEST(Z3dMaterialsGltf, TransmissionMakesGlass)
{
    const aiScene scene;
    aiMaterial m;
    // Transmission alone, without an alpha mode, switches to blending, and the opacity is what is
    // not let through: 1 - 0.9 = 0.1.
    setFloat(m, 0.9f, AI_MATKEY_TRANSMISSION_FACTOR);
    const Z3dMesh mesh = read(m, true, scene);
    EXPECT_EQ(mesh.alphaMode, 3);
    EXPECT_TRUE(mesh.transparent);
    EXPECT_TRUE(mesh.isGlass);
    EXPECT_NEAR(mesh.opacity, 0.1f, 1e-6);
}

TEST(Z3dMaterialsGltf, WithoutBaseColourKeepsTheDefaultsAndFullMetalAndRoughness)
{
    const aiScene scene;
    aiMaterial bare;
    Z3dMesh mesh = read(bare, true, scene);
    // With no base colour the albedo keeps the mesh's own grey while the factor stays 1. Metal and
    // roughness both start at 1, as glTF defines for absent factors.
    expectVec(mesh.albedo, 0.8f, 0.8f, 0.8f, "albedo");
    expectVec(mesh.albedoFactor, 1, 1, 1, "factor");
    EXPECT_EQ(mesh.metallic, 1.f);
    EXPECT_EQ(mesh.roughness, 1.f);
    // A default QMatrix3x3 is the identity, so texture coordinates pass unchanged.
    EXPECT_EQ(mesh.uvMat, QMatrix3x3());

    aiMaterial factors;
    setFloat(factors, 0.25f, AI_MATKEY_METALLIC_FACTOR);
    setFloat(factors, 0.75f, AI_MATKEY_ROUGHNESS_FACTOR);
    mesh = read(factors, true, scene);
    EXPECT_EQ(mesh.metallic, 0.25f);
    EXPECT_EQ(mesh.roughness, 0.75f);
}

TEST(Z3dMaterialsGltf, EmissionComesFromTheColourOrTheMapTimesIntensity)
{
    SceneBuilder builder;
    builder.addCompressed(pngBytes(solidImage(2, 2, Qt::red)));
    {
        aiMaterial m;
        // A map without a colour counts as white, since a black factor would blot the map out;
        // intensity 2 then gives (2, 2, 2).
        setTexture(m, aiTextureType_EMISSIVE, "*0");
        setFloat(m, 2.f, AI_MATKEY_EMISSIVE_INTENSITY);
        const Z3dMesh mesh = read(m, true, *builder.scene);
        ASSERT_FALSE(mesh.emissiveTex.isNull());
        expectVec(mesh.emissive, 2, 2, 2, "map without colour");
    }
    {
        aiMaterial m;
        setTexture(m, aiTextureType_EMISSIVE, "*0");
        setColour(m, aiColor4D(0, 0, 0, 1), AI_MATKEY_COLOR_EMISSIVE);
        expectVec(read(m, true, *builder.scene).emissive, 0, 0, 0, "black colour with a map");
    }
    {
        aiMaterial m;
        setColour(m, aiColor4D(0.5f, 0.25f, 1, 1), AI_MATKEY_COLOR_EMISSIVE);
        // Each channel is multiplied: 0.5 * 4 = 2, 0.25 * 4 = 1, 1 * 4 = 4.
        setFloat(m, 4.f, AI_MATKEY_EMISSIVE_INTENSITY);
        expectVec(read(m, true, *builder.scene).emissive, 2, 1, 4, "colour times intensity");
    }
}

TEST(Z3dMaterialsGltf, TextureTransformBecomesTheUvMatrix)
{
    const aiScene scene;
    struct Case
    {
        aiTextureType type;
        float tx, ty, sx, sy, rotation;
        // Column by column, as QMatrix3x3 stores its data; the last column is the shift. The
        // quarter turn maps (u, v) to (1 - v, u), which leaves (0.5, 0.5) in place. That is why
        // its shift is (1, 0) although the translation is zero.
        float columns[9];
    } cases[] = {
        {aiTextureType_BASE_COLOR, 0.25f, 0, 2, 2, 0, {2, 0, 0, 0, 2, 0, 0.25f, 0, 1}},
        // A quarter turn about the centre of the texture.
        {aiTextureType_DIFFUSE, 0, 0, 1, 1, float(M_PI / 2), {0, 1, 0, -1, 0, 0, 1, 0, 1}},
        {aiTextureType_UNKNOWN, 0.1f, 0.2f, 1, 1, 0, {1, 0, 0, 0, 1, 0, 0.1f, 0.2f, 1}},
    };
    for (const Case& c : cases) {
        aiMaterial m;
        aiUVTransform transform;
        transform.mTranslation = aiVector2D(c.tx, c.ty);
        transform.mScaling = aiVector2D(c.sx, c.sy);
        transform.mRotation = c.rotation;
        // The transform is stored under a different texture type in each case, and all of them
        // must reach the one matrix of the mesh.
        m.AddProperty(&transform, 1, AI_MATKEY_UVTRANSFORM(c.type, 0));
        const QMatrix3x3 uv = read(m, true, scene).uvMat;
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(uv.constData()[i], c.columns[i], 1e-5) << "type " << c.type << " element " << i;
    }
}

TEST(Z3dMaterialsGltf, NeverSearchesTexturesByName)
{
    const QString dir = ZTest::scratchDir();
    writeFile(dir, "textures/wood_albedo.png", pngBytes(solidImage(2, 2, Qt::green)));
    const aiScene scene;
    aiMaterial m;
    setString(m, "Wood", AI_MATKEY_NAME);
    // The same material and folder are read under both rule sets: the file that the legacy rules
    // find shows that the glTF result is null by rule and not for want of a match.
    EXPECT_TRUE(read(m, true, scene, dir).albedoTex.isNull());
    EXPECT_FALSE(read(m, false, scene, dir).albedoTex.isNull());
}

// ---- legacy rules ----

// The opacity the material gives decides; a transparency factor (FBX
// only) decides only where there is none.
TEST(Z3dMaterialsLegacy, NamesAndOpacityDecideGlassAndLiquid)
{
    const aiScene scene;
    // An opaque mesh is judged by its name: glass, windshield and lens give opacity 0.1 and the
    // glass mark, water gives 0.65 without it. A mesh already transparent by its opacity, like
    // "glass" at 0.5, is not judged by name. A factor on its own counts as 1 minus its value, so
    // 0.25 gives 0.75. Opacity 0.9995 is near enough to 1 to be opaque, yet is stored unrounded.
    struct Case
    {
        const char* name;
        float opacity; // < 0: no key
        float transparencyFactor;
        bool transparent;
        bool glass;
        float result;
    } cases[] = {
        {"Glass_01", 1, 0, true, true, 0.1f},
        {"WaterTank", -1, 0, true, false, 0.65f},
        {"Windshield", -1, 0, true, true, 0.1f},
        {"lens_cover", -1, 0, true, true, 0.1f},
        {"glass", 0.5f, 0, true, false, 0.5f},
        {"Paint", -1, 1.f, true, false, 0.f},
        {"Paint", -1, 0.25f, true, false, 0.75f},
        // An opaque material from Maya or 3ds Max: factor 1 beside opacity 1.
        {"Paint", 1.f, 1.f, false, false, 1.f},
        {"Paint", 0.4f, 1.f, true, false, 0.4f},
        {"Paint", 0.9995f, 0, false, false, 0.9995f},
        {"Steel", -1, 0, false, false, 1.f},
    };
    for (const Case& c : cases) {
        aiMaterial m;
        setString(m, c.name, AI_MATKEY_NAME);
        if (c.opacity >= 0)
            setFloat(m, c.opacity, AI_MATKEY_OPACITY);
        // A factor of 0 in the table leaves the key out.
        if (c.transparencyFactor > 0)
            setFloat(m, c.transparencyFactor, AI_MATKEY_TRANSPARENCYFACTOR);
        const Z3dMesh mesh = read(m, false, scene);
        // Mode 0 marks a material read by the legacy rules, whether transparent or not.
        EXPECT_EQ(mesh.alphaMode, 0) << c.name;
        EXPECT_EQ(mesh.transparent, c.transparent) << c.name;
        EXPECT_EQ(mesh.isGlass, c.glass) << c.name;
        EXPECT_NEAR(mesh.opacity, c.result, 1e-6) << c.name;
    }
}

TEST(Z3dMaterialsLegacy, DiffuseColourAndMapsOverrideTheFactors)
{
    SceneBuilder builder;
    builder.addCompressed(pngBytes(solidImage(2, 2, Qt::blue)));
    aiMaterial m;
    setColour(m, aiColor4D(0.1f, 0.2f, 0.3f, 1), AI_MATKEY_COLOR_DIFFUSE);
    // Both colours are set so that the order of preference shows: the diffuse one must win.
    setColour(m, aiColor4D(0.9f, 0.9f, 0.9f, 1), AI_MATKEY_BASE_COLOR);
    setFloat(m, 0.2f, AI_MATKEY_METALLIC_FACTOR);
    setFloat(m, 0.3f, AI_MATKEY_ROUGHNESS_FACTOR);
    setTexture(m, aiTextureType_METALNESS, "*0");
    const Z3dMesh mesh = read(m, false, *builder.scene);
    expectVec(mesh.albedo, 0.1f, 0.2f, 0.3f, "diffuse wins");
    expectVec(mesh.albedoFactor, 1, 1, 1, "factor");
    ASSERT_FALSE(mesh.metalTex.isNull());
    // The metal map replaces the factor 0.2 by 1, so the map's values count in full. Roughness has
    // no map and keeps its factor of 0.3.
    EXPECT_EQ(mesh.metallic, 1.f);
    EXPECT_EQ(mesh.roughness, 0.3f);
    EXPECT_FALSE(mesh.transparent);
}

TEST(Z3dMaterialsLegacy, SampledAlbedoAlphaOf249MakesTransparent)
{
    // Alpha below 250 makes an image translucent, but a large image is only sampled. The 1024 x
    // 1024 one has 1048576 pixels; positions 4096 and 255 * 4096 are looked at and 4095 is missed
    // even with alpha 0, which fits 256 samples spaced 4096 apart. In the 8 x 8 image the first
    // and the last pixel both count.
    struct Case
    {
        int size;
        int pixel; // row-by-row position of the one translucent pixel
        int alpha;
        bool transparent;
    } cases[] = {
        {8, 63, 249, true},
        {8, 63, 250, false},
        {8, 0, 0, true},
        {1024, 4096, 249, true},
        {1024, 4095, 0, false},
        {1024, 255 * 4096, 100, true},
    };
    for (const Case& c : cases) {
        QImage image = solidImage(c.size, c.size, QColor(200, 100, 50, 255));
        // Turns the position into column and row: 4095 in a width of 1024 is column 1023 of row 3.
        image.setPixelColor(c.pixel % c.size, c.pixel / c.size, QColor(200, 100, 50, c.alpha));
        SceneBuilder builder;
        builder.addTexels(image);
        aiMaterial m;
        setTexture(m, aiTextureType_DIFFUSE, "*0");
        setString(m, "Glass", AI_MATKEY_NAME);
        setFloat(m, 0.8f, AI_MATKEY_OPACITY);
        const Z3dMesh mesh = read(m, false, *builder.scene);
        ASSERT_FALSE(mesh.albedoTex.isNull());
        EXPECT_EQ(mesh.albedoTex.format(), QImage::Format_RGBA8888);
        // Pixel (1, 1) is opaque in every case, so it shows that red and blue were not swapped on
        // the way from raw texels to RGBA.
        EXPECT_EQ(mesh.albedoTex.pixelColor(1, 1), QColor(200, 100, 50));
        // Opacity 0.8 makes it transparent on its own; no glass either way
        // because the name test only runs for opaque meshes.
        EXPECT_TRUE(mesh.transparent) << c.size << "/" << c.pixel;
        EXPECT_FALSE(mesh.isGlass);
        EXPECT_NEAR(mesh.opacity, 0.8f, 1e-6);

        // The same picture without an opacity key: now the sampled alpha alone decides whether the
        // name is reached.
        aiMaterial opaque;
        setTexture(opaque, aiTextureType_DIFFUSE, "*0");
        setString(opaque, "Glass", AI_MATKEY_NAME);
        const Z3dMesh o = read(opaque, false, *builder.scene);
        // A sampled translucent pixel ends the material before the glass
        // name is looked at.
        EXPECT_EQ(o.isGlass, !c.transparent) << c.size << "/" << c.pixel << " alpha " << c.alpha;
        // A translucent picture leaves the opacity at 1, as its own alpha does the work; otherwise
        // the name "Glass" lowers it to 0.1.
        EXPECT_NEAR(o.opacity, c.transparent ? 1.f : 0.1f, 1e-6);
    }
}

TEST(Z3dMaterialsLegacy, AmbientOcclusionReadsItsCoordinateSet)
{
    SceneBuilder builder;
    builder.addCompressed(pngBytes(solidImage(2, 2, Qt::white)));
    for (int source : {0, 1}) {
        aiMaterial m;
        setTexture(m, aiTextureType_LIGHTMAP, "*0");
        // Tells which of the vertex's coordinate sets the map uses; set 1 must turn on the second
        // UV pair for occlusion.
        m.AddProperty(&source, 1, AI_MATKEY_UVWSRC(aiTextureType_LIGHTMAP, 0));
        const Z3dMesh mesh = read(m, false, *builder.scene);
        ASSERT_FALSE(mesh.aoTex.isNull());
        EXPECT_EQ(mesh.aoUseUv1, source == 1);
    }
}

// ---- texture search ----

TEST(Z3dTextureSearch, MaterialNameFindsMapsInTheTexturesFolder)
{
    const QString dir = ZTest::scratchDir();
    writeFile(dir, "textures/Wood_Albedo.png", pngBytes(solidImage(2, 2, QColor(120, 60, 10))));
    writeFile(dir, "textures/wood_normal.png", pngBytes(solidImage(2, 2, QColor(128, 128, 255))));
    writeFile(dir, "textures/stone_albedo.png", pngBytes(solidImage(2, 2, Qt::gray)));
    const aiScene scene;
    aiMaterial m;
    // Searched as "wood": the numbering is dropped and letter case ignored, so Wood_Albedo.png
    // matches, while stone_albedo.png has a fitting suffix but another base.
    setString(m, "Wood.001", AI_MATKEY_NAME);
    const Z3dMesh mesh = read(m, false, scene, dir);
    ASSERT_FALSE(mesh.albedoTex.isNull());
    EXPECT_EQ(mesh.albedoTex.pixelColor(0, 0), QColor(120, 60, 10));
    ASSERT_FALSE(mesh.normalTex.isNull());
    EXPECT_EQ(mesh.normalTex.pixelColor(0, 0), QColor(128, 128, 255));
    // "wood_normal" also holds "_n", so it is the first roughness-free file;
    // nothing in it names roughness, metal or occlusion.
    EXPECT_TRUE(mesh.roughTex.isNull());
    EXPECT_TRUE(mesh.metalTex.isNull());
    EXPECT_TRUE(mesh.aoTex.isNull());
    // With neither a factor nor a map, the legacy rules leave roughness at 0.5, not at the 1 of
    // glTF.
    EXPECT_EQ(mesh.roughness, 0.5f);
}

TEST(Z3dTextureSearch, BaseNamesDropTrailingDigitsDotsAndQualifiers)
{
    // A colon cuts off the rest, then trailing digits and dots go, and spaces are trimmed last. So
    // "Brick 7" loses its 7 and then the space, while the space ending " Stone 12 " shields its
    // digits. Digits of other scripts count too, as the Arabic-Indic three after "Tile" shows.
    const struct
    {
        const char* name;
        const char* base;
    } cases[] = {{"Wood.001", "wood"}, {"Metal:Rusty2", "metal"}, {"123", ""}, {"...", ""}, {" Stone 12 ", "stone 12"},
        {"Brick 7", "brick"}, {"Tile\u0663", "tile"}};
    for (const auto& c : cases)
        EXPECT_EQ(Z3dMaterials::textureBaseName(QString::fromUtf8(c.name)), QString::fromUtf8(c.base)) << c.name;
}

TEST(Z3dTextureSearch, ResultsAreCachedFoundOrNotAndEmptyBaseNamesAreNot)
{
    const QString dir = ZTest::scratchDir();
    Z3dMaterials::TextureCache cache;
    const QStringList& suffixes = Z3dMaterials::albedoSuffixes();
    EXPECT_TRUE(Z3dMaterials::findTextureByName("Rock", dir, suffixes, cache).isNull());
    // A search that finds nothing takes an entry as well, so materials sharing a name do not
    // search the folder again.
    EXPECT_EQ(cache.found.size(), 1);
    // A file written later is not seen by this load: the null was cached.
    writeFile(dir, "rock_albedo.png", pngBytes(solidImage(2, 2, Qt::red)));
    EXPECT_TRUE(Z3dMaterials::findTextureByName("Rock", dir, suffixes, cache).isNull());
    // A fresh load sees it.
    Z3dMaterials::TextureCache fresh;
    EXPECT_FALSE(Z3dMaterials::findTextureByName("Rock", dir, suffixes, fresh).isNull());

    // These names have an empty base, which would match far too many files. They return null
    // before anything is stored, so the cache stays empty.
    Z3dMaterials::TextureCache untouched;
    EXPECT_TRUE(Z3dMaterials::findTextureByName("123", dir, suffixes, untouched).isNull());
    EXPECT_TRUE(Z3dMaterials::findTextureByName("..", dir, suffixes, untouched).isNull());
    EXPECT_TRUE(Z3dMaterials::findTextureByName("", dir, suffixes, untouched).isNull());
    EXPECT_TRUE(untouched.found.isEmpty());
}

TEST(Z3dTextureSearch, UnreadableMatchLetsTheNextFileBeTried)
{
    const QString dir = ZTest::scratchDir();
    // Fits by name and suffix but does not decode; the search has to go on to bark_color.png
    // rather than end with a null image.
    writeFile(dir, "maps/bark_albedo.png", "not an image");
    writeFile(dir, "maps/bark_color.png", pngBytes(solidImage(2, 2, Qt::yellow)));
    Z3dMaterials::TextureCache cache;
    const QImage image = Z3dMaterials::findTextureByName("Bark", dir, Z3dMaterials::albedoSuffixes(), cache);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::yellow));
}

TEST(Z3dTextureSearch, EmbeddedTexturesAreFoundByIndex)
{
    SceneBuilder builder;
    // The sides differ so that a swapped width and height would show, and the low alpha has to
    // survive the conversion.
    builder.addCompressed(pngBytes(solidImage(3, 2, QColor(1, 2, 3, 4))));
    const QString dir = ZTest::scratchDir();
    const QImage found = Z3dMaterials::loadTexture(aiString("*0"), *builder.scene, dir);
    ASSERT_FALSE(found.isNull());
    EXPECT_EQ(found.size(), QSize(3, 2));
    EXPECT_EQ(found.format(), QImage::Format_RGBA8888);
    // One past the last texture, a negative index, a number too large for 32 bits and an empty
    // path: each gives a null image instead of reaching outside the array.
    for (const char* path : {"*1", "*-1", "*99999999999", ""})
        EXPECT_TRUE(Z3dMaterials::loadTexture(aiString(path), *builder.scene, dir).isNull()) << path;
    // Bytes that are no image leave the map null.
    SceneBuilder broken;
    // Begins like a PNG, so it fails in decoding rather than in being recognised.
    broken.addCompressed("\x89PNG\r\n\x1a\n garbage");
    EXPECT_TRUE(Z3dMaterials::loadTexture(aiString("*0"), *broken.scene, dir).isNull());
}

// A material may name an embedded picture by the file it was taken from, as
// FBX files do: by the name after the last slash of either kind, on either
// side, whether the picture is a compressed file or raw texels. The picture
// the model carries wins over a file of that name beside it, and a name that
// leads out of the folder reads nothing outside it.
TEST(Z3dTextureSearch, EmbeddedTexturesAreFoundByTheirFileName)
{
    const QString root = ZTest::scratchDir();
    const QString dir = QDir(root).filePath("model");
    writeFile(dir, "paper.png", pngBytes(solidImage(2, 2, Qt::blue)));
    writeFile(dir, "other.png", pngBytes(solidImage(2, 2, Qt::green)));
    writeFile(root, "outside.png", pngBytes(solidImage(2, 2, Qt::blue)));
    const QColor carried(10, 120, 230);
    // Files beside the model are blue or green and the embedded picture has a colour of its own,
    // so the colour read tells which source won. In the last case the name ends in a slash,
    // leaving nothing after it to match an embedded picture, and the path leads out of the folder,
    // so no image results.
    struct Case
    {
        const char* embeddedAs;
        const char* named;
        bool raw;
        QColor expected; // invalid: no picture
    } cases[] = {
        {"paper.png", "paper.png", false, carried},
        {"paper.png", "paper.png", true, carried},
        {"U:/Some/Absolute/Path/paper.png", "paper.png", false, carried},
        {"paper.png", "U:\\Some\\paper.png", true, carried},
        {"C:\\art\\paper.png", "/elsewhere/paper.png", false, carried},
        {"../outside.png", "../outside.png", false, carried},
        // Another name: the file beside the model, as before.
        {"paper.png", "other.png", false, QColor(Qt::green)},
        {"", "other.png", false, QColor(Qt::green)},
        // Names differ in letter case: not the embedded one.
        {"Paper.PNG", "paper.png", false, QColor(Qt::blue)},
        {"outside.png", "../outside.png/", false, QColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.embeddedAs) + " / " + c.named + (c.raw ? " raw" : ""));
        SceneBuilder builder;
        // An unnamed red picture takes index 0. No case expects red, so falling back to the first
        // embedded texture would be noticed.
        builder.addCompressed(pngBytes(solidImage(2, 2, Qt::red)));
        if (c.raw)
            builder.addTexels(solidImage(3, 2, carried));
        else
            builder.addCompressed(pngBytes(solidImage(3, 2, carried)));
        // Index 1 is the picture just added, in either form.
        builder.textures[1]->mFilename.Set(c.embeddedAs);
        const QImage image = Z3dMaterials::loadTexture(aiString(c.named), *builder.scene, dir);
        ASSERT_EQ(image.isNull(), !c.expected.isValid());
        if (!image.isNull()) {
            EXPECT_EQ(image.format(), QImage::Format_RGBA8888);
            EXPECT_EQ(image.pixelColor(0, 0), c.expected);
        }
    }
    // A picture carried under the name that does not decode is no picture:
    // the file beside of that name is not taken for it.
    SceneBuilder broken;
    broken.addCompressed("\x89PNG\r\n\x1a\n garbage");
    // The name matches, so this picture is chosen and its failure is final, although a readable
    // paper.png lies in the folder.
    broken.textures[0]->mFilename.Set("paper.png");
    EXPECT_TRUE(Z3dMaterials::loadTexture(aiString("paper.png"), *broken.scene, dir).isNull());
}

TEST(Z3dTextureSearch, TexturePathsStayInsideTheModelsFolder)
{
    const QString root = ZTest::scratchDir();
    // Three levels deep, so that "../../../etc/x.png" leads to the red file that does exist under
    // the root: what refuses it is the folder rule, not a missing file.
    const QString model = QDir(root).filePath("a/b/model");
    QDir().mkpath(model);
    writeFile(root, "etc/x.png", pngBytes(solidImage(2, 2, Qt::red)));
    writeFile(root, "outside/secret.png", pngBytes(solidImage(2, 2, Qt::red)));
    writeFile(model, "sub/deep/inside.png", pngBytes(solidImage(2, 2, Qt::green)));
    writeFile(model, "../textures/near.png", pngBytes(solidImage(2, 2, Qt::blue)));
    writeFile(model, "images/win.png", pngBytes(solidImage(2, 2, Qt::cyan)));
    const aiScene scene;
    const QString secret = QDir(root).filePath("outside/secret.png");
    // A path with ".." is accepted when it ends up inside the folder, as
    // "sub/../sub/deep/inside.png" does. Absolute paths from another machine load because win.png
    // is found by its file name within the model's folder.
    struct Case
    {
        QString path;
        bool loads;
    } cases[] = {
        {"../../etc/x.png", false},
        {"../../../etc/x.png", false},
        {secret, false},
        {"sub/deep/inside.png", true},
        {"sub/../sub/deep/inside.png", true},
        // A folder beside the model's is outside it.
        {"near.png", false},
        {"C:\\Users\\me\\art\\win.png", true},
        {"/somewhere/else/images/win.png", true},
        {"..", false},
    };
    for (const Case& c : cases) {
        const QImage image = Z3dMaterials::loadTexture(aiString(c.path.toStdString()), scene, model);
        EXPECT_EQ(!image.isNull(), c.loads) << c.path.toStdString();
        if (!image.isNull()) {
            // Red is used for the files outside the model's folder, so no loaded image may show
            // it.
            EXPECT_NE(image.pixelColor(0, 0), QColor(Qt::red)) << c.path.toStdString();
        }
    }
}

// An uncompressed TGA stands as its header says: rows from the bottom up
// unless it says from the top, past its identification field, with alpha at
// 32 bits a pixel; one shorter than its header declares is no picture.
TEST(Z3dTextureSearch, TgaTexturesStandAsTheirHeaderSays)
{
    // One pixel wide, two high: the first row stored is red, the second blue.
    const auto tga = [](int bits, char descriptor, const QByteArray& id) {
        // The fixed header of 18 bytes: the length of the identification field at 0, type 2 for
        // uncompressed true colour at 2, the low bytes of width and height at 12 and 14, bits a
        // pixel at 16 and the descriptor at 17. The other bytes stay 0.
        QByteArray bytes(18, '\0');
        bytes[0] = char(id.size());
        bytes[2] = 2;
        bytes[12] = 1;
        bytes[14] = 2;
        bytes[16] = char(bits);
        bytes[17] = descriptor;
        bytes += id;
        for (const QColor& c : {QColor(255, 0, 0, 128), QColor(0, 0, 255, 128)}) {
            // The format stores blue first, then green and red.
            bytes.append(char(c.blue())).append(char(c.green())).append(char(c.red()));
            if (bits == 32)
                bytes.append(char(c.alpha()));
        }
        return bytes;
    };
    const QString dir = ZTest::scratchDir();
    const aiScene scene;
    // Bit 0x20 of the descriptor says that rows start at the top; without it the first stored row,
    // red, is the bottom one and blue shows above. In 0x28 the added 8 is the number of alpha
    // bits. At 24 bits no alpha is stored, so the pixels are opaque. The short file has 23 of its
    // 18 + 2 * 3 = 24 bytes.
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QColor top; // invalid: no picture
    } cases[] = {
        {"bottom up", tga(24, 0, {}), QColor(0, 0, 255)},
        {"top down", tga(24, 0x20, {}), QColor(255, 0, 0)},
        {"with an id field", tga(24, 0x20, "made by hand"), QColor(255, 0, 0)},
        {"with alpha", tga(32, 0x28, {}), QColor(255, 0, 0, 128)},
        {"short", tga(24, 0, {}).chopped(1), QColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir, "t.tga", c.bytes);
        const QImage image = Z3dMaterials::loadTexture(aiString("t.tga"), scene, dir);
        ASSERT_EQ(image.isNull(), !c.top.isValid());
        if (!image.isNull()) {
            EXPECT_EQ(image.size(), QSize(1, 2));
            EXPECT_EQ(image.pixelColor(0, 0), c.top);
        }
    }
}

TEST(Z3dTextureSearch, RawTexturePathNeverReadsPastItsProperty)
{
    const QString dir = ZTest::scratchDir();
    writeFile(dir, "gloss.png", pngBytes(solidImage(2, 2, Qt::magenta)));
    const aiScene scene;
    // The property holds a four-byte length and then the text, with no closing zero. A length of
    // 100000 must be cut to the 9 bytes that are there, while a length of 3 must be obeyed
    // although more text follows.
    struct Case
    {
        quint32 declared;
        QByteArray text;
        bool loads;
    } cases[] = {
        {9, "gloss.png", true}, {100000, "gloss.png", true}, // the stated length runs past the data
        {3, "gloss.png", false}, // "glo" names nothing
    };
    for (const Case& c : cases) {
        QByteArray data(reinterpret_cast<const char*>(&c.declared), 4);
        data += c.text;
        aiMaterial m;
        // Added as raw bytes because the string form of AddProperty would write a correct length
        // itself.
        m.AddBinaryProperty(data.constData(), unsigned(data.size()), "$raw.ShininessExponent|file", 0, 0, aiPTI_String);
        const Z3dMesh mesh = read(m, false, scene, dir);
        EXPECT_EQ(!mesh.roughTex.isNull(), c.loads) << c.declared;
        // A roughness map sets the factor to 1 so that its values count in full; without it the
        // default 0.5 stays.
        EXPECT_EQ(mesh.roughness, c.loads ? 1.f : 0.5f);
    }
}

// ---- scene walk ----

namespace {

// Builds a mesh of one triangle and one line, with tangents and bitangents on request so that one
// can be present without the other. The caller hands the mesh to a scene, whose destructor frees
// it and its arrays.
aiMesh* triangleMesh(bool tangents, bool bitangents)
{
    auto* mesh = new aiMesh;
    mesh->mNumVertices = 3;
    mesh->mVertices = new aiVector3D[3]{{0, 0, 0}, {2, 0, 0}, {0, 4, 0}};
    if (tangents)
        mesh->mTangents = new aiVector3D[3]{{1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    if (bitangents)
        mesh->mBitangents = new aiVector3D[3]{{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    mesh->mNumFaces = 2;
    mesh->mFaces = new aiFace[2];
    mesh->mFaces[0].mNumIndices = 3;
    mesh->mFaces[0].mIndices = new unsigned[3]{0, 1, 2};
    // A line primitive is appended as it is.
    mesh->mFaces[1].mNumIndices = 2;
    mesh->mFaces[1].mIndices = new unsigned[2]{2, 0};
    mesh->mMaterialIndex = 7; // out of range: the default material
    return mesh;
}

} // namespace

TEST(Z3dSceneWalk, AMeshPlacedBySeveralNodesIsKeptOnceWithEachPlacement)
{
    aiScene scene;
    scene.mNumMeshes = 2;
    // Mesh 0 has tangents alone, mesh 1 has both.
    scene.mMeshes = new aiMesh* [2] { triangleMesh(true, false), triangleMesh(true, true) };
    scene.mRootNode = new aiNode("root");
    scene.mRootNode->mNumMeshes = 1;
    // The root draws mesh 1 and the children mesh 0, so the order of the result shows that it
    // follows the walk through the tree, not the scene's mesh array.
    scene.mRootNode->mMeshes = new unsigned[1]{1};
    auto* a = new aiNode("a");
    auto* b = new aiNode("b");
    for (aiNode* node : {a, b}) {
        node->mNumMeshes = 1;
        node->mMeshes = new unsigned[1]{0};
    }
    b->mTransformation = aiMatrix4x4::Translation(aiVector3D(10, 0, 0), b->mTransformation);
    aiNode* children[] = {a, b};
    // Copies the pointers out of the local array; from here on the root owns both children.
    scene.mRootNode->addChildren(2, children);

    Z3dModel model;
    Z3dSceneWalk::readScene(scene, ZTest::scratchDir(), false, model);
    ASSERT_EQ(model.meshes.size(), 2);
    // Root first (mesh 1, with bitangents), then mesh 0 once, placed by both
    // children.
    EXPECT_EQ(model.meshes[0].vertices[0].tangent[0], 1.f);
    // A single entry holding the identity, since the root has no transformation of its own.
    EXPECT_EQ(model.meshes[0].placements, QList<QMatrix4x4>{QMatrix4x4()});
    const Z3dMesh& shared = model.meshes[1];
    for (const Z3dVertex& v : shared.vertices)
        EXPECT_EQ(v.tangent[0], 0.f) << "a tangent without a bitangent is dropped";
    // The mesh's line is left out: the view draws triangles only.
    EXPECT_EQ(shared.indices, (QList<quint32>{0, 1, 2}));
    expectVec(shared.albedo, 0.8f, 0.8f, 0.8f, "default material");
    EXPECT_EQ(shared.alphaMode, 0);
    QMatrix4x4 moved;
    moved.translate(10, 0, 0);
    EXPECT_EQ(shared.placements, (QList<QMatrix4x4>{QMatrix4x4(), moved}));
    // The vertices stay where the mesh has them; the bounds take in both
    // placements.
    EXPECT_EQ(shared.vertices[1].position[0], 2.f);
    // The triangle spans 0 to 2 in x and 0 to 4 in y; with the copy moved by 10 the box is 12 by
    // 4, so the centre is (6, 2, 0) and the radius half the diagonal, sqrt(144 + 16) / 2.
    expectVec(model.center, 6, 2, 0, "centre");
    EXPECT_NEAR(model.radius, std::sqrt(144.f + 16.f) / 2, 1e-5);
}

namespace {

// A unit square of two triangles sharing the diagonal from corner 0 to corner 2. Its normals face
// +z so that a test can see whether a node's rotation reaches them. The scene that receives it
// must own it.
aiMesh* squareMesh(unsigned material)
{
    auto* mesh = new aiMesh;
    mesh->mNumVertices = 4;
    mesh->mVertices = new aiVector3D[4]{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh->mNormals = new aiVector3D[4]{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh->mNumFaces = 2;
    mesh->mFaces = new aiFace[2];
    for (int f = 0; f < 2; ++f) {
        mesh->mFaces[f].mNumIndices = 3;
        mesh->mFaces[f].mIndices = f == 0 ? new unsigned[3]{0, 1, 2} : new unsigned[3]{0, 2, 3};
    }
    mesh->mMaterialIndex = material;
    return mesh;
}

} // namespace

TEST(Z3dSceneWalk, TrianglesPlacedOnceStandWhereTheirNodePutsThemJoinedByMaterial)
{
    aiScene scene;
    scene.mNumMeshes = 3;
    // The first two share material 0 and are to be joined; the third has the red material and
    // stays apart.
    scene.mMeshes = new aiMesh* [3] { squareMesh(0), squareMesh(0), squareMesh(1) };
    scene.mNumMaterials = 2;
    scene.mMaterials = new aiMaterial* [2] { new aiMaterial, new aiMaterial };
    const aiColor4D red(1, 0, 0, 1);
    scene.mMaterials[1]->AddProperty(&red, 1, AI_MATKEY_COLOR_DIFFUSE);
    scene.mRootNode = new aiNode("root");
    aiNode* children[3];
    for (unsigned i = 0; i < 3; ++i) {
        children[i] = new aiNode("part");
        children[i]->mNumMeshes = 1;
        children[i]->mMeshes = new unsigned[1]{i};
        // Turned a quarter round y and moved i * 5 along x.
        aiMatrix4x4 turn;
        aiMatrix4x4::RotationY(float(M_PI / 2), turn);
        aiMatrix4x4 move;
        aiMatrix4x4::Translation(aiVector3D(5.f * float(i), 0, 0), move);
        // The right factor acts first: the square is turned about its own origin, then moved. The
        // other order would swing the shift along x round into z.
        children[i]->mTransformation = move * turn;
    }
    scene.mRootNode->addChildren(3, children);

    Z3dModel model;
    Z3dSceneWalk::readScene(scene, ZTest::scratchDir(), false, model);
    ASSERT_EQ(model.meshes.size(), 2);
    const Z3dMesh& joined = model.meshes[0];
    EXPECT_TRUE(joined.placements.isEmpty());
    ASSERT_EQ(joined.vertices.size(), 8);
    // The second square's indices are raised by the 4 vertices before it: 0, 2, 3 becomes 4, 6, 7.
    EXPECT_EQ(joined.indices, (QList<quint32>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    // (1, 0, 0) turned to (0, 0, -1), then moved; the normal turned with it.
    EXPECT_NEAR(joined.vertices[5].position[0], 5.f, 1e-5);
    EXPECT_NEAR(joined.vertices[5].position[2], -1.f, 1e-5);
    EXPECT_NEAR(joined.vertices[5].normal[0], 1.f, 1e-5);
    EXPECT_NEAR(joined.vertices[5].normal[2], 0.f, 1e-5);
    expectVec(model.meshes[1].albedo, 1, 0, 0, "its own material");
    EXPECT_NEAR(model.meshes[1].vertices[0].position[0], 10.f, 1e-5);
    // Turned squares are flat in x and stand at 0, 5 and 10; y runs from 0 to 1 and z from -1 to
    // 0.
    expectVec(model.center, 5.f, 0.5f, -0.5f, "centre");
}

TEST(Z3dSceneWalk, ATreeThatPlacesTooMuchGivesAnErrorAndNoMeshes)
{
    // Two limits, each tested apart: the number of placements, where the limit itself is still
    // accepted, and the triangles they add up to. 20,000 * 840 is 16,800,000, just above 2^24 =
    // 16,777,216, although the mesh itself is small.
    const struct
    {
        const char* label;
        unsigned nodes;
        unsigned faces;
        bool loads;
    } cases[] = {
        {"as many placements as taken", unsigned(Z3dModelStream::kMaxPlacements), 2, true},
        {"one placement more", unsigned(Z3dModelStream::kMaxPlacements) + 1, 2, false},
        // 20,000 placements of 840 triangles pass 2^24.
        {"too many triangles", unsigned(Z3dModelStream::kMaxPlacements), 840, false},
    };
    for (const auto& c : cases) {
        aiScene scene;
        scene.mNumMeshes = 1;
        scene.mMeshes = new aiMesh* [1] { squareMesh(0) };
        if (c.faces > 2) {
            aiMesh& mesh = *scene.mMeshes[0];
            // Deleting the faces frees their index arrays too, through aiFace's destructor. The
            // new faces all reuse the corners 0, 1, 2, because only their number matters here.
            delete[] mesh.mFaces;
            mesh.mNumFaces = c.faces;
            mesh.mFaces = new aiFace[mesh.mNumFaces];
            for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
                mesh.mFaces[f].mNumIndices = 3;
                mesh.mFaces[f].mIndices = new unsigned[3]{0, 1, 2};
            }
        }
        scene.mRootNode = new aiNode("root");
        // Holds the pointers until addChildren has copied them; the nodes then belong to the root.
        std::vector<aiNode*> children(c.nodes);
        for (aiNode*& child : children) {
            child = new aiNode("part");
            child->mNumMeshes = 1;
            child->mMeshes = new unsigned[1]{0};
        }
        scene.mRootNode->addChildren(c.nodes, children.data());
        Z3dModel model;
        Z3dSceneWalk::readScene(scene, ZTest::scratchDir(), false, model);
        // A refused tree must leave an error text and no meshes, not the part read before the
        // limit was met.
        EXPECT_EQ(model.error.isEmpty(), c.loads) << c.label << ": " << model.error.toStdString();
        EXPECT_EQ(model.meshes.isEmpty(), !c.loads) << c.label;
        if (!c.loads)
            EXPECT_EQ(model.radius, 1.f) << c.label;
        else
            EXPECT_EQ(model.meshes[0].placements.size(), Z3dModelStream::kMaxPlacements);
    }
}

TEST(Z3dSceneWalk, TreeWithoutMeshReferencesKeepsTheStartValues)
{
    aiScene scene;
    scene.mNumMeshes = 1;
    // The mesh is in the scene but no node refers to it, so it is not drawn. That is no error, and
    // the bounds keep their start values instead of being worked out from an empty box.
    scene.mMeshes = new aiMesh* [1] { triangleMesh(false, false) };
    scene.mRootNode = new aiNode("root");
    Z3dModel model;
    Z3dSceneWalk::readScene(scene, ZTest::scratchDir(), true, model);
    EXPECT_TRUE(model.meshes.isEmpty());
    EXPECT_EQ(model.radius, 1.f);
    EXPECT_EQ(model.center, QVector3D(0, 0, 0));
    EXPECT_TRUE(model.error.isEmpty());
}
