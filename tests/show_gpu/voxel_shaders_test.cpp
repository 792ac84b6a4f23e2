// The voxel programs: the merge of the moving objects' volume over the static one against a CPU
// reference, the voxelisation of a small mesh against a CPU rasterisation of its rule (each
// triangle projected along its dominant axis, the volume position truncated to a voxel), and the
// textured quad's picture laid into the volume the way its texture coordinates run.
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "gpu/geometry.h"
#include "scene/mesh.h"
#include "show_shader_fixture.h"

namespace ruvo::testing {
namespace {

// RGBA8 volumes as the show makes them: level 0 bytes, x fastest, then y, then z.
struct Volume {
  uint32_t width, height, depth;
  std::vector<uint8_t> texels;
  const uint8_t* at(uint32_t x, uint32_t y, uint32_t z) const {
    return &texels[((size_t{z} * height + y) * width + x) * 4];
  }
};

Volume randomVolume(uint32_t w, uint32_t h, uint32_t d, uint32_t seed, bool binaryAlpha) {
  Volume volume{w, h, d, std::vector<uint8_t>(size_t{w} * h * d * 4)};
  std::mt19937 generator(seed);
  for (size_t i = 0; i < volume.texels.size(); ++i) {
    const uint8_t value = static_cast<uint8_t>(generator() & 0xFF);
    const bool alpha = i % 4 == 3;
    // A dynamic volume is mostly empty or opaque, with the odd blended voxel.
    volume.texels[i] = alpha && binaryAlpha ? (value < 110 ? 0 : value < 220 ? 255 : value) : value;
  }
  return volume;
}

// A linear, clamped sample of level 0 at normalised (u, v, w), in 0..1 per channel.
std::array<float, 4> trilinear(const Volume& volume, float u, float v, float w) {
  const float p[3] = {u * volume.width - 0.5f, v * volume.height - 0.5f, w * volume.depth - 0.5f};
  const int size[3] = {static_cast<int>(volume.width), static_cast<int>(volume.height),
                       static_cast<int>(volume.depth)};
  std::array<float, 4> out = {0, 0, 0, 0};
  for (int corner = 0; corner < 8; ++corner) {
    float weight = 1;
    int index[3];
    for (int axis = 0; axis < 3; ++axis) {
      const float base = std::floor(p[axis]), frac = p[axis] - base;
      const int high = (corner >> axis) & 1;
      weight *= high ? frac : 1 - frac;
      index[axis] = std::clamp(static_cast<int>(base) + high, 0, size[axis] - 1);
    }
    const uint8_t* texel = volume.at(index[0], index[1], index[2]);
    for (int c = 0; c < 4; ++c) out[c] += weight * texel[c] / 255.0f;
  }
  return out;
}

constexpr uint32_t kGrid = 32;         // voxels per axis
constexpr uint32_t kViewport = kGrid;  // the coarsest viewport that reaches every voxel
constexpr float kBox = 3.0f;           // the show's voxel box, -3..3 on each axis

class VoxelShaderTest : public ShowShaderTest {
 protected:
  std::unique_ptr<Texture3D> volume(uint32_t w, uint32_t h, uint32_t d, const Volume* initial) {
    auto made = std::make_unique<Texture3D>(gpu());
    EXPECT_TRUE(made->Create(w, h, d, GpuFormat::R8G8B8A8Unorm,
                             TextureFlags::RenderTarget | TextureFlags::UnorderedAccess,
                             initial ? initial->texels.data() : nullptr));
    return made;
  }
  Volume read(Texture3D& texture) {
    Volume out{texture.GetWidth(), texture.GetHeight(), texture.GetDepth(), {}};
    out.texels =
        readBack<uint8_t>(texture.GetResource(), 0, size_t{out.width} * out.height * out.depth * 4);
    return out;
  }

  // Draws a mesh or quad with a voxelisation program into an empty kGrid^3 volume seen through
  // the box's projection, culling off and a square viewport of `viewport` pixels, and reads the
  // volume back. The caller binds the program's own inputs (a texture, a sampler) and the geometry.
  template <typename Draw>
  Volume voxelise(ShaderProgram& program, const Matrix4& world, uint32_t viewport, Draw draw) {
    auto voxels = volume(kGrid, kGrid, kGrid, nullptr);
    const float empty[4] = {0, 0, 0, 0};
    voxels->ClearUnorderedAccessView(empty);
    RasterizerDesc noCullDesc = defaultRasterizerDesc();
    noCullDesc.cullMode = CullMode::None;
    RasterizerState noCull(gpu());
    EXPECT_TRUE(noCull.Create(&noCullDesc));
    const Matrix4 projection = boxProjection();
    const float resolution[3] = {kGrid, kGrid, kGrid};
    GpuView* view = voxels->GetUnorderedAccessView();
    context()->SetRenderTargetsAndUnorderedAccessViews(0, nullptr, nullptr, 0, 1, &view);
    context()->SetViewport({0, 0, float(viewport), float(viewport), 0, 1});
    noCull.Bind();
    program.SetMatrix("matProjection", &projection.m[0][0]);
    program.SetMatrix("matWorld", &world.m[0][0]);
    program.SetFloat3("v3VoxelResolution", resolution);
    program.Apply();
    draw();
    program.GetGeometryShader()->Unbind();
    context()->SetRenderTargetsAndUnorderedAccessViews(0, nullptr, nullptr, 0, 0, nullptr);
    context()->SetRasterizerState(nullptr);
    return read(*voxels);
  }
  static Matrix4 boxProjection() { return orthoOffCenterRH(-kBox, kBox, -kBox, kBox, kBox, -kBox); }
};

// An opaque dynamic voxel replaces the static one, an empty one lets it through, a half-opaque
// one blends; both volumes are read at id / (size - 1) through the linear filter.
TEST_F(VoxelShaderTest, MergeBlendsTheDynamicVolumeOverTheStaticOne) {
  constexpr uint32_t kW = 8, kH = 12, kD = 16;  // one and a half groups across y
  const Volume staticScene = randomVolume(kW, kH, kD, 5, false);
  const Volume moving = randomVolume(kW, kH, kD, 6, true);
  auto input1 = volume(kW, kH, kD, &staticScene);
  auto input2 = volume(kW, kH, kD, &moving);
  auto output = volume(kW, kH, kD, nullptr);
  auto merge = compute(ShowShader::VoxelMergeShader);
  merge->SetSampler("smp", clampSampler.get());
  merge->SetTexture("gInput1", input1.get());
  merge->SetTexture("gInput2", input2.get());
  merge->SetOutput("gOutputBuffer", output.get());
  merge->Dispatch();
  merge->SetOutput("gOutputBuffer", nullptr);
  merge->SetTexture("gInput2", nullptr);
  merge->SetTexture("gInput1", nullptr);
  const Volume merged = read(*output);

  int failures = 0, fromStatic = 0, fromMoving = 0;
  for (uint32_t z = 0; z < kD; ++z) {
    for (uint32_t y = 0; y < kH; ++y) {
      for (uint32_t x = 0; x < kW; ++x) {
        const float u = x / float(kW - 1), v = y / float(kH - 1), w = z / float(kD - 1);
        const auto a = trilinear(staticScene, u, v, w);
        const auto b = trilinear(moving, u, v, w);
        fromStatic += b[3] < 0.01f;
        fromMoving += b[3] > 0.99f;
        for (int c = 0; c < 4; ++c) {
          const float expected = (a[c] + (b[c] - a[c]) * b[3]) * 255.0f;
          const float actual = merged.at(x, y, z)[c];
          if (std::fabs(actual - expected) > 3.0f && failures++ < 8) {
            ADD_FAILURE() << "voxel " << x << "," << y << "," << z << " channel " << c << ": "
                          << actual << ", expected " << expected;
          }
        }
      }
    }
  }
  // The fixture has voxels where each input alone decides.
  EXPECT_GT(fromStatic, 20);
  EXPECT_GT(fromMoving, 20);
}

// ---- voxelisation ----

struct Face {
  Vec3 corners[3];
  Vec4 emissive;
};

// Each face leans towards a different axis; two reach outside the box.
const Face kFaces[] = {
    {{{-2.0f, -2.0f, 1.0f}, {2.0f, -1.0f, 1.0f}, {-1.0f, 2.0f, 1.4f}}, {1, 0, 0, 1}},    // z
    {{{-2.0f, -2.5f, -2.0f}, {-2.3f, 2.0f, -1.0f}, {-1.7f, 0.0f, 2.5f}}, {0, 1, 0, 1}},  // x < 0
    {{{-2.5f, -1.5f, -2.5f}, {2.5f, -1.6f, -2.0f}, {0.0f, -1.1f, 2.5f}}, {0, 0, 0, 0}},  // y < 0
    {{{2.0f, -1.0f, -2.0f}, {2.0f, 1.0f, -1.0f}, {2.4f, 0.0f, 4.5f}}, {1, 1, 0, 1}},  // past z = 3
    {{{1.0f, 2.0f, -2.0f}, {2.5f, 2.6f, 0.5f}, {-1.0f, 2.2f, 2.0f}}, {0, 0.5f, 1, 1}},  // y > 0
};

class FaceMesh : public Mesh {
 public:
  FaceMesh() {
    for (const Face& face : kFaces) {
      Triangle triangle = {};
      for (int i = 0; i < 3; ++i) {
        triangle.v[i].Pos = face.corners[i];
        triangle.v[i].Normal = {0, 0, 1};
        triangle.v[i].ColorDiffuse = {0.5f, 0.5f, 0.5f, 1};
        triangle.v[i].ColorEmissive = face.emissive;
      }
      Append(triangle);
    }
  }
};

struct VoxelClaims {
  std::set<uint32_t> certain;                  // voxels that samples well inside must mark
  std::map<uint32_t, std::set<int>> possible;  // voxel -> faces that may mark it
};

uint32_t voxelKey(int x, int y, int z) { return (uint32_t(z) * kGrid + y) * kGrid + x; }

// The rule on the CPU: project each face along the axis its clip-space normal is longest on,
// visit the pixel centres of the viewport, and truncate the interpolated volume position.
// Samples near a triangle edge or a voxel boundary may go either way.
VoxelClaims voxelClaims(const Matrix4& projection) {
  VoxelClaims claims;
  for (int f = 0; f < static_cast<int>(std::size(kFaces)); ++f) {
    Vec3 clip[3], volume[3], screen[3];
    for (int i = 0; i < 3; ++i) {
      const Vec3& p = kFaces[f].corners[i];
      const Vec4 c = transform({p.x, p.y, p.z, 1}, projection);
      clip[i] = {c.x, c.y, c.z};
      volume[i] = {c.x / 2 + 0.5f, c.y / 2 + 0.5f, c.z};
    }
    const Vec3 n = cross(subtract(clip[0], clip[1]), subtract(clip[0], clip[2]));
    const Vec3 e = {std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
    for (int i = 0; i < 3; ++i) {
      Vec3 s = clip[i];
      // Depth (0..1) takes the place of x or y (-1..1) and is rescaled to span the viewport.
      if (e.x > e.y && e.x > e.z) {
        s = {clip[i].z * 2 - 1, clip[i].y, 0};
      } else if (e.y > e.x && e.y > e.z) {
        s = {clip[i].x, clip[i].z * 2 - 1, 0};
      }
      screen[i] = {(s.x + 1) / 2 * kViewport, (1 - s.y) / 2 * kViewport, 0};
    }
    const float area = (screen[1].x - screen[0].x) * (screen[2].y - screen[0].y) -
                       (screen[2].x - screen[0].x) * (screen[1].y - screen[0].y);
    for (uint32_t py = 0; py < kViewport; ++py) {
      for (uint32_t px = 0; px < kViewport; ++px) {
        const float x = px + 0.5f, y = py + 0.5f;
        float b[3];
        for (int i = 0; i < 3; ++i) {
          const Vec3& p = screen[(i + 1) % 3];
          const Vec3& q = screen[(i + 2) % 3];
          b[i] = ((q.x - p.x) * (y - p.y) - (x - p.x) * (q.y - p.y)) / area;
        }
        const float inside = std::min({b[0], b[1], b[2]});
        if (inside < -1e-3f) continue;
        const bool clearlyInside = inside > 1e-3f;
        int low[3], high[3];
        bool inRange = true, exact = clearlyInside;
        for (int axis = 0; axis < 3; ++axis) {
          float position = 0;
          for (int i = 0; i < 3; ++i) position += b[i] * (&volume[i].x)[axis];
          const float scaled = position * kGrid;
          low[axis] = static_cast<int>(std::floor(scaled - 1e-3f));
          high[axis] = static_cast<int>(std::floor(scaled + 1e-3f));
          exact = exact && low[axis] == high[axis];
          if (high[axis] < 0 || low[axis] >= static_cast<int>(kGrid)) inRange = false;
        }
        if (!inRange) continue;
        for (int z = low[2]; z <= high[2]; ++z) {
          for (int y = low[1]; y <= high[1]; ++y) {
            for (int x = low[0]; x <= high[0]; ++x) {
              if (x < 0 || y < 0 || z < 0 || x >= int(kGrid) || y >= int(kGrid) ||
                  z >= int(kGrid)) {
                continue;
              }
              claims.possible[voxelKey(x, y, z)].insert(f);
              if (exact) claims.certain.insert(voxelKey(x, y, z));
            }
          }
        }
      }
    }
  }
  return claims;
}

TEST_F(VoxelShaderTest, VoxelisationMarksTheVoxelsOfTheDominantAxisRule) {
  auto voxelize = program(ShowShader::VoxelizeProgram);
  auto lit = program(ShowShader::LitProgram);  // the show's meshes are laid out for this one
  FaceMesh mesh;
  MeshGeometry geometry(gpu(), lit->GetVertexShader());
  geometry.SetMesh(&mesh);
  ASSERT_TRUE(geometry.CreateBuffers());
  const Volume result = voxelise(*voxelize, identityMatrix(), kViewport, [&] {
    geometry.Bind();
    geometry.Draw();
  });

  const VoxelClaims claims = voxelClaims(boxProjection());
  std::vector<int> marksPerFace(std::size(kFaces), 0);
  int unexpected = 0, missing = 0, wrongColour = 0;
  for (uint32_t z = 0; z < kGrid; ++z) {
    for (uint32_t y = 0; y < kGrid; ++y) {
      for (uint32_t x = 0; x < kGrid; ++x) {
        const uint32_t key = voxelKey(x, y, z);
        const uint8_t* texel = result.at(x, y, z);
        const bool marked = texel[3] == 255;
        const auto possible = claims.possible.find(key);
        if (marked && possible == claims.possible.end() && unexpected++ < 8) {
          ADD_FAILURE() << "voxel " << x << "," << y << "," << z << " marked by no face";
        }
        if (!marked && claims.certain.count(key) && missing++ < 8) {
          ADD_FAILURE() << "voxel " << x << "," << y << "," << z << " not marked";
        }
        if (!marked || possible == claims.possible.end()) continue;
        EXPECT_TRUE(texel[3] == 255 || texel[3] == 0);
        if (possible->second.size() != 1) continue;
        const int face = *possible->second.begin();
        ++marksPerFace[face];
        const Vec4& glow = kFaces[face].emissive;
        const float expected[3] = {glow.x * 255, glow.y * 255, glow.z * 255};
        for (int c = 0; c < 3; ++c) {
          if (std::fabs(texel[c] - expected[c]) > 1 && wrongColour++ < 8) {
            ADD_FAILURE() << "voxel " << x << "," << y << "," << z << " of face " << face
                          << " channel " << c << " is " << int(texel[c]);
          }
        }
      }
    }
  }
  EXPECT_GT(claims.certain.size(), 500u);
  // Every face reaches the volume, including those on the negative side of the axis that becomes
  // depth and the one that leaves the box.
  for (size_t face = 0; face < marksPerFace.size(); ++face) {
    EXPECT_GT(marksPerFace[face], 20) << "face " << face;
  }
}

// A textured quad, flipped upside down by its world matrix as the show's screens are, enters the
// volume with its picture the way the quad's texture coordinates lay it: each voxel whose whole
// extent maps into one texel holds that texel's colour.
TEST_F(VoxelShaderTest, TexturedVoxelisationLaysThePictureAsTheQuadMapsIt) {
  constexpr uint32_t kTexels = 4, kDense = 2 * kGrid;
  Image picture(kTexels, kTexels);
  for (uint32_t y = 0; y < kTexels; ++y) {
    for (uint32_t x = 0; x < kTexels; ++x) {
      float* texel = picture.at(x, y);
      texel[0] = (x + 1) / float(kTexels), texel[1] = (y + 1) / float(kTexels);
      texel[2] = (x + y) % 2 ? 0.8f : 0.2f, texel[3] = 1;
    }
  }
  auto voxelize = program(ShowShader::VoxelizeTexturedProgram);
  QuadGeometry quad(gpu(), voxelize->GetVertexShader());
  ASSERT_TRUE(quad.CreateBuffers());
  auto source = texture(picture);

  // The quad's corners (-1..1, at z 0.5) scaled by (2, -1.5) and moved to the box's middle.
  const Vec3 scale = {2.0f, -1.5f, 1}, offset = {0.2f, 0.1f, -0.5f};
  const Matrix4 world = multiply(scalingMatrix(scale.x, scale.y, scale.z),
                                 translationMatrix(offset.x, offset.y, offset.z));
  voxelize->SetTexture("texInput", source.get());
  voxelize->SetSampler("smp", pointSampler.get());
  const Volume result = voxelise(*voxelize, world, kDense, [&] {
    quad.Bind();
    quad.Draw();
  });
  voxelize->SetTexture("texInput", nullptr);

  // The texel column or row that a voxel's span [low, high) of box coordinates maps to, or -1
  // when the span straddles two.
  auto texelOf = [](float low, float high, float move, float stretch) {
    const float a = ((low - move) / stretch + 1) / 2 * kTexels;
    const float b = ((high - move) / stretch + 1) / 2 * kTexels;
    const int first = static_cast<int>(std::floor(std::min(a, b)));
    const int last = static_cast<int>(std::floor(std::max(a, b) - 1e-4f));
    return first == last && first >= 0 && first < int(kTexels) ? first : -1;
  };
  const float voxel = 2 * kBox / kGrid;
  int marked = 0, compared = 0, wrong = 0;
  for (uint32_t z = 0; z < kGrid; ++z) {
    for (uint32_t y = 0; y < kGrid; ++y) {
      for (uint32_t x = 0; x < kGrid; ++x) {
        const uint8_t* texel = result.at(x, y, z);
        if (texel[3] == 0) continue;
        ++marked;
        const float left = -kBox + x * voxel, bottom = -kBox + y * voxel;
        const int column = texelOf(left, left + voxel, offset.x, scale.x);
        const int row = texelOf(bottom, bottom + voxel, offset.y, scale.y);
        if (column < 0 || row < 0) continue;
        ++compared;
        const float* expected = picture.at(column, row);
        for (int c = 0; c < 3; ++c) {
          if (std::fabs(texel[c] - expected[c] * 255) > 1 && wrong++ < 8) {
            ADD_FAILURE() << "voxel " << x << "," << y << "," << z << " channel " << c << " is "
                          << int(texel[c]) << ", texel " << column << "," << row << " has "
                          << expected[c] * 255;
          }
        }
      }
    }
  }
  // The quad spans 4 x 3 units, about 21 x 16 voxels, one layer deep.
  EXPECT_GT(marked, 300);
  EXPECT_GT(compared, 150);
}

}  // namespace
}  // namespace ruvo::testing
