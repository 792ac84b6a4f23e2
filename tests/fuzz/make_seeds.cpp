// Writes the fuzzers' seed corpora: fixture songs made with the tests' song builder (one or more
// per device type the standard factory knows, routed the way the type is used), the embedded song
// and its source, and small sources using every statement of the language.
//
//   make_seeds SONG_FOLDER SONGS_OUT SOURCES_OUT   (SONG_FOLDER holds ruvo.bin and ruvo.song)
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devices/standard_devices.h"
#include "music/song.h"
#include "music/song_builder.h"

namespace ruvo::fuzz {
namespace {

using test::DeviceSpec;
using test::SongBuilder;

// Deterministic bytes for row tables (never 255, the keep marker, unless asked for).
struct Bytes {
  uint32_t state = 12345;
  uint8_t next() {
    state = state * 1103515245u + 12345u;
    return static_cast<uint8_t>((state >> 16) % 255);
  }
};

std::vector<uint8_t> prefixFor(uint8_t type) {
  switch (standardDeviceType(type)->layout.prefix) {
    case Prefix::kSampleBlock:
      return test::sampleBlock({{0, 65}, {3, 130}});
    case Prefix::kSampler:
      return test::rawSamplerPrefix(300);
    case Prefix::kBankHeader:
      return test::bankHeader();
    case Prefix::kNone:
      break;
  }
  return {};
}

// A device of `type` with `rows` rows: parameters from `bytes` (or all `level`), and in each
// note column a note at row 0, a release at row 2 and another note at row 3.
DeviceSpec deviceOf(uint8_t type, uint16_t rows, Bytes* bytes, uint8_t level) {
  const DeviceLayout& layout = standardDeviceType(type)->layout;
  DeviceSpec fixture = test::device(type, layout.usesChannels ? 2 : 1, prefixFor(type), rows);
  const int columns = SongBuilder::columnsFor(fixture);
  fixture.columns.resize(static_cast<size_t>(columns) * rows);
  for (int j = 0; j < columns; ++j) {
    const bool noteColumn =
        j >= layout.fixedColumns && (j - layout.fixedColumns) % layout.perChannelColumns == 0;
    for (int r = 0; r < rows; ++r) {
      uint8_t value = bytes != nullptr ? bytes->next() : level;
      if (noteColumn) value = r == 0 ? 0x41 : r == 3 ? 0x48 : r == 2 ? NOTE_OFF : 0;
      fixture.columns[static_cast<size_t>(j) * rows + r] = value;
    }
  }
  return fixture;
}

bool isInstrument(uint8_t type) {
  return standardDeviceType(type)->layout.gating == Gating::kRowGated;
}

// An instrument straight into the master bus; an effect fed by a synth.
std::vector<uint8_t> songFor(uint8_t type, Bytes* bytes, uint8_t level) {
  SongBuilder song;
  song.rowTotal = 16;
  song.addTempoRow(200, 4, 135);
  if (isInstrument(type)) {
    song.add(deviceOf(type, 6, bytes, level));
    song.connect(1, 0, 255);
  } else {
    song.add(deviceOf(20, 6, nullptr, 128));
    song.add(deviceOf(type, 6, bytes, level));
    song.connect(1, 2, 255);
    song.connect(2, 0, 255);
  }
  return song.build();
}

// Every effect the factory knows in one chain behind a drum synth and a synth.
std::vector<uint8_t> chainOfEveryEffect() {
  SongBuilder song;
  song.rowTotal = 8;
  song.add(deviceOf(1, 4, nullptr, 100));
  song.add(deviceOf(20, 4, nullptr, 140));
  Bytes bytes;
  for (int type = 1; type < 256; ++type) {
    if (!standardDeviceFactory().knows(static_cast<uint8_t>(type))) continue;
    if (isInstrument(static_cast<uint8_t>(type))) continue;
    const int index = song.add(deviceOf(static_cast<uint8_t>(type), 4, &bytes, 0));
    song.connect(static_cast<uint8_t>(index - 1), static_cast<uint8_t>(index), 200);
    if (index == 3) song.connect(1, 3, 200);
  }
  song.connect(static_cast<uint8_t>(song.devices.size()), 0, 255);
  return song.build();
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const char* const kSources[] = {
    "bpm 120\nrows-per-beat 4\nrows 8\n"
    "tempo\n  0 rows-per-beat=4 bpm=120\n  4 gain=200\nend\n"
    "device 1 lead synth\n  play 1 end\n  table 4\n"
    "  set unison=1 wave1=saw release=1 frelease=1\n  at 2 cutoff=40\nend\n"
    "device 2 room echo\n  set delay=1\nend\n"
    "route lead -> room 200\nroute room -> master 255\n"
    "pattern riff lead 2\n  0 C#4\n  1 off\nend\n"
    "arrange lead\n  2 riff+2\nend\n",

    "bpm 135\nrows-per-beat 4\nrows 16\n"
    "device 1 beat drumsynth\nend\n"
    "device 2 tone synth\n  table song\n  set unison=2 release=1 frelease=1 transpose1=+12\n"
    "  ramp cutoff 0 15 10 200\nend\n"
    "device 3 tap echo\n  set delay=3\nend\n"
    "route beat -> tap 255\nroute tone -> tap 100\nroute tap -> master 255\n"
    "order beat tone tap master\n"
    "pattern p tone 4\n  0 A3\n  steps transpose1 12.3\nend\n"
    "arrange tone\n  0 p*2 p-3*2\nend\n",
};

}  // namespace
}  // namespace ruvo::fuzz

int main(int argc, char** argv) {
  using namespace ruvo::fuzz;
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_seeds SONG_FOLDER SONGS_OUT SOURCES_OUT\n");
    return 2;
  }
  const std::string songFolder = argv[1], songs = argv[2], sources = argv[3];
  int written = 0;
  bool ok = true;
  for (int type = 1; type < 256; ++type) {
    if (!ruvo::standardDeviceFactory().knows(static_cast<uint8_t>(type))) continue;
    Bytes bytes;
    bytes.state += static_cast<uint32_t>(type);
    const std::string stem = songs + "/type" + std::to_string(type);
    ok = writeBytes(stem + "-varied.bin", songFor(static_cast<uint8_t>(type), &bytes, 0)) && ok;
    ok = writeBytes(stem + "-middle.bin", songFor(static_cast<uint8_t>(type), nullptr, 128)) && ok;
    written += 2;
  }
  ok = writeBytes(songs + "/every-effect.bin", chainOfEveryEffect()) && ok;
  const std::vector<uint8_t> embedded = readBytes(songFolder + "/ruvo.bin");
  const std::vector<uint8_t> source = readBytes(songFolder + "/ruvo.song");
  ok = !embedded.empty() && !source.empty() && ok;
  ok =
      writeBytes(songs + "/ruvo.bin", embedded) && writeBytes(sources + "/ruvo.song", source) && ok;
  for (size_t i = 0; i < std::size(kSources); ++i) {
    const std::string text = kSources[i];
    ok = writeBytes(sources + "/small" + std::to_string(i) + ".song",
                    std::vector<uint8_t>(text.begin(), text.end())) &&
         ok;
  }
  written += 3 + static_cast<int>(std::size(kSources));
  if (!ok) {
    std::fprintf(stderr, "make_seeds: could not read %s or write the seeds\n", songFolder.c_str());
    return 1;
  }
  std::printf("make_seeds: %d seeds\n", written);
  return 0;
}
