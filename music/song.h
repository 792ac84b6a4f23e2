// The song: its byte format, the framing of every device type, and the loader.
//
// Layout (all little-endian, unaligned): an 11-byte header (4 magic bytes that are never compared,
// bpm, rowsPerBeat, rowTotal u32, deviceCount N), N type bytes, N renderOrder bytes, a connection
// count M and M three-byte connections, then N device records in index order. Device 0 is the
// tempo table (type 0): K u16 then K gain, K rowsPerBeat and K bpm bytes. Every other record is
// startRow u16, endRow u16, rows R u16, a channel byte, a type-specific prefix and the row table,
// column-major; each type's DeviceLayout (music/device_type.h) gives the widths and the prefix.
// Nothing follows the last record.
//
// Songs also come from files, so the loader checks every count, index and size against the bytes
// it has, and rejects a malformed song with one message naming the field and its byte offset.
#pragma once

#include <cstdint>

#include "music/device.h"
#include "music/device_factory.h"

namespace ruvo {

constexpr uint32_t kSongHeaderSize = 11;
constexpr int32_t kSamplesPerMinute = 60 * kSampleRate;  // 2646000
constexpr uint16_t kOpenEndRow = 65535;

struct Connection {
  uint8_t source;
  uint8_t destination;
  uint8_t level;  // mixed in at level / 255
};
static_assert(sizeof(Connection) == 3, "connections are read in place from the song bytes");

// samplesPerMinute / (bpm x rowsPerBeat), truncated; both factors must be at least 1.
int32_t samplesPerRowFor(uint32_t bpm, uint32_t rowsPerBeat);

struct Song {
  const uint8_t* bytes = nullptr;
  uint32_t byteSize = 0;

  uint32_t bpm = 0;
  uint32_t rowsPerBeat = 0;
  int32_t samplesPerRow = 0;
  uint32_t rowTotal = 0;

  int32_t deviceCount = 0;  // N
  const uint8_t* types = nullptr;
  const uint8_t* renderOrder = nullptr;
  int32_t connectionCount = 0;  // M
  const Connection* connections = nullptr;

  int32_t tempoRowCount = 0;  // K
  const uint8_t* tempoGain = nullptr;
  const uint8_t* tempoRowsPerBeat = nullptr;
  const uint8_t* tempoBpm = nullptr;

  Device** devices = nullptr;  // entry 0 is always null
  int32_t* startRow = nullptr;
  int32_t* endRow = nullptr;
  // Per device: its record as the constructor receives it (entry 0 only holds the type).
  DeviceRecord* records = nullptr;
};

struct SongError {
  char message[200] = {};
};

// Builds the engine tables (waveTables, curveTables, noiseTable, in that order), then parses the
// song and asks `factory` for one device per record. The device types of the song are the ones
// `factory` knows: it gives each record's framing, and any other type byte is refused. The song
// bytes must outlive the Song: the type array, render order, connections and tempo table are used
// in place. On failure returns false, fills `error`, and leaves `song` empty (no device has been
// made).
bool loadSong(const uint8_t* bytes, uint32_t size, const DeviceFactory& factory, Song& song,
              SongError& error);

// Parses and checks without building tables or devices: the same checks and messages as
// loadSong, with the framing of the types `factory` knows. Fills everything in `song` except
// `devices` (all null). Release it with releaseSong.
bool parseSong(const uint8_t* bytes, uint32_t size, const DeviceFactory& factory, Song& song,
               SongError& error);

// Frees the arrays the loader allocated (not the devices: they live until the process ends).
void releaseSong(Song& song);

}  // namespace ruvo
