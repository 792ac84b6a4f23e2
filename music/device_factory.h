// How the loader gets device objects and the framing of their records: a table of device types
// (music/device_type.h) by type number.
//
// The music engine knows devices only through the Device base. devices/ fills a DeviceFactory
// with every standard type; tests fill their own, often the standard types with fake makers.
#pragma once

#include <cstdint>
#include <new>

#include "music/device.h"
#include "music/device_type.h"
#include "runtime/heap.h"

namespace ruvo {

class DeviceFactory {
 public:
  // Adds `type`, made by its own maker or by `maker`. `type` must outlive the factory.
  void add(const DeviceType& type) { add(type, type.make); }
  void add(const DeviceType& type, DeviceMaker maker) {
    types_[type.number] = &type;
    makers_[type.number] = maker;
  }
  bool knows(uint8_t number) const { return types_[number] != nullptr; }
  // The type of a number; null when this factory does not know it.
  const DeviceType* type(uint8_t number) const { return types_[number]; }
  Device* make(const DeviceRecord& record) const {
    DeviceMaker maker = makers_[record.type];
    return maker != nullptr ? maker(record) : nullptr;
  }

 private:
  const DeviceType* types_[256] = {};
  DeviceMaker makers_[256] = {};
};

// The standard maker: constructs T on the zero-filled heap, so fields a constructor leaves alone
// start at zero. Devices live until the process ends and are never destroyed.
template <typename T>
Device* makeDevice(const DeviceRecord& record) {
  void* memory = allocZeroed(sizeof(T));
  if (memory == nullptr) return nullptr;
  return new (memory) T(record);
}

}  // namespace ruvo
