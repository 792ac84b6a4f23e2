#include "devices/standard_devices.h"

#include <iterator>

namespace ruvo {

// Each constant is defined in its type's unit. Naming them here is what links those units in:
// nothing else refers to a device class, and a static library leaves out the objects nobody
// refers to.
#define RUVO_DEVICE_TYPE(constant) extern const DeviceType constant;
#include "devices/device_list.h"

namespace {

const DeviceType* const kStandardTypes[] = {
#define RUVO_DEVICE_TYPE(constant) &constant,
#include "devices/device_list.h"
};

}  // namespace

DeviceTypeList standardDeviceTypes() { return {kStandardTypes, std::size(kStandardTypes)}; }

void addStandardDevices(DeviceFactory& factory) {
  for (const DeviceType* type : standardDeviceTypes()) factory.add(*type);
}

const DeviceFactory& standardDeviceFactory() {
  static DeviceFactory factory;
  static const bool filled = (addStandardDevices(factory), true);
  (void)filled;
  return factory;
}

const DeviceType* standardDeviceType(uint8_t number) {
  return standardDeviceFactory().type(number);
}

const char* deviceTypeName(uint8_t number) {
  if (number == 0) return "tempo table";
  const DeviceType* type = standardDeviceType(number);
  return type != nullptr ? type->name : nullptr;
}

}  // namespace ruvo
