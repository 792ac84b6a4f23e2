// The standard device types: every instrument and effect this library provides, as listed in
// devices/device_list.h.
#pragma once

#include <cstddef>

#include "music/device_factory.h"
#include "music/device_type.h"

namespace ruvo {

// Every standard type, in the order of devices/device_list.h.
struct DeviceTypeList {
  const DeviceType* const* types;
  size_t count;
  const DeviceType* const* begin() const { return types; }
  const DeviceType* const* end() const { return types + count; }
};
DeviceTypeList standardDeviceTypes();

// Adds every standard type to `factory`.
void addStandardDevices(DeviceFactory& factory);

// A factory holding the standard types, filled on first use.
const DeviceFactory& standardDeviceFactory();

// The standard type of a type number; null for a byte that is not one.
const DeviceType* standardDeviceType(uint8_t number);

// The name of a device type byte ("tempo table" for 0); null for a byte that is not a type.
const char* deviceTypeName(uint8_t number);

}  // namespace ruvo
