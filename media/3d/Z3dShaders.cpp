/*
 * Supplies the GLSL sources for the two stages that draw a model. The vertex stage's outputs reach
 * the fragment stage by name and type, so a change to one of them has to be made in both strings.
 * A process-wide pointer, set through a test hook, can replace the fragment source; the vertex
 * source is fixed.
 */
#include "Z3dShaders.h"

#include "ZTestHooks.h"

namespace Z3dShaders {

// The locations 0 to 5 are a contract with the code that sets up the vertex attributes.
const char* vertexSource()
{
    // uUvMat acts before the flip and on the first coordinate set only; a v of 0.25 then becomes
    // 0.75. The tangent has its part along the normal removed, so that T, B and N stand at right
    // angles. N must remain the third column, because the fragment stage reads vTBN[2] when a mesh
    // has no normal texture.
    return R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord;
layout(location = 3) in vec3 aTangent;
layout(location = 4) in vec4 aColor;
layout(location = 5) in vec2 aTexCoord1;

uniform mat4 uMVP;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform mat3 uUvMat;

out vec3 vWorldPos;
out vec2 vTex;
out vec2 vTex1;
out vec4 vColor;
out mat3 vTBN;

void main()
{
    vec4 world = uModel * vec4(aPos, 1.0);
    vWorldPos = world.xyz;
    // Pictures are uploaded top row first, where OpenGL puts its v = 0;
    // models put v = 0 at the bottom row.
    vTex = (uUvMat * vec3(aTexCoord, 1.0)).xy;
    vTex.y = 1.0 - vTex.y;
    vTex1 = vec2(aTexCoord1.x, 1.0 - aTexCoord1.y);
    vColor = aColor;
    vec3 T = normalize(uNormalMat * aTangent);
    vec3 N = normalize(uNormalMat * aNormal);
    T = normalize(T - dot(T, N) * N);
    vec3 B = cross(N, T);
    vTBN = mat3(T, B, N);
    gl_Position = uMVP * vec4(aPos, 1.0);
}
)";
}

namespace {
// Null selects the built-in source. The text is not owned here.
const char* g_fragmentOverride = nullptr;
} // namespace

// The override is looked up on each call, so a new one reaches only callers that ask again.
const char* fragmentSource()
{
    if (g_fragmentOverride)
        return g_fragmentOverride;
    // Colour textures are raised to 2.2 for lighting in linear light (0.5 becomes about 0.22), and
    // the result goes back through 1/2.2 after the tone curve. Alpha mode 0 ends opaque; mode 1
    // with a cutoff of 0.5 drops a pixel of 0.4 and makes one of 0.6 opaque; other modes keep
    // their alpha. Roughness stays at 0.04 or more, since at 0 the GGX term can become 0/0. It
    // also picks the environment mip: 0.5 with 5 mips reads level 2. Without an environment, a
    // blend of sky and ground colours stands in.
    return R"(#version 330 core
in vec3 vWorldPos;
in vec2 vTex;
in vec2 vTex1;
in vec4 vColor;
in mat3 vTBN;

uniform sampler2D uAlbedoTex;
uniform bool uHasAlbedo;
uniform sampler2D uNormalTex;
uniform bool uHasNormal;
uniform sampler2D uRoughTex;
uniform bool uHasRough;
uniform sampler2D uMetalTex;
uniform bool uHasMetal;
uniform sampler2D uAoTex;
uniform bool uHasAO;
uniform sampler2D uEmissiveTex;
uniform bool uHasEmissive;
uniform bool uAoUseUv1;
uniform vec3 uAlbedo;
uniform vec3 uAlbedoFactor;
uniform float uMetallic;
uniform float uRoughness;
uniform int uAlphaMode;
uniform float uAlphaCutoff;
uniform float uOpacity;
uniform vec3 uEmissive;
uniform bool uIsGlass;

uniform vec3 uLightPos;
uniform vec3 uLightColor;
uniform float uKeyIntensity;
uniform vec3 uFillPos;
uniform float uFillIntensity;
uniform vec3 uSkyColor;
uniform vec3 uGroundColor;
uniform vec3 uEyePos;
uniform bool uHasEnv;
uniform samplerCube uIrradianceMap;
uniform samplerCube uPrefilteredMap;
uniform float uPrefilteredMips;

out vec4 fragColor;

const float PI = 3.14159265359;

float distributionGGX(vec3 N, vec3 H, float r)
{
    float a = r * r;
    float a2 = a * a;
    float d = max(dot(N, H), 0.0);
    float t = d * d * (a2 - 1.0) + 1.0;
    return a2 / (PI * t * t);
}

float geometrySchlick(float x, float r)
{
    float k = (r + 1.0) * (r + 1.0) / 8.0;
    return x / (x * (1.0 - k) + k);
}

vec3 fresnel(float c, vec3 F0)
{
    return F0 + (1.0 - F0) * pow(clamp(1.0 - c, 0.0, 1.0), 5.0);
}

void main()
{
    vec3 albedo = uHasAlbedo ? pow(texture(uAlbedoTex, vTex).rgb, vec3(2.2)) * uAlbedoFactor : uAlbedo;
    albedo *= vColor.rgb;

    float texA = uHasAlbedo ? texture(uAlbedoTex, vTex).a : 1.0;
    float alpha = texA * uOpacity * vColor.a;
    if (uAlphaMode == 1 && alpha < uAlphaCutoff)
        discard;
    if (uAlphaMode == 0 || uAlphaMode == 1)
        alpha = 1.0;

    float roughness = uRoughness * (uHasRough ? texture(uRoughTex, vTex).g : 1.0);
    float metallic = uMetallic * (uHasMetal ? texture(uMetalTex, vTex).b : 1.0);
    float ao = uHasAO ? texture(uAoTex, uAoUseUv1 ? vTex1 : vTex).r : 1.0;
    roughness = clamp(roughness, 0.04, 1.0);
    metallic = clamp(metallic, 0.0, 1.0);
    if (uIsGlass)
        roughness = min(roughness, 0.25);

    vec3 N = uHasNormal ? normalize(vTBN * (texture(uNormalTex, vTex).rgb * 2.0 - 1.0)) : normalize(vTBN[2]);
    vec3 V = normalize(uEyePos - vWorldPos);
    float NdV = max(dot(N, V), 0.0001);
    vec3 F0 = mix(vec3(0.04), albedo, metallic);

    vec3 L = normalize(uLightPos - vWorldPos);
    vec3 H = normalize(V + L);
    float NdL = max(dot(N, L), 0.0);
    vec3 Fk = fresnel(max(dot(H, V), 0.0), F0);
    vec3 wD = (1.0 - Fk) * (1.0 - metallic);
    float G = geometrySchlick(NdV, roughness) * geometrySchlick(NdL, roughness);
    vec3 specular = distributionGGX(N, H, roughness) * G * Fk / max(4.0 * NdV * NdL, 0.0001);
    vec3 Lo = (wD * albedo / PI + specular) * uLightColor * uKeyIntensity * NdL;

    vec3 Lf = normalize(uFillPos - vWorldPos);
    float NdLf = max(dot(N, Lf), 0.0);
    vec3 wDf = (1.0 - fresnel(NdV, F0)) * (1.0 - metallic);
    vec3 Lof = wDf * albedo / PI * uLightColor * uFillIntensity * NdLf;

    vec3 Fa = fresnel(NdV, F0);
    vec3 wDa = (1.0 - Fa) * (1.0 - metallic);
    vec3 ambient;
    if (uHasEnv) {
        ambient = wDa * albedo * texture(uIrradianceMap, N).rgb * ao;
        vec3 R = reflect(-V, N);
        float lod = roughness * (uPrefilteredMips - 1.0);
        vec3 prefiltered = textureLod(uPrefilteredMap, R, lod).rgb;
        const vec4 c0 = vec4(-1.0, -0.0275, -0.572, 0.022);
        const vec4 c1 = vec4(1.0, 0.0425, 1.04, -0.04);
        vec4 rc = roughness * c0 + c1;
        float a004 = min(rc.x * rc.x, exp2(-9.28 * NdV)) * rc.x + rc.y;
        vec2 AB = vec2(-1.04, 1.04) * a004 + rc.zw;
        ambient += prefiltered * (F0 * AB.x + AB.y) * ao;
    } else {
        float hemi = N.y * 0.5 + 0.5;
        ambient = wDa * albedo * mix(uGroundColor, uSkyColor, hemi) * ao;
        float s = roughness * roughness;
        vec3 R = reflect(-V, N);
        vec3 Rb = normalize(mix(R, N, s));
        vec3 envSample = mix(uGroundColor, uSkyColor, Rb.y * 0.5 + 0.5);
        ambient += Fa * envSample * mix(3.0, 0.5, s) * ao;
    }

    vec3 emission = uEmissive * (uHasEmissive ? pow(texture(uEmissiveTex, vTex).rgb, vec3(2.2)) : vec3(1.0));
    vec3 colour = ambient + Lo + Lof + emission;
    colour = clamp(colour * (2.51 * colour + 0.03) / (colour * (2.43 * colour + 0.59) + 0.14), 0.0, 1.0);
    colour = pow(colour, vec3(1.0 / 2.2));
    fragColor = vec4(colour, alpha);
}
)";
}

} // namespace Z3dShaders

// Keeps the pointer without copying the text, so source must stay valid for as long as
// fragmentSource may return it. Null brings the built-in shader back.
void ZTestHooks::set3dFragmentSource(const char* source)
{
    // The variable sits in an unnamed namespace, so this hook has to be defined in the same source
    // file.
    Z3dShaders::g_fragmentOverride = source;
}
