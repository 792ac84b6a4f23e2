// The post-processing compute shaders on small float targets against CPU references: the
// 32-tap blur, the tinted glow addition, sharpening, and FXAA: its two promises (flat areas
// stay, hard diagonal edges soften) and the algorithm step by step on edges of several slopes.
#include <cmath>
#include <regex>
#include <string>

#include "show_shader_fixture.h"

namespace ruvo::testing {
namespace {

constexpr float kTolerance = 2e-4f;

void expectImagesNear(const Image& actual, const Image& expected, float tolerance,
                      const std::string& what) {
  ASSERT_EQ(actual.width, expected.width);
  ASSERT_EQ(actual.height, expected.height);
  int reported = 0;
  for (uint32_t y = 0; y < actual.height; ++y) {
    for (uint32_t x = 0; x < actual.width; ++x) {
      for (int c = 0; c < 4; ++c) {
        const float a = actual.at(x, y)[c], e = expected.at(x, y)[c];
        if (std::fabs(a - e) > tolerance && reported++ < 8) {
          ADD_FAILURE() << what << ": texel " << x << "," << y << " channel " << c << " is " << a
                        << ", expected " << e;
        }
      }
    }
  }
}

class PostShaderTest : public ShowShaderTest {
 protected:
  // One chain step as the show runs it: inputs, output, dispatch, then everything unbound.
  Image run(ComputeShader& shader, const std::vector<std::pair<const char*, Texture*>>& inputs,
            RenderTarget& output) {
    shader.SetSampler("smp", clampSampler.get());
    for (const auto& [name, input] : inputs) shader.SetTexture(name, input);
    shader.SetOutput("gOutputBuffer", &output);
    shader.Dispatch();
    shader.SetOutput("gOutputBuffer", nullptr);
    for (auto it = inputs.rbegin(); it != inputs.rend(); ++it)
      shader.SetTexture(it->first, nullptr);
    return read(output);
  }
};

// The blur's disc as the shader holds it.
std::vector<Rgba> blurDisc() {
  const ShowShaderSource& source = showShaderSource(ShowShader::BlurShader);
  const std::string text(source.text, source.length);
  const size_t table = text.find("v2PoissonSamples[32]");
  const size_t end = text.find("};", table);
  const std::string body = text.substr(table, end - table);
  std::vector<Rgba> points;
  const std::regex pair(R"(float2\(\s*([-0-9.eE]+)\s*,\s*([-0-9.eE]+)\s*\))");
  for (std::sregex_iterator it(body.begin(), body.end(), pair), done; it != done; ++it) {
    points.push_back({std::stof((*it)[1]), std::stof((*it)[2]), 0, 0});
  }
  return points;
}

TEST(BlurDisc, ThirtyTwoWellSpreadPointsInTheUnitDisc) {
  const std::vector<Rgba> points = blurDisc();
  ASSERT_EQ(points.size(), 32u);
  const float given[4][2] = {{0.00765049f, -0.00298278f},
                             {0.3703752f, -0.5510928f},
                             {0.7397233f, 0.1963606f},
                             {0.9631703f, 0.0597415f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(points[i].r, given[i][0]) << i;
    EXPECT_FLOAT_EQ(points[i].g, given[i][1]) << i;
  }
  float nearest = 2.0f, meanX = 0, meanY = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_LE(std::hypot(points[i].r, points[i].g), 1.0f) << i;
    meanX += points[i].r / 32;
    meanY += points[i].g / 32;
    for (size_t j = i + 1; j < points.size(); ++j) {
      nearest = std::min(nearest, std::hypot(points[i].r - points[j].r, points[i].g - points[j].g));
    }
  }
  // 32 points spread evenly over the unit disc stand about 0.3 apart; clumps would not.
  EXPECT_GT(nearest, 0.2f);
  EXPECT_LT(std::hypot(meanX, meanY), 0.05f);  // centred, so a blur does not shift the picture
}

TEST_F(PostShaderTest, BlurIsTheMeanOfTheDiscTaps) {
  struct Case {
    uint32_t inWidth, inHeight, outWidth, outHeight;
    float width;
  };
  const Case cases[] = {
      {13, 9, 6, 4, 0.08f},    // one level down, as the chain runs it
      {40, 20, 40, 20, 0.2f},  // wide enough to reach past the edges
      {12, 7, 12, 7, 0.0f},    // all taps at one place: the input itself at each position
  };
  const std::vector<Rgba> disc = blurDisc();
  ASSERT_EQ(disc.size(), 32u);
  auto blur = compute(ShowShader::BlurShader);
  for (const Case& c : cases) {
    const Image input = randomImage(c.inWidth, c.inHeight, c.inWidth * 100 + c.outWidth);
    auto source = texture(input);
    auto output = target(c.outWidth, c.outHeight);
    blur->SetFloat("fBlurWidth", c.width);
    const Image result = run(*blur, {{"gInputBuffer", source.get()}}, *output);

    Image expected(c.outWidth, c.outHeight);
    for (uint32_t y = 0; y < c.outHeight; ++y) {
      for (uint32_t x = 0; x < c.outWidth; ++x) {
        const float u = normalisedPosition(x, c.outWidth), v = normalisedPosition(y, c.outHeight);
        for (const Rgba& point : disc) {
          const Rgba tap = bilinear(input, u + point.r * c.width, v + point.g * c.width);
          for (int ch = 0; ch < 4; ++ch) expected.at(x, y)[ch] += tap[ch] / 32;
        }
      }
    }
    expectImagesNear(result, expected, kTolerance, "blur width " + std::to_string(c.width));
  }
}

TEST_F(PostShaderTest, TintAddMagnifiesTheSecondInputUnderTheFirst) {
  struct Case {
    uint32_t width1, height1, width2, height2;
    Rgba tint;
  };
  const Case cases[] = {
      {16, 9, 2, 1, {1, 1, 1, 1}},     // the main glow: an eighth-size level over the picture
      {16, 9, 4, 3, {1, 2, 2, 1}},     // the title's cyan glow
      {11, 5, 11, 5, {0, 0, 0, 0}},    // no tint: a copy of the first input
      {7, 7, 3, 3, {0.5f, -1, 3, 0}},  // every channel on its own
  };
  auto tintAdd = compute(ShowShader::TintAddShader);
  for (const Case& c : cases) {
    const Image first = randomImage(c.width1, c.height1, c.width1 + c.width2);
    const Image second = randomImage(c.width2, c.height2, 7 * c.width2 + c.height2);
    auto input1 = texture(first);
    auto input2 = texture(second);
    auto output = target(c.width1, c.height1);
    tintAdd->SetFloat4("v4Tint", &c.tint.r);
    const Image result =
        run(*tintAdd, {{"gInput1", input1.get()}, {"gInput2", input2.get()}}, *output);

    Image expected(c.width1, c.height1);
    for (uint32_t y = 0; y < c.height1; ++y) {
      for (uint32_t x = 0; x < c.width1; ++x) {
        const float u = normalisedPosition(x, c.width1), v = normalisedPosition(y, c.height1);
        const Rgba a = bilinear(first, u, v), b = bilinear(second, u, v);
        for (int ch = 0; ch < 4; ++ch) expected.at(x, y)[ch] = a[ch] + b[ch] * c.tint[ch];
      }
    }
    expectImagesNear(result, expected, kTolerance,
                     "tint " + std::to_string(c.tint.g) + " over " + std::to_string(c.width2));
  }
}

TEST_F(PostShaderTest, SharpenBlendsTheKernelAndClampsAtZero) {
  const float strengths[] = {0.0f, 0.25f, 1.0f};
  const Image input = randomImage(9, 6, 42, 0.0f, 2.0f);
  auto source = texture(input);
  auto output = target(9, 6);
  auto sharpen = compute(ShowShader::SharpenShader);
  // Texels outside the picture count as zero, so the border comes out brighter.
  auto load = [&](int x, int y, int c) {
    if (x < 0 || y < 0 || x >= 9 || y >= 6) return 0.0f;
    return input.at(x, y)[c];
  };
  for (float strength : strengths) {
    sharpen->SetFloat("fStrength", strength);
    const Image result = run(*sharpen, {{"gInputBuffer", source.get()}}, *output);
    Image expected(9, 6);
    int clamped = 0;
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 9; ++x) {
        for (int c = 0; c < 4; ++c) {
          float convolved = 0;
          for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
              convolved += (dx == 0 && dy == 0 ? 9.0f : -1.0f) * load(x + dx, y + dy, c);
            }
          }
          const float blended = load(x, y, c) + (convolved - load(x, y, c)) * strength;
          clamped += blended < 0;
          expected.at(x, y)[c] = std::max(0.0f, blended);
        }
      }
    }
    if (strength == 1.0f) {
      EXPECT_GT(clamped, 0) << "the fixture must reach the clamp";
    }
    expectImagesNear(result, expected, 1e-4f, "strength " + std::to_string(strength));
  }
}

TEST_F(PostShaderTest, FxaaKeepsFlatAreasAndWritesOpaqueAlpha) {
  struct Case {
    Rgba colour, expected;
  };
  const Case cases[] = {
      {{0.3f, 0.6f, 0.2f, 0.5f}, {0.3f, 0.6f, 0.2f, 1.0f}},
      {{0, 0, 0, 0}, {0, 0, 0, 1}},
      {{4.0f, 2.5f, 0.1f, 7.0f}, {4.0f, 2.5f, 0.1f, 1.0f}},    // float targets exceed 1
      {{-0.5f, 0.4f, -2.0f, 1.0f}, {0.0f, 0.4f, 0.0f, 1.0f}},  // negatives come out as 0
  };
  auto fxaa = compute(ShowShader::FxaaShader);
  auto output = target(37, 21);
  for (const Case& c : cases) {
    Image flat(37, 21);
    flat.fill(c.colour);
    auto source = texture(flat);
    const Image result = run(*fxaa, {{"gInputBuffer", source.get()}}, *output);
    Image expected(37, 21);
    expected.fill(c.expected);
    expectImagesNear(result, expected, 1e-6f, "flat " + std::to_string(c.colour.g));
  }
}

// A hard black-and-white edge rising one texel in four, the jagged staircase FXAA is made for:
// it finds the edge, blends across it, and leaves everything away from it alone.
TEST_F(PostShaderTest, FxaaSoftensAHardDiagonalEdge) {
  constexpr uint32_t kSize = 32, kEdgeRow = 12;
  Image staircase(kSize, kSize);
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      const float white = 4 * y < x + 4 * kEdgeRow ? 1.0f : 0.0f;
      float* texel = staircase.at(x, y);
      texel[0] = texel[1] = texel[2] = white;
      texel[3] = 1.0f;
    }
  }
  auto source = texture(staircase);
  auto output = target(kSize, kSize);
  auto fxaa = compute(ShowShader::FxaaShader);
  const Image result = run(*fxaa, {{"gInputBuffer", source.get()}}, *output);

  // Where FXAA sees no edge it returns its plain filtered read at the texel's position.
  int changed = 0, greyBefore = 0, greyAfter = 0;
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      const float* texel = result.at(x, y);
      EXPECT_FLOAT_EQ(texel[3], 1.0f);
      EXPECT_GE(texel[1], 0.0f);
      EXPECT_LE(texel[1], 1.0f);
      EXPECT_FLOAT_EQ(texel[0], texel[1]);  // grey stays grey
      const float plain =
          bilinear(staircase, normalisedPosition(x, kSize), normalisedPosition(y, kSize))[1];
      greyBefore += plain > 0.2f && plain < 0.8f;
      greyAfter += texel[1] > 0.2f && texel[1] < 0.8f;
      const int distance = std::abs(4 * static_cast<int>(y) - static_cast<int>(x + 4 * kEdgeRow));
      if (distance >= 12) {
        EXPECT_FLOAT_EQ(texel[1], plain) << x << "," << y << " is off the edge";
      } else if (std::fabs(texel[1] - plain) > 0.05f) {
        ++changed;
        // Blending across the edge pulls a texel towards grey, never beyond it.
        EXPECT_LT(std::fabs(texel[1] - 0.5f), std::fabs(plain - 0.5f) + 1e-4f) << x << "," << y;
      }
    }
  }
  // The eight steps of the staircase each turn into a ramp of grey texels.
  EXPECT_GE(changed, 16) << "texels changed along the edge";
  EXPECT_GE(greyAfter, greyBefore + 8) << "mid-grey texels along the edge";
}

// FXAA as the shader describes it, step by step, with the clamping sampler's reads.
struct FxaaReference {
  static constexpr float kSubpixelQuality = 0.75f, kEdgeThreshold = 0.166f;
  static constexpr float kEdgeThresholdMin = 0.02f;
  static constexpr float kSearchStep[5] = {1.0f, 1.5f, 2.0f, 4.0f, 12.0f};

  const Image& input;
  float texelU, texelV;

  Rgba at(float u, float v) const { return bilinear(input, u, v); }
  float luma(float u, float v) const { return at(u, v).g; }

  Rgba texel(uint32_t x, uint32_t y) const {
    const float u = x * texelU, v = y * texelV;
    const Rgba centre = at(u, v);
    const float m = centre.g;
    const float s = luma(u, v + texelV), e = luma(u + texelU, v);
    const float n = luma(u, v - texelV), w = luma(u - texelU, v);
    const float rangeMax = std::max(std::max(n, w), std::max(e, std::max(s, m)));
    const float rangeMin = std::min(std::min(n, w), std::min(e, std::min(s, m)));
    const float range = rangeMax - rangeMin;
    if (range < std::max(kEdgeThresholdMin, rangeMax * kEdgeThreshold)) return centre;
    const float nw = luma(u - texelU, v - texelV), se = luma(u + texelU, v + texelV);
    const float ne = luma(u + texelU, v - texelV), sw = luma(u - texelU, v + texelV);
    const float edgeHorizontal =
        std::fabs(nw + sw - 2 * w) + 2 * std::fabs(n + s - 2 * m) + std::fabs(ne + se - 2 * e);
    const float edgeVertical =
        std::fabs(sw + se - 2 * s) + 2 * std::fabs(w + e - 2 * m) + std::fabs(nw + ne - 2 * n);
    const bool horizontal = edgeHorizontal >= edgeVertical;
    const float around = 2 * (n + s + w + e) + (nw + ne + sw + se);
    float subpixel = std::clamp(std::fabs(around / 12 - m) / range, 0.0f, 1.0f);
    subpixel = (3 - 2 * subpixel) * subpixel * subpixel;
    subpixel = subpixel * subpixel * kSubpixelQuality;
    const float before = horizontal ? n : w, after = horizontal ? s : e;
    const bool towardsBefore = std::fabs(before - m) >= std::fabs(after - m);
    const float gradient = std::max(std::fabs(before - m), std::fabs(after - m));
    float across = horizontal ? texelV : texelU;
    if (towardsBefore) across = -across;
    const float lumaEdge = 0.5f * (m + (towardsBefore ? before : after));
    // Along the edge, on the line halfway to the neighbour across it.
    const float alongU = horizontal ? texelU : 0, alongV = horizontal ? 0 : texelV;
    const float edgeU = horizontal ? u : u + across * 0.5f;
    const float edgeV = horizontal ? v + across * 0.5f : v;
    const float threshold = gradient * 0.25f;
    float endNU = edgeU - alongU * kSearchStep[0], endNV = edgeV - alongV * kSearchStep[0];
    float endPU = edgeU + alongU * kSearchStep[0], endPV = edgeV + alongV * kSearchStep[0];
    float deltaN = luma(endNU, endNV) - lumaEdge, deltaP = luma(endPU, endPV) - lumaEdge;
    bool doneN = std::fabs(deltaN) >= threshold, doneP = std::fabs(deltaP) >= threshold;
    for (int i = 1; i < 5 && !(doneN && doneP); ++i) {
      if (!doneN) endNU -= alongU * kSearchStep[i], endNV -= alongV * kSearchStep[i];
      if (!doneP) endPU += alongU * kSearchStep[i], endPV += alongV * kSearchStep[i];
      if (i == 4) break;  // the last step moves the ends without reading there
      if (!doneN) deltaN = luma(endNU, endNV) - lumaEdge, doneN = std::fabs(deltaN) >= threshold;
      if (!doneP) deltaP = luma(endPU, endPV) - lumaEdge, doneP = std::fabs(deltaP) >= threshold;
    }
    const float distanceN = horizontal ? u - endNU : v - endNV;
    const float distanceP = horizontal ? endPU - u : endPV - v;
    const bool centreBelow = m - lumaEdge < 0;
    const bool nearerN = distanceN < distanceP;
    const bool goodSpan = ((nearerN ? deltaN : deltaP) < 0) != centreBelow;
    const float edgeOffset =
        goodSpan ? 0.5f - std::min(distanceN, distanceP) / (distanceN + distanceP) : 0.0f;
    const float offset = std::max(edgeOffset, subpixel);
    return horizontal ? at(u, v + offset * across) : at(u + offset * across, v);
  }
};

// Straight edges of several slopes and contrasts, each a half-plane, against the reference:
// shallow edges need the long search steps, steep ones the vertical search, and the faint edge
// lies just above the contrast threshold.
TEST_F(PostShaderTest, FxaaMatchesTheAlgorithmOnEdgesOfSeveralSlopes) {
  constexpr uint32_t kSize = 40;
  struct Case {
    const char* name;
    float rise, run;  // the edge's direction
    float dark, light;
  };
  const Case cases[] = {
      {"diagonal", 1, 1, 0.0f, 1.0f},       {"one in three", 1, 3, 0.1f, 0.9f},
      {"steep", 3, 1, 0.0f, 1.0f},          {"one in nine", 1, 9, 0.0f, 1.0f},
      {"one in twenty", 1, 20, 0.2f, 0.8f}, {"faint", 2, 7, 0.5f, 0.6f},
  };
  auto fxaa = compute(ShowShader::FxaaShader);
  auto output = target(kSize, kSize);
  for (const Case& c : cases) {
    Image edge(kSize, kSize);
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x) {
        // Signed distance from the line through the image centre along (run, rise).
        const float side = (x - kSize / 2.0f + 0.3f) * c.rise - (y - kSize / 2.0f + 0.2f) * c.run;
        const float g = side > 0 ? c.light : c.dark;
        float* texel = edge.at(x, y);
        texel[0] = 0.5f * g + 0.25f, texel[1] = g, texel[2] = 1 - g, texel[3] = 0.5f;
      }
    }
    auto source = texture(edge);
    const Image result = run(*fxaa, {{"gInputBuffer", source.get()}}, *output);
    const FxaaReference reference{edge, normalisedPosition(1, kSize), normalisedPosition(1, kSize)};
    Image expected(kSize, kSize);
    int blended = 0;  // texels where the algorithm moved the read off the plain one
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x) {
        const Rgba value = reference.texel(x, y);
        const Rgba plain = bilinear(edge, x * reference.texelU, y * reference.texelV);
        blended += std::fabs(value.g - plain.g) > 1e-3f;
        float* texel = expected.at(x, y);
        texel[0] = std::max(value.r, 0.0f), texel[1] = std::max(value.g, 0.0f);
        texel[2] = std::max(value.b, 0.0f), texel[3] = 1.0f;
      }
    }
    EXPECT_GT(blended, 20) << c.name << ": the edge must be found";
    expectImagesNear(result, expected, 2e-4f, c.name);
  }
}

}  // namespace
}  // namespace ruvo::testing
