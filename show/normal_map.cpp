// The procedural normal map: a flat, faintly noisy height field crossed by straight grooves and
// random-walk scratches, turned into a tiling normal map. Every value comes from the process-wide
// generator in a fixed order, so the texture is the same in every run.
#include <cstddef>
#include <vector>

#include "runtime/math.h"
#include "runtime/random.h"
#include "show/show_assets.h"

namespace ruvo {
namespace {

constexpr int32_t kSize = static_cast<int32_t>(kNormalMapSize);
constexpr int32_t kWrapMask = kSize - 1;
constexpr int32_t kStraightGrooveCount = 16;
constexpr int32_t kWalkCount = 4;
constexpr int32_t kWalkSegmentCount = 16;
// A draw at or above this cuts a row, below it a column.
constexpr int32_t kRowGrooveThreshold = 10000;

// Heights indexed row * 1024 + column.
class HeightField {
 public:
  explicit HeightField(std::vector<float>& cells) : cells_(cells) {}

  float& at(int32_t row, int32_t column) {
    return cells_[static_cast<size_t>(row) * kSize + column];
  }
  std::vector<float>& cells() { return cells_; }

 private:
  std::vector<float>& cells_;
};

void addNoise(HeightField& field) {
  for (float& height : field.cells()) height = randomRange(-0.005f, 0.005f) + 0.5f;
}

void cutStraightGrooves(HeightField& field) {
  for (int32_t groove = 0; groove < kStraightGrooveCount; ++groove) {
    const int32_t line = truncateInt(randomRange(0.0f, 1023.0f));
    const bool isRow = nextRandom() >= kRowGrooveThreshold;
    for (int32_t i = 0; i < kSize; ++i) {
      if (isRow) {
        field.at(line, i) = 0.0f;
      } else {
        field.at(i, line) = 0.0f;
      }
    }
  }
}

// -1, 0 or 1.
int32_t stepDirection() { return truncateInt(floorValue(randomRange(0.0f, 2.9f))) - 1; }

void cutRandomWalks(HeightField& field) {
  for (int32_t walk = 0; walk < kWalkCount; ++walk) {
    int32_t x = truncateInt(randomRange(20.0f, 1004.0f));
    int32_t y = truncateInt(randomRange(20.0f, 1004.0f));
    for (int32_t segment = 0; segment < kWalkSegmentCount; ++segment) {
      const int32_t length = truncateInt(randomRange(20.0f, 1004.0f));
      int32_t dx = 0, dy = 0;
      while (dx == 0 && dy == 0) {
        dx = stepDirection();
        dy = stepDirection();
      }
      for (int32_t step = 0; step < length; ++step) {
        field.at(y, x) = 0.0f;
        x = clampInt(x + dx, 0, kWrapMask);
        y = clampInt(y + dy, 0, kWrapMask);
      }
    }
  }
}

uint32_t normalByte(float component) {
  return truncateByte((static_cast<double>(component) + 1.0) * 0.5 * 255.0);
}

// Sobel gradients of the wrapped neighbourhood; bytes R = x, G = y, B = z, A = 255 in memory.
uint32_t normalTexel(const std::vector<float>& heights, int32_t r, int32_t c) {
  // Rows and columns wrap around, so the map tiles.
  auto h = [&heights](int32_t row, int32_t column) {
    return static_cast<double>(
        heights[static_cast<size_t>(row & kWrapMask) * kSize + (column & kWrapMask)]);
  };
  const double gx = 2.0 * (h(r, c + 1) - h(r, c - 1)) + (h(r + 1, c + 1) - h(r + 1, c - 1)) +
                    h(r - 1, c + 1) - h(r - 1, c - 1);
  const double gy = 2.0 * (h(r - 1, c) - h(r + 1, c)) + (h(r - 1, c - 1) - h(r + 1, c - 1)) +
                    h(r - 1, c + 1) - h(r + 1, c + 1);
  const Vec3 n = normalize(Vec3{static_cast<float>(gx), static_cast<float>(gy), 1.0f});
  return 0xFF000000u | normalByte(n.z) << 16 | normalByte(n.y) << 8 | normalByte(n.x);
}

}  // namespace

std::vector<float> GenerateHeightField() {
  std::vector<float> cells(static_cast<size_t>(kSize) * kSize);
  HeightField field(cells);
  addNoise(field);
  cutStraightGrooves(field);
  cutRandomWalks(field);
  return cells;
}

std::vector<uint32_t> NormalMapTexels(const std::vector<float>& heights) {
  std::vector<uint32_t> texels(static_cast<size_t>(kSize) * kSize);
  for (int32_t r = 0; r < kSize; ++r) {
    for (int32_t c = 0; c < kSize; ++c) {
      texels[static_cast<size_t>(r) * kSize + c] = normalTexel(heights, r, c);
    }
  }
  return texels;
}

std::vector<uint32_t> GenerateNormalMapTexels() { return NormalMapTexels(GenerateHeightField()); }

}  // namespace ruvo
