// How the loader gets device objects: a table from device type to a maker function.
//
// The music engine knows devices only through the Device base. devices/ fills a DeviceFactory
// with one add() line per type; tests fill their own with small fakes.
#pragma once

#include <cstdint>
#include <new>

#include "music/device.h"
#include "runtime/heap.h"

namespace ruvo {

// Makes one device from its record; null when it cannot (the load then fails).
using DeviceMaker = Device* (*)(const DeviceRecord& record);

class DeviceFactory {
 public:
  void add(uint8_t type, DeviceMaker maker) { makers_[type] = maker; }
  bool knows(uint8_t type) const { return makers_[type] != nullptr; }
  Device* make(const DeviceRecord& record) const {
    return knows(record.type) ? makers_[record.type](record) : nullptr;
  }

 private:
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
