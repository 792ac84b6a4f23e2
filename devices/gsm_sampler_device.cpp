#include "devices/gsm_sampler_device.h"

#include <cmath>
#include <iterator>

#include "devices/dsp.h"
#include "music/device_factory.h"
#include "runtime/heap.h"
#include "runtime/math.h"

namespace ruvo {

namespace {

constexpr uint32_t kEntryHeader = 29;  // slot, size Z, capacity, 20-byte format

uint32_t readU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

uint32_t SampleSlot::sampleRate() const { return formatSampleRate(format); }

GsmSamplerDevice::GsmSamplerDevice(const DeviceRecord& record) : Device(record) {
  if (record.prefix != nullptr) loadSamples(record.prefix, record.prefixSize);
}

// The sample block: a count, then per entry the slot, the compressed size Z, the decoded capacity
// in samples, the format block and Z bytes. The loader has checked the framing.
void GsmSamplerDevice::loadSamples(const uint8_t* block, uint32_t size) {
  const uint32_t count = block[0];
  uint32_t at = 1;
  for (uint32_t e = 0; e < count && at + kEntryHeader <= size; ++e) {
    const uint8_t* entry = block + at;
    const uint32_t compressedSize = readU32(entry + 1);
    if (compressedSize > size - at - kEntryHeader) break;
    at += kEntryHeader + compressedSize;
    if (entry[0] >= kSlots) continue;
    SampleSlot& slot = slots_[entry[0]];
    // No capacity beyond what the stream can decode to: a capacity from the song can then ask
    // for no more memory than its data justifies.
    const uint64_t decodable =
        (static_cast<uint64_t>(compressedSize) / kGsmBlockBytes + 1) * 2 * kGsmFrameSamples;
    uint32_t capacity = readU32(entry + 5);
    if (capacity > decodable) capacity = static_cast<uint32_t>(decodable);
    slot.compressedSize = compressedSize;
    copyMemory(slot.format, entry + 9, kGsmFormatSize);
    slot.compressed = static_cast<uint8_t*>(allocArray(compressedSize, 1));
    slot.pcm = static_cast<int16_t*>(allocArray(capacity > 0 ? capacity : 1, 2));
    if (slot.compressed == nullptr || slot.pcm == nullptr) {
      slot.pcm = nullptr;
      continue;
    }
    copyMemory(slot.compressed, entry + kEntryHeader, compressedSize);
    slot.length = decodeGsm(slot.format, slot.compressed, compressedSize,
                            reinterpret_cast<uint8_t*>(slot.pcm), capacity * 2);
  }
}

void GsmSamplerDevice::tick() {
  const uint8_t* row = beginRow();
  if (row == nullptr) return;
  for (int32_t i = 0; i < channelCount && i < kMaxChannels; ++i) {
    const uint8_t* bytes = row + 5 * i;
    records_[i] = {bytes[0], bytes[1], bytes[2], bytes[3], bytes[4]};
  }
  for (int32_t i = 0; i < channelCount && i < kMaxChannels; ++i) dispatch(i);
}

// A note goes to the channel's first voice unless that one has sounded, then to the second; the
// other voice plays on to its sample's end. Note 255 stops both at once.
void GsmSamplerDevice::dispatch(int32_t channel) {
  ChannelRecord& record = records_[channel];
  const uint8_t note = record.note;
  if (note == 0) return;
  uint8_t& f0 = flags_[2 * channel];
  uint8_t& f1 = flags_[2 * channel + 1];
  if (note == NOTE_OFF) {
    if (f0) apply(record, voices_[2 * channel]);
    if (f1) apply(record, voices_[2 * channel + 1]);
    return;
  }
  if (!f0) {
    apply(record, voices_[2 * channel]);
    f0 = 1;
  } else {
    apply(record, voices_[2 * channel + 1]);
    f1 = 1;
  }
  record.note = 0;
}

void GsmSamplerDevice::apply(const ChannelRecord& record, GsmSamplerVoice& voice) {
  voice.position = 0.0f;
  voice.volumeByte = record.volume;
  voice.command = record.command;
  voice.value = record.value;
  if (record.note == NOTE_OFF) {
    voice.running = 0;
    return;
  }
  voice.startDelay = 0;
  voice.slot = record.slot;
  if (voice.volumeByte == 0) voice.volumeByte = 128;
  const bool validSlot = voice.slot < kSlots;
  const uint32_t slotLength = validSlot ? slots_[voice.slot].length : 0;
  if (voice.command != kNone && voice.value != kNone) {
    if (voice.command == kStartOffset) {
      // value / 255 of the way into the sample; the product in 32-bit integers.
      const uint32_t product = static_cast<uint32_t>(voice.value) * (slotLength / 2);
      voice.position = toFloat(static_cast<double>(static_cast<float>(product)) / 255.0);
    } else if (voice.command == kStartDelay) {
      voice.startDelay = voice.value * 255;
    }
  }
  const double rate = validSlot ? static_cast<double>(slots_[voice.slot].sampleRate()) : 0.0;
  voice.increment = toFloat(static_cast<double>(frequencies_[record.note]) / frequencies_[0x41] *
                            (rate / 44100.0));
  voice.running = 1;
  voice.volume = toFloat(voice.volumeByte * (1.0 / 128.0));
}

void GsmSamplerDevice::renderVoice(GsmSamplerVoice& voice, float* buffer, int32_t frames,
                                   float level) {
  const SampleSlot* slot = voice.slot < kSlots ? &slots_[voice.slot] : nullptr;
  const int64_t length = slot != nullptr ? slot->length / 2 : 0;
  // An unfilled slot, or one whose decoding produced nothing, ends the voice without sound.
  if (slot == nullptr || slot->pcm == nullptr || length == 0) {
    voice.running = 0;
    return;
  }
  const int16_t* pcm = slot->pcm;
  for (int32_t k = 0; k < frames; ++k) {
    if (voice.startDelay > 0) {
      --voice.startDelay;
      continue;
    }
    const double position = voice.position;
    int64_t i = static_cast<int64_t>(std::floor(position));
    if (i > length - 1) i = length - 1;
    if (i < 0) i = 0;
    const int64_t j = i + 1 < length - 1 ? i + 1 : length - 1;
    const double ga = toFloat(level * static_cast<double>(pcm[i]) / 32767.0);
    const double gb = toFloat(level * static_cast<double>(pcm[j]) / 32767.0);
    const float v = toFloat(toFloat(ga + (gb - ga) * toFloat(position - i)) * voice.volume);
    buffer[2 * k] = toFloat(static_cast<double>(buffer[2 * k]) + v);
    buffer[2 * k + 1] = toFloat(static_cast<double>(buffer[2 * k + 1]) + v);
    voice.position = toFloat(position + voice.increment);
    if (voice.position > length) {
      voice.running = 0;
      return;
    }
  }
}

int32_t GsmSamplerDevice::render(float* buffer, int32_t frames, float level) {
  for (int32_t k = 0; k < 2 * frames; ++k) buffer[k] = 0.0f;
  int32_t rendered = 0;
  for (int32_t j = 0; j < 2 * channelCount && j < kVoices; ++j) {
    GsmSamplerVoice& voice = voices_[j];
    if (voice.running != 0 && flags_[j]) {
      renderVoice(voice, buffer, frames, level);
      rendered = 1;
    }
    flags_[j] = static_cast<uint8_t>(voice.running != 0);
  }
  return rendered;
}

// Each channel's five columns are a ChannelRecord: note, slot, volume, command, value.
const DeviceType kGsmSamplerType = {
    18,
    "gsmsampler",
    "GSM sampler: up to ten GSM 6.10 samples, tracker-style channel records",
    {0, 5, true, false, true, Prefix::kSampleBlock, Gating::kRowGated},
    nullptr,
    0,
    makeDevice<GsmSamplerDevice>};

}  // namespace ruvo
