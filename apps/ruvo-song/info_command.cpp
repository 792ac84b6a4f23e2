// ruvo-song info FILE: what a song holds, read without building any device.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "devices/standard_devices.h"
#include "runtime/printable_text.h"

namespace ruvo::song_tool {

namespace {

constexpr const char* kUsage = "usage: ruvo-song info FILE";

// Device 0 gets its own fixed row, type 0 with the song's tempo row count and no start row, end
// row or channels, so the loop below starts at index 1 and never reads records[0].
void printDevices(const Song& song) {
  std::printf("devices: %d\n", song.deviceCount);
  std::printf("  %5s %5s %8s %8s %6s %8s  %s\n", "index", "type", "startRow", "endRow", "rows",
              "channels", "name");
  std::printf("  %5d %5d %8s %8s %6d %8s  %s\n", 0, 0, "-", "-", song.tempoRowCount, "-",
              deviceTypeName(0));
  for (int32_t i = 1; i < song.deviceCount; ++i) {
    const DeviceRecord& record = song.records[i];
    // The channel column shows "-" for device types whose layout does not use channels, whatever
    // channelCount holds.
    const bool usesChannels = standardDeviceType(record.type)->layout.usesChannels;
    std::string channels = usesChannels ? std::to_string(record.channelCount) : "-";
    // An end row equal to kOpenEndRow is printed as "end" rather than as its number.
    std::string endRow =
        song.endRow[i] == kOpenEndRow ? std::string("end") : std::to_string(song.endRow[i]);
    // A type with no name is printed as "?".
    const char* name = deviceTypeName(record.type);
    std::printf("  %5d %5d %8d %8s %6d %8s  %s\n", i, record.type, song.startRow[i], endRow.c_str(),
                record.rowCount, channels.c_str(), name != nullptr ? name : "?");
  }
}

void printConnections(const Song& song) {
  std::printf("connections: %d\n", song.connectionCount);
  for (int32_t c = 0; c < song.connectionCount; ++c) {
    const Connection& connection = song.connections[c];
    std::printf("  %3d -> %3d  level %3d\n", connection.source, connection.destination,
                connection.level);
  }
  std::printf("render order:");
  // One entry per device, in the order renderOrder holds them.
  for (int32_t k = 0; k < song.deviceCount; ++k) std::printf(" %d", song.renderOrder[k]);
  std::printf("\n");
}

int runInfo(int argc, char** argv) {
  tools::Arguments arguments;
  std::string error;
  if (!tools::splitArguments(argc, argv, {}, arguments, error)) return usage(error + "; " + kUsage);
  if (arguments.positional.size() != 1) return usage(kUsage);
  const char* path = arguments.positional[0];
  std::vector<uint8_t> bytes;
  // The read stops with an error past kMostSongBytes (64 MiB), so an endless device such as
  // /dev/zero cannot exhaust memory.
  if (!readFile(path, bytes, kMostSongBytes, error)) return fail(error);
  Song song;
  SongError songError;
  // On a parse failure the message is prefixed with the path and nothing is printed to stdout.
  if (!parseSong(bytes.data(), static_cast<uint32_t>(bytes.size()), standardDeviceFactory(), song, songError)) {
    return fail(std::string(path) + ": " + songError.message);
  }
  // The path goes through printableText so control characters in it are escaped.
  std::printf("song: %s\n", printableText(path).c_str());
  std::printf("bytes: %u\n", song.byteSize);
  std::printf("tempo: %u BPM, %u rows per beat, %d samples per row\n", song.bpm, song.rowsPerBeat,
              song.samplesPerRow);
  std::printf("rows: %u\n", song.rowTotal);
  printDevices(song);
  printConnections(song);
  // The song is released only after every field has been printed, since printDevices and
  // printConnections read its arrays.
  releaseSong(song);
  return 0;
}

const SongCommandRegistration registration({"info", "FILE",
                                            "print tempo, rows, devices, connections and size",
                                            runInfo});

}  // namespace

}  // namespace ruvo::song_tool
