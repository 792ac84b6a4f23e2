// ruvo-song types: the device types of the song language with their parameters, printed from the
// same descriptors the compiler and the loader use, so this listing is the language's reference.
#include <cstdio>
#include <string>

#include "commands.h"
#include "devices/standard_devices.h"

namespace ruvo::song_tool {

namespace {

// The role is derived from the gating kind. kInputDriven breaks out to the final return, which
// also covers any value the switch does not list.
const char* roleOf(const DeviceLayout& layout) {
  switch (layout.gating) {
    case Gating::kRowGated:
      return "instrument: sounds in its play rows, ignores its input";
    case Gating::kAlwaysRendered:
      return "effect: renders in every block, so its tail keeps sounding";
    case Gating::kInputDriven:
      break;
  }
  return "effect: renders in the blocks where something is routed into it";
}

// "pN" where the column can also be written so; the trigger columns after them only by name.
std::string columnName(const DeviceType& type, int column) {
  // Columns below fixedColumns get the "p" prefix; later ones get "col ". For example, with 6
  // fixed columns, column 4 is "p4" and column 7 is "col 7".
  const char* prefix = column < type.layout.fixedColumns ? "p" : "col ";
  return prefix + std::to_string(column);
}

std::string columnsOf(const DeviceType& type, const DeviceParam& param) {
  std::string columns = columnName(type, param.column);
  // A parameter spread over two columns prints both; for example, "p2+p3".
  if (param.pairColumn >= 0) columns += "+" + columnName(type, param.pairColumn);
  return columns;
}

std::string valuesOf(const DeviceParam& param) {
  std::string values;
  switch (param.value) {
    case ParamValue::kChoice:
      // Choice names are joined with commas, then the numeric range is added as the alternative
      // spelling.
      for (int i = 0; i < param.choiceCount; ++i) {
        values += (i == 0 ? "" : ", ") + std::string(param.choices[i].name);
      }
      values += " (or 0-" + std::to_string(param.maximum) + ")";
      break;
    case ParamValue::kSemitones:
      // For example, minimum -12 and maximum 12 give "semitones -12 to +12".
      values =
          "semitones " + std::to_string(param.minimum) + " to +" + std::to_string(param.maximum);
      break;
    case ParamValue::kByte:
      values = std::to_string(param.minimum) + "-" + std::to_string(param.maximum);
      break;
  }
  // The required note is added for every value kind.
  return values + (param.required ? ", required at row 0" : "");
}

void printColumns(const DeviceType& type) {
  const DeviceLayout& layout = type.layout;
  // This lists p0 up to the last fixed column.
  std::printf("  parameter columns p0-p%d", layout.fixedColumns - 1);
  // Note-column types describe per-channel notes. Other types with per-channel columns report only
  // their count.
  if (layout.noteColumns) {
    std::printf("; then notes, one per channel, on set and at lines");
    if (layout.usesChannels) std::printf(" (\"channels N\", 1-10)");
  } else if (layout.perChannelColumns > 0) {
    std::printf("; then %d more, set by name only", layout.perChannelColumns);
  }
  std::printf("\n");
}

void printType(const DeviceType& type) {
  std::printf("%s (type%d)\n  %s\n  %s\n", type.name, type.number, type.summary,
              roleOf(type.layout));
  // A type with a record prefix carries samples and cannot be written in a source, so no columns
  // are listed for it.
  if (type.layout.prefix != Prefix::kNone) {
    std::printf("  not writable in a song source: its record carries samples\n\n");
    return;
  }
  printColumns(type);
  for (int i = 0; i < type.paramCount; ++i) {
    const DeviceParam& param = type.params[i];
    std::printf("    %-14s %-8s %s\n", param.name, columnsOf(type, param).c_str(),
                valuesOf(param).c_str());
  }
  // Types without named parameters get a hint instead of an empty table.
  if (type.paramCount == 0) std::printf("    (no named columns: write them as p0, p1, ...)\n");
  std::printf("\n");
}

int runTypes(int argc, char** argv) {
  // The command takes no arguments.
  if (argc != 1) {
    // A wrong command line, not a failed piece of work: exit code 2, as for the other commands.
    std::fprintf(stderr, "ruvo-song: usage: ruvo-song types\n");
    return 2;
  }
  std::printf(
      "Device types of the song language: \"device INDEX NAME TYPE\" takes a name below, or typeN\n"
      "with the type's number. A parameter the song never writes is 0. Values are 0-254 unless\n"
      "given; every parameter column can also be written as pN.\n\n");
  // Types are printed in the order standardDeviceTypes returns them.
  for (const DeviceType* type : standardDeviceTypes()) printType(*type);
  return 0;
}

const SongCommandRegistration registration({"types", "",
                                            "list the device types of the song language with "
                                            "their parameters",
                                            runTypes});

}  // namespace

}  // namespace ruvo::song_tool
