/*
 * Tests the three waveshaping effects by building each device with one row of zero parameters,
 * ticking it, then writing the case's parameter bytes straight into it and rendering one
 * three-frame block of a constant input. Every one of the six output samples must match the
 * expected value within 2e-6. The expected values are worked out from the parameter bytes in each
 * case. The level-2 cases show that the shape is applied to input / level and the result scaled
 * back up by the level.
 */
#include "devices/waveshaper_devices.h"

#include <gtest/gtest.h>

#include "device_fixture.h"

namespace ruvo {
namespace {

using test::makeTestDevice;
using test::Open;
using test::Rows;

struct ShapeCase {
  std::vector<uint8_t> params;
  float level;
  float input;
  float expected;
};

template <typename T>
void checkShapes(uint8_t type, int32_t width, const std::vector<ShapeCase>& cases) {
  for (const ShapeCase& c : cases) {
    // Each case gets a fresh device, so no state carries over from the previous case; `params`
    // must hold at least `width` bytes.
    auto* device = makeTestDevice<Open<T>>(type, Rows{std::vector<uint8_t>(width, 0)});
    device->tick();
    // The parameters are written after tick(), so the tick's load of the zero row cannot overwrite
    // them.
    for (int32_t j = 0; j < width; ++j) device->parameters()[j] = c.params[j];
    // Both channels and every frame shape alike.
    float block[6] = {c.input, c.input, c.input, c.input, c.input, c.input};
    // Three frames fill the six floats: each frame is two channel samples.
    EXPECT_EQ(device->render(block, 3, c.level), 1);
    for (float v : block) {
      EXPECT_NEAR(v, c.expected, 2e-6) << "type " << int(type) << " input " << c.input << " level "
                                       << c.level << " p0 " << int(c.params[0]);
    }
  }
}

TEST(ClipperDevice, DriveThenHardClip) {
  // A drive byte of 100 gives a gain of 100 / 25.5 + 1 ≈ 4.92, so 0.1 becomes 0.492. That is under
  // a ceiling of 255/255 but is cut to 51/255 = 0.2 in the next case; a ceiling byte of 0 silences
  // everything.
  const float drive10 = static_cast<float>(100 / 25.5 + 1);  // 4.92
  checkShapes<ClipperDevice>(
      2, 2,
      {
          {{0, 255}, 1.0f, 0.5f, 0.5f},
          {{0, 255}, 1.0f, -1.0f, -1.0f},
          {{0, 255}, 1.0f, 1.5f, 1.0f},
          {{0, 255}, 1.0f, -7.0f, -1.0f},
          {{0, 0}, 1.0f, 0.3f, 0.0f},
          {{0, 0}, 1.0f, -0.3f, 0.0f},
          {{100, 255}, 1.0f, 0.1f, 0.1f * drive10},
          {{100, 51}, 1.0f, 0.1f, 0.2f},
          {{0, 255}, 2.0f, 1.5f, 1.5f},  // the ceiling applies to value / level
          {{0, 255}, 2.0f, 3.0f, 2.0f},
      });
}

TEST(CompressorDevice, StaticCurveWithMakeUpGain) {
  // With threshold 51/255 = 0.2, ratio 2 and gain byte 255 (×20): 0.5 becomes (0.2 + 0.3 / 2) × 20
  // = 7, and 0.1 stays below the threshold and becomes 2. Threshold 255 with ratio 1 leaves only
  // the make-up gain 13/255 × 20.
  const float unityish = static_cast<float>(13 / 255.0 * 20.0);  // 1.0196
  checkShapes<CompressorDevice>(
      6, 3,
      {
          {{255, 1, 13}, 1.0f, 0.5f, 0.5f * unityish},
          {{255, 1, 13}, 1.0f, -1.0f, -unityish},
          {{51, 2, 255}, 1.0f, -0.5f, -7.0f},
          {{51, 2, 255}, 1.0f, 0.5f, 7.0f},
          {{51, 2, 255}, 1.0f, 0.1f, 2.0f},  // below the threshold: gain only
          {{51, 4, 255}, 1.0f, 1.0f, (0.2f + 0.8f / 4) * 20.0f},
          {{51, 2, 255}, 1.0f, 0.0f, 0.0f},
          {{51, 2, 255}, 2.0f, -1.0f, -14.0f},  // -0.5 after the level, shaped, times 2
      });
}

TEST(WavefolderDevice, FoldsBackAtTheThreshold) {
  // The second byte sets the threshold, here 128/255 ≈ 0.502, and the third sets the fold gain,
  // 255 being ×1. A drive byte of 0 leaves the input unscaled.
  const float t = static_cast<float>(128 / 255.0);
  checkShapes<WavefolderDevice>(
      15, 3,
      {
          {{0, 128, 255}, 1.0f, 0.7f, 2 * t - 0.7f},  // |0.502 - 0.198| = 0.304
          {{0, 128, 255}, 1.0f, -0.7f, 0.7f - 2 * t},
          {{0, 128, 255}, 1.0f, t, t},  // exactly at the threshold: unchanged
          {{0, 128, 255}, 1.0f, 0.3f, 0.3f},
          // An overshoot of 1.2 wraps modulo 2t = 1.0039 to 0.196: |t - 0.196|.
          {{0, 128, 255}, 1.0f, t + 1.2f, t - (1.2f - 2 * t)},
          // Fold gain 1/2 halves the overshoot and again the remainder: |t - 0.1 x 0.5|.
          {{0, 128, 128}, 1.0f, t + 0.2f, t - 0.2f * (128 / 255.0f) * (128 / 255.0f)},
          {{0, 0, 255}, 1.0f, 0.5f, 0.0f},  // no threshold: nothing to fold into, and no NaN
      });
}

TEST(WavefolderDevice, DriveScalesBeforeFolding) {
  // Drive byte 10 gives about 4.92, so 0.2 becomes 0.984. With threshold 200/255 ≈ 0.784 this
  // overshoots by 0.2 and folds to 2t − 0.984 ≈ 0.584.
  const double drive = static_cast<float>(10 / static_cast<double>(2.55f) + 1.0);  // 4.92
  const float t = static_cast<float>(200 / 255.0);
  const float e = static_cast<float>(0.2 * drive);  // 0.984, above t by 0.2
  checkShapes<WavefolderDevice>(15, 3, {{{10, 200, 255}, 1.0f, 0.2f, 2 * t - e}});
}

}  // namespace
}  // namespace ruvo
