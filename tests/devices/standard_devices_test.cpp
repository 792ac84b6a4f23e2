// The standard factory covers exactly the device types of the song format, each with a name.
#include "devices/standard_devices.h"

#include <gtest/gtest.h>

#include "music/song.h"

namespace ruvo {
namespace {

TEST(StandardDevices, EveryTypeOfTheFormatIsMadeAndNamed) {
  const DeviceFactory& factory = standardDeviceFactory();
  int types = 0;
  for (int type = 1; type < 256; ++type) {
    const bool known = deviceLayout(static_cast<uint8_t>(type)).known;
    EXPECT_EQ(factory.knows(static_cast<uint8_t>(type)), known) << type;
    EXPECT_EQ(deviceTypeName(static_cast<uint8_t>(type)) != nullptr, known) << type;
    types += known;
  }
  EXPECT_EQ(types, 20);
  EXPECT_STREQ(deviceTypeName(0), "tempo table");
  EXPECT_STREQ(deviceTypeName(23), "bank sampler");
}

}  // namespace
}  // namespace ruvo
