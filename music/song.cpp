/*
 * Checks and indexes the song byte format. SongReader is a forward-only cursor over the bytes that
 * also writes the single error message, prefixed with a context naming the record being read.
 * parseBody reads the sections in file order: header, type array, render order, then connections,
 * which are checked against each device's position in the render order. It then allocates the
 * per-device tables and reads one record per device, the tempo table for device 0. loadSong adds
 * the engine tables and one Device per record after index 0. On any failure the allocated arrays
 * are freed, so the caller gets an empty Song and a message.
 */
#include "music/song.h"

#include <cstdarg>

#include "music/tables.h"
#include "runtime/format.h"
#include "runtime/heap.h"

namespace ruvo {

namespace {

// Width of the sample format block, which is skipped unread both in sample blocks and in the
// sampler prefix.
constexpr uint32_t kSampleFormatSize = 20;
// The bank header prefix is a fixed-size block that is skipped whole.
constexpr uint32_t kBankHeaderSize = 14;
// Slots are numbered 0-9, and readSampleBlock's `used` flags are indexed by slot.
constexpr int32_t kSampleSlots = 10;

// A bounded forward reader over the song bytes. Every read names the field it reads, so a failure
// can say what was being read and where.
class SongReader {
 public:
  // The reader only borrows the bytes and the error, so both must outlive it. The offset starts at
  // 0 and only moves forward.
  SongReader(const uint8_t* bytes, uint32_t size, SongError& error)
      : bytes_(bytes), size_(size), error_(error) {}

  uint32_t offset() const { return offset_; }

  // Names the record being read, prefixed to every message until changed.
  void setContext(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    formatStringV(context_, format, arguments);
    va_end(arguments);
  }

  // Writes context, field, offset and problem into the error. For example, context "device 3 ",
  // field "type" and at 24 give "device 3 type at byte 24: unknown device type 9". It always
  // returns false, so callers can return its result directly.
  bool fail(uint32_t at, const char* field, const char* format, ...) {
    char problem[120];
    va_list arguments;
    va_start(arguments, format);
    formatStringV(problem, format, arguments);
    va_end(arguments);
    formatString(error_.message, "%s%s at byte %u: %s", context_, field, at, problem);
    return false;
  }

  // On success `where` points into the song bytes and the offset advances; on failure nothing
  // moves. The count is 64-bit so callers can pass products such as 3 x count or rows x columns
  // without wrapping.
  bool take(uint64_t count, const char* field, const uint8_t*& where) {
    // This cannot underflow, because take never lets offset_ pass size_.
    uint32_t left = size_ - offset_;
    if (count > left) {
      // A count that does not fit in 32 bits cannot be printed with %u, so it gets its own
      // message.
      if (count > 0xFFFFFFFFull) {
        return fail(offset_, field, "needs more than 4294967295 bytes, only %u left", left);
      }
      return fail(offset_, field, "needs %u bytes, only %u left", static_cast<uint32_t>(count),
                  left);
    }
    where = bytes_ + offset_;
    offset_ += static_cast<uint32_t>(count);
    return true;
  }

  bool readU8(const char* field, uint32_t& value) { return readLittleEndian(1, field, value); }
  bool readU16(const char* field, uint32_t& value) { return readLittleEndian(2, field, value); }
  bool readU32(const char* field, uint32_t& value) { return readLittleEndian(4, field, value); }

 private:
  // Assembles the value low byte first: bytes 0x34 0x12 give 0x1234.
  bool readLittleEndian(uint32_t width, const char* field, uint32_t& value) {
    const uint8_t* at = nullptr;
    if (!take(width, field, at)) return false;
    value = 0;
    for (uint32_t i = 0; i < width; ++i) value |= static_cast<uint32_t>(at[i]) << (8 * i);
    return true;
  }

  const uint8_t* bytes_;
  uint32_t size_;
  uint32_t offset_ = 0;
  SongError& error_;
  char context_[48] = {};
};

// `at` is taken before each checked field, so a rejected value is reported at its own byte rather
// than after it. rowTotal is stored without a range check.
bool readHeader(SongReader& reader, Song& song) {
  const uint8_t* magic = nullptr;
  uint32_t deviceCount = 0;
  // The four magic bytes are consumed but never compared.
  if (!reader.take(4, "magic", magic)) return false;
  uint32_t at = reader.offset();
  if (!reader.readU8("bpm", song.bpm)) return false;
  if (song.bpm == 0) return reader.fail(at, "bpm", "0 is not a tempo (1-255)");
  at = reader.offset();
  if (!reader.readU8("rowsPerBeat", song.rowsPerBeat)) return false;
  if (song.rowsPerBeat == 0) return reader.fail(at, "rowsPerBeat", "0 is not 1-255");
  if (!reader.readU32("rowTotal", song.rowTotal)) return false;
  at = reader.offset();
  if (!reader.readU8("deviceCount", deviceCount)) return false;
  if (deviceCount == 0) {
    return reader.fail(at, "deviceCount", "0, but device 0 (the tempo table) is required");
  }
  // deviceCount is a single byte, so at most 255, which keeps the 256-entry position array in
  // parseBody large enough.
  song.deviceCount = static_cast<int32_t>(deviceCount);
  // Computed only after both factors have been checked nonzero. For example, bpm 120 and
  // rowsPerBeat 4 give 2646000 / 480 = 5512 samples per row.
  song.samplesPerRow = samplesPerRowFor(song.bpm, song.rowsPerBeat);
  return true;
}

bool readTypes(SongReader& reader, const DeviceFactory& factory, Song& song) {
  uint32_t start = reader.offset();
  // The type array is used in place, as a pointer into the song bytes.
  if (!reader.take(song.deviceCount, "type array", song.types)) return false;
  for (int32_t i = 0; i < song.deviceCount; ++i) {
    uint8_t type = song.types[i];
    uint32_t at = start + i;
    // Device 0 must be the tempo table, and every other device must be a nonzero type that the
    // factory knows.
    if (i == 0 && type != 0) {
      return reader.fail(at, "type of device 0", "%u, must be 0 (the tempo table)", type);
    }
    if (i > 0 && type == 0) {
      reader.setContext("device %d ", i);
      return reader.fail(at, "type", "0 (tempo table) is allowed for device 0 only");
    }
    if (i > 0 && !factory.knows(type)) {
      reader.setContext("device %d ", i);
      return reader.fail(at, "type", "unknown device type %u", type);
    }
  }
  return true;
}

// position maps each device to its slot in the render order, with -1 meaning not seen yet. The
// range and duplicate checks together make the N entries a permutation of 0..N-1, which
// readConnections relies on.
bool readRenderOrder(SongReader& reader, Song& song, int32_t* position) {
  uint32_t start = reader.offset();
  if (!reader.take(song.deviceCount, "renderOrder", song.renderOrder)) return false;
  for (int32_t i = 0; i < song.deviceCount; ++i) position[i] = -1;
  for (int32_t k = 0; k < song.deviceCount; ++k) {
    uint8_t device = song.renderOrder[k];
    reader.setContext("renderOrder[%d] ", k);
    if (device >= song.deviceCount) {
      return reader.fail(start + k, "entry", "device %u does not exist (%d devices)", device,
                         song.deviceCount);
    }
    if (position[device] >= 0) {
      return reader.fail(start + k, "entry", "device %u appears twice", device);
    }
    position[device] = k;
  }
  // deviceCount is at least 1 here, because readHeader rejected 0.
  uint32_t last = song.renderOrder[song.deviceCount - 1];
  if (last != 0) {
    return reader.fail(start + song.deviceCount - 1, "entry",
                       "the last entry must be 0 (the master bus), not %u", last);
  }
  reader.setContext("");
  return true;
}

bool readConnections(SongReader& reader, Song& song, const int32_t* position) {
  uint32_t count = 0;
  const uint8_t* records = nullptr;
  if (!reader.readU8("connection count", count)) return false;
  uint32_t start = reader.offset();
  // The connections are not copied: song.connections points at the bytes, which works because
  // Connection is exactly three one-byte fields.
  if (!reader.take(3ull * count, "connections", records)) return false;
  song.connectionCount = static_cast<int32_t>(count);
  song.connections = reinterpret_cast<const Connection*>(records);
  for (int32_t c = 0; c < song.connectionCount; ++c) {
    const Connection& connection = song.connections[c];
    uint32_t at = start + 3 * c;
    reader.setContext("connection %d ", c);
    if (connection.source >= song.deviceCount) {
      return reader.fail(at, "source", "device %u does not exist", connection.source);
    }
    if (connection.destination >= song.deviceCount) {
      return reader.fail(at + 1, "destination", "device %u does not exist", connection.destination);
    }
    // Equal positions reject a device feeding itself, and a larger source position rejects a
    // backward edge. Every accepted connection therefore mixes into a device rendered later in the
    // same block.
    if (position[connection.source] >= position[connection.destination]) {
      return reader.fail(at, "source", "device %u does not render before its destination %u",
                         connection.source, connection.destination);
    }
  }
  reader.setContext("");
  return true;
}

bool checkTempoBytes(SongReader& reader, const Song& song, const uint8_t* values,
                     const char* field) {
  // The table's byte offset is recovered from the pointer so each message can name the exact byte.
  uint32_t start = static_cast<uint32_t>(values - song.bytes);
  int32_t count = song.tempoRowCount;
  for (int32_t r = 0; r < count; ++r) {
    if (values[r] == 0) {
      reader.setContext("tempo table row %d ", r);
      return reader.fail(start + r, field, "0 is not 1-255 (255 keeps the current value)");
    }
  }
  return true;
}

// Three columns of K bytes each, in the order gain, rowsPerBeat, bpm. Only the last two are
// checked for zero, so a gain of 0 is accepted.
bool readTempoTable(SongReader& reader, Song& song) {
  reader.setContext("device 0 ");
  uint32_t rows = 0;
  if (!reader.readU16("tempo table rows", rows)) return false;
  song.tempoRowCount = static_cast<int32_t>(rows);
  if (!reader.take(rows, "tempo table gain", song.tempoGain)) return false;
  if (!reader.take(rows, "tempo table rowsPerBeat", song.tempoRowsPerBeat)) return false;
  if (!reader.take(rows, "tempo table bpm", song.tempoBpm)) return false;
  // A zero tempo would divide by zero when the row starts.
  return checkTempoBytes(reader, song, song.tempoRowsPerBeat, "rowsPerBeat") &&
         checkTempoBytes(reader, song, song.tempoBpm, "bpm");
}

// Checks the framing of each sample and skips it without storing anything. The bytes stay
// reachable through record.prefix, which readDeviceRecord sets.
bool readSampleBlock(SongReader& reader) {
  uint32_t count = 0;
  bool used[kSampleSlots] = {};
  if (!reader.readU8("sample count", count)) return false;
  for (uint32_t s = 0; s < count; ++s) {
    uint32_t slot = 0;
    uint32_t size = 0;
    uint32_t capacity = 0;
    const uint8_t* skipped = nullptr;
    uint32_t at = reader.offset();
    if (!reader.readU8("sample slot", slot)) return false;
    if (slot >= kSampleSlots) return reader.fail(at, "sample slot", "%u is not 0-9", slot);
    // Each slot may appear only once per block.
    if (used[slot]) return reader.fail(at, "sample slot", "slot %u is used twice", slot);
    used[slot] = true;
    at = reader.offset();
    if (!reader.readU32("sample size", size)) return false;
    if (size == 0) return reader.fail(at, "sample size", "0, a sample needs data");
    if (!reader.readU32("sample capacity", capacity)) return false;
    // The format block and then `size` data bytes are skipped; the capacity read just before is
    // not checked.
    if (!reader.take(kSampleFormatSize, "sample format", skipped)) return false;
    if (!reader.take(size, "sample data", skipped)) return false;
  }
  return true;
}

bool readSamplerPrefix(SongReader& reader) {
  const uint8_t* skipped = nullptr;
  uint32_t boundaryMode = 0;
  uint32_t compressed = 0;
  uint32_t size = 0;
  uint32_t length = 0;
  if (!reader.take(kSampleFormatSize, "sample format", skipped)) return false;
  if (!reader.readU8("boundaryMode", boundaryMode)) return false;
  if (!reader.readU8("compressed", compressed)) return false;
  // A compressed sample is followed by `size` bytes; its length field is read but does not decide
  // how much is skipped.
  if (compressed != 0) {
    if (!reader.readU32("compressed size", size)) return false;
    if (!reader.readU32("sample length", length)) return false;
    return reader.take(size, "compressed sample", skipped);
  }
  if (!reader.readU32("sample length", length)) return false;
  // An uncompressed sample takes two bytes per length unit. The 64-bit product cannot wrap even at
  // the largest length.
  return reader.take(2ull * length, "sample data", skipped);
}

bool readPrefix(SongReader& reader, Prefix prefix) {
  const uint8_t* skipped = nullptr;
  switch (prefix) {
    case Prefix::kNone:
      return true;
    case Prefix::kSampleBlock:
      return readSampleBlock(reader);
    case Prefix::kSampler:
      return readSamplerPrefix(reader);
    case Prefix::kBankHeader:
      return reader.take(kBankHeaderSize, "bank header", skipped);
  }
  // Reached only for a Prefix value outside the listed cases, which consumes no bytes.
  return true;
}

bool readDeviceRecord(SongReader& reader, const DeviceFactory& factory, Song& song, int32_t index) {
  uint8_t type = song.types[index];
  // The type was already checked as known in readTypes, so the factory's descriptor is expected to
  // exist here.
  const DeviceLayout& layout = factory.type(type)->layout;
  DeviceRecord& record = song.records[index];
  uint32_t startRow = 0;
  uint32_t endRow = 0;
  uint32_t rows = 0;
  uint32_t channelByte = 0;
  reader.setContext("device %d (type %u) ", index, type);
  if (!reader.readU16("startRow", startRow)) return false;
  if (!reader.readU16("endRow", endRow)) return false;
  if (!reader.readU16("rows", rows)) return false;
  uint32_t at = reader.offset();
  if (!reader.readU8("channelCount", channelByte)) return false;
  // For a type that does not use channels, the channel byte is read but ignored and one channel is
  // assumed, so any byte passes the range check.
  int32_t channelCount = layout.usesChannels ? static_cast<int32_t>(channelByte) : 1;
  if (channelCount < 1 || channelCount > kMaxChannels) {
    return reader.fail(at, "channelCount", "%u is not 1-10", channelByte);
  }
  uint32_t prefixStart = reader.offset();
  if (!readPrefix(reader, layout.prefix)) return false;
  // Example: 4 fixed columns, 2 per channel and 3 channels give 10 columns. The row table is then
  // rows x 10 bytes, stored column-major.
  int32_t columns = layout.fixedColumns + layout.perChannelColumns * channelCount;
  const uint8_t* rowColumns = nullptr;
  // The prefix size is however many bytes readPrefix consumed, which can be 0 for Prefix::kNone.
  uint32_t prefixSize = reader.offset() - prefixStart;
  if (!reader.take(static_cast<uint64_t>(rows) * columns, "row table", rowColumns)) return false;

  // The record is filled only after every read has succeeded, so a failed record leaves its entry
  // as allocateTables reset it.
  song.startRow[index] = static_cast<int32_t>(startRow);
  song.endRow[index] = static_cast<int32_t>(endRow);
  record.gating = layout.gating;
  record.rowCount = static_cast<int32_t>(rows);
  record.channelCount = channelCount;
  record.prefix = prefixSize > 0 ? song.bytes + prefixStart : nullptr;
  record.prefixSize = prefixSize;
  record.rowColumns = rowColumns;
  record.columnCount = columns;
  record.fixedColumns = layout.fixedColumns;
  record.perChannelColumns = layout.perChannelColumns;
  // Some layouts keep a row table sized for ten channels whatever the channel count.
  record.tableChannels = layout.tenChannelRows ? kMaxChannels : channelCount;
  return true;
}

// All four arrays have one entry per device. Records are reset so that entry 0, the tempo table,
// holds only its type.
bool allocateTables(Song& song) {
  uint32_t count = static_cast<uint32_t>(song.deviceCount);
  song.devices = static_cast<Device**>(allocArray(count, sizeof(Device*)));
  song.startRow = static_cast<int32_t*>(allocArray(count, sizeof(int32_t)));
  song.endRow = static_cast<int32_t*>(allocArray(count, sizeof(int32_t)));
  song.records = static_cast<DeviceRecord*>(allocArray(count, sizeof(DeviceRecord)));
  if (!song.devices || !song.startRow || !song.endRow || !song.records) return false;
  for (int32_t i = 0; i < song.deviceCount; ++i) {
    song.records[i] = DeviceRecord{};
    song.records[i].type = song.types[i];
  }
  return true;
}

bool parseBody(SongReader& reader, const DeviceFactory& factory, Song& song) {
  // Sized for the largest possible device count of 255, since deviceCount is one byte.
  int32_t position[256];
  if (!readHeader(reader, song) || !readTypes(reader, factory, song) ||
      !readRenderOrder(reader, song, position) || !readConnections(reader, song, position)) {
    return false;
  }
  // Allocation waits until the header and graph checks have passed.
  if (!allocateTables(song)) return reader.fail(reader.offset(), "devices", "out of memory");
  for (int32_t i = 0; i < song.deviceCount; ++i) {
    // Index 0 is always the tempo table, because readTypes forced type 0 there.
    bool ok = i == 0 ? readTempoTable(reader, song) : readDeviceRecord(reader, factory, song, i);
    if (!ok) return false;
  }
  reader.setContext("");
  // The song must end exactly at the last record; any trailing bytes are reported by count.
  if (reader.offset() != song.byteSize) {
    return reader.fail(reader.offset(), "end of song", "%u bytes follow the last device record",
                       song.byteSize - reader.offset());
  }
  return true;
}

// The type array starts right after the 11-byte header, so device i's type byte is at 11 + i.
uint32_t typeOffset(int32_t index) { return kSongHeaderSize + static_cast<uint32_t>(index); }

// Starts at 1, so devices[0] stays null. On failure the message points at the type byte of the
// device that could not be made.
bool makeDevices(const DeviceFactory& factory, Song& song, SongError& error) {
  for (int32_t i = 1; i < song.deviceCount; ++i) {
    song.devices[i] = factory.make(song.records[i]);
    if (song.devices[i] == nullptr) {
      formatString(error.message, "device %d type at byte %u: device of type %u could not be made",
                   i, typeOffset(i), song.types[i]);
      return false;
    }
  }
  return true;
}

}  // namespace

// The product is at most 255 x 255 = 65025, so it cannot overflow, and the division truncates.
int32_t samplesPerRowFor(uint32_t bpm, uint32_t rowsPerBeat) {
  return static_cast<int32_t>(static_cast<uint32_t>(kSamplesPerMinute) / (bpm * rowsPerBeat));
}

bool parseSong(const uint8_t* bytes, uint32_t size, const DeviceFactory& factory, Song& song,
               SongError& error) {
  // Song and error are reset first, so nothing from an earlier load survives into this one.
  song = Song{};
  error = SongError{};
  song.bytes = bytes;
  // A null buffer is read as zero bytes, so the first take fails with "needs 4 bytes, only 0 left"
  // and nothing is dereferenced.
  song.byteSize = bytes == nullptr ? 0 : size;
  SongReader reader(bytes, song.byteSize, error);
  if (parseBody(reader, factory, song)) return true;
  releaseSong(song);
  return false;
}

bool loadSong(const uint8_t* bytes, uint32_t size, const DeviceFactory& factory, Song& song,
              SongError& error) {
  if (!parseSong(bytes, size, factory, song, error)) return false;
  // Runs only after the song has passed every check, and before any device is made.
  buildEngineTables();
  if (!makeDevices(factory, song, error)) {
    releaseSong(song);  // the devices made so far stay alive: devices are never destroyed
    return false;
  }
  return true;
}

// Frees only the four arrays and then resets every field. Calling it again on the emptied song
// frees nothing.
void releaseSong(Song& song) {
  if (song.devices != nullptr) freeBlock(song.devices);
  if (song.startRow != nullptr) freeBlock(song.startRow);
  if (song.endRow != nullptr) freeBlock(song.endRow);
  if (song.records != nullptr) freeBlock(song.records);
  song = Song{};
}

}  // namespace ruvo
