#include "devices/sampler_devices.h"

#include <cmath>
#include <iterator>

#include "devices/bank_file.h"
#include "devices/dsp.h"
#include "music/device_factory.h"
#include "runtime/heap.h"
#include "runtime/math.h"
#include "runtime/random.h"

namespace ruvo {

namespace {

constexpr double kGrainScale = 32766.0;

uint32_t readU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

double unit(uint8_t p) { return p / 255.0; }
double randomUnitDouble() { return nextRandom() / 32767.0; }

// Stage lengths: (p / 255)^4 x 440999 + 1 samples, 1 to 441000.
uint32_t stageLength(uint8_t p) {
  const double x = unit(p);
  return static_cast<uint32_t>(truncateWide(x * x * x * x * 440999.0 + 1.0));
}

EnvelopeStages stagesFrom(const uint8_t* p) {
  return {stageLength(p[0]), stageLength(p[1]), stageLength(p[3]), stageLength(p[4]),
          toFloat(unit(p[2]))};
}

double clampDouble(double v, double low, double high) {
  return v < low ? low : (v > high ? high : v);
}

}  // namespace

double envelopeAt(const EnvelopeStages& s, uint32_t age, bool& finished) {
  finished = false;
  const uint64_t a = age;
  const uint64_t attackEnd = s.attack;
  const uint64_t decayEnd = attackEnd + s.decay;
  const uint64_t holdEnd = decayEnd + s.hold;
  const uint64_t releaseEnd = holdEnd + s.release;
  if (a < attackEnd) return static_cast<double>(a) / s.attack;
  if (a < decayEnd)
    return s.sustain + (1.0 - static_cast<double>(a - attackEnd) / s.decay) * (1.0 - s.sustain);
  if (a < holdEnd) return s.sustain;
  if (a < releaseEnd) return s.sustain * (1.0 - static_cast<double>(a - holdEnd) / s.release);
  finished = true;
  return 0.0;
}

// Sampler bytes: 0 grain interval, 1 grain position, 2 position spread, 3 grain gain, 4 gain
// randomness, 5 pan spread, 6-10 grain envelope (attack, decay, sustain, hold, release), 11-15
// voice envelope. The bank sampler has its pitch spread at 6 and both envelopes one byte later.
void SamplerVoice::update(const uint8_t* p) {
  GrainSettings& s = settings_;
  const double length = sample_->length;
  s.interval = truncateInt(unit(p[0]) * 88199.0 + 1.0);
  s.position = truncateInt(unit(p[1]) * (length - 3.0) + 1.0);
  s.spread = toFloat(unit(p[2]) * 44100.0);
  s.gain = toFloat(unit(p[3]));
  s.gainRandomness = toFloat(unit(p[4]));
  s.panSpread = toFloat(unit(p[5]));
  const int32_t envelopes = rules_->bank ? 7 : 6;
  s.pitchSpread = rules_->bank ? toFloat(unit(p[6]) * 0.1) : 0.0;
  s.grain = stagesFrom(p + envelopes);
  s.voice = stagesFrom(p + envelopes + 5);
}

// Grains still sounding keep playing into the new note.
void SamplerVoice::startNote(float speed) {
  idle_ = false;
  age_ = 0;
  countdown_ = 0;
  speed_ = speed;
}

// Moves the voice on to where its grains' (not its own) envelope would release.
void SamplerVoice::releaseNote() {
  const GrainSettings& s = settings_;
  const uint64_t grainRelease =
      static_cast<uint64_t>(s.grain.attack) + s.grain.decay + s.grain.hold;
  if (grainRelease > age_)
    age_ = static_cast<uint32_t>(grainRelease > UINT32_MAX ? UINT32_MAX : grainRelease);
}

// Random values are drawn in the order position, direction (unless forward only), gain, then the
// bank's pitch, then pan.
void SamplerVoice::startGrain() {
  Grain* g = nullptr;
  for (Grain& candidate : grains_) {
    if (!candidate.active) {
      g = &candidate;
      break;
    }
  }
  if (g == nullptr) return;
  const GrainSettings& s = settings_;
  const double length = sample_->length;
  g->position = toFloat(
      clampDouble(randomUnitDouble() * s.spread + s.position - s.spread * 0.5, 1.0, length));
  if (rules_->bank && rules_->forwardOnly) {
    g->direction = 1;
  } else {
    g->direction = (nextRandom() & 1) != 0 ? -1 : 1;
  }
  g->gain = toFloat(
      clampDouble(randomUnitDouble() * s.gainRandomness + s.gain - s.gainRandomness, 0.0, 1.0));
  g->speed = speed_;
  if (rules_->bank) g->speed = toFloat((randomUnitDouble() - 0.5) * s.pitchSpread + speed_);
  g->pan = toFloat(randomUnitDouble() * s.panSpread + 0.5 - s.panSpread * 0.5);
  g->age = 0;
  g->active = true;
}

void SamplerVoice::advance(Grain& g) const {
  g.position = toFloat(g.position + static_cast<double>(g.speed) * g.direction);
  const double last = static_cast<double>(sample_->length) - 1.0;
  if (rules_->bank) {
    const int64_t v = static_cast<int64_t>(std::floor(static_cast<double>(g.position)));
    const int64_t loopStart = rules_->loopStart;
    const int64_t loopEnd = rules_->loopEnd;
    switch (rules_->boundaryMode) {
      case 1:
        if (g.direction == -1 && loopStart >= v) {
          g.position = static_cast<float>(loopEnd);
        } else if (v >= loopEnd) {
          g.position = static_cast<float>(loopStart);
        }
        return;
      case 2:
        if (v > loopStart) {
          if (v >= loopEnd) {
            g.position = static_cast<float>(loopEnd);
            g.direction = -1;
          }
        } else {
          g.position = static_cast<float>(loopStart);
          g.direction = 1;
        }
        return;
      default:
        // One-shot. A grain that steps past the start ends there as well as one landing on it.
        if (v <= 0 || static_cast<double>(v) >= last) g.active = false;
        return;
    }
  }
  switch (rules_->boundaryMode) {
    case 1:
      if (g.position <= 0.0f) {
        g.position = static_cast<float>(last);
      } else if (g.position >= last) {
        g.position = 0.0f;
      }
      return;
    case 2:
      if (g.position <= 0.0f) {
        g.position = static_cast<float>(last);
        g.direction = -1;
      } else if (g.position >= last) {
        g.position = 0.0f;
        g.direction = 1;
      }
      return;
    default:
      if (g.position <= 0.0f || g.position >= last) g.active = false;
      return;
  }
}

void SamplerVoice::endGrains() {
  for (Grain& g : grains_) g.active = false;
}

void SamplerVoice::render(float* buffer, int32_t frames, float level) {
  if (idle_) return;
  const GrainSample& sample = *sample_;
  for (int32_t k = 0; k < frames; ++k) {
    if (countdown_ == 0) {
      countdown_ = settings_.interval;
      startGrain();
    }
    double left = 0.0;
    double right = 0.0;
    for (Grain& g : grains_) {
      if (!g.active) continue;
      const double position = g.position;
      const double floorPosition = std::floor(position);
      const int64_t i = static_cast<int64_t>(floorPosition);
      const double s = toFloat(sample.at(i) * g.gain / kGrainScale);
      const double t = toFloat(sample.at(i + 1) * g.gain / kGrainScale);
      double v = s + (t - s) * (position - floorPosition);
      bool finished = false;
      v *= envelopeAt(settings_.grain, g.age, finished);
      if (finished) g.active = false;
      ++g.age;
      left += std::sqrt(1.0 - g.pan) * v;
      right += std::sqrt(static_cast<double>(g.pan)) * v;
      advance(g);
    }
    // A voice that finishes stays silent for the rest of the block (its envelope reads 0) and
    // from the next block on stands still until its next note. The granular sampler's grains
    // stand still with it and resume at that note; the bank sampler's end with the voice.
    bool finished = false;
    const double gain = envelopeAt(settings_.voice, age_, finished);
    if (finished) {
      idle_ = true;
      if (rules_->bank) endGrains();
    }
    buffer[2 * k] = toFloat(buffer[2 * k] + left * level * gain);
    buffer[2 * k + 1] = toFloat(buffer[2 * k + 1] + right * level * gain);
    ++age_;
    --countdown_;
  }
}

GranularSamplerDevice::GranularSamplerDevice(const DeviceRecord& record) : Device(record) {
  notes_.setChannelCount(channelCount);
}

void GranularSamplerDevice::attachVoices() {
  for (int32_t j = 0; j < kVoices; ++j) {
    voices_[j].setContext(&sample_, &rules_);
    voiceNotes_[j] = {this, &voices_[j]};
  }
}

float GranularSamplerDevice::noteSpeed(uint8_t note) const {
  return toFloat(static_cast<double>(frequencies_[note]) / frequencies_[0x41]);
}

void GranularSamplerDevice::tick() {
  const uint8_t* row = beginRow();
  if (row == nullptr) return;
  notes_.takeRowNotes(row + paramCount, perChannelColumns);
  for (int32_t j = 0; j < 2 * notes_.channelCount(); ++j) voices_[j].update(params);
  notes_.dispatch([this](int32_t k) -> VoiceNotes& { return voiceNotes_[k]; });
}

int32_t GranularSamplerDevice::render(float* buffer, int32_t frames, float level) {
  for (int32_t k = 0; k < 2 * frames; ++k) buffer[k] = 0.0f;
  if (sample_.length == 0) return 0;
  for (int32_t j = 0; j < 2 * notes_.channelCount(); ++j) voices_[j].render(buffer, frames, level);
  return notes_.channelCount() > 0 ? 1 : 0;
}

// The prefix: a 20-byte format block, the boundary mode, the compressed flag, then either the
// compressed size S, the length L and S bytes, or L and 2L bytes of raw samples.
SamplerDevice::SamplerDevice(const DeviceRecord& record) : GranularSamplerDevice(record) {
  const uint8_t* p = record.prefix;
  if (p != nullptr && record.prefixSize >= kGsmFormatSize + 6) {
    const uint8_t* format = p;
    rules_.boundaryMode = p[20];
    const bool compressed = p[21] != 0;
    p += kGsmFormatSize + 2;
    if (compressed) {
      const uint32_t size = readU32(p);
      const uint32_t length = readU32(p + 4);
      // Never more than the stream can decode to (two frames a block, a partial block
      // included), so a length from the song cannot ask for memory it would never fill.
      const uint64_t decodable =
          (static_cast<uint64_t>(size) / kGsmBlockBytes + 1) * 2 * kGsmFrameSamples;
      const uint64_t held = (length < decodable ? length : decodable) + kDecodedSpare;
      auto* values = static_cast<int16_t*>(allocArray(static_cast<uint32_t>(held), 2));
      if (values != nullptr) {
        decodeGsm(format, p + 8, size, reinterpret_cast<uint8_t*>(values),
                  static_cast<uint32_t>(held * 2));
        sample_ = {values, length, static_cast<uint32_t>(held)};
      }
    } else {
      const uint32_t length = readU32(p);
      auto* values = static_cast<int16_t*>(allocArray(length, 2));
      if (values != nullptr) {
        copyMemory(values, p + 4, length * 2);
        sample_ = {values, length, length};
      }
    }
  }
  attachVoices();
}

// The bank header: flags (bits 0-1 boundary mode, bit 2 forward only), root key, the offset of
// the wave's byte count in the bank file, loop start and loop end.
BankSamplerDevice::BankSamplerDevice(const DeviceRecord& record) : GranularSamplerDevice(record) {
  rules_.bank = true;
  const uint8_t* p = record.prefix;
  if (p != nullptr && record.prefixSize >= kHeaderSize) {
    rules_.boundaryMode = p[0] & 3;
    rules_.forwardOnly = (p[0] & 4) != 0;
    rootKey_ = p[1];
    rules_.loopStart = readU32(p + 6);
    rules_.loopEnd = readU32(p + 10);
    const BankWave wave = readBankWave(readU32(p + 2));
    // A loop may reach past the wave: reads there give 0, so grains in it play silence. A
    // reversed or empty loop would turn grains at every step: such a song plays silence.
    const bool looping = rules_.boundaryMode == 1 || rules_.boundaryMode == 2;
    const bool loopRuns = rules_.loopStart < rules_.loopEnd;
    if (wave.samples != nullptr && (!looping || loopRuns)) {
      sample_ = {wave.samples, wave.length, wave.length};
    }
  }
  attachVoices();
}

// Key b = 12 x octave + semitone - rootKey + 60, as a note byte (b mod 12) + 16 x (b div 12).
float BankSamplerDevice::noteSpeed(uint8_t note) const {
  const int32_t b = 12 * (note >> 4) + (note & 15) - rootKey_ + 60;
  int32_t c = b < 0 ? 0 : (b % 12) + 16 * (b / 12);
  if (c > 254) c = 254;  // the highest entry of the frequency table
  return toFloat(static_cast<double>(frequencies_[static_cast<uint8_t>(c)]) / frequencies_[0x41]);
}

// The samplers' columns have no names yet: a song writes them as p0, p1, ... and notes.
const DeviceType kSamplerType = {
    21,
    "sampler",
    "granular sampler of a sample held in the song (raw or GSM 6.10), 1-10 channels",
    channelsLayout(16, 1, Prefix::kSampler),
    nullptr,
    0,
    makeDevice<SamplerDevice>};

const DeviceType kBankSamplerType = {
    23,
    "banksampler",
    "bank sampler: the granular sampler on a wave of the system's gm.dls, 1-10 channels",
    channelsLayout(17, 1, Prefix::kBankHeader),
    nullptr,
    0,
    makeDevice<BankSamplerDevice>};

}  // namespace ruvo
