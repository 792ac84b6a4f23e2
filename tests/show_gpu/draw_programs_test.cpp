// The show's drawing programs on small float targets: the lit scene's light, normal mapping,
// cone-traced reflection, glow and fog against a CPU reference; the screens; the cloud march
// against a CPU march of the same noise; the letterbox blit and the title's placement.
#include <cmath>
#include <random>

#include "gpu/geometry.h"
#include "runtime/vector_kit.h"
#include "scene/mesh.h"
#include "show_shader_fixture.h"

namespace ruvo::testing {
namespace {

Vec3 operator+(Vec3 a, Vec3 b) { return add(a, b); }
Vec3 operator-(Vec3 a, Vec3 b) { return subtract(a, b); }
Vec3 operator*(Vec3 a, float s) { return scale(a, s); }
float saturate(float v) { return std::clamp(v, 0.0f, 1.0f); }

// A square in the plane z = 0.5 covering the whole viewport when the matrices are identities,
// with one normal and one pair of colours.
class Square : public Mesh {
 public:
  Square(Vec3 normal, Vec4 diffuse, Vec4 emissive) {
    const Vec3 corners[4] = {{-1, -1, 0.5f}, {-1, 1, 0.5f}, {1, -1, 0.5f}, {1, 1, 0.5f}};
    const int order[2][3] = {{0, 1, 2}, {2, 1, 3}};
    for (const auto& face : order) {
      Triangle triangle = {};
      for (int i = 0; i < 3; ++i) {
        MeshVertex& v = triangle.v[i];
        v.Pos = corners[face[i]];
        v.Normal = normal;
        v.TexCoord = {v.Pos.x * 0.5f + 0.5f, v.Pos.y * 0.5f + 0.5f};
        v.ColorDiffuse = diffuse;
        v.ColorEmissive = emissive;
      }
      Append(triangle);
    }
  }
};

class DrawProgramTest : public ShowShaderTest {
 protected:
  void SetUp() override {
    ShowShaderTest::SetUp();
    if (IsSkipped()) return;
    RasterizerDesc desc = defaultRasterizerDesc();
    desc.cullMode = CullMode::None;
    noCull = std::make_unique<RasterizerState>(gpu());
    ASSERT_TRUE(noCull->Create(&desc));
  }

  // Clears the target to `clear`, draws the geometry with the program, reads the target back.
  Image draw(ShaderProgram& program, Geometry& geometry, RenderTarget& output, Rgba clear = {}) {
    output.ClearColor(&clear.r);
    output.BindAsTarget(nullptr);
    noCull->Bind();
    program.Apply();
    geometry.Bind();
    geometry.Draw();
    context()->SetRasterizerState(nullptr);
    device->BindBackBuffer(nullptr);
    return read(output);
  }

  std::unique_ptr<Texture3D> uniformVolume(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> texels(4 * 4 * 4 * 4);
    for (size_t i = 0; i < texels.size(); i += 4) {
      texels[i] = r, texels[i + 1] = g, texels[i + 2] = b, texels[i + 3] = a;
    }
    auto volume = std::make_unique<Texture3D>(gpu());
    EXPECT_TRUE(volume->Create(4, 4, 4, GpuFormat::R8G8B8A8Unorm,
                               TextureFlags::RenderTarget | TextureFlags::UnorderedAccess,
                               texels.data()));
    volume->GenerateMips();
    return volume;
  }

  std::unique_ptr<RasterizerState> noCull;
};

// ---- LitProgram ----

struct LitScene {
  Vec3 normal;
  Rgba normalMap;  // the texel of a uniform normal map
  Vec4 diffuse, emissive;
  Vec3 camera, light;
  float fogStart;  // v2FogDistance.x
  uint8_t voxel[4];
  float reflectionStrength;
};

constexpr Vec3 kAttenuation = {0.2f, 0.5f, 0.3f};
constexpr Rgba kFogColour = {0.05f, 0.1f, 0.1f, 1.0f};
constexpr float kFogPower = 1.5f;

// The lit colour at a point of the square, written from the program's description. The voxel
// volume is uniform, so every cone meets the same colour at its first sample: the reflection is
// that colour when the voxels are opaque and nothing when they are empty.
Rgba litReference(const LitScene& s, Vec3 world) {
  const Vec3 n = normalize(s.normal);
  const Vec3 tangent = cross(n, {0, 1, 0});
  const Vec3 binormal = cross(n, tangent);
  const Vec3 map = {s.normalMap.r * 2 - 1, s.normalMap.g * 2 - 1, 0};
  const Vec3 normal = normalize(n + tangent * map.x - binormal * map.y);
  const float camDistance = length(s.camera - world);
  const Vec3 toPixel = world - s.light;
  const float d = length(toPixel);
  const float attenuation = 1 / (kAttenuation.x + kAttenuation.y * d + kAttenuation.z * d * d);
  const float diffuse = saturate(dot(normal, normalize(toPixel) * -1));
  const Vec3 half = normalize(normalize(s.camera - world) + normalize(s.light - world));
  const float specular = std::pow(saturate(dot(normal, half)), 32.0f);
  const float reflection = s.voxel[3] == 255 ? s.reflectionStrength : 0.0f;
  const float fog = std::pow(saturate(camDistance / s.fogStart), kFogPower) * kFogColour.a;
  float out[3];
  const float diffuseColour[3] = {s.diffuse.x, s.diffuse.y, s.diffuse.z};
  const float glow[3] = {s.emissive.x, s.emissive.y, s.emissive.z};
  for (int c = 0; c < 3; ++c) {
    float colour = diffuse * attenuation * diffuseColour[c] + diffuse * attenuation * specular +
                   s.voxel[c] / 255.0f * reflection;
    colour += (glow[c] - colour) * s.emissive.w;
    out[c] = colour + (kFogColour[c] - colour) * fog;
  }
  return {out[0], out[1], out[2], 1};
}

TEST_F(DrawProgramTest, LitProgramMatchesItsDescription) {
  const LitScene scenes[] = {
      // Lit from the front, flat normal map, empty volume.
      {{0, 0, -1},
       {0.5f, 0.5f, 1, 1},
       {0.8f, 0.6f, 0.4f, 1},
       {0, 0, 0, 0},
       {0.2f, 0.1f, -2},
       {0.5f, 0.4f, -1},
       10,
       {0, 0, 0, 0},
       1},
      // The normal map tilts the normal along the tangent and against the binormal.
      {{0, 0, -1},
       {0.9f, 0.2f, 1, 1},
       {0.8f, 0.6f, 0.4f, 1},
       {0, 0, 0, 0},
       {0.2f, 0.1f, -2},
       {-0.5f, 0.4f, -1},
       10,
       {0, 0, 0, 0},
       1},
      {{0.6f, 0.3f, -0.8f},
       {0.7f, 0.35f, 1, 1},
       {0.3f, 0.9f, 0.5f, 1},
       {0, 0, 0, 0},
       {-0.4f, 0.3f, -1.5f},
       {0.3f, -0.6f, -0.8f},
       10,
       {0, 0, 0, 0},
       1},
      // A normal along y has no tangent frame: the map changes nothing.
      {{0, 1, 0},
       {0.9f, 0.1f, 1, 1},
       {0.8f, 0.6f, 0.4f, 1},
       {0, 0, 0, 0},
       {0, 2, -1},
       {0.3f, 1.5f, 0},
       10,
       {0, 0, 0, 0},
       1},
      // Lit from behind; opaque voxels everywhere reflect their colour at the given strength.
      {{0, 0, -1},
       {0.5f, 0.5f, 1, 1},
       {0.8f, 0.6f, 0.4f, 1},
       {0, 0, 0, 0},
       {0, 0, -2},
       {0, 0, 5},
       1e6f,
       {51, 102, 153, 255},
       0.5f},
      // Full glow shows the emissive colour whatever the light and reflection.
      {{0, 0, -1},
       {0.5f, 0.5f, 1, 1},
       {0.8f, 0.6f, 0.4f, 1},
       {0.3f, 0.7f, 0.9f, 1},
       {0.2f, 0.1f, -2},
       {0.5f, 0.4f, -1},
       1e6f,
       {51, 102, 153, 255},
       1},
      // At the fog distance and beyond only the fog colour is left.
      {{0, 0, -1},
       {0.5f, 0.5f, 1, 1},
       {0.8f, 0.6f, 0.4f, 1},
       {0.3f, 0.7f, 0.9f, 0.5f},
       {0.2f, 0.1f, -12},
       {0.5f, 0.4f, -1},
       10,
       {51, 102, 153, 255},
       1},
  };
  constexpr uint32_t kSize = 8;
  auto lit = program(ShowShader::LitProgram);
  auto output = target(kSize, kSize);
  const Matrix4 identity = identityMatrix();
  lit->SetMatrix("matWorld", &identity.m[0][0]);
  lit->SetMatrix("matView", &identity.m[0][0]);
  lit->SetMatrix("matProjection", &identity.m[0][0]);
  const float voxelMin[3] = {-3, -3, 3}, voxelMax[3] = {3, 3, -3}, resolution[3] = {128, 128, 128};
  const float sampleOffset[3] = {0, 0, 0};
  lit->SetFloat3("v3VoxelMin", voxelMin);
  lit->SetFloat3("v3VoxelMax", voxelMax);
  lit->SetFloat3("v3VoxelResolution", resolution);
  lit->SetFloat3("v3VoxelSampleOffset", sampleOffset);
  lit->SetFloat3("v3LightAttenuation", &kAttenuation.x);
  lit->SetFloat4("v4FogColor", &kFogColour.r);
  lit->SetFloat("fStepCount", 32);
  lit->SetFloat("fStepSize", 0.03f);
  lit->SetFloat("fStepSizeIncrease", 1);
  lit->SetFloat("fRoughness", 0.1f);
  lit->SetFloat("fMaxMip", 2);
  lit->SetSampler("smpWrap", wrapSampler.get());
  lit->SetSampler("smpClamp", clampSampler.get());

  for (size_t index = 0; index < std::size(scenes); ++index) {
    const LitScene& s = scenes[index];
    Square square(s.normal, s.diffuse, s.emissive);
    MeshGeometry geometry(gpu(), lit->GetVertexShader());
    geometry.SetMesh(&square);
    ASSERT_TRUE(geometry.CreateBuffers());
    Image map(4, 4);
    map.fill(s.normalMap);
    auto normalMap = texture(map);
    auto voxels = uniformVolume(s.voxel[0], s.voxel[1], s.voxel[2], s.voxel[3]);
    const float fogDistance[2] = {s.fogStart, kFogPower};
    lit->SetFloat3("v3CameraPosition", &s.camera.x);
    lit->SetFloat3("v3LightPosition", &s.light.x);
    lit->SetFloat2("v2FogDistance", fogDistance);
    lit->SetFloat("fReflectionStrength", s.reflectionStrength);
    lit->SetTexture("texNormalMap", normalMap.get());
    lit->SetTexture("texVoxel", voxels.get());
    const Image result = draw(*lit, geometry, *output);
    lit->SetTexture("texVoxel", nullptr);
    lit->SetTexture("texNormalMap", nullptr);

    int failures = 0;
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x) {
        const Vec3 world = {(x + 0.5f) / kSize * 2 - 1, 1 - (y + 0.5f) / kSize * 2, 0.5f};
        const Rgba expected = litReference(s, world);
        for (int c = 0; c < 4; ++c) {
          if (std::fabs(result.at(x, y)[c] - expected[c]) > 2e-3f && failures++ < 4) {
            ADD_FAILURE() << "scene " << index << " texel " << x << "," << y << " channel " << c
                          << ": " << result.at(x, y)[c] << ", expected " << expected[c];
          }
        }
      }
    }
  }
}

// ---- LitProgram's cone march through a structured volume ----

// The first eight points of the lit program's disc, in the order the cones use them.
constexpr float kConeDisc[8][2] = {
    {0.7397233f, 0.1963606f},   {0.765049f, -0.298278f},    {-0.3758405f, 0.3607154f},
    {-0.3230772f, -0.1070815f}, {0.9631703f, 0.0597415f},   {-0.02451896f, 0.8124223f},
    {0.3058292f, -0.1531571f},  {-0.1182792f, -0.2795437f},
};

// A float volume and its mip levels as read back, sampled as the wrapping linear sampler does.
struct MipVolume {
  std::vector<uint32_t> sizes;
  std::vector<std::vector<float>> levels;

  Rgba trilinear(uint32_t level, const float uvw[3]) const {
    const int size = static_cast<int>(sizes[level]);
    float p[3], frac[3];
    int base[3];
    for (int axis = 0; axis < 3; ++axis) {
      p[axis] = uvw[axis] * size - 0.5f;
      base[axis] = static_cast<int>(std::floor(p[axis]));
      frac[axis] = p[axis] - base[axis];
    }
    float out[4] = {0, 0, 0, 0};
    for (int corner = 0; corner < 8; ++corner) {
      float weight = 1;
      int index[3];
      for (int axis = 0; axis < 3; ++axis) {
        const int high = (corner >> axis) & 1;
        weight *= high ? frac[axis] : 1 - frac[axis];
        index[axis] = ((base[axis] + high) % size + size) % size;
      }
      const float* texel =
          &levels[level][((size_t(index[2]) * size + index[1]) * size + index[0]) * 4];
      for (int c = 0; c < 4; ++c) out[c] += weight * texel[c];
    }
    return {out[0], out[1], out[2], out[3]};
  }
  Rgba sample(const float uvw[3], float lod) const {
    const float top = static_cast<float>(levels.size() - 1);
    lod = std::clamp(lod, 0.0f, top);
    const uint32_t low = static_cast<uint32_t>(lod);
    const uint32_t high = std::min(low + 1, static_cast<uint32_t>(top));
    const float f = lod - low;
    const Rgba a = trilinear(low, uvw), b = trilinear(high, uvw);
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f,
            a.a + (b.a - a.a) * f};
  }
};

struct ConeSettings {
  Vec3 boxMin, boxMax, resolution;
  float stepCount, stepSize, stepIncrease, roughness, maxMip;
};

// The march of one cone as the program describes it: off the surface by 2 sqrt 2 voxels, then
// front to back with the mip level rising along the ray.
Rgba coneMarch(const MipVolume& volume, const ConeSettings& s, Vec3 start, Vec3 direction) {
  const Vec3 box = s.boxMax - s.boxMin;
  const Vec3 voxel = {box.x / s.resolution.x, box.y / s.resolution.y, box.z / s.resolution.z};
  const float offset = 2.0f * std::sqrt(2.0f);
  Vec3 position = {start.x + direction.x * voxel.x * offset,
                   start.y + direction.y * voxel.y * offset,
                   start.z + direction.z * voxel.z * offset};
  Rgba acc = {0, 0, 0, 0};
  float step = s.stepSize;
  for (float i = 0; i < s.stepCount; i += 1) {
    const Vec3 relative = position - s.boxMin;
    const float uvw[3] = {saturate(relative.x / box.x), saturate(relative.y / box.y),
                          saturate(relative.z / box.z)};
    const Rgba v = volume.sample(uvw, i / s.stepCount * s.maxMip);
    const float keep = 1 - acc.a;
    acc = {acc.r + keep * v.r, acc.g + keep * v.g, acc.b + keep * v.b, acc.a + keep * v.a};
    if (acc.a >= 1) return acc;
    position = position + direction * step;
    step *= s.stepIncrease;
  }
  return acc;
}

// The mean of the eight cones around the reflected view ray: x-y turned by the disc point's x,
// y-z by its y, each times the roughness.
Rgba reflectionAt(const MipVolume& volume, const ConeSettings& s, Vec3 world, Vec3 camera,
                  Vec3 normal) {
  const Vec3 in = normalize(world - camera);
  const Vec3 r = normalize(in - normal * (2 * dot(in, normal)));
  Rgba sum = {0, 0, 0, 0};
  for (const auto& point : kConeDisc) {
    Vec3 d = r;
    const float a = point[0] * s.roughness, b = point[1] * s.roughness;
    d = {d.x * std::cos(a) - d.y * std::sin(a), d.x * std::sin(a) + d.y * std::cos(a), d.z};
    d = {d.x, d.y * std::cos(b) - d.z * std::sin(b), d.y * std::sin(b) + d.z * std::cos(b)};
    const Rgba c = coneMarch(volume, s, world, d);
    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b, sum.a + c.a};
  }
  return {sum.r / 8, sum.g / 8, sum.b / 8, sum.a / 8};
}

// Only the reflection lights the square (no diffuse colour, the light behind it, no glow, no
// fog), and the volume is a 32-cube of random colours at low opacity, so every cone gathers many
// voxels from several mip levels: the picture follows the rotation of each cone, where its march
// starts and which level each step reads.
TEST_F(DrawProgramTest, LitReflectionsMatchAConeMarchThroughAStructuredVolume) {
  constexpr uint32_t kSize = 8, kGrid = 32;
  std::vector<float> texels(size_t{kGrid} * kGrid * kGrid * 4);
  std::mt19937 generator(21);
  // Red, green and blue rise and fall along x, y and z with a period of 16 voxels (3 units), so
  // a cone's direction shows in its colour; the opacity is random, so each mip level differs
  // from the one above it. Colours are no brighter than the opacity, as in the show's volumes.
  for (uint32_t z = 0; z < kGrid; ++z) {
    for (uint32_t y = 0; y < kGrid; ++y) {
      for (uint32_t x = 0; x < kGrid; ++x) {
        float* texel = &texels[((size_t{z} * kGrid + y) * kGrid + x) * 4];
        const float alpha = (8 + (generator() & 0xFF) / 5) / 255.0f;
        const uint32_t at[3] = {x, y, z};
        for (int c = 0; c < 3; ++c) {
          const uint32_t ramp = at[c] % 16 < 8 ? at[c] % 16 : 16 - at[c] % 16;  // 0..8
          texel[c] = ramp * alpha / 8;
        }
        texel[3] = alpha;
      }
    }
  }
  Texture3D voxels(gpu());
  // Float texels, so that the filtering is exact enough to compare closely; the program reads
  // the show's RGBA8 volume the same way.
  ASSERT_TRUE(voxels.Create(kGrid, kGrid, kGrid, GpuFormat::R32G32B32A32Float,
                            TextureFlags::RenderTarget | TextureFlags::UnorderedAccess,
                            texels.data()));
  voxels.GenerateMips();
  MipVolume volume;
  for (uint32_t size = kGrid, level = 0; size >= 1; size /= 2, ++level) {
    volume.sizes.push_back(size);
    volume.levels.push_back(
        readBack<float>(voxels.GetResource(), level, size_t{size} * size * size * 4));
  }

  struct Case {
    Vec3 normal, camera;
    float roughness, maxMip;  // the static scene's, then the moving objects' materials
  };
  const Case cases[] = {
      {{0, 0, -1}, {0.2f, 0.1f, -2}, 0.1f, 2},
      {{0.6f, 0.3f, -0.8f}, {-0.4f, 0.3f, -1.5f}, 1.0f, 4},
      {{-0.3f, 0.8f, -0.5f}, {0.3f, -0.5f, -1}, 0.1f, 2},
  };
  auto lit = program(ShowShader::LitProgram);
  auto output = target(kSize, kSize);
  const Matrix4 identity = identityMatrix();
  lit->SetMatrix("matWorld", &identity.m[0][0]);
  lit->SetMatrix("matView", &identity.m[0][0]);
  lit->SetMatrix("matProjection", &identity.m[0][0]);
  ConeSettings settings = {{-3, -3, 3}, {3, 3, -3}, {128, 128, 128}, 32, 0.03f, 1, 0, 0};
  const float sampleOffset[3] = {0, 0, 0};
  lit->SetFloat3("v3VoxelMin", &settings.boxMin.x);
  lit->SetFloat3("v3VoxelMax", &settings.boxMax.x);
  lit->SetFloat3("v3VoxelResolution", &settings.resolution.x);
  lit->SetFloat3("v3VoxelSampleOffset", sampleOffset);
  lit->SetFloat3("v3LightAttenuation", &kAttenuation.x);
  lit->SetFloat4("v4FogColor", &kFogColour.r);
  const float noFog[2] = {1e6f, kFogPower};
  lit->SetFloat2("v2FogDistance", noFog);
  lit->SetFloat("fStepCount", settings.stepCount);
  lit->SetFloat("fStepSize", settings.stepSize);
  lit->SetFloat("fStepSizeIncrease", settings.stepIncrease);
  lit->SetFloat("fReflectionStrength", 1);
  lit->SetSampler("smpWrap", wrapSampler.get());
  lit->SetSampler("smpClamp", clampSampler.get());
  Image flat(4, 4);
  flat.fill({0.5f, 0.5f, 1, 1});
  auto normalMap = texture(flat);
  lit->SetTexture("texNormalMap", normalMap.get());
  lit->SetTexture("texVoxel", &voxels);

  for (size_t index = 0; index < std::size(cases); ++index) {
    const Case& c = cases[index];
    const Vec3 normal = normalize(c.normal);
    settings.roughness = c.roughness;
    settings.maxMip = c.maxMip;
    const Vec3 light = Vec3{0, 0, 0.5f} - normal * 10;  // behind the square: no diffuse light
    lit->SetFloat3("v3CameraPosition", &c.camera.x);
    lit->SetFloat3("v3LightPosition", &light.x);
    lit->SetFloat("fRoughness", c.roughness);
    lit->SetFloat("fMaxMip", c.maxMip);
    Square square(c.normal, {0, 0, 0, 1}, {0, 0, 0, 0});
    MeshGeometry geometry(gpu(), lit->GetVertexShader());
    geometry.SetMesh(&square);
    ASSERT_TRUE(geometry.CreateBuffers());
    const Image result = draw(*lit, geometry, *output);
    int failures = 0;

    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x) {
        const Vec3 world = {(x + 0.5f) / kSize * 2 - 1, 1 - (y + 0.5f) / kSize * 2, 0.5f};
        const Rgba expected = reflectionAt(volume, settings, world, c.camera, normal);
        for (int ch = 0; ch < 3; ++ch) {
          const float error = std::fabs(result.at(x, y)[ch] - expected[ch]);
          if (error > 2e-4f && failures++ < 4) {
            ADD_FAILURE() << "case " << index << " texel " << x << "," << y << " channel " << ch
                          << ": " << result.at(x, y)[ch] << ", expected " << expected[ch];
          }
        }
      }
    }
  }
  lit->SetTexture("texVoxel", nullptr);
  lit->SetTexture("texNormalMap", nullptr);
}

// ---- ScreenProgram, BlitProgram, TitleProgram ----

// Distinct colours per texel, some above 1, alpha varying.
Image labelledImage(uint32_t width, uint32_t height) {
  Image image(width, height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      float* texel = image.at(x, y);
      texel[0] = (x + 1) / float(width);
      texel[1] = (y + 1) / float(height);
      texel[2] = (x + y) % 3 == 0 ? 1.5f : 0.25f;
      texel[3] = 0.5f;
    }
  }
  return image;
}

TEST_F(DrawProgramTest, ScreenShowsItsPictureDimmed) {
  auto screen = program(ShowShader::ScreenProgram);
  QuadGeometry quad(gpu(), screen->GetVertexShader());
  ASSERT_TRUE(quad.CreateBuffers());
  const Image picture = labelledImage(4, 2);
  auto input = texture(picture);
  auto output = target(4, 2);
  const Matrix4 identity = identityMatrix();
  // The show flips the quad with a negative y scale, so the picture's top row is at the top.
  const Matrix4 flip = scalingMatrix(1, -1, 1);
  screen->SetMatrix("matWorld", &flip.m[0][0]);
  screen->SetMatrix("matView", &identity.m[0][0]);
  screen->SetMatrix("matProjection", &identity.m[0][0]);
  screen->SetFloat("fBrightnessCompensation", 0.5f);
  screen->SetTexture("texInput", input.get());
  screen->SetSampler("smp", pointSampler.get());
  const Image result = draw(*screen, quad, *output);
  screen->SetTexture("texInput", nullptr);
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_FLOAT_EQ(result.at(x, y)[c], picture.at(x, y)[c] * 0.5f) << x << "," << y;
      }
      EXPECT_FLOAT_EQ(result.at(x, y)[3], 1.0f);
    }
  }
}

TEST_F(DrawProgramTest, BlitFillsTheLetterboxWithTheWholePicture) {
  struct Case {
    float sizes[2];
    float blend;
    uint32_t left, top, width, height;  // the rectangle covered in the 16 x 8 target
  };
  const Case cases[] = {
      {{1, 1}, 1.0f, 0, 0, 16, 8},
      {{0.5f, 1}, 0.25f, 4, 0, 8, 8},  // pillar box
      {{1, 0.5f}, 0.0f, 0, 2, 16, 4},  // letterbox, fully transparent
  };
  auto blit = program(ShowShader::BlitProgram);
  QuadGeometry quad(gpu(), blit->GetVertexShader());
  ASSERT_TRUE(quad.CreateBuffers());
  const Image picture = labelledImage(16, 8);
  auto input = texture(picture);
  auto output = target(16, 8);
  const Rgba clear = {0.1f, 0.2f, 0.3f, 0.4f};
  for (const Case& c : cases) {
    blit->SetFloat2("v2Sizes", c.sizes);
    blit->SetFloat("fBlend", c.blend);
    blit->SetTexture("texInput", input.get());
    blit->SetSampler("smp", pointSampler.get());
    const Image result = draw(*blit, quad, *output, clear);
    blit->SetTexture("texInput", nullptr);
    for (uint32_t y = 0; y < 8; ++y) {
      for (uint32_t x = 0; x < 16; ++x) {
        const bool inside =
            x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.height;
        const float* texel = result.at(x, y);
        if (!inside) {
          EXPECT_FLOAT_EQ(texel[0], clear.r) << x << "," << y << " outside";
          continue;
        }
        // Point sampling of the whole picture squeezed into the rectangle, top row on top.
        const uint32_t sx = (2 * (x - c.left) + 1) * 16 / (2 * c.width);
        const uint32_t sy = (2 * (y - c.top) + 1) * 8 / (2 * c.height);
        for (int ch = 0; ch < 3; ++ch) {
          EXPECT_FLOAT_EQ(texel[ch], std::min(picture.at(sx, sy)[ch], 1.0f)) << x << "," << y;
        }
        EXPECT_FLOAT_EQ(texel[3], c.blend);
      }
    }
  }
}

// The title texture (rows stored bottom-up) on a 16:9 target: at scale 1.4 the line spans 1/1.4
// of the width, centred, keeps the texture's 8:1 proportions, reads the right way up, and fades.
TEST_F(DrawProgramTest, TitleIsCentredUprightAndFaded) {
  constexpr uint32_t kWidth = 320, kHeight = 180;
  Image title(64, 8);  // 8:1 like the show's 2048 x 256 texture; black border, white inside
  for (uint32_t y = 1; y < 7; ++y) {
    for (uint32_t x = 1; x < 63; ++x) {
      float* texel = title.at(x, y);
      texel[0] = texel[1] = texel[2] = 1.0f;
      texel[0] = y == 1 ? 0.0f : 1.0f;  // the bottom line of the text, stored first, is cyan
    }
  }
  auto titleProgram = program(ShowShader::TitleProgram);
  auto blit = program(ShowShader::BlitProgram);  // the show's full-screen quad is made on it
  QuadGeometry quad(gpu(), blit->GetVertexShader());
  ASSERT_TRUE(quad.CreateBuffers());
  auto input = texture(title);
  auto output = target(kWidth, kHeight);
  const float aspect[2] = {float(kWidth) / kHeight, 8};
  const float sizes[2] = {1, 1};
  titleProgram->SetFloat2("v2Sizes", sizes);
  titleProgram->SetFloat2("v2Aspect", aspect);
  titleProgram->SetFloat("fScale", 1.4f);
  titleProgram->SetFloat("fFade", 0.75f);
  titleProgram->SetTexture("texInput", input.get());
  titleProgram->SetSampler("smp", clampSampler.get());
  const Image result = draw(*titleProgram, quad, *output);
  titleProgram->SetTexture("texInput", nullptr);

  uint32_t left = kWidth, right = 0, top = kHeight, bottom = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const float* texel = result.at(x, y);
      EXPECT_FLOAT_EQ(texel[3], 1.0f);
      EXPECT_LE(texel[1], 0.75f + 1e-6f);
      if (texel[1] < 0.75f / 2) continue;  // the filtered edge is half lit at the border
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  // The lit texels of the texture (62 of 64 columns, 6 of 8 rows) at 1/1.4 of the width.
  const float spanX = kWidth / 1.4f * 62 / 64, spanY = kWidth / 1.4f / 8 * 6 / 8;
  EXPECT_NEAR(right - left + 1, spanX, 3.0f);
  EXPECT_NEAR((left + right + 1) / 2.0f, kWidth / 2.0f, 1.0f);
  EXPECT_NEAR(bottom - top + 1, spanY, 3.0f);
  EXPECT_NEAR((top + bottom + 1) / 2.0f, kHeight / 2.0f, 1.0f);
  // Upright: the texture's first row ends up at the bottom of the line.
  EXPECT_LT(result.at(kWidth / 2, bottom - 1)[0], 0.01f);
  EXPECT_NEAR(result.at(kWidth / 2, top + 2)[0], 0.75f, 1e-3f);
}

// ---- CloudProgram ----

struct CloudSettings {
  float steps = 32, scale = 0.25f, threshold = 0.6f, sharpness = 2.5f;
  float planes[2] = {2, 6};
  float brightness = 0.3f, noisiness = 0.8f;
};

float mod289(float x) { return x - std::floor(x * (1.0f / 289.0f)) * 289.0f; }
float permute(float x) { return mod289((x * 34.0f + 1.0f) * x); }

// The hashed value noise, written out per corner from its description.
float noise3d(Vec3 p) {
  const Vec3 a = {std::floor(p.x), std::floor(p.y), std::floor(p.z)};
  Vec3 f = p - a;
  f = {f.x * f.x * (3 - 2 * f.x), f.y * f.y * (3 - 2 * f.y), f.z * f.z * (3 - 2 * f.z)};
  auto corner = [&](int dx, int dy, int dz) {
    const float k1 = permute(a.x + dx);
    const float k2 = permute(k1 + a.y + dy);
    const float k = permute(k2 + a.z + dz);
    const float value = k * (1.0f / 41.0f);
    return value - std::floor(value);
  };
  auto lerp = [](float x, float y, float t) { return y * t + x * (1 - t); };
  float alongX[2][2];
  for (int dy = 0; dy < 2; ++dy) {
    for (int dz = 0; dz < 2; ++dz) alongX[dy][dz] = lerp(corner(0, dy, dz), corner(1, dy, dz), f.x);
  }
  return lerp(lerp(alongX[0][0], alongX[0][1], f.z), lerp(alongX[1][0], alongX[1][1], f.z), f.y);
}

TEST(CloudNoise, StaysInTheUnitRangeAndVaries) {
  float low = 1, high = 0;
  for (int i = 0; i < 2000; ++i) {
    const float value = noise3d({i * 0.37f - 300, i * 0.11f + 5, i * -0.23f});
    low = std::min(low, value), high = std::max(high, value);
  }
  EXPECT_GE(low, 0.0f);
  EXPECT_LT(high, 1.0f);
  EXPECT_GT(high - low, 0.5f);
}

// The march along one view ray, stopped at the first point behind `sceneDepth`.
float cloudAlpha(const CloudSettings& s, Vec3 origin, Vec3 direction, const Matrix4& viewProjection,
                 float sceneDepth) {
  const float stepLength = (s.planes[1] - s.planes[0]) / s.steps;
  float distance = s.planes[0], alpha = 0;
  for (float r = 0; r < s.steps; r += 1) {
    const Vec3 p = origin + direction * distance;
    const Vec4 projected = transform({p.x, p.y, p.z, 1}, viewProjection);
    if (sceneDepth < saturate(projected.z / projected.w)) break;
    float scale = s.scale, sum = 0, weight = 0.5f;
    for (int octave = 0; octave < 5; ++octave) {
      sum += noise3d(p * (1 / scale)) * weight;
      weight /= 4 + (1 - 4) * s.noisiness;
      scale /= 2;
    }
    alpha += saturate((sum - s.threshold) * s.sharpness) / s.steps * s.brightness;
    distance += stepLength;
  }
  return alpha;
}

TEST_F(DrawProgramTest, CloudMarchMatchesACpuMarchAndStopsAtTheScene) {
  constexpr uint32_t kWidth = 16, kHeight = 8;
  const CloudSettings s;
  const Matrix4 view = lookAtRH({-0.2f, -0.3f, 1.4f}, {0.3f, -0.2f, 0}, {0, 1, 0});
  const Matrix4 projection = perspectiveFovRH(0.4363323f, float(kWidth) / kHeight, 0.01f, 3000);
  Matrix4 inverseView, inverseProjection;
  ASSERT_TRUE(inverse(view, inverseView));
  ASSERT_TRUE(inverse(projection, inverseProjection));
  const Matrix4 viewProjection = multiply(view, projection);
  const Matrix4 inverseViewProjection = multiply(inverseProjection, inverseView);

  // The depth of the point 3 units along the central ray: the top half of the screen is
  // farther than the clouds, the bottom half nearer than 3 units, the last two rows nearer than
  // the first plane.
  auto rayThrough = [&](float clipX, float clipY, Vec3* origin, Vec3* direction) {
    *origin = transformCoord({clipX, clipY, 0}, inverseViewProjection);
    *direction = normalize(transformCoord({clipX, clipY, 1}, inverseViewProjection) - *origin);
  };
  Vec3 origin, direction;
  rayThrough(0, 0, &origin, &direction);
  const float depthAt3 = transformCoord(origin + direction * 3, viewProjection).z;
  const float depthAt1 = transformCoord(origin + direction * 1, viewProjection).z;
  Image depth(kWidth, kHeight);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      depth.at(x, y)[0] = y < kHeight / 2 ? 1.0f : y < kHeight - 2 ? depthAt3 : depthAt1;
    }
  }
  auto depthTexture = texture(depth);

  auto cloud = program(ShowShader::CloudProgram);
  auto blit = program(ShowShader::BlitProgram);
  QuadGeometry quad(gpu(), blit->GetVertexShader());
  ASSERT_TRUE(quad.CreateBuffers());
  cloud->SetMatrix("matView", &view.m[0][0]);
  cloud->SetMatrix("matProjection", &projection.m[0][0]);
  cloud->SetMatrix("matInvView", &inverseView.m[0][0]);
  cloud->SetMatrix("matInvProjection", &inverseProjection.m[0][0]);
  cloud->SetFloat("fCloudStepCount", s.steps);
  cloud->SetFloat("fCloudScale", s.scale);
  cloud->SetFloat("fCloudinessThreshold", s.threshold);
  cloud->SetFloat("fCloudEdgeSharpness", s.sharpness);
  cloud->SetFloat2("fCloudPlanes", s.planes);
  cloud->SetFloat("fCloudBrightness", s.brightness);
  cloud->SetFloat("fCloudNoisiness", s.noisiness);
  cloud->SetTexture("texDepth", depthTexture.get());
  cloud->SetSampler("smp", pointSampler.get());
  auto output = target(kWidth, kHeight);
  const Image result = draw(*cloud, quad, *output);
  cloud->SetTexture("texDepth", nullptr);

  float densest = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const float clipX = (x + 0.5f) / kWidth * 2 - 1, clipY = 1 - (y + 0.5f) / kHeight * 2;
      rayThrough(clipX, clipY, &origin, &direction);
      const float expected = cloudAlpha(s, origin, direction, viewProjection, depth.at(x, y)[0]);
      const float* texel = result.at(x, y);
      EXPECT_FLOAT_EQ(texel[0], 1.0f);
      EXPECT_FLOAT_EQ(texel[1], 1.0f);
      EXPECT_NEAR(texel[3], expected, 2e-3f) << x << "," << y;
      if (y >= kHeight - 2) {
        EXPECT_EQ(texel[3], 0.0f) << x << "," << y << " is before the clouds";
      }
      densest = std::max(densest, texel[3]);
    }
  }
  EXPECT_GT(densest, 0.01f) << "the view must cross some cloud";
}

}  // namespace
}  // namespace ruvo::testing
