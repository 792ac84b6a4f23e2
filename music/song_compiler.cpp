/*
 * Compiles the text song language into the byte format that music/song.cpp loads. splitLines turns
 * the source into numbered word lists, and compile hands each statement to topLevel; block
 * statements first collect their lines up to "end" through blockBody. The block handlers fill the
 * Compiler's state: tempo rows, devices with a cell grid each, patterns, routes and an optional
 * explicit order. Arrangements copy pattern cells into device grids through the same write check
 * that direct values use. Whole-song checks follow, then a render order is built or verified, and
 * emit serialises everything. Each error is thrown as a Failure and turned into a line and message
 * only in compileSongSource.
 */
#include "music/song_compiler.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "runtime/printable_text.h"

namespace ruvo {

namespace {

// kKeep and kNoteOff share the byte 255: in a parameter column it leaves the value unchanged, in a
// note column it ends the note.
constexpr int kKeep = 255;
constexpr int kNoteOff = 255;
// Largest u16 value, used as the open end row when a device's "play" line gives "end".
constexpr int kOpenEnd = 65535;
constexpr int kMaxRows = 65535;
constexpr int kMaxChannels = 10;
// Limits the highest device index to 254, so the emitted count, 254 devices plus master, still
// fits in one byte.
constexpr int kMaxDevices = 255;

// ---------------------------------------------------------------------------------------------
// What the language knows about each device type, taken from the DeviceType descriptors of the
// factory the compiler is given: its type byte, columns and parameter names.

struct Choice {
  const char* name;
  int value;
};

// The default maximum is 254 because 255 is the keep marker.
struct ParamSpec {
  std::string name;
  std::vector<int> columns;  // more than one for names that set a stereo pair at once
  int minimum = 0;
  int maximum = 254;
  ParamValue value = ParamValue::kByte;
  std::vector<Choice> choices;
  bool requiredAtStart = false;  // 0 is outside what the device can work with
};

struct TypeSpec {
  std::string name;
  int type = 0;
  int fixedColumns = 0;
  int perChannelColumns = 0;
  bool usesChannels = false;  // the channel byte is a count of note channels (1-10)
  bool noteColumns = false;   // per-channel columns hold note bytes
  bool instrument = false;    // row-gated: plays its own voices and ignores its input
  bool alwaysRendered = false;
  bool hasPrefix = false;         // its record carries samples the language cannot write
  std::vector<ParamSpec> params;  // named columns; every column can also be named pN
};

// A plain byte parameter for an unnamed column, used when a column is addressed as pN.
ParamSpec byteSpec(const std::string& name, int column) {
  return {name, {column}, 0, 254, ParamValue::kByte, {}, false};
}

ParamSpec paramSpecOf(const DeviceParam& param) {
  ParamSpec described{param.name, {param.column}, param.minimum, param.maximum, param.value,
                      {},         param.required};
  // A parameter with a paired column writes the same value to both.
  if (param.pairColumn >= 0) described.columns.push_back(param.pairColumn);
  for (int i = 0; i < param.choiceCount; ++i) {
    described.choices.push_back({param.choices[i].name, param.choices[i].value});
  }
  return described;
}

TypeSpec typeSpecOf(const DeviceType& type) {
  const DeviceLayout& layout = type.layout;
  TypeSpec described;
  described.name = type.name;
  described.type = type.number;
  described.fixedColumns = layout.fixedColumns;
  described.perChannelColumns = layout.perChannelColumns;
  described.usesChannels = layout.usesChannels;
  described.noteColumns = layout.noteColumns;
  described.instrument = layout.gating == Gating::kRowGated;
  described.alwaysRendered = layout.gating == Gating::kAlwaysRendered;
  described.hasPrefix = layout.prefix != Prefix::kNone;
  for (int i = 0; i < type.paramCount; ++i) described.params.push_back(paramSpecOf(type.params[i]));
  return described;
}

// Asks the factory about every type number from 1 to 255. Type 0, the tempo table, is never a
// declarable device.
std::vector<TypeSpec> typeSpecsOf(const DeviceFactory& factory) {
  std::vector<TypeSpec> all;
  for (int number = 1; number < 256; ++number) {
    const DeviceType* type = factory.type(static_cast<uint8_t>(number));
    if (type != nullptr) all.push_back(typeSpecOf(*type));
  }
  return all;
}

// A type by its name, or by "typeN" with its number.
const TypeSpec* findType(const std::vector<TypeSpec>& types, const std::string& name) {
  for (const TypeSpec& type : types) {
    // Example: a type numbered 7 also answers to "type7".
    if (type.name == name || "type" + std::to_string(type.type) == name) return &type;
  }
  return nullptr;
}

std::string typeNames(const std::vector<TypeSpec>& types) {
  std::string names;
  for (const TypeSpec& type : types) {
    // Types with a prefix are left out of the list because deviceBlock refuses them.
    if (!type.hasPrefix) names += (names.empty() ? "" : ", ") + type.name;
  }
  return names;
}

// ---------------------------------------------------------------------------------------------
// Lines and tokens.

struct Line {
  int number = 0;
  std::vector<std::string> words;
};

// '#' starts a comment where it begins a word, so sharps in note names (C#4) stay notes.
std::string_view withoutComment(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // Example: "C#4 # lead" keeps "C#4 ", since the first '#' follows a letter, not a space.
    bool wordStart = i == 0 || std::isspace(static_cast<unsigned char>(text[i - 1]));
    if (text[i] == '#' && wordStart) return text.substr(0, i);
  }
  return text;
}

// Line numbers count every source line, blank and comment-only ones included, so messages match
// the editor. Lines with no words are dropped, so every Line has at least one word.
std::vector<Line> splitLines(std::string_view source) {
  std::vector<Line> lines;
  int number = 0;
  size_t start = 0;
  while (start <= source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view text = source.substr(start, end - start);
    ++number;
    text = withoutComment(text);
    Line line;
    line.number = number;
    size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
      size_t wordStart = i;
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
      if (i > wordStart) line.words.emplace_back(text.substr(wordStart, i - wordStart));
    }
    if (!line.words.empty()) lines.push_back(std::move(line));
    // Stops after the last line whether or not it ends in a newline; a trailing newline only adds
    // an empty line, which is dropped.
    if (end == source.size()) break;
    start = end + 1;
  }
  return lines;
}

// Thrown inside the compiler only; compileSongSource turns it into a SongCompileError.
struct Failure {
  int line;
  std::string message;
};

// Aborts compilation by throwing; the Compiler is left half-built and is discarded.
[[noreturn]] void fail(int line, const std::string& message) { throw Failure{line, message}; }

// Words of the source echoed in a message: control characters escaped, a long word cut.
constexpr size_t kMostEchoedBytes = 60;
std::string shown(const std::string& text) { return printableText(text, kMostEchoedBytes); }
std::string quoted(const std::string& text) { return "\"" + shown(text) + "\""; }

std::optional<long> parseInteger(const std::string& text) {
  // At most nine characters, so any accepted text fits in int as well as long. An optional sign
  // must be followed by digits only, so "+" or "1e3" are rejected.
  if (text.empty() || text.size() > 9) return std::nullopt;
  size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  for (size_t k = i; k < text.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(text[k]))) return std::nullopt;
  }
  return std::strtol(text.c_str(), nullptr, 10);
}

int integerIn(const Line& line, const std::string& text, int minimum, int maximum,
              const std::string& what) {
  std::optional<long> value = parseInteger(text);
  if (!value) fail(line.number, what + " must be a number, not " + quoted(text));
  if (*value < minimum || *value > maximum) {
    fail(line.number, what + " must be " + std::to_string(minimum) + "-" + std::to_string(maximum) +
                          ", got " + text);
  }
  return static_cast<int>(*value);
}

// A name starts with a letter and continues with letters, digits or underscores.
bool isName(const std::string& text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

void expectWordCount(const Line& line, size_t count, const std::string& usage) {
  if (line.words.size() != count) fail(line.number, "expected " + quoted(usage));
}

// Note names: C, C#/Db, D, ... B with an octave 0-15; the byte is octave << 4 | semitone (1-12).
std::optional<int> parseNoteIndex(const std::string& text) {
  static const int kLetterSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G, from C
  if (text.size() < 2 || text[0] < 'A' || text[0] > 'G') return std::nullopt;
  // The letter's semitone above C, where B is 11 and A is 9.
  int semitone = kLetterSemitone[text[0] - 'A'];
  size_t i = 1;
  // A sharp or flat may push the semitone to -1 (Cb) or 12 (B#). The octave arithmetic absorbs
  // this, and noteIndexFits rejects anything below C0.
  if (text[i] == '#') {
    ++semitone;
    ++i;
  } else if (text[i] == 'b') {
    --semitone;
    ++i;
  }
  std::string octaveText = text.substr(i);
  // One or two digit octave; "C#" with no octave is not a note.
  if (octaveText.empty() || octaveText.size() > 2) return std::nullopt;
  for (char c : octaveText) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  // Example: "C#4" is 4 x 12 + 1 = 49.
  return std::atoi(octaveText.c_str()) * 12 + semitone;  // semitones above C0
}

// Octaves 0-15 give indices 0-191.
bool noteIndexFits(int index) { return index >= 0 && index < 16 * 12; }
// Example: index 49 becomes 4 << 4 | 2 = 0x42. The low nibble is 1-12, so a note byte is never 0
// (an unwritten event cell) nor above 0xFC, clear of 255 (note off).
int noteByteOf(int index) { return (index / 12) << 4 | (index % 12 + 1); }
// Inverse of noteByteOf, used when transposing placed notes.
int noteIndexOf(int noteByte) { return (noteByte >> 4) * 12 + (noteByte & 15) - 1; }

// ---------------------------------------------------------------------------------------------
// The song being built.

struct Device {
  int index = 0;
  std::string name;
  const TypeSpec* type = nullptr;
  int line = 0;
  int startRow = 0;
  // Defaults to playing from row 0 with no end row.
  int endRow = kOpenEnd;
  int rows = 1;
  int channels = 1;
  bool layoutFixed = false;  // table and channels can no longer change once a value is written
  // Row-major here; emit rewrites the grid column-major. Both vectors are sized by fixLayout.
  std::vector<int> cells;    // rows x columns, row-major; -1 = not written
  std::vector<int> origins;  // the source line that wrote each cell

  int columnCount() const { return type->fixedColumns + type->perChannelColumns * channels; }
  // Columns past the fixed ones belong to note channels, and an unwritten one is emitted as 0
  // rather than keep.
  bool isEventColumn(int column) const { return column >= type->fixedColumns; }
};

struct Cell {
  int row;
  int column;
  int value;
  // Only note cells are changed when a pattern is placed with a transpose.
  bool isNote;
  int line;
};

struct Pattern {
  std::string name;
  Device* device = nullptr;
  int length = 0;
  std::vector<Cell> cells;
};

struct Route {
  int source;
  int destination;
  int level;
  int line;
};

class Compiler {
 public:
  // The type table is built once, from the factory, when the Compiler is made.
  explicit Compiler(const DeviceFactory& factory) : types_(typeSpecsOf(factory)) {}
  std::vector<uint8_t> compile(std::string_view source);

 private:
  using LineIterator = std::vector<Line>::const_iterator;

  void topLevel(const Line& line, LineIterator& next, LineIterator end);
  std::vector<Line> blockBody(const Line& opening, LineIterator& next, LineIterator end);
  void tempoBlock(const Line& opening, const std::vector<Line>& body);
  void deviceBlock(const Line& opening, const std::vector<Line>& body);
  void patternBlock(const Line& opening, const std::vector<Line>& body);
  void arrangeBlock(const Line& opening, const std::vector<Line>& body);
  void route(const Line& line);
  void order(const Line& line);

  void fixLayout(Device& device);
  std::vector<Cell> parseCells(const Device& device, const Line& line, size_t first, int row);
  const ParamSpec* findParam(const Device& device, const std::string& name, ParamSpec& numbered);
  int paramValue(const ParamSpec& param, const std::string& text, int line);
  void write(Device& device, const Cell& cell);
  void ramp(Device& device, const Line& line);
  void steps(const Device& device, Pattern& pattern, const Line& line);
  void place(Device& device, const Pattern& pattern, int row, int transpose, int line);

  Device& deviceNamed(const std::string& name, int line);
  int deviceIndexNamed(const std::string& name, int line);
  void requireHeader(int line);
  void checkDevices();
  void checkRoutes();
  std::vector<int> renderOrder();
  std::vector<uint8_t> emit(const std::vector<int>& order);

  std::vector<TypeSpec> types_;
  int bpm_ = 0;
  int rowsPerBeat_ = 0;
  // -1 means "rows" has not been given; 0 is not a legal length, so requireHeader can tell them
  // apart.
  int rowTotal_ = -1;
  int lastLine_ = 0;
  bool haveTempo_ = false;
  std::vector<std::array<int, 3>> tempoRows_;  // gain, rows per beat, bpm; 255 = keep
  // Ordered by index, so emit writes records and type bytes in index order, matching the loader.
  std::map<int, std::unique_ptr<Device>> devices_;
  // Pointers into devices_; each Device lives in its own heap block, so they stay valid as the map
  // grows.
  std::map<std::string, Device*> deviceNames_;
  std::map<std::string, Pattern> patterns_;
  std::vector<Route> routes_;
  std::vector<int> explicitOrder_;
  int orderLine_ = 0;
};

// The iterator is passed by reference, so a block statement's lines are consumed by blockBody and
// never reach topLevel as statements.
std::vector<uint8_t> Compiler::compile(std::string_view source) {
  std::vector<Line> lines = splitLines(source);
  for (LineIterator it = lines.begin(); it != lines.end();) {
    const Line& line = *it++;
    lastLine_ = line.number;
    topLevel(line, it, lines.end());
  }
  requireHeader(0);
  checkDevices();
  checkRoutes();
  return emit(renderOrder());
}

void Compiler::requireHeader(int line) {
  if (bpm_ == 0) fail(line, "the song needs a tempo: add \"bpm N\" before the devices");
  if (rowsPerBeat_ == 0) fail(line, "the song needs \"rows-per-beat N\" before the devices");
  if (rowTotal_ < 0) fail(line, "the song needs its length: add \"rows N\" before the devices");
}

void Compiler::topLevel(const Line& line, LineIterator& next, LineIterator end) {
  const std::string& keyword = line.words[0];
  if (keyword == "bpm") {
    expectWordCount(line, 2, "bpm N");
    bpm_ = integerIn(line, line.words[1], 1, 255, "bpm");
  } else if (keyword == "rows-per-beat") {
    expectWordCount(line, 2, "rows-per-beat N");
    rowsPerBeat_ = integerIn(line, line.words[1], 1, 255, "rows-per-beat");
  } else if (keyword == "rows") {
    expectWordCount(line, 2, "rows N");
    rowTotal_ = integerIn(line, line.words[1], 1, kMaxRows, "rows");
  } else if (keyword == "tempo") {
    tempoBlock(line, blockBody(line, next, end));
  } else if (keyword == "device") {
    deviceBlock(line, blockBody(line, next, end));
  } else if (keyword == "pattern") {
    patternBlock(line, blockBody(line, next, end));
  } else if (keyword == "arrange") {
    arrangeBlock(line, blockBody(line, next, end));
  } else if (keyword == "route") {
    route(line);
  } else if (keyword == "order") {
    order(line);
  } else if (keyword == "end") {
    fail(line.number, "\"end\" without a block to close");
  } else {
    fail(line.number, "unknown statement " + quoted(keyword) +
                          " (expected bpm, rows-per-beat, rows, tempo, device, route, order, "
                          "pattern or arrange)");
  }
}

// Returns the lines between the opening and its "end", and leaves `next` just past the "end". A
// block opener inside a block is refused instead of being nested.
std::vector<Line> Compiler::blockBody(const Line& opening, LineIterator& next, LineIterator end) {
  std::vector<Line> body;
  for (; next != end; ++next) {
    if (next->words[0] == "end") {
      if (next->words.size() != 1) fail(next->number, "\"end\" stands alone on its line");
      ++next;
      return body;
    }
    static const std::set<std::string> kOpeners = {"device", "pattern", "arrange", "tempo"};
    if (kOpeners.count(next->words[0]) != 0) {
      fail(next->number, quoted(next->words[0]) + " inside the " + quoted(opening.words[0]) +
                             " block of line " + std::to_string(opening.number) +
                             ": close that block with \"end\" first");
    }
    body.push_back(*next);
  }
  // Reached when the source runs out before "end".
  fail(opening.number, "the " + quoted(opening.words[0]) + " block has no \"end\"");
}

// Each body line is "ROW NAME=VALUE ...". Rows not named stay keep in every slot, and a later
// write to the same row and slot replaces the earlier one.
void Compiler::tempoBlock(const Line& opening, const std::vector<Line>& body) {
  expectWordCount(opening, 1, "tempo");
  if (haveTempo_) fail(opening.number, "the tempo table is already defined");
  haveTempo_ = true;
  for (const Line& line : body) {
    int row = integerIn(line, line.words[0], 0, kMaxRows - 1, "tempo row");
    if (static_cast<int>(tempoRows_.size()) <= row) {
      // Example: a single line "16 bpm=140" grows the table to 17 rows; rows 0-15 keep everything.
      tempoRows_.resize(row + 1, {kKeep, kKeep, kKeep});
    }
    for (size_t w = 1; w < line.words.size(); ++w) {
      const std::string& word = line.words[w];
      size_t equals = word.find('=');
      if (equals == std::string::npos)
        fail(line.number, "expected NAME=VALUE, not " + quoted(word));
      std::string name = word.substr(0, equals);
      std::string value = word.substr(equals + 1);
      int slot = name == "gain" ? 0 : name == "rows-per-beat" ? 1 : name == "bpm" ? 2 : -1;
      if (slot < 0) {
        fail(line.number, "the tempo table has gain, rows-per-beat and bpm, not " + quoted(name));
      }
      // Gain may be 0, but rows-per-beat and bpm start at 1, matching the loader's zero check on
      // those two columns.
      tempoRows_[row][slot] =
          value == "keep" ? kKeep : integerIn(line, value, slot == 0 ? 0 : 1, 254, name);
    }
  }
}

void Compiler::deviceBlock(const Line& opening, const std::vector<Line>& body) {
  // Devices need bpm, rows-per-beat and rows first, because "table song" reads the song's length.
  requireHeader(opening.number);
  expectWordCount(opening, 4, "device INDEX NAME TYPE");
  int index = integerIn(opening, opening.words[1], 1, kMaxDevices - 1, "device index");
  const std::string& name = opening.words[2];
  if (!isName(name) || name == "master") {
    fail(opening.number,
         quoted(name) + " is not a device name (letters, digits and _, not \"master\")");
  }
  if (devices_.count(index) != 0) {
    fail(opening.number, "device " + std::to_string(index) + " is already defined at line " +
                             std::to_string(devices_[index]->line));
  }
  if (deviceNames_.count(name) != 0)
    fail(opening.number, "a device is already named " + quoted(name));
  const TypeSpec* type = findType(types_, opening.words[3]);
  if (type == nullptr) {
    fail(opening.number,
         "unknown device type " + quoted(opening.words[3]) + " (known: " + typeNames(types_) + ")");
  }
  if (type->hasPrefix) {
    fail(opening.number,
         "a " + type->name + " record carries samples, which the song language cannot write");
  }
  auto device = std::make_unique<Device>();
  device->index = index;
  device->name = name;
  device->type = type;
  device->line = opening.number;
  Device& d = *device;
  // Registered before the body is read, so the index and name are taken even while the block is
  // still being parsed.
  devices_[index] = std::move(device);
  deviceNames_[name] = &d;

  for (const Line& line : body) {
    const std::string& keyword = line.words[0];
    if (keyword == "play") {
      expectWordCount(line, 3, "play FROM TO");
      d.startRow = integerIn(line, line.words[1], 0, kOpenEnd, "first row");
      d.endRow = line.words[2] == "end" ? kOpenEnd
                                        : integerIn(line, line.words[2], 0, kOpenEnd, "last row");
      if (d.endRow < d.startRow) fail(line.number, "the last row comes before the first");
    } else if (keyword == "table") {
      expectWordCount(line, 2, "table N");
      if (d.layoutFixed) fail(line.number, "\"table\" must come before the first value");
      // "table song" sizes the table to the song's row count.
      d.rows = line.words[1] == "song" ? rowTotal_
                                       : integerIn(line, line.words[1], 1, kMaxRows, "table rows");
    } else if (keyword == "channels") {
      expectWordCount(line, 2, "channels N");
      if (!type->usesChannels) fail(line.number, "a " + type->name + " has no note channels");
      if (d.layoutFixed) fail(line.number, "\"channels\" must come before the first value");
      d.channels = integerIn(line, line.words[1], 1, kMaxChannels, "channels");
    } else if (keyword == "set" || keyword == "at") {
      size_t first = keyword == "set" ? 1 : 2;
      if (line.words.size() <= first) fail(line.number, "nothing to set");
      // The first value fixes the grid size, which is why table and channels must come earlier.
      fixLayout(d);
      // "set" writes row 0; "at ROW" writes a given row, checked against the table size.
      int row = keyword == "set" ? 0 : integerIn(line, line.words[1], 0, d.rows - 1, "row");
      for (const Cell& cell : parseCells(d, line, first, row)) write(d, cell);
    } else if (keyword == "ramp") {
      fixLayout(d);
      ramp(d, line);
    } else {
      fail(line.number, "unknown device statement " + quoted(keyword) +
                            " (expected play, table, channels, set, at or ramp)");
    }
  }
  // Gives the grid a size even when the body wrote nothing, so the check below and emit can index
  // it.
  fixLayout(d);
  for (const ParamSpec& param : type->params) {
    // columns[0] is also the grid index of that column's row-0 cell.
    if (param.requiredAtStart && d.cells[param.columns[0]] < 0) {
      fail(opening.number, "device " + quoted(name) + " must set " + param.name +
                               " at row 0 (0 is not a usable value)");
    }
  }
}

void Compiler::fixLayout(Device& device) {
  if (device.layoutFixed) return;
  device.layoutFixed = true;
  size_t size = static_cast<size_t>(device.rows) * device.columnCount();
  device.cells.assign(size, -1);
  device.origins.assign(size, 0);
}

const ParamSpec* Compiler::findParam(const Device& device, const std::string& name,
                                     ParamSpec& numbered) {
  for (const ParamSpec& param : device.type->params) {
    if (param.name == name) return &param;
  }
  // "pN" names fixed column N directly. A sign after the p is refused, so N is never negative, and
  // event columns cannot be named this way.
  if (name.size() >= 2 && name[0] == 'p') {
    std::optional<long> column = parseInteger(name.substr(1));
    if (column && name[1] != '+' && name[1] != '-' && *column < device.type->fixedColumns) {
      numbered = byteSpec(name, static_cast<int>(*column));
      for (const ParamSpec& param : device.type->params) {
        // A named single-column parameter on the same column lends its range and choices, so pN
        // cannot bypass them.
        if (param.columns.size() == 1 && param.columns[0] == *column) {
          numbered = param;  // the numbered name obeys the named parameter's rules
          numbered.name = name;
        }
      }
      // The result points at the caller's `numbered`, so it is valid only while that local lives.
      return &numbered;
    }
  }
  return nullptr;
}

int Compiler::paramValue(const ParamSpec& param, const std::string& text, int line) {
  // Choice names are tried before numbers.
  for (const Choice& choice : param.choices) {
    if (text == choice.name) return choice.value;
  }
  std::optional<long> value = parseInteger(text);
  if (!value) {
    std::string message = param.name + " takes ";
    if (param.value == ParamValue::kChoice) {
      for (size_t i = 0; i < param.choices.size(); ++i) {
        message += (i == 0 ? "" : ", ") + std::string(param.choices[i].name);
      }
      message += " or a number";
    } else {
      message += "a number";
    }
    fail(line, message + ", not " + quoted(text));
  }
  if (param.value == ParamValue::kSemitones) {
    if (*value < param.minimum || *value > param.maximum) {
      fail(line, param.name + " is in semitones, -128 to +126, got " + shown(text));
    }
    // Semitone values are stored offset by 128. Example: -12 is written as 116, and 0 as 128.
    return static_cast<int>(*value) + 128;
  }
  // 255 is refused for every non-semitone parameter, whatever its stated maximum.
  if (*value == kKeep) {
    fail(line, param.name +
                   ": 255 marks \"keep\" in the row table and cannot be written; the "
                   "largest value is 254");
  }
  if (*value < param.minimum || *value > param.maximum) {
    fail(line, param.name + " must be " + std::to_string(param.minimum) + "-" +
                   std::to_string(param.maximum) + ", got " + text);
  }
  return static_cast<int>(*value);
}

std::vector<Cell> Compiler::parseCells(const Device& device, const Line& line, size_t first,
                                       int row) {
  std::vector<Cell> cells;
  int channel = 0;
  for (size_t w = first; w < line.words.size(); ++w) {
    const std::string& word = line.words[w];
    size_t equals = word.find('=');
    if (equals != std::string::npos) {
      std::string name = word.substr(0, equals);
      ParamSpec numbered;
      const ParamSpec* param = findParam(device, name, numbered);
      if (param == nullptr) {
        fail(line.number, "a " + device.type->name + " has no parameter " + quoted(name));
      }
      int value = paramValue(*param, word.substr(equals + 1), line.number);
      // A stereo-pair parameter produces one cell per column, all with the same value.
      for (int column : param->columns) cells.push_back({row, column, value, false, line.number});
      continue;
    }
    if (!device.type->noteColumns) {
      fail(line.number, "expected NAME=VALUE, not " + quoted(word) + " (a " + device.type->name +
                            " plays no notes)");
    }
    // Note words fill channels left to right, one word per channel. Example: with 3 channels, "C4
    // . off" sets a note in channel 0, leaves channel 1 unwritten and ends the note in channel 2.
    if (channel >= device.channels) {
      fail(line.number, "more notes than the " + std::to_string(device.channels) +
                            " channel(s) of " + quoted(device.name) + " at " + quoted(word));
    }
    // A note goes into the first column of its channel.
    int column = device.type->fixedColumns + channel * device.type->perChannelColumns;
    ++channel;
    if (word == ".") continue;
    if (word == "off") {
      cells.push_back({row, column, kNoteOff, false, line.number});
      continue;
    }
    std::optional<int> index = parseNoteIndex(word);
    if (!index)
      fail(line.number, "expected a note (like C4, F#3, Bb2, off or .), not " + quoted(word));
    if (!noteIndexFits(*index))
      fail(line.number, "note " + shown(word) + " is outside octaves 0-15");
    cells.push_back({row, column, noteByteOf(*index), true, line.number});
  }
  return cells;
}

void Compiler::write(Device& device, const Cell& cell) {
  if (cell.row < 0 || cell.row >= device.rows) {
    fail(cell.line, "row " + std::to_string(cell.row) + " is outside the " +
                        std::to_string(device.rows) + "-row table of " + quoted(device.name));
  }
  size_t at = static_cast<size_t>(cell.row) * device.columnCount() + cell.column;
  int previous = device.cells[at];
  // Writing the same value again is accepted; only a different value in an already written cell
  // fails, and the message names the line that wrote it.
  if (previous >= 0 && previous != cell.value) {
    fail(cell.line, "row " + std::to_string(cell.row) + " of " + quoted(device.name) +
                        " already has a different value in this column (written at line " +
                        std::to_string(device.origins[at]) + ")");
  }
  device.cells[at] = cell.value;
  device.origins[at] = cell.line;
}

void Compiler::ramp(Device& device, const Line& line) {
  expectWordCount(line, 6, "ramp PARAM FROM TO V1 V2");
  ParamSpec numbered;
  const ParamSpec* param = findParam(device, line.words[1], numbered);
  if (param == nullptr) {
    fail(line.number, "a " + device.type->name + " has no parameter " + quoted(line.words[1]));
  }
  int from = integerIn(line, line.words[2], 0, device.rows - 1, "ramp start row");
  int to = integerIn(line, line.words[3], 0, device.rows - 1, "ramp end row");
  // Rows are checked against the table, and the ramp must span at least two rows, so the division
  // by to - from is safe.
  if (to <= from) fail(line.number, "the ramp must end after it starts");
  int first = paramValue(*param, line.words[4], line.number);
  int last = paramValue(*param, line.words[5], line.number);
  int written = -1;
  for (int row = from; row <= to; ++row) {
    // Each step lands once the line has fully reached it, so V2 arrives exactly at row TO.
    int value = first + (last - first) * (row - from) / (to - from);
    // Only changes are written, so the example above writes rows 0, 2 and 4.
    if (value == written) continue;
    written = value;
    for (int column : param->columns) write(device, {row, column, value, false, line.number});
  }
}

void Compiler::steps(const Device& device, Pattern& pattern, const Line& line) {
  expectWordCount(line, 3, "steps PARAM CHARS");
  ParamSpec numbered;
  const ParamSpec* param = findParam(device, line.words[1], numbered);
  if (param == nullptr) {
    fail(line.number, "a " + device.type->name + " has no parameter " + quoted(line.words[1]));
  }
  const std::string& chars = line.words[2];
  // Each character is one pattern row, so the string may not be longer than the pattern.
  if (static_cast<int>(chars.size()) > pattern.length) {
    fail(line.number,
         "the steps run past the pattern's " + std::to_string(pattern.length) + " rows");
  }
  for (size_t i = 0; i < chars.size(); ++i) {
    char c = chars[i];
    if (c == '.') continue;
    if (!std::isdigit(static_cast<unsigned char>(c))) {
      fail(line.number, std::string("a step is '.' or a digit, not '") + c + "'");
    }
    // The digit's number is read as if written with set: checked against the parameter's range
    // and, for a semitone parameter, offset like any other value of it.
    const long number = std::lround((c - '0') * 254.0 / 9.0);
    int value = paramValue(*param, std::to_string(number), line.number);
    for (int column : param->columns) {
      pattern.cells.push_back({static_cast<int>(i), column, value, false, line.number});
    }
  }
}

void Compiler::patternBlock(const Line& opening, const std::vector<Line>& body) {
  expectWordCount(opening, 4, "pattern NAME DEVICE LENGTH");
  const std::string& name = opening.words[1];
  if (!isName(name))
    fail(opening.number, quoted(name) + " is not a pattern name (letters, digits, _)");
  if (patterns_.count(name) != 0)
    fail(opening.number, "a pattern is already named " + quoted(name));
  Pattern pattern;
  pattern.name = name;
  // The device must already be defined, and the pattern is bound to it.
  pattern.device = &deviceNamed(opening.words[2], opening.number);
  pattern.length = integerIn(opening, opening.words[3], 1, kMaxRows, "pattern length");
  std::set<int> rowsSeen;
  for (const Line& line : body) {
    if (line.words[0] == "steps") {
      steps(*pattern.device, pattern, line);
      continue;
    }
    int row = integerIn(line, line.words[0], 0, pattern.length - 1, "pattern row");
    // Each row may have only one line. Cells from steps lines are not counted here; clashes
    // between them show up in write when the pattern is placed.
    if (!rowsSeen.insert(row).second)
      fail(line.number, "row " + shown(line.words[0]) + " appears twice");
    std::vector<Cell> cells = parseCells(*pattern.device, line, 1, row);
    pattern.cells.insert(pattern.cells.end(), cells.begin(), cells.end());
  }
  // The pattern holds only cells; nothing reaches a device grid until an arrangement places it.
  patterns_[name] = std::move(pattern);
}

void Compiler::place(Device& device, const Pattern& pattern, int row, int transpose, int line) {
  for (const Cell& cell : pattern.cells) {
    Cell placed = cell;
    placed.row = row + cell.row;
    // A placed cell is attributed to the arrange line, so conflicts name where the pattern was
    // placed.
    placed.line = line;
    if (cell.isNote && transpose != 0) {
      int index = noteIndexOf(cell.value) + transpose;
      if (!noteIndexFits(index)) {
        fail(line, "transposing " + quoted(pattern.name) + " takes a note outside octaves 0-15");
      }
      placed.value = noteByteOf(index);
    }
    // Only the row can overflow: pattern rows are below its length, and the start row was checked
    // by the caller.
    if (placed.row >= device.rows) {
      fail(line, quoted(pattern.name) + " at row " + std::to_string(row) + " runs past the " +
                     std::to_string(device.rows) + "-row table of " + quoted(device.name));
    }
    write(device, placed);
  }
}

void Compiler::arrangeBlock(const Line& opening, const std::vector<Line>& body) {
  expectWordCount(opening, 2, "arrange DEVICE");
  Device& device = deviceNamed(opening.words[1], opening.number);
  for (const Line& line : body) {
    int row = integerIn(line, line.words[0], 0, device.rows - 1, "arrangement row");
    if (line.words.size() < 2) fail(line.number, "expected \"ROW PATTERN ...\"");
    for (size_t w = 1; w < line.words.size(); ++w) {
      // A word is NAME, optionally followed by +N or -N, then optionally *COUNT. The repeat is
      // split off first, so "verse+12*2" works but "verse*2+12" fails as a repeat count.
      std::string word = line.words[w];
      int count = 1;
      size_t star = word.find('*');
      if (star != std::string::npos) {
        count = integerIn(line, word.substr(star + 1), 1, kMaxRows, "repeat count");
        word.resize(star);
      }
      int transpose = 0;
      size_t sign = word.find_first_of("+-");
      if (sign != std::string::npos) {
        // The limit ±191 is the span of note indices 0-191. place still checks each transposed
        // note.
        transpose = integerIn(line, word.substr(sign), -191, 191, "transpose");
        word.resize(sign);
      }
      auto found = patterns_.find(word);
      if (found == patterns_.end()) fail(line.number, "no pattern is named " + quoted(word));
      const Pattern& pattern = found->second;
      // A pattern can only be placed on the device it was written for.
      if (pattern.device != &device) {
        fail(line.number, quoted(word) + " is written for " + quoted(pattern.device->name) +
                              ", not " + quoted(device.name));
      }
      for (int k = 0; k < count; ++k) {
        // Checked before each placement, so the row never runs far past the table (even an empty
        // pattern repeated many times).
        if (row >= device.rows) {
          fail(line.number, "placing " + quoted(word) + " at row " + std::to_string(row) +
                                " is past the " + std::to_string(device.rows) + "-row table of " +
                                quoted(device.name));
        }
        place(device, pattern, row, transpose, line.number);
        // Placements follow one another within the line. Example: "0 a b" with a 16-row pattern a
        // puts a at row 0 and b at row 16.
        row += pattern.length;
      }
    }
  }
}

Device& Compiler::deviceNamed(const std::string& name, int line) {
  auto found = deviceNames_.find(name);
  if (found == deviceNames_.end()) fail(line, "no device is named " + quoted(name));
  return *found->second;
}

int Compiler::deviceIndexNamed(const std::string& name, int line) {
  // "master" is the reserved name for device 0, which deviceBlock refuses as a device name.
  return name == "master" ? 0 : deviceNamed(name, line).index;
}

void Compiler::route(const Line& line) {
  expectWordCount(line, 5, "route SOURCE -> DEST LEVEL");
  if (line.words[2] != "->") fail(line.number, "expected \"->\" between source and destination");
  int source = deviceIndexNamed(line.words[1], line.number);
  int destination = deviceIndexNamed(line.words[3], line.number);
  int level = integerIn(line, line.words[4], 0, 255, "level");
  if (source == 0) fail(line.number, "the master bus is the output; nothing routes from it");
  if (source == destination) fail(line.number, "a device cannot feed itself");
  // destination is an existing device here, because deviceIndexNamed has already resolved it.
  if (destination != 0 && devices_[destination]->type->instrument) {
    fail(line.number, quoted(line.words[3]) + " is an instrument and ignores its input");
  }
  for (const Route& other : routes_) {
    if (other.source == source && other.destination == destination) {
      fail(line.number, "this connection already exists (line " + std::to_string(other.line) + ")");
    }
  }
  // The connection count is emitted as one byte.
  if (routes_.size() == 255) fail(line.number, "a song holds at most 255 connections");
  routes_.push_back({source, destination, level, line.number});
}

void Compiler::order(const Line& line) {
  if (orderLine_ != 0)
    fail(line.number, "the render order is already given at line " + std::to_string(orderLine_));
  orderLine_ = line.number;
  for (size_t w = 1; w < line.words.size(); ++w) {
    // Names are resolved as they are read, so every device in the order must already be defined.
    explicitOrder_.push_back(deviceIndexNamed(line.words[w], line.number));
  }
}

void Compiler::checkDevices() {
  // The highest index must equal the number of devices, so the emitted type array, taken in index
  // order, lines up with indices 1..N-1.
  int count = devices_.empty() ? 0 : devices_.rbegin()->first;
  for (int index = 1; index <= count; ++index) {
    if (devices_.count(index) == 0) {
      fail(0, "device " + std::to_string(index) + " is missing: indices run from 1 without gaps");
    }
  }
}

void Compiler::checkRoutes() {
  for (const auto& [index, device] : devices_) {
    bool feeds = false;
    bool fed = false;
    for (const Route& route : routes_) {
      feeds = feeds || route.source == index;
      fed = fed || route.destination == index;
    }
    // Every device must feed something, and every device except an instrument must also be fed.
    if (!feeds) fail(device->line, quoted(device->name) + " is not routed anywhere");
    if (!fed && !device->type->instrument) {
      fail(device->line,
           "nothing is routed into the " + device->type->name + " " + quoted(device->name));
    }
  }
}

std::vector<int> Compiler::renderOrder() {
  // Counts master as well as the declared devices.
  int count = static_cast<int>(devices_.size()) + 1;
  if (orderLine_ != 0) {
    std::vector<int> position(count, -1);
    for (size_t k = 0; k < explicitOrder_.size(); ++k) {
      int device = explicitOrder_[k];
      // Duplicates are found first, so the size check below only fails for a missing or extra
      // entry.
      if (position[device] >= 0) fail(orderLine_, "the render order names a device twice");
      position[device] = static_cast<int>(k);
    }
    if (static_cast<int>(explicitOrder_.size()) != count) {
      fail(orderLine_, "the render order must name every device once, and master last");
    }
    if (explicitOrder_.back() != 0) fail(orderLine_, "the render order must end with master");
    for (const Route& route : routes_) {
      // Source and destination are never equal, so a strict comparison catches every backward
      // route.
      if (position[route.source] > position[route.destination]) {
        fail(orderLine_, "the render order puts a destination before its source (see line " +
                             std::to_string(route.line) + ")");
      }
    }
    return explicitOrder_;
  }
  // Sources first, lowest index first among the devices that are ready; master last.
  std::vector<int> waiting(count, 0);
  for (const Route& route : routes_) ++waiting[route.destination];
  std::vector<int> order;
  std::vector<bool> placed(count, false);
  while (static_cast<int>(order.size()) < count - 1) {
    int ready = -1;
    for (int device = 1; device < count && ready < 0; ++device) {
      if (!placed[device] && waiting[device] == 0) ready = device;
    }
    // With nothing ready, every unplaced device has an unplaced source, and the first route from
    // an unplaced source is reported as part of the loop.
    if (ready < 0) {
      for (const Route& route : routes_) {
        if (!placed[route.source]) fail(route.line, "this connection is part of a loop");
      }
    }
    placed[ready] = true;
    order.push_back(ready);
    for (const Route& route : routes_) {
      if (route.source == ready) --waiting[route.destination];
    }
  }
  order.push_back(0);
  return order;
}

// Little-endian: 0x1234 becomes 0x34, 0x12.
void putU16(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

std::vector<uint8_t> Compiler::emit(const std::vector<int>& order) {
  std::vector<uint8_t> out = {'Q', 'Z', 'D', 0};
  out.push_back(static_cast<uint8_t>(bpm_));
  out.push_back(static_cast<uint8_t>(rowsPerBeat_));
  // rowTotal_ is at most 65535, so the loader's u32 field is written as two u16 halves.
  putU16(out, rowTotal_);
  putU16(out, 0);
  int count = static_cast<int>(devices_.size()) + 1;
  out.push_back(static_cast<uint8_t>(count));
  // The type byte of device 0, the tempo table.
  out.push_back(0);
  for (const auto& [index, device] : devices_)
    out.push_back(static_cast<uint8_t>(device->type->type));
  for (int device : order) out.push_back(static_cast<uint8_t>(device));
  out.push_back(static_cast<uint8_t>(routes_.size()));
  for (const Route& route : routes_) {
    out.push_back(static_cast<uint8_t>(route.source));
    out.push_back(static_cast<uint8_t>(route.destination));
    out.push_back(static_cast<uint8_t>(route.level));
  }
  putU16(out, static_cast<int>(tempoRows_.size()));
  // Column by column, matching the loader's three takes: all gains, then all rows-per-beat, then
  // all bpm.
  for (int slot = 0; slot < 3; ++slot) {
    for (const auto& row : tempoRows_) out.push_back(static_cast<uint8_t>(row[slot]));
  }
  for (const auto& [index, device] : devices_) {
    putU16(out, device->startRow);
    putU16(out, device->endRow);
    putU16(out, device->rows);
    // The channel count is written only for types that use it; an instrument without note channels
    // keeps the default of 1. No prefix follows, because types with a prefix were refused.
    out.push_back(static_cast<uint8_t>(
        device->type->usesChannels || device->type->instrument ? device->channels : 0));
    int columns = device->columnCount();
    for (int column = 0; column < columns; ++column) {
      // An unwritten parameter cell becomes 255 (keep), while an unwritten event cell becomes 0.
      int unwritten = device->isEventColumn(column) ? 0 : kKeep;
      for (int row = 0; row < device->rows; ++row) {
        int value = device->cells[static_cast<size_t>(row) * columns + column];
        out.push_back(static_cast<uint8_t>(value < 0 ? unwritten : value));
      }
    }
  }
  return out;
}

}  // namespace

// `bytes` is assigned only on success, so a failed compile leaves it as it was.
bool compileSongSource(std::string_view source, const DeviceFactory& types,
                       std::vector<uint8_t>& bytes, SongCompileError& error) {
  try {
    Compiler compiler(types);
    bytes = compiler.compile(source);
    return true;
  } catch (const Failure& failure) {
    error.line = failure.line;
    error.message = failure.message;
    return false;
  }
}

}  // namespace ruvo
