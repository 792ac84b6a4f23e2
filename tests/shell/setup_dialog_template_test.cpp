// Reads the in-memory dialog template back the way the Win32 dialog manager walks it: a wrong
// alignment or a missing terminator shifts every later field, and only Windows would notice.
#include "shell/setup_dialog_template.h"

#include <gtest/gtest.h>

#include <string>

namespace ruvo {
namespace {

// Walks a DialogTemplateWords word by word with one cursor, the way the dialog manager reads it. A
// read past count returns 0 and latches overran(), so a template that is too short fails that
// check instead of reading out of bounds. It keeps a reference, so the template must outlive the
// reader.
class TemplateReader {
 public:
  explicit TemplateReader(const DialogTemplateWords& t) : t_(t) {}

  // Returns the word at the cursor and advances. Once the cursor reaches count it stops moving,
  // every later read yields 0 and overran_ stays set.
  uint16_t word() {
    if (at_ >= t_.count) {
      overran_ = true;
      return 0;
    }
    return t_.words[at_++];
  }
  uint32_t dword() {
    // The low half is read in its own statement because the operand order in a single expression
    // would be unspecified. Reading low first keeps the pair little-endian: words 0x0001, 0x0002
    // give 0x00020001.
    const uint32_t low = word();
    return low | (static_cast<uint32_t>(word()) << 16);
  }
  // Reads a zero-terminated run of 16-bit units and consumes the terminator. Each unit is narrowed
  // to char, so only ASCII text compares correctly. The overran_ test ends the loop on a missing
  // terminator instead of spinning on the 0 that word() returns there.
  std::string text() {
    std::string s;
    for (uint16_t c = word(); c != 0 && !overran_; c = word()) s += static_cast<char>(c);
    return s;
  }
  // Positions count words from the start of the array, so an odd position sits two bytes past a
  // dword boundary. That one padding word is consumed and must be zero.
  void alignToDword() {
    if (at_ % 2) {
      EXPECT_EQ(word(), 0) << "padding at word " << at_ - 1;
    }
  }
  uint32_t position() const { return at_; }
  bool overran() const { return overran_; }

 private:
  const DialogTemplateWords& t_;
  uint32_t at_ = 0;
  bool overran_ = false;
};

struct ExpectedItem {
  uint16_t atom;
  uint32_t id;
  const char* text;
  uint32_t style;
  int16_t x, y, cx, cy;
};

TEST(SetupDialogTemplate, HeaderDescribesAFixedModalDialogWithItsFont) {
  TemplateReader r(kSetupDialogTemplate);
  EXPECT_EQ(r.word(), 1);  // version
  EXPECT_EQ(r.word(), 0xFFFF);
  EXPECT_EQ(r.dword(), 0u);  // help id
  EXPECT_EQ(r.dword(), 0u);  // extended style
  EXPECT_EQ(r.dword(), 0x80C808C0u);
  // The item count; it equals the number of entries in the table that
  // ItemsFollowOnDwordBoundariesInTabOrder walks item by item.
  EXPECT_EQ(r.word(), 7);
  EXPECT_EQ(r.word(), 0);  // x
  EXPECT_EQ(r.word(), 0);  // y
  EXPECT_EQ(r.word(), 187);
  EXPECT_EQ(r.word(), 68);
  EXPECT_EQ(r.word(), 0);  // menu
  EXPECT_EQ(r.word(), 0);  // class
  EXPECT_EQ(r.text(), "valtri ruvo engine");
  EXPECT_EQ(r.word(), 8);    // points
  EXPECT_EQ(r.word(), 400);  // weight
  // The italic flag is in the low byte and the charset is in the high byte of the same word.
  const uint16_t italicAndCharset = r.word();
  EXPECT_EQ(italicAndCharset & 0xFF, 0);
  EXPECT_EQ(italicAndCharset >> 8, 238);
  EXPECT_EQ(r.text(), "Segoe UI");
  EXPECT_FALSE(r.overran());
}

TEST(SetupDialogTemplate, ItemsFollowOnDwordBoundariesInTabOrder) {
  const ExpectedItem items[] = {
      {0x0080, 1, "Run", 0x50010001, 60, 48, 120, 14},
      {0x0080, 2, "Cancel", 0x50010000, 6, 48, 50, 14},
      {0x0082, 0xFFFFFFFF, "Resolution:", 0x50020002, 12, 20, 49, 10},
      {0x0085, 1001, "", 0x50210003, 66, 18, 108, 125},
      {0x0082, 1007, "V A L T R I   D E S I G N", 0x50020001, 5, 6, 175, 10},
      {0x0082, 0xFFFFFFFF, "Window style:", 0x50020002, 12, 35, 49, 10},
      {0x0085, 1006, "", 0x50210003, 66, 33, 108, 125},
  };
  TemplateReader r(kSetupDialogTemplate);
  // 1 version + 1 signature + 2 help id + 2 extended style + 2 style + 1 item count + 4 geometry +
  // 1 menu + 1 class = 15 words before the title.
  for (int i = 0; i < 15; ++i) r.word();  // fixed header fields, up to the title
  r.text();                               // title
  for (int i = 0; i < 3; ++i) r.word();   // points, weight, italic and charset
  r.text();                               // typeface
  for (const ExpectedItem& item : items) {
    SCOPED_TRACE(item.text);
    r.alignToDword();
    EXPECT_EQ(r.position() % 2, 0u);
    EXPECT_EQ(r.dword(), 0u);  // help id
    EXPECT_EQ(r.dword(), 0u);  // extended style
    EXPECT_EQ(r.dword(), item.style);
    EXPECT_EQ(static_cast<int16_t>(r.word()), item.x);
    EXPECT_EQ(static_cast<int16_t>(r.word()), item.y);
    EXPECT_EQ(static_cast<int16_t>(r.word()), item.cx);
    EXPECT_EQ(static_cast<int16_t>(r.word()), item.cy);
    EXPECT_EQ(r.dword(), item.id);
    // A 0xFFFF marker says the class follows as an atom rather than as a string.
    EXPECT_EQ(r.word(), 0xFFFF);
    EXPECT_EQ(r.word(), item.atom);
    EXPECT_EQ(r.text(), item.text);
    EXPECT_EQ(r.word(), 0);  // no creation data
  }
  EXPECT_FALSE(r.overran());
  // Ending exactly at count also rules out trailing words after the last item's creation-data
  // word.
  EXPECT_EQ(r.position(), kSetupDialogTemplate.count) << "words after the last item";
}

TEST(SetupDialogTemplate, StartsOnADwordBoundary) {
  // alignToDword only checks positions relative to the array start, so the start itself must be
  // 4-byte aligned for those positions to be real dword boundaries.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(kSetupDialogTemplate.words) % 4, 0u);
}

}  // namespace
}  // namespace ruvo
