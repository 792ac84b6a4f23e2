// Every standard device type, one line each: the DeviceType constant its unit defines. This list
// is the only place that names them all; the factory, the type names, the song compiler's types,
// `ruvo-song types` and the tests' song builder all come from it.
//
// Include it with RUVO_DEVICE_TYPE(constant) defined; it is undefined again at the end.
RUVO_DEVICE_TYPE(kDrumSynthType)
RUVO_DEVICE_TYPE(kClipperType)
RUVO_DEVICE_TYPE(kMonoSynthType)
RUVO_DEVICE_TYPE(kFilterType)
RUVO_DEVICE_TYPE(kEchoType)
RUVO_DEVICE_TYPE(kCompressorType)
RUVO_DEVICE_TYPE(kPolySynthType)
RUVO_DEVICE_TYPE(kFlangerType)
RUVO_DEVICE_TYPE(kEqualizerType)
RUVO_DEVICE_TYPE(kWavefolderType)
RUVO_DEVICE_TYPE(kCombReverbType)
RUVO_DEVICE_TYPE(kSawSynthType)
RUVO_DEVICE_TYPE(kGsmSamplerType)
RUVO_DEVICE_TYPE(kGlitchType)
RUVO_DEVICE_TYPE(kSynthType)
RUVO_DEVICE_TYPE(kSamplerType)
RUVO_DEVICE_TYPE(kReverbType)
RUVO_DEVICE_TYPE(kBankSamplerType)
RUVO_DEVICE_TYPE(kChorusType)
RUVO_DEVICE_TYPE(kCombFilterType)
#undef RUVO_DEVICE_TYPE
