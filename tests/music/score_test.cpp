// The score helper that the song is written with: tokens to cells, and clear
// refusals for the mistakes a person editing the song can make.
#include "score.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using music::Cell;
using music::Module;
using music::Score;

// Only pattern 0, rows 0 to 7 and channels 0 and 1 exist here; the refusal cases step just past
// these limits.
Module twoChannels() {
  Module m;
  m.channels = 2;
  m.patterns = {m.emptyPattern(8)};
  return m;
}

// Twelve numbers per octave with C0 at 1, so A4 is 4 * 12 + 9 + 1 = 58; 0 means refused.
TEST(ParseNote, NamesMapToXmNoteNumbers) {
  EXPECT_EQ(music::parseNote("C0"), 1);
  EXPECT_EQ(music::parseNote("C4"), 49);
  EXPECT_EQ(music::parseNote("A4"), 58);
  EXPECT_EQ(music::parseNote("G#5"), 69);
  EXPECT_EQ(music::parseNote("Ab5"), 69);
  EXPECT_EQ(music::parseNote("B7"), 96);
  // By the same sum C8 would be 97 and Cb0 would be 0, both outside the accepted 1 to 96.
  for (const char* bad : {"", "C", "H4", "C8", "c4", "C#", "Cb0", "C44", "E#x"}) {
    EXPECT_EQ(music::parseNote(bad), 0) << bad;
  }
}

// Six tokens from row 2 end exactly on row 7, the pattern's last. Both x and o write the note
// passed as 49, x at the phrase's volume 40 and o at half of it; ":12" replaces the volume for its
// own token.
TEST(Score, PhraseFillsOneRowPerToken) {
  Module m = twoChannels();
  Score s(&m);
  ASSERT_TRUE(s.phrase(0, 2, 1, 3, 40, "E5 . ^ x o E5:12", 49, 0x70)) << s.error();
  const auto cell = [&](int row) { return m.patterns[0].at(row, 1, 2); };
  EXPECT_TRUE(cell(0).empty());
  EXPECT_TRUE(cell(1).empty());
  EXPECT_EQ(cell(2).note, 65);
  EXPECT_EQ(cell(2).instrument, 3);
  EXPECT_EQ(cell(2).volume, 40);
  EXPECT_EQ(cell(2).effect, 0x08);
  EXPECT_EQ(cell(2).param, 0x70);
  EXPECT_TRUE(cell(3).empty());
  EXPECT_EQ(cell(4).note, music::kKeyOff);
  EXPECT_EQ(cell(4).instrument, 0);
  EXPECT_EQ(cell(5).note, 49);
  EXPECT_EQ(cell(5).volume, 40);
  EXPECT_EQ(cell(6).note, 49);
  EXPECT_EQ(cell(6).volume, 20);
  EXPECT_EQ(cell(7).note, 65);
  EXPECT_EQ(cell(7).volume, 12);
  for (int r = 0; r < 8; ++r) EXPECT_TRUE(m.patterns[0].at(r, 0, 2).empty()) << "row " << r;
}

// The first three numbers say where the phrase starts; error is the whole expected text, compared
// exactly.
struct Mistake {
  const char* name;
  int pattern, row, channel;
  const char* tokens;
  const char* error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Mistake's namespace.
void PrintTo(const Mistake& m, std::ostream* os) { *os << m.name; }

class ScoreMistakeTest : public testing::TestWithParam<Mistake> {};

TEST_P(ScoreMistakeTest, IsRefusedWithTheReason) {
  Module m = twoChannels();
  Score s(&m);
  const Mistake& c = GetParam();
  EXPECT_FALSE(s.phrase(c.pattern, c.row, c.channel, 1, 40, c.tokens));
  EXPECT_EQ(s.error(), c.error);
}

// Names become test names, so they must be unique and hold only letters, digits or underscores. In
// PastThePatternsEnd the tokens fall on rows 6, 7 and 8, and row 8 is the first outside.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, ScoreMistakeTest,
    testing::Values(Mistake{"UnknownToken", 0, 0, 0, "C4 H4", "\"H4\" is not a note"},
                    Mistake{"VolumeAbove64", 0, 0, 0, "C4:65", "bad volume in token \"C4:65\""},
                    Mistake{"EmptyVolume", 0, 0, 0, "C4:", "bad volume in token \"C4:\""},
                    Mistake{"VolumeNotANumber", 0, 0, 0, "C4:4x", "bad volume in token \"C4:4x\""},
                    Mistake{"PastThePatternsEnd", 0, 6, 0, "C4 . C4", "row 8 is outside pattern 0"},
                    Mistake{"NoSuchChannel", 0, 0, 2, "C4", "pattern 0 channel 2 does not exist"},
                    Mistake{"NoSuchPattern", 1, 0, 0, "C4", "pattern 1 channel 0 does not exist"}),
    [](const testing::TestParamInfo<Mistake>& info) { return info.param.name; });

}  // namespace
