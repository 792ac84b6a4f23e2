// The Device base: what every instrument and effect of the synthesizer shares.
//
// Writing a device type
// ---------------------
// 1. Derive from Device and give the class a constructor taking `const DeviceRecord&`. Pass the
//    record to the Device constructor: it builds `rowTable` (row-major, rowTable.stride() bytes
//    a row), sets `rowCount`, `channelCount` and `paramCount`, and leaves `rowIndex` and `params`
//    at 0.
//    Allocate every buffer the device will ever need here (allocZeroed / allocArray): tick and
//    render run on the audio thread and must never allocate, lock or wait. The loader has already
//    checked the record's framing, so `record.prefix` holds exactly `record.prefixSize` bytes for
//    the types that have a prefix (18, 21, 23) and the row columns are all present.
// 2. Describe the type with a DeviceType (music/device_type.h) whose maker is
//    `makeDevice<YourDevice>`, and add it to a DeviceFactory. Objects are made on the zero-filled
//    heap, so every field you do not set starts at zero.
// 3. Override `tick()` if the type does more than take parameters: call `beginRow()` first; it
//    returns the row just taken (null when the table is exhausted, in which case do nothing else),
//    and has already copied every non-255 fixed column into `params`. Channel columns follow the
//    fixed columns in the row: channel i's first per-channel column is at
//    row[fixedColumns + i * perChannelColumns].
// 4. Implement `render(buffer, frames, level)`: `buffer` is this device's own MixBuffer,
//    interleaved stereo floats, holding whatever the connections routed into it during this
//    block. Work on its first `frames` frames only (1..samplesPerRow, never across a row start).
//    Instruments clear or overwrite it; effects process it in place. Return nonzero when the
//    buffer holds signal to pass on, zero to route nothing downstream this block. `level` is
//    always 1.0.
// Note-playing types build a NoteFrequencies table; types 20, 21 and 23 use NoteChannels for the
// pending-note, two-voices-per-channel dispatch.
#pragma once

#include <cstdint>

namespace ruvo {

constexpr int32_t kSampleRate = 44100;
constexpr int32_t kMixBufferFrames = 88200;
constexpr int32_t kMaxChannels = 10;
constexpr int32_t kMaxParams = 32;  // the widest type has 29 fixed columns
constexpr uint8_t KEEP_VALUE = 255;
constexpr uint8_t NOTE_OFF = 255;

// One device's buffer: interleaved stereo 32-bit floats (left, right), full scale 1.0.
struct MixBuffer {
  float samples[kMixBufferFrames * 2];
};

// When the sequencer renders a device of a type: in its rows (instruments), in every block, or
// only in blocks where a connection fed it.
enum class Gating : uint8_t { kInputDriven, kRowGated, kAlwaysRendered };

// Everything the loader learned about one device record, handed to the type's constructor.
struct DeviceRecord {
  uint8_t type = 0;
  Gating gating = Gating::kInputDriven;
  int32_t rowCount = 0;      // R
  int32_t channelCount = 1;  // 1-10 for channel types, 1 for every other type
  // Types 18, 21 and 23: the bytes between the channel byte and the row table; else null / 0.
  const uint8_t* prefix = nullptr;
  uint32_t prefixSize = 0;
  // The song's row table, column-major: columnCount columns of rowCount bytes each.
  const uint8_t* rowColumns = nullptr;
  int32_t columnCount = 0;
  int32_t fixedColumns = 0;       // the type's parameter columns (the size of `params` in use)
  int32_t perChannelColumns = 0;  // columns per note channel
  // Channels the device's rows are laid out for: 10 for types 7, 17, 20, 21 and 23, so a row
  // always has room for every channel; otherwise channelCount.
  int32_t tableChannels = 1;
};

// R rows of a fixed stride, row-major, built from the song's column-major bytes. Columns the song
// does not hold (the stride is wider than the record) read as 0.
class RowTable {
 public:
  RowTable() = default;
  // Allocates rows x stride bytes; entry (r, j) = columns[j * rows + r] for j < columnCount.
  void build(const uint8_t* columns, int32_t rows, int32_t columnCount, int32_t stride);
  const uint8_t* row(int32_t index) const { return bytes_ + index * stride_; }
  int32_t rows() const { return rows_; }
  int32_t stride() const { return stride_; }

 private:
  uint8_t* bytes_ = nullptr;
  int32_t rows_ = 0;
  int32_t stride_ = 0;
};

class Device {
 public:
  explicit Device(const DeviceRecord& record);
  // The start of a new row. The standard behaviour is beginRow(); types with channels or
  // coefficients override this and call beginRow() first.
  virtual void tick();
  virtual int32_t render(float* buffer, int32_t frames, float level) = 0;

 protected:
  // Takes row `rowIndex` and stores every fixed column that is not KEEP_VALUE into `params`.
  // Returns the row, or null when every row has been consumed (nothing changes then).
  const uint8_t* beginRow();

  int32_t rowIndex = 0;
  int32_t rowCount = 0;
  int32_t channelCount = 1;
  int32_t paramCount = 0;
  int32_t perChannelColumns = 0;
  uint8_t params[kMaxParams] = {};
  RowTable rowTable;
};

// Frequency of every note byte: 16.3516 x 2^((octave x 12 + semitone - 1) / 12) Hz, where the high
// nibble is the octave and the low nibble the semitone (1 = lowest). Index 0x41 is 261.63 Hz and
// 0x4A is 440 Hz; a low nibble of 0 gives the last semitone of the octave below.
struct NoteFrequencies {
  NoteFrequencies();
  float operator[](uint8_t note) const { return hz[note]; }
  float hz[255];
};
double noteFrequency(uint8_t note);

// Pending notes and voice toggles of the two-voices-per-channel instruments (types 20, 21, 23).
// A voice type used with dispatch() provides:
//   bool isIdle() const;             // not sounding
//   void startNote(uint8_t note);
//   void releaseNote();              // NOTE_OFF; a release already running is not restarted
class NoteChannels {
 public:
  void setChannelCount(int32_t count) {
    channelCount_ = count < 0 ? 0 : (count > kMaxChannels ? kMaxChannels : count);
  }
  int32_t channelCount() const { return channelCount_; }
  // Takes the row's note bytes (one per channel, `stride` bytes apart): a byte other than 0
  // becomes the channel's pending note.
  void takeRowNotes(const uint8_t* notes, int32_t stride = 1);
  // Hands every channel's pending note to its voices. voiceAt(k) returns voice k (2i and 2i + 1
  // belong to channel i). With sameVoice, a note goes to voice 2i + toggle without a release and
  // without flipping the toggle.
  template <typename VoiceAt>
  void dispatch(VoiceAt&& voiceAt, bool sameVoice = false);

  uint8_t pending(int32_t channel) const { return pending_[channel]; }
  uint8_t toggle(int32_t channel) const { return toggle_[channel]; }

 private:
  template <typename Voice>
  static void release(Voice& voice) {
    if (!voice.isIdle()) voice.releaseNote();
  }

  int32_t channelCount_ = 0;
  uint8_t pending_[kMaxChannels] = {};
  uint8_t toggle_[kMaxChannels] = {};
};

template <typename VoiceAt>
void NoteChannels::dispatch(VoiceAt&& voiceAt, bool sameVoice) {
  for (int32_t i = 0; i < channelCount_ && i < kMaxChannels; ++i) {
    uint8_t note = pending_[i];
    if (note == 0) continue;
    auto& first = voiceAt(2 * i + toggle_[i]);
    auto& second = voiceAt(2 * i + 1 - toggle_[i]);
    if (note == NOTE_OFF) {
      // The byte stays pending: the release is offered again at every row until a new note
      // arrives, and a voice already releasing (or idle) ignores it.
      release(first);
      release(second);
      continue;
    }
    if (sameVoice) {
      first.startNote(note);
    } else {
      release(first);  // the previous note rings out through its release on the other voice
      second.startNote(note);
      toggle_[i] ^= 1;
    }
    pending_[i] = 0;
  }
}

}  // namespace ruvo
