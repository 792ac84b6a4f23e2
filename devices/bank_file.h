// The system's General MIDI sound bank (gm.dls), from which the bank sampler takes one wave.
//
// Windows: "\drivers\gm.dls", then "\drivers\etc\gm.dls", under the system directory.
// Linux has no such file: $XDG_DATA_HOME/ruvo/gm.dls (XDG_DATA_HOME defaulting to
// ~/.local/share), then /usr/share/ruvo/gm.dls.
#pragma once

#include <cstdint>

namespace ruvo {

struct BankWave {
  int16_t* samples = nullptr;  // L samples, owned; null when there is no wave
  uint32_t length = 0;         // L
};

// Reads the wave whose u32 byte count Z stands at `offset` in the first bank file that opens:
// L = Z / 2 samples of signed 16-bit mono PCM follow. A missing file, or an offset or count that
// reaches past the end of the file, gives no wave. Load time only: it allocates and reads a file.
BankWave readBankWave(uint32_t offset);

// Checks a wave's place against a file of `fileSize` bytes; on success gives the byte count to
// read (Z rounded down to an even number). Shared by the platforms' readers.
bool bankWaveFits(uint64_t fileSize, uint32_t offset, uint32_t byteCount, uint32_t& bytesToRead);

}  // namespace ruvo
