// The song source language and its compiler: readable, tracker-like text in, song bytes out.
//
// A source is a list of lines; '#' starts a comment. Top level, in this order of use (a name must
// be declared before it is used):
//
//   bpm 135                      tempo of the header
//   rows-per-beat 4
//   rows 264                     length of the song in rows
//   tempo ... end                the tempo table (device 0): lines "ROW gain=V rows-per-beat=V
//                                bpm=V"; a value left out keeps the current one
//   device INDEX NAME TYPE ... end  TYPE is a device type's name or typeN with its number;
//                                `ruvo-song types` lists them with their parameters
//   route SOURCE -> DEST LEVEL   a connection; LEVEL 0-255 mixes at LEVEL/255; DEST may be master
//   order NAME ... master        optional render order; without it sources are put before their
//                                destinations automatically, lower indices first
//   pattern NAME DEVICE LENGTH ... end
//   arrange DEVICE ... end
//
// Inside a device block:
//   play FROM TO|end             the rows the engine lets an instrument sound (startRow, endRow).
//                                The engine counts rows from 1, so it sounds from row FROM - 1 up
//                                to row TO - 1 and falls silent at the start of row TO.
//   table N|song|1               rows in the device's row table; "song" = the song's length
//   channels N                   note channels (1-10) of the channel instruments
//   set CELLS                    values at row 0
//   at ROW CELLS                 values at one row
//   ramp PARAM FROM TO V1 V2     a stepwise line from V1 at row FROM to V2 at row TO: each step
//                                is written on the row where the line has fully reached it
// Inside a pattern block (rows counted from 0 within the pattern):
//   ROW CELLS
//   steps PARAM CHARS            one character per row: '.' nothing, '0'-'9' the value
//                                round(digit x 254 / 9)
// Inside an arrange block:
//   ROW NAME[+N|-N][*COUNT] ...  patterns placed back to back from ROW, transposed by N semitones,
//                                repeated COUNT times
//
// CELLS are PARAM=VALUE pairs and, for instruments with note columns, one note per channel in
// channel order: C4, C#4, Db4 ... (octave 0-15), "off" for a release, "." for no event. Values are
// bytes 0-254 (255 is the row table's keep marker and cannot be written), names for the choice
// parameters (waves, filter modes, glitch modes), signed semitones for transposes. A parameter the
// song never writes is 0. Any parameter
// can also be named by its column as p0, p1, ... A cell written twice with different values is an
// error, so overlapping patterns and ramps are caught.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "music/device_factory.h"

namespace ruvo {

struct SongCompileError {
  int line = 0;  // 1-based source line; 0 when the problem concerns the whole source
  std::string message;
};

// Compiles `source` into song bytes with the device types `types` knows (their names, framing and
// parameters). On failure returns false, fills `error` with the first problem found, and leaves
// `bytes` unspecified.
bool compileSongSource(std::string_view source, const DeviceFactory& types,
                       std::vector<uint8_t>& bytes, SongCompileError& error);

}  // namespace ruvo
