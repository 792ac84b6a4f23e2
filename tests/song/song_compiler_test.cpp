// The song source compiler: exact bytes for a small song, the stepwise ramps, the render order,
// and a bad source rejected with its line and what is wrong.
#include "music/song_compiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "devices/standard_devices.h"
#include "music/song.h"

namespace ruvo {
namespace {

constexpr const char* kHeader =
    "bpm 120\n"
    "rows-per-beat 4\n"
    "rows 8\n";

const std::string kSmallSong = std::string(kHeader) +
                               "tempo\n"
                               "  0 rows-per-beat=4 bpm=120\n"
                               "end\n"
                               "device 1 lead synth\n"
                               "  play 1 end\n"
                               "  table 4\n"
                               "  set unison=1 wave1=saw release=1 frelease=1\n"
                               "  at 2 cutoff=40\n"
                               "end\n"
                               "device 2 room echo   # a comment\n"
                               "  set delay=1\n"
                               "end\n"
                               "route lead -> room 200\n"
                               "route room -> master 255\n"
                               "pattern riff lead 2\n"
                               "  0 C#4\n"
                               "  1 off\n"
                               "end\n"
                               "arrange lead\n"
                               "  2 riff+2\n"
                               "end\n";

// EXPECT rather than ASSERT, since the function returns a value. A failure is reported with its
// line, and the bytes are returned as they are.
std::vector<uint8_t> compileOrFail(const std::string& source) {
  std::vector<uint8_t> bytes;
  SongCompileError error;
  EXPECT_TRUE(compileSongSource(source, standardDeviceFactory(), bytes, error))
      << error.line << ": " << error.message;
  return bytes;
}

// Takes ints so that characters and 255 can be written in one list; each value is cast to a byte.
void append(std::vector<uint8_t>& out, std::initializer_list<int> values) {
  for (int value : values) out.push_back(static_cast<uint8_t>(value));
}

TEST(SongCompiler, SmallSongHasTheExactLayout) {
  std::vector<uint8_t> expected;
  append(expected, {'Q', 'Z', 'D', 0, 120, 4, 8, 0, 0, 0, 3});  // header
  append(expected, {0, 20, 5});                                 // types
  // Render order: lead (1), then room (2), then master (0), following the routes.
  append(expected, {1, 2, 0});                                  // render order
  // The connection count, 2, is followed by one source, destination and level triple per route
  // line: lead to room at 200, room to master at 255.
  append(expected, {2, 1, 2, 200, 2, 0, 255});                  // connections
  append(expected, {1, 0, 255, 4, 120});                        // tempo table, K = 1
  // The synth: startRow 1, endRow open, 4 rows, 1 channel, then 29 + 1 columns of 4 rows.
  append(expected, {1, 0, 255, 255, 4, 0, 1});
  // Every parameter row holds 255 except where the source sets a value. unison=1 and saw go in row
  // 0 of the first two columns; saw is 2 because it is the third choice of wave1. The two release
  // settings go in columns 18 and 23, and at 2 cutoff=40 goes in row 2 of column 12.
  for (int column = 0; column < 29; ++column) {
    int first = column == 0 ? 1 : column == 1 ? 2 : (column == 18 || column == 23) ? 1 : 255;
    int third = column == 12 ? 40 : 255;
    append(expected, {first, 255, third, 255});
  }
  // The pattern riff is placed at row 2, so its two rows fill table rows 2 and 3. Rows of the note
  // column without a note hold 0 rather than 255.
  append(expected, {0, 0, 0x44, 255});  // C#4 transposed up 2 is D#4, then the release
  // The echo: one row, no channels; only the delay pair is set.
  append(expected, {0, 0, 255, 255, 1, 0, 0});
  // Ten one-row columns; set delay=1 writes 1 into two adjacent columns.
  append(expected, {255, 255, 255, 255, 1, 1, 255, 255, 255, 255});

  EXPECT_EQ(compileOrFail(kSmallSong), expected);
}

TEST(SongCompiler, CompiledSongLoads) {
  std::vector<uint8_t> bytes = compileOrFail(kSmallSong);
  Song song;
  SongError error;
  ASSERT_TRUE(parseSong(bytes.data(), static_cast<uint32_t>(bytes.size()), standardDeviceFactory(),
                        song, error))
      << error.message;
  // The count of three includes master along with the two declared devices. 120 bpm at 4 rows a
  // beat gives 5512 frames a row.
  EXPECT_EQ(song.deviceCount, 3);
  EXPECT_EQ(song.connectionCount, 2);
  EXPECT_EQ(song.samplesPerRow, 5512);
  releaseSong(song);
}

// Row table bytes of column `column` of the only device after device 0 with `columns` columns.
std::vector<int> lastColumn(const std::vector<uint8_t>& bytes, int rows, int columns, int column) {
  // The last device's table is the last rows * columns bytes, stored column after column. With 10
  // rows and 3 columns, column 1 starts 20 bytes before the end.
  size_t start = bytes.size() - static_cast<size_t>(rows) * columns + column * rows;
  return std::vector<int>(bytes.begin() + start, bytes.begin() + start + rows);
}

TEST(SongCompiler, RampWritesOnlyWhereTheValueChanges) {
  std::string source = std::string(kHeader) +
                       "device 1 tone synth\n"
                       "  table 10\n"
                       "  set unison=1 release=1 frelease=1\n"
                       "end\n"
                       "device 2 hp filter\n"
                       "  table 10\n"
                       "  set mode=highpass\n"
                       "  ramp cutoff 2 8 1 4\n"
                       "end\n"
                       "route tone -> hp 255\n"
                       "route hp -> master 255\n";
  std::vector<uint8_t> bytes = compileOrFail(source);
  // mode is set once, so only row 0 of its column is written.
  EXPECT_EQ(lastColumn(bytes, 10, 3, 0),
            (std::vector<int>{2, 255, 255, 255, 255, 255, 255, 255, 255, 255}));
  // The ramp takes cutoff from 1 at row 2 to 4 at row 8. Each value holds for two rows, so only
  // rows 2, 4, 6 and 8 are written and the rest keep 255.
  EXPECT_EQ(lastColumn(bytes, 10, 3, 1),
            (std::vector<int>{255, 255, 1, 255, 2, 255, 3, 255, 4, 255}));
}

std::string withSynthForSteps(const std::string& body) {
  return std::string(kHeader) +
         "device 1 tone synth\n  table 8\n  set unison=1 release=1 frelease=1\nend\n" + body +
         "route tone -> master 255\n";
}

TEST(SongCompiler, RenderOrderPutsSourcesFirst) {
  // Declared so that index order would render the reverb before what feeds it.
  std::string source = std::string(kHeader) +
                       "device 1 hall reverb\nend\n"
                       "device 2 tap echo\n  set delay=3\nend\n"
                       "device 3 beat drumsynth\nend\n"
                       "route beat -> tap 255\n"
                       "route tap -> hall 255\n"
                       "route hall -> master 255\n";
  std::vector<uint8_t> bytes = compileOrFail(source);
  // The render order sits after the 11 header bytes and the 4 type bytes, one for each device
  // including master. Expected: drumsynth, echo, reverb, then master 0.
  std::vector<int> order(bytes.begin() + 15, bytes.begin() + 19);
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1, 0}));
}

// A step digit is a value as set would write it: for a semitone parameter, offset by 128.
TEST(SongCompiler, StepsOnASemitoneParameterWriteWhatSetWrites) {
  const std::string pattern = "pattern p tone 4\n";
  const std::string arranged = "end\narrange tone\n  0 p\nend\n";
  const std::string withSteps = withSynthForSteps(pattern + "  steps transpose1 1234\n" + arranged);
  const std::string withSet = withSynthForSteps(pattern +
                                                "  0 transpose1=28\n  1 transpose1=56\n"
                                                "  2 transpose1=85\n  3 transpose1=113\n" +
                                                arranged);
  // The two sources differ only in how the pattern's rows are written, so the whole outputs are
  // compared.
  EXPECT_EQ(compileOrFail(withSteps), compileOrFail(withSet));
}

// One rejected source: the line the error must carry (0 where none applies) and a fragment the
// message must contain.
struct BadSource {
  const char* what;
  std::string source;
  int line;
  const char* message;
};

std::string withHeader(const std::string& body) { return std::string(kHeader) + body; }

// A synth (device 1) routed to master, to which each case adds its fault from line 8 on.
std::string withSynth(const std::string& body) {
  return withHeader(
      "device 1 tone synth\n"
      "  table 8\n"
      "  set unison=1 release=1 frelease=1\n"
      "end\n" +
      body + "route tone -> master 255\n");
}

TEST(SongCompiler, RejectsBadSourcesWithLineAndReason) {
  const BadSource cases[] = {
      {"unknown statement", withHeader("tempoo 5\n"), 4, "unknown statement \"tempoo\""},
      {"unknown type", withHeader("device 1 x sinth\nend\n"), 4, "unknown device type \"sinth\""},
      {"unknown parameter", withHeader("device 1 a synth\n  set cutof=3\nend\n"), 5,
       "no parameter \"cutof\""},
      {"keep marker", withHeader("device 1 a synth\n  set cutoff=255\nend\n"), 5, "255 marks"},
      {"out of range", withHeader("device 1 a synth\n  set unison=40\nend\n"), 5,
       "unison must be 1-32, got 40"},
      {"choice", withHeader("device 1 a synth\n  set wave1=sawtooth\nend\n"), 5,
       "wave1 takes silence, sine, saw"},
      {"semitones", withHeader("device 1 a synth\n  set transpose1=+130\nend\n"), 5, "semitones"},
      {"block without end", withHeader("device 1 a echo\n  set delay=1\n"), 4, "has no \"end\""},
      {"nested block", withHeader("device 1 a echo\ndevice 2 b echo\nend\n"), 5,
       "close that block"},
      {"required parameter", withHeader("device 1 a echo\n  set dry=100\nend\n"), 4,
       "must set delayl"},
      {"header missing", "device 1 a echo\nend\n", 1, "needs a tempo"},
      {"index gap", withSynth("device 3 b echo\n  set delay=1\nend\nroute b -> master 9\n"), 0,
       "device 2 is missing"},
      {"bad note", withSynth("pattern p tone 4\n  0 H4\nend\n"), 9, "expected a note"},
      {"too many notes", withSynth("pattern p tone 4\n  0 C4 E4\nend\n"), 9, "more notes than"},
      {"pattern row", withSynth("pattern p tone 4\n  4 C4\nend\n"), 9, "pattern row must be 0-3"},
      {"steps", withSynth("pattern p tone 4\n  steps cutoff 1x\nend\n"), 9, "a step is"},
      {"placement past table",
       withSynth("pattern p tone 4\n  3 C4\nend\narrange tone\n  6 p\nend\n"), 12,
       "runs past the 8-row table"},
      {"placement starting past table",
       withSynth("pattern p tone 1\nend\npattern q tone 1\n  0 C4\nend\narrange tone\n"
                 "  0 p*65535 p*3 q\nend\n"),
       14, "placing \"p\" at row 8 is past the 8-row table"},
      {"placements that would overflow the row counter",
       "bpm 120\nrows-per-beat 4\nrows 65535\ndevice 1 tone synth\n  table song\n"
       "  set unison=1 release=1 frelease=1\nend\npattern p tone 65535\nend\n"
       "pattern q tone 1\n  0 C4\nend\narrange tone\n  0 p*65535 p*3 q\nend\n",
       14, "placing \"p\" at row 65535 is past the 65535-row table"},
      {"steps beyond the semitone range",
       withSynth("pattern p tone 4\n  steps transpose1 9\nend\n"), 9,
       "transpose1 is in semitones, -128 to +126, got 254"},
      {"overlap",
       withSynth("pattern p tone 4\n  2 C4\nend\npattern q tone 4\n  0 D4\nend\n"
                 "arrange tone\n  0 p\n  2 q\nend\n"),
       16, "written at line 15"},
      {"transposed out of range",
       withSynth("pattern p tone 1\n  0 B15\nend\narrange tone\n  0 p+1\nend\n"), 12,
       "outside octaves 0-15"},
      {"at outside table",
       withHeader("device 1 a synth\n  table 4\n  set unison=1 release=1 "
                  "frelease=1\n  at 4 cutoff=1\nend\n"),
       7, "row must be 0-3"},
      {"notes on an effect", withSynth("device 2 e echo\n  set delay=1\n  at 0 C4\nend\n"), 10,
       "plays no notes"},
      {"channels on an effect", withSynth("device 2 e echo\n  channels 2\nend\n"), 9,
       "has no note channels"},
      {"unknown device in route", withSynth("route tone -> nowhere 10\n"), 8,
       "no device is named \"nowhere\""},
      {"route into instrument",
       withSynth("device 2 b drumsynth\nend\nroute b -> tone 10\nroute b -> master 9\n"), 10,
       "is an instrument"},
      {"level", withSynth("device 2 e echo\n  set delay=1\nend\nroute tone -> e 256\n"), 11,
       "level must be 0-255"},
      {"loop",
       withSynth("device 2 a echo\n  set delay=1\nend\ndevice 3 b echo\n  set delay=1\n"
                 "end\nroute a -> b 10\nroute b -> a 10\nroute tone -> a 10\n"),
       14, "part of a loop"},
      {"routed nowhere", withSynth("device 2 e echo\n  set delay=1\nend\nroute tone -> e 9\n"), 8,
       "\"e\" is not routed anywhere"},
      {"effect without input",
       withSynth("device 2 e echo\n  set delay=1\nend\nroute e -> master 9\n"), 8,
       "nothing is routed into the echo \"e\""},
      {"order",
       withSynth("device 2 e echo\n  set delay=1\nend\nroute tone -> e 9\n"
                 "route e -> master 9\norder e tone master\n"),
       13, "puts a destination before its source"},
  };
  for (const BadSource& bad : cases) {
    // SCOPED_TRACE names the case in every failure. ASSERT_FALSE ends the test at the first source
    // that compiles, and the message is matched by substring.
    SCOPED_TRACE(bad.what);
    std::vector<uint8_t> bytes;
    SongCompileError error;
    ASSERT_FALSE(compileSongSource(bad.source, standardDeviceFactory(), bytes, error));
    EXPECT_EQ(error.line, bad.line) << error.message;
    EXPECT_NE(error.message.find(bad.message), std::string::npos) << error.message;
  }
}

#ifdef RUVO_SONG_TOOL
// A file that cannot be opened gives an empty string.
std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SongCompileCommand, NamesFileAndLineAndWritesNothingForABadSource) {
  std::string directory = ::testing::TempDir();
  std::string source = directory + "bad.song";
  std::string output = directory + "bad.bin";
  std::string messages = directory + "bad.txt";
  // Removed first so that a file left by an earlier run cannot pass for output written now.
  std::remove(output.c_str());
  std::ofstream(source) << withHeader("device 1 a synth\n  set unison=0\nend\n");
  // "2>" sends the tool's error output to the messages file through the shell.
  std::string command =
      std::string(RUVO_SONG_TOOL) + " compile " + source + " " + output + " 2> " + messages;
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_NE(readText(messages).find("bad.song:5: unison must be 1-32"), std::string::npos)
      << readText(messages);
  EXPECT_FALSE(std::ifstream(output).good());
}

TEST(SongCompileCommand, WritesTheCompiledBytes) {
  std::string directory = ::testing::TempDir();
  std::string source = directory + "small.song";
  std::string output = directory + "small.bin";
  std::ofstream(source) << kSmallSong;
  std::string command = std::string(RUVO_SONG_TOOL) + " compile " + source + " " + output;
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string written = readText(output);
  EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), compileOrFail(kSmallSong));
}
// A message that echoes the source never passes its control characters to the terminal, and a
// huge word makes no huge line. The source given as the output is refused and kept.
TEST(SongCompileCommand, EchoedSourceIsEscapedAndCutAndTheSourceIsNeverReplaced) {
  const std::string directory = ::testing::TempDir();
  const std::string source = directory + "hostile.song";
  const std::string messages = directory + "hostile.txt";
  struct Case {
    std::string statement;
    std::string expected;
  };
  // Two statements made of escape and control characters are expected back as \e and \x escapes. A
  // word of 2 << 20 = 2097152 bytes is expected to be reported by its size.
  const Case cases[] = {
      {"\x1b]0;title\x07", "unknown statement \"\\e]0;title\\x07\""},
      {"\x1b[2J\x08", "unknown statement \"\\e[2J\\x08\""},
      {std::string(2 << 20, 'x'), "(2097152 bytes)"},
  };
  for (const Case& c : cases) {
    // Written in binary mode so the control bytes go to the file as given.
    std::ofstream(source, std::ios::binary) << withHeader(c.statement + "\n");
    const std::string command = std::string(RUVO_SONG_TOOL) + " compile " + source + " " +
                                directory + "hostile.bin 2> " + messages;
    EXPECT_NE(std::system(command.c_str()), 0);
    const std::string text = readText(messages);
    EXPECT_NE(text.find(c.expected), std::string::npos) << text.substr(0, 300);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    // The message stays under 400 bytes however long the word is.
    EXPECT_LT(text.size(), 400u);
  }
  std::ofstream(source) << kSmallSong;
  const std::string command =
      std::string(RUVO_SONG_TOOL) + " compile " + source + " " + source + " 2> " + messages;
  // system returns a wait status, and shifting it by 8 gives the exit code. The code must be 1
  // when the output and the input are the same path.
  EXPECT_EQ(std::system(command.c_str()) >> 8, 1);
  EXPECT_NE(readText(messages).find("it is the input"), std::string::npos) << readText(messages);
  EXPECT_EQ(readText(source), kSmallSong);
}
#endif

}  // namespace
}  // namespace ruvo
