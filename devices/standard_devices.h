// The standard device factory: every instrument and effect type this library provides.
#pragma once

#include "music/device_factory.h"

namespace ruvo {

// Registers every device type of devices/ in `factory`.
void addStandardDevices(DeviceFactory& factory);

// A factory holding the standard types, filled on first use.
const DeviceFactory& standardDeviceFactory();

// A short readable name of a device type byte ("tempo table" for 0); null for a byte that is not
// a type of the song format.
const char* deviceTypeName(uint8_t type);

}  // namespace ruvo
