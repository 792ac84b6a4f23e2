/*
 * Checks the music device contract against fakes and recording voices. RowTable turns the song's
 * column-major parameter bytes into padded rows. A device's tick copies the next row into its
 * parameters, where 255 keeps the previous value and an exhausted table changes nothing. Note
 * bytes map to frequencies by octave and semitone nibbles. NoteChannels takes one note byte per
 * channel from a row and dispatches it to that channel's pair of voices.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fake_devices.h"
#include "music/device.h"

namespace ruvo::test {
namespace {

TEST(RowTable, TransposesColumnMajorBytesAndZeroesMissingColumns) {
  // 3 rows, 2 columns in the song, laid out for a stride of 4.
  const uint8_t columns[] = {10, 11, 12, 20, 21, 22};
  RowTable table;
  // build(columns, 3 rows, 2 columns, stride 4) puts column j's row r, columns[j * 3 + r], at row
  // r position j. For example, row 1 becomes {11, 21}, and positions 2 and 3 pad to 0.
  table.build(columns, 3, 2, 4);
  ASSERT_EQ(table.stride(), 4);
  const uint8_t expected[3][4] = {{10, 20, 0, 0}, {11, 21, 0, 0}, {12, 22, 0, 0}};
  for (int r = 0; r < 3; ++r) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(table.row(r)[j], expected[r][j]) << r << "," << j;
  }
}

// A type-2 fake with two parameter columns and the given rows (column-major).
FakeDevice* makeFake(const std::vector<uint8_t>& columns, int rows, uint8_t type = 2) {
  DeviceRecord record;
  record.type = type;
  record.rowCount = rows;
  record.rowColumns = columns.data();
  // Six bytes over three rows give two columns. fixedColumns equals columnCount, so every column
  // is a fixed parameter.
  record.columnCount = static_cast<int32_t>(columns.size()) / rows;
  record.fixedColumns = record.columnCount;
  return static_cast<FakeDevice*>(makeDevice<FakeDevice>(record));
}

TEST(DeviceTick, KeepValueHoldsAndExhaustedTableChangesNothing) {
  // Column 0: 5, 255, 7; column 1: 255, 9, 255.
  std::vector<uint8_t> columns = {5, 255, 7, 255, 9, 255};
  FakeDevice* device = makeFake(columns, 3);
  struct Step {
    uint8_t p0, p1;
    int32_t rowIndex;
  };
  // Tick 1 reads row 0: p0 = 5, and p1's 255 keeps its initial 0. Tick 2: p0's 255 holds 5 and p1
  // = 9. Tick 3: p0 = 7 and p1 holds 9. Later ticks find the table exhausted and leave the
  // parameters and row index at 3.
  const Step steps[] = {{5, 0, 1}, {5, 9, 2}, {7, 9, 3}, {7, 9, 3}, {7, 9, 3}};
  for (const Step& s : steps) {
    device->tick();
    EXPECT_EQ(device->param(0), s.p0);
    EXPECT_EQ(device->param(1), s.p1);
    EXPECT_EQ(device->rowIndexNow(), s.rowIndex);
  }
}

TEST(DeviceTick, SingleRowTableKeepsRowZeroForever) {
  std::vector<uint8_t> columns = {42, 17};
  FakeDevice* device = makeFake(columns, 1);
  for (int i = 0; i < 5; ++i) device->tick();
  EXPECT_EQ(device->param(0), 42);
  EXPECT_EQ(device->param(1), 17);
  // The row index stops at the row count, 1, instead of wrapping.
  EXPECT_EQ(device->rowIndexNow(), 1);
}

TEST(NoteFrequencies, FollowTheOctaveAndSemitoneNibbles) {
  NoteFrequencies table;
  struct Case {
    uint8_t note;
    double hz;
  };
  // The high nibble is the octave and the low nibble the semitone, with 1 as C: 0x41 is C4 and
  // 0x4A is A4. The tolerance is relative, 2e-5 of the expected value.
  for (Case c : {Case{0x41, 261.63}, Case{0x4A, 440.0}, Case{0x11, 32.7032}, Case{0x01, 16.3516},
                 Case{0x50, 493.88} /* low nibble 0: B of octave 4 */, Case{0x5C, 987.77}}) {
    EXPECT_NEAR(table[c.note], c.hz, c.hz * 2e-5) << std::hex << int(c.note);
    EXPECT_NEAR(noteFrequency(c.note), c.hz, c.hz * 2e-5);
  }
}

// A voice that records what the dispatch sends it.
struct RecordingVoice {
  // releaseNote leaves idle false, so a released voice still counts as sounding and gets later
  // releases.
  bool idle = true;
  int starts = 0, releases = 0;
  uint8_t note = 0;
  bool isIdle() const { return idle; }
  void startNote(uint8_t n) {
    idle = false;
    note = n;
    ++starts;
  }
  void releaseNote() { ++releases; }
};

struct Channels {
  NoteChannels notes;
  RecordingVoice voices[4];
  explicit Channels(int count) { notes.setChannelCount(count); }
  // Each byte is one channel's note, and the lambda resolves voice index k to voices[k]. Channel i
  // uses voices 2i and 2i + 1.
  void row(std::vector<uint8_t> bytes, bool sameVoice = false) {
    notes.takeRowNotes(bytes.data());
    notes.dispatch([this](int k) -> RecordingVoice& { return voices[k]; }, sameVoice);
  }
};

TEST(NoteChannels, ConsecutiveNotesAlternateVoicesAndReleaseThePrevious) {
  Channels c(1);
  c.row({0x41});
  EXPECT_EQ(c.voices[1].note, 0x41);   // toggle 0: the note goes to voice 2i + 1
  EXPECT_EQ(c.voices[0].releases, 0);  // idle voice 0 gets no release
  c.row({0x45});
  EXPECT_EQ(c.voices[0].note, 0x45);
  EXPECT_EQ(c.voices[1].releases, 1);  // released, not cut
  EXPECT_EQ(c.voices[1].starts, 1);
  c.row({0x47});
  EXPECT_EQ(c.voices[1].note, 0x47);
  EXPECT_EQ(c.voices[0].releases, 1);
  EXPECT_EQ(c.notes.pending(0), 0);
}

TEST(NoteChannels, NoteOffStaysPendingAndReachesOnlySoundingVoices) {
  Channels c(2);
  c.row({0x41, 0});
  // NOTE_OFF releases only the sounding voice 1. It stays pending, so the two empty rows release
  // voice 1 again, for 3 in all.
  c.row({NOTE_OFF, 0});
  EXPECT_EQ(c.voices[1].releases, 1);
  EXPECT_EQ(c.voices[0].releases, 0);  // idle
  c.row({0, 0});                       // the release is offered again at every row
  c.row({0, 0});
  EXPECT_EQ(c.voices[1].releases, 3);
  EXPECT_EQ(c.notes.pending(0), NOTE_OFF);
  EXPECT_EQ(c.voices[2].releases + c.voices[3].releases, 0);  // channel 1 untouched
  // A new note clears the pending NOTE_OFF. It goes to voice 0 because the toggle flipped after
  // 0x41.
  c.row({0x30, 0});
  EXPECT_EQ(c.notes.pending(0), 0);
  EXPECT_EQ(c.voices[0].note, 0x30);
}

TEST(NoteChannels, SameVoiceModeRetriggersWithoutReleaseOrToggle) {
  Channels c(1);
  // With sameVoice, both notes restart voice 0, with no release and no toggle.
  c.row({0x41}, true);
  c.row({0x42}, true);
  EXPECT_EQ(c.voices[0].starts, 2);
  EXPECT_EQ(c.voices[0].note, 0x42);
  EXPECT_EQ(c.voices[0].releases, 0);
  EXPECT_EQ(c.voices[1].starts, 0);
  EXPECT_EQ(c.notes.toggle(0), 0);
}

TEST(NoteChannels, RowsWithoutNotesChangeNothing) {
  Channels c(2);
  c.row({0, 0});
  c.row({0, 0});
  for (const RecordingVoice& v : c.voices) {
    EXPECT_EQ(v.starts, 0);
    EXPECT_EQ(v.releases, 0);
  }
}

}  // namespace
}  // namespace ruvo::test
