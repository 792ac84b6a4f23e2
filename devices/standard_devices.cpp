#include "devices/standard_devices.h"

#include "devices/channel_synth_devices.h"
#include "devices/chorus_device.h"
#include "devices/comb_filter_device.h"
#include "devices/drum_synth_device.h"
#include "devices/echo_device.h"
#include "devices/filter_devices.h"
#include "devices/flanger_devices.h"
#include "devices/glitch_device.h"
#include "devices/gsm_sampler_device.h"
#include "devices/mono_synth_device.h"
#include "devices/reverb_device.h"
#include "devices/sampler_devices.h"
#include "devices/synth_device.h"
#include "devices/waveshaper_devices.h"

namespace ruvo {

void addStandardDevices(DeviceFactory& factory) {
  factory.add(1, makeDevice<DrumSynthDevice>);
  factory.add(2, makeDevice<ClipperDevice>);
  factory.add(3, makeDevice<MonoSynthDevice>);
  factory.add(4, makeDevice<FilterDevice>);
  factory.add(5, makeDevice<EchoDevice>);
  factory.add(6, makeDevice<CompressorDevice>);
  factory.add(7, makeDevice<PolySynthDevice>);
  factory.add(8, makeDevice<FlangerDevice>);
  factory.add(9, makeDevice<EqualizerDevice>);
  factory.add(15, makeDevice<WavefolderDevice>);
  factory.add(16, makeDevice<CombReverbDevice>);
  factory.add(17, makeDevice<SawSynthDevice>);
  factory.add(18, makeDevice<GsmSamplerDevice>);
  factory.add(19, makeDevice<GlitchDevice>);
  factory.add(20, makeDevice<SynthDevice>);
  factory.add(21, makeDevice<SamplerDevice>);
  factory.add(22, makeDevice<ReverbDevice>);
  factory.add(23, makeDevice<BankSamplerDevice>);
  factory.add(24, makeDevice<ChorusDevice>);
  factory.add(25, makeDevice<CombFilterDevice>);
}

const DeviceFactory& standardDeviceFactory() {
  static DeviceFactory factory;
  static const bool filled = (addStandardDevices(factory), true);
  (void)filled;
  return factory;
}

const char* deviceTypeName(uint8_t type) {
  static const char* const kNames[26] = {
      "tempo table", "drum synth", "clipper", "mono synth", "filter",      "echo",
      "compressor",  "poly synth", "flanger", "equalizer",  nullptr,       nullptr,
      nullptr,       nullptr,      nullptr,   "wavefolder", "comb reverb", "saw synth",
      "GSM sampler", "glitch",     "synth",   "sampler",    "reverb",      "bank sampler",
      "chorus",      "comb filter"};
  return type < 26 ? kNames[type] : nullptr;
}

}  // namespace ruvo
