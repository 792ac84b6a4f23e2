// Shared set-up for the GPU tests: one headless OpenGL device per test process (Mesa's software
// renderer in CI), and devices that draw through the call recorder instead.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gpu/recorder_context.h"
#include "gpu/texture.h"
#include "shell/graphics_device.h"

namespace ruvo::testing {

// Null when this machine has no OpenGL 4.5 without a display; tests then skip.
inline GraphicsDevice* headlessDevice() {
  static GraphicsDevice* device = [] {
    auto* made = new GraphicsDevice();
    if (!made->CreateHeadless(16, 16)) {
      delete made;
      return static_cast<GraphicsDevice*>(nullptr);
    }
    return made;
  }();
  if (device) device->MakeCurrent();
  return device;
}

class GlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = headlessDevice();
    if (!device) GTEST_SKIP() << "no headless OpenGL 4.5 context";
  }
  GpuContext* context() { return device->GetContext(); }
  // What the GPU objects are constructed with.
  GpuContext* gpu() { return device->GetContext(); }

  template <typename T>
  std::vector<T> readBack(GpuTexture* texture, uint32_t mip, size_t count) {
    std::vector<T> texels(count);
    EXPECT_TRUE(
        context()->ReadBack(texture, mip, texels.data(), static_cast<uint32_t>(count * sizeof(T))));
    return texels;
  }

  GraphicsDevice* device = nullptr;
};

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device.CreateForContext(&recorder, 64, 32));
    recorder.ClearLog();
  }
  void TearDown() override { device.Destroy(); }

  RecorderContext recorder;
  GraphicsDevice device;
};

}  // namespace ruvo::testing
