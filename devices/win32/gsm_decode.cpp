// GSM 6.10 decoding on Windows: the Audio Compression Manager. The first driver that lists a mono
// 44100 Hz GSM 6.10 format is remembered for the rest of the run; without one the stream is opened
// without a driver, which lets the manager pick one itself.
#include <windows.h>
// msacm.h needs mmreg.h's formats, which windows.h leaves out.
#include <mmreg.h>
#include <msacm.h>

#include "devices/dsp.h"
#include "runtime/heap.h"

namespace ruvo {

namespace {

HACMDRIVERID gsmDriverId = nullptr;

// The decoded format: PCM, mono, 16-bit; the rate is rewritten before each decode.
WAVEFORMATEX pcmFormat = {WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};

BOOL CALLBACK formatCallback(HACMDRIVERID driverId, LPACMFORMATDETAILSA details, DWORD_PTR, DWORD) {
  const WAVEFORMATEX* format = details->pwfx;
  if (format->wFormatTag == WAVE_FORMAT_GSM610 && format->nChannels == 1 &&
      format->nSamplesPerSec == 44100) {
    gsmDriverId = driverId;
  }
  return TRUE;
}

BOOL CALLBACK driverCallback(HACMDRIVERID driverId, DWORD_PTR, DWORD) {
  if (gsmDriverId != nullptr) return TRUE;
  HACMDRIVER driver = nullptr;
  if (acmDriverOpen(&driver, driverId, 0) != 0) return TRUE;
  DWORD maxSize = 0;
  acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &maxSize);
  if (maxSize < sizeof(WAVEFORMATEX)) maxSize = sizeof(WAVEFORMATEX);
  void* format = allocZeroed(maxSize);
  ACMFORMATDETAILSA details = {};
  details.cbStruct = sizeof(details);
  details.dwFormatTag = WAVE_FORMAT_UNKNOWN;  // every format
  details.pwfx = static_cast<WAVEFORMATEX*>(format);
  details.cbwfx = maxSize;
  acmFormatEnumA(driver, &details, formatCallback, 0, 0);
  freeBlock(format);
  acmDriverClose(driver, 0);
  return TRUE;
}

void findGsmDriver() { acmDriverEnum(driverCallback, 0, 0); }

// One conversion of `size` source bytes into at most `capacity` bytes; returns the bytes written.
uint32_t convert(HACMSTREAM stream, const uint8_t* data, uint32_t size, uint8_t* output,
                 uint32_t capacity) {
  ACMSTREAMHEADER header = {};
  header.cbStruct = sizeof(header);
  header.pbSrc = const_cast<uint8_t*>(data);
  header.cbSrcLength = size;
  header.pbDst = output;
  header.cbDstLength = capacity;
  uint32_t produced = 0;
  if (acmStreamPrepareHeader(stream, &header, 0) == 0) {
    if (acmStreamConvert(stream, &header, 0) == 0) {
      produced = header.cbDstLengthUsed <= capacity ? header.cbDstLengthUsed : capacity;
    }
    // A stream still holding a prepared header may refuse to close.
    acmStreamUnprepareHeader(stream, &header, 0);
  }
  return produced;
}

}  // namespace

uint32_t decodeGsm(const uint8_t* format, const uint8_t* data, uint32_t size, uint8_t* output,
                   uint32_t capacity) {
  if (format == nullptr || data == nullptr || output == nullptr || size == 0 || capacity == 0) {
    return 0;
  }
  pcmFormat.nSamplesPerSec = formatSampleRate(format);
  pcmFormat.nAvgBytesPerSec = pcmFormat.nSamplesPerSec * 2;
  findGsmDriver();
  HACMDRIVER driver = nullptr;
  acmDriverOpen(&driver, gsmDriverId, 0);
  HACMSTREAM stream = nullptr;
  // The stored block is a GSM 6.10 WAVEFORMATEX with its two extra bytes.
  WAVEFORMATEX* source = reinterpret_cast<WAVEFORMATEX*>(const_cast<uint8_t*>(format));
  if (acmStreamOpen(&stream, driver, source, &pcmFormat, nullptr, 0, 0,
                    ACM_STREAMOPENF_NONREALTIME) != 0) {
    if (driver != nullptr) acmDriverClose(driver, 0);
    return 0;
  }
  // The whole blocks whose PCM fits go straight into the output in one conversion; a codec may
  // refuse an output buffer too small for everything, so a block that fits only in part is
  // decoded into a block of its own and the part that fits is copied.
  constexpr uint32_t kBlockPcmBytes = 2 * kGsmFrameSamples * 2;
  const uint32_t blocks = size / kGsmBlockBytes;
  const uint32_t fitting = capacity / kBlockPcmBytes < blocks ? capacity / kBlockPcmBytes : blocks;
  uint32_t produced = 0;
  if (fitting > 0) {
    produced = convert(stream, data, fitting * kGsmBlockBytes, output, fitting * kBlockPcmBytes);
  }
  if (fitting < blocks && produced == fitting * kBlockPcmBytes && produced < capacity) {
    uint8_t block[kBlockPcmBytes] = {};
    const uint32_t last = convert(stream, const_cast<uint8_t*>(data) + fitting * kGsmBlockBytes,
                                  kGsmBlockBytes, block, kBlockPcmBytes);
    uint32_t copied = capacity - produced < last ? capacity - produced : last;
    copied &= ~1u;
    copyMemory(output + produced, block, copied);
    produced += copied;
  }
  acmStreamClose(stream, 0);
  if (driver != nullptr) acmDriverClose(driver, 0);
  return produced;
}

}  // namespace ruvo
