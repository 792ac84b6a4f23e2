/*
 * Turns a device's column-major song bytes into a row-major table and steps through it one row per
 * tick, copying parameters that are not KEEP_VALUE. Also computes note frequencies and collects
 * each channel's pending note.
 */
#include "music/device.h"

#include "runtime/heap.h"
#include "runtime/math.h"

namespace ruvo {

void RowTable::build(const uint8_t* columns, int32_t rows, int32_t columnCount, int32_t stride) {
  rows_ = rows;
  stride_ = stride;
  // Columns past the stride are dropped. Example: with rows 3, column 1, row 2, byte 5 goes to
  // 2×stride+1.
  bytes_ = static_cast<uint8_t*>(allocArray(static_cast<uint32_t>(rows) * stride, 1));
  int32_t present = columnCount < stride ? columnCount : stride;
  for (int32_t j = 0; j < present; ++j) {
    const uint8_t* column = columns + j * rows;
    for (int32_t r = 0; r < rows; ++r) bytes_[r * stride + j] = column[r];
  }
}

Device::Device(const DeviceRecord& record)
    : rowCount(record.rowCount),
      channelCount(record.channelCount),
      paramCount(record.fixedColumns),
      perChannelColumns(record.perChannelColumns) {
  // Example: 4 fixed columns, 2 per channel and 10 table channels give a stride of 24.
  int32_t stride = record.fixedColumns + record.perChannelColumns * record.tableChannels;
  rowTable.build(record.rowColumns, record.rowCount, record.columnCount, stride);
}

void Device::tick() { beginRow(); }

const uint8_t* Device::beginRow() {
  // rowIndex advances only when a row is taken, so an exhausted table keeps returning null.
  if (rowIndex >= rowCount) return nullptr;
  const uint8_t* row = rowTable.row(rowIndex);
  ++rowIndex;
  for (int32_t j = 0; j < paramCount; ++j) {
    if (row[j] != KEEP_VALUE) params[j] = row[j];
  }
  return row;
}

double noteFrequency(uint8_t note) {
  // Example: 0x4A gives 4×12+10−1 = 57 semitones, and 16.3516×2^(57/12) ≈ 440 Hz.
  int32_t semitones = (note >> 4) * 12 + (note & 15) - 1;
  return 16.3516 * power(2.0, semitones / 12.0);
}

NoteFrequencies::NoteFrequencies() {
  // Covers bytes 0 to 254; NOTE_OFF (255) gets no entry.
  for (int32_t i = 0; i < 255; ++i)
    hz[i] = static_cast<float>(noteFrequency(static_cast<uint8_t>(i)));
}

void NoteChannels::takeRowNotes(const uint8_t* notes, int32_t stride) {
  for (int32_t i = 0; i < channelCount_ && i < kMaxChannels; ++i) {
    uint8_t note = notes[i * stride];
    // Zero means no new note, so an earlier pending note stays in place.
    if (note != 0) pending_[i] = note;
  }
}

}  // namespace ruvo
