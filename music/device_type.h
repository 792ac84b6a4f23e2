// What the engine and the song language know about a device type: its number in the song bytes,
// its name in the song language, how its records are framed, how the sequencer treats it, what
// its parameter columns mean, and how to make one.
//
// Every type is described once, by a `DeviceType` constant in the unit that implements it
// (devices/); devices/device_list.h names every standard type. The loader takes the framing from
// the DeviceFactory it is given, the song compiler the names and parameters, `ruvo-song types`
// prints them, and the tests' song builder writes its records with them.
#pragma once

#include <cstdint>

#include "music/device.h"

namespace ruvo {

// Makes one device from its record; null when it cannot (the load then fails).
using DeviceMaker = Device* (*)(const DeviceRecord& record);

// What a type's record carries between the channel byte and the row table.
enum class Prefix : uint8_t {
  kNone,
  kSampleBlock,  // a count byte, then per sample: slot, size, capacity, format header, data
  kSampler,      // format header, boundary mode, compressed flag, sizes and one sample
  kBankHeader,   // 14 bytes: flags, root key, wave offset, loop start, loop end
};

// How a type's records are framed in the song bytes.
struct DeviceLayout {
  uint8_t fixedColumns;       // parameter columns
  uint8_t perChannelColumns;  // columns per note channel
  bool usesChannels;          // the channel byte is 1-10; otherwise read and ignored (1 channel)
  bool tenChannelRows;        // the row table stride is laid out for 10 channels
  bool noteColumns;           // the first column of each channel holds note bytes
  Prefix prefix;
  Gating gating;
};

enum class ParamValue : uint8_t {
  kByte,       // 0-254 as written
  kChoice,     // a named value (or its number)
  kSemitones,  // signed semitones -128..+126, stored as value + 128
};

struct ParamChoice {
  const char* name;
  uint8_t value;
};

// One named parameter: the column it sets (and a second one for names that set a stereo pair at
// once), its range and, for choices, the names of its values. A column the song never writes
// keeps 0; a `required` parameter has no usable 0 and must be set at row 0.
struct DeviceParam {
  const char* name;
  uint8_t column;
  int16_t pairColumn = -1;  // -1: none
  int16_t minimum = 0;
  int16_t maximum = 254;
  ParamValue value = ParamValue::kByte;
  const ParamChoice* choices = nullptr;
  uint8_t choiceCount = 0;
  bool required = false;
};

struct DeviceType {
  uint8_t number;       // the type byte of the song format
  const char* name;     // the song language's word for it: "synth", "drumsynth", ...
  const char* summary;  // one line for `ruvo-song types`
  DeviceLayout layout;
  const DeviceParam* params;  // named columns; every column can also be written as p0, p1, ...
  uint8_t paramCount;
  DeviceMaker make;
};

// Builders for the descriptors, so a unit's table reads as a list of names and ranges.
constexpr DeviceLayout effectLayout(uint8_t fixed, Gating gating = Gating::kInputDriven) {
  return {fixed, 0, false, false, false, Prefix::kNone, gating};
}
// One voice; `perChannel` columns that are not notes (triggers) or a note column.
constexpr DeviceLayout singleVoiceLayout(uint8_t fixed, uint8_t perChannel, bool notes) {
  return {fixed, perChannel, false, false, notes, Prefix::kNone, Gating::kRowGated};
}
constexpr DeviceLayout channelsLayout(uint8_t fixed, uint8_t perChannel,
                                      Prefix prefix = Prefix::kNone, bool tenChannelRows = true) {
  return {fixed, perChannel, true, tenChannelRows, true, prefix, Gating::kRowGated};
}

constexpr DeviceParam byteParam(const char* name, uint8_t column, int16_t minimum = 0,
                                int16_t maximum = 254) {
  return {name, column, -1, minimum, maximum, ParamValue::kByte, nullptr, 0, false};
}
constexpr DeviceParam requiredParam(const char* name, uint8_t column, int16_t minimum,
                                    int16_t maximum = 254) {
  return {name, column, -1, minimum, maximum, ParamValue::kByte, nullptr, 0, true};
}
constexpr DeviceParam pairParam(const char* name, uint8_t left, uint8_t right,
                                int16_t minimum = 0) {
  return {name, left, right, minimum, 254, ParamValue::kByte, nullptr, 0, false};
}
constexpr DeviceParam semitoneParam(const char* name, uint8_t column) {
  return {name, column, -1, -128, 126, ParamValue::kSemitones, nullptr, 0, false};
}
template <int N>
constexpr DeviceParam choiceParam(const char* name, uint8_t column,
                                  const ParamChoice (&choices)[N]) {
  int16_t maximum = 0;
  for (const ParamChoice& choice : choices)
    maximum = choice.value > maximum ? choice.value : maximum;
  return {name, column, -1, 0, maximum, ParamValue::kChoice, choices, N, false};
}

}  // namespace ruvo
