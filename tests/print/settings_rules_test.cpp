// The program's edits of a settings blob before it is shown or printed.
#include "print/settings_rules.hpp"

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "fake_print_system.hpp"
#include "print/print_ticket.hpp"
#include "print/printer_devices.hpp"
#include "print_fixtures.hpp"

namespace velno::print {
namespace {

class SettingsRules : public ::testing::Test {
 protected:
  // Clearing VELNO_ENABLE_PRINTTICKET keeps the ticket stage off in every test, whatever the
  // environment running them has set.
  void SetUp() override {
    ::unsetenv("VELNO_ENABLE_PRINTTICKET");
    system_.facts.emplace("velno-color", testing::colour_facts());
  }
  // The colour printer's current settings, a full blob whose paper the rules can match against.
  DevMode current() { return *get_printer_devmode(system_, "velno-color", nullptr); }
  testing::FakePrintSystem system_;
};

TEST_F(SettingsRules, ColourModeWritesTheColourField) {
  // A zeroed 220-byte blob, the smallest the rules edit, so the fields mask starts empty and ends
  // holding only the colour bit.
  DevMode blob(220, 0);
  apply_color_mode(system_, blob, PrintMode::color, kStageInit, "velno-color");
  EXPECT_EQ(read_i16(blob, dm::kColor), kColorColor);
  EXPECT_EQ(read_u32(blob, dm::kFields), kFieldColor);
  // Black-and-white with the ticket stage off still writes 1.
  apply_color_mode(system_, blob, PrintMode::bw, kStagePrint, "velno-color");
  EXPECT_EQ(read_i16(blob, dm::kColor), kColorMonochrome);
  // Editing never resizes the blob.
  EXPECT_EQ(blob.size(), 220u);
}

TEST_F(SettingsRules, NothingBelowTheFullPublicPartIsEdited) {
  // One byte under the full public part: every rule leaves it byte for byte as it was.
  const DevMode short_blob(219, 0x5A);
  DevMode blob = short_blob;
  apply_color_mode(system_, blob, PrintMode::color, kStageSelect, "velno-color");
  apply_color_mode(system_, blob, PrintMode::bw, kStageSelect, "velno-color");
  // 595.28 by 841.89 points is A4, which on a full blob would send the rule to the printer's paper
  // list.
  apply_job_settings(system_, blob, JobSettings{DuplexMode::long_edge, 3, PageOrientation::landscape,
                                                std::pair(595.28f, 841.89f)},
                     "velno-color");
  EXPECT_EQ(blob, short_blob);
  EXPECT_TRUE(system_.facts_asked.empty());  // not even the paper list was asked for
}

TEST_F(SettingsRules, JobSettingsInOrder) {
  struct Case {
    JobSettings job;
    std::int16_t duplex;
    std::uint16_t copies;
    std::int16_t orientation;
  };
  // Zero copies is written as 1 and 999 is kept; with no page size given the paper stays 0, and
  // only the copies, duplex and orientation bits are set.
  const Case cases[] = {
      {{DuplexMode::off, 0, PageOrientation::portrait, {}}, kDuplexSimplex, 1, kOrientPortrait},
      {{DuplexMode::long_edge, 999, PageOrientation::landscape, {}}, kDuplexLongEdge, 999, kOrientLandscape},
      {{DuplexMode::short_edge, 2, PageOrientation::portrait, {}}, kDuplexShortEdge, 2, kOrientPortrait},
  };
  for (const auto& c : cases) {
    DevMode blob(220, 0);
    apply_job_settings(system_, blob, c.job, "velno-color");
    EXPECT_EQ(read_i16(blob, dm::kDuplex), c.duplex);
    EXPECT_EQ(read_u16(blob, dm::kCopies), c.copies);
    EXPECT_EQ(read_i16(blob, dm::kOrientation), c.orientation);
    EXPECT_EQ(read_u32(blob, dm::kFields), kFieldCopies | kFieldDuplex | kFieldOrientation);
    EXPECT_EQ(read_u16(blob, dm::kPaperSize), 0);
  }
}

TEST_F(SettingsRules, AutomaticPaperAndLandscapeOnATurnedMatch) {
  DevMode blob = current();
  // An A4 page turned sideways still matches A4, and the orientation is written as asked.
  apply_job_settings(system_, blob, {DuplexMode::off, 1, PageOrientation::landscape, std::pair(841.89f, 595.28f)},
                     "velno-color");
  EXPECT_EQ(read_u16(blob, dm::kPaperSize), 9);
  EXPECT_EQ(read_i16(blob, dm::kOrientation), kOrientLandscape);
  // A page no paper fits leaves the paper fields alone.
  write_u16(blob, dm::kPaperSize, 11);
  write_u32(blob, dm::kFields, read_u32(blob, dm::kFields) & ~kFieldPaperSize);
  // 1000 points square is about 3528 tenths of a millimetre on each side.
  apply_job_settings(system_, blob, {DuplexMode::off, 1, PageOrientation::portrait, std::pair(1000.0f, 1000.0f)},
                     "velno-color");
  EXPECT_EQ(read_u16(blob, dm::kPaperSize), 11);
  EXPECT_EQ(read_u32(blob, dm::kFields) & kFieldPaperSize, 0u);
}

TEST(PaperChoice, Table) {
  // Sizes are in tenths of a millimetre; ids are arbitrary and names left empty.
  auto paper = [](std::uint16_t id, std::int32_t w, std::int32_t h) { return PaperSize{id, w, h, ""}; };
  const std::vector<PaperSize> a4_twice = {paper(8, 2970, 4200), paper(9, 2100, 2970), paper(300, 2100, 2970)};
  const std::vector<PaperSize> turned_a4 = {paper(77, 2970, 2100)};
  const std::vector<PaperSize> with_bad = {paper(5, 0, 2970), paper(6, 2100, -1), paper(7, 2100, 2970)};
  struct Case {
    const char* what;
    std::vector<PaperSize> papers;
    float w, h;
    std::optional<std::uint16_t> id;
  };
  // Page sizes are in points, and papers match in either orientation when within 5 %: 841.89 ×
  // 1.04 points is about 3089 tenths, 4 % over A3's 2970 and a match, while 6 % over A3 matches
  // nothing.
  const Case cases[] = {
      {"A4 portrait", a4_twice, 595.28f, 841.89f, 9},
      {"A4 landscape page", a4_twice, 841.89f, 595.28f, 9},
      {"A4 listed turned", turned_a4, 595.28f, 841.89f, 77},
      {"6 % larger than every paper", a4_twice, 841.89f * 1.06f, 1190.55f * 1.06f, std::nullopt},
      {"A3 within 5 %", a4_twice, 841.89f * 1.04f, 1190.55f, 8},
      {"no paper", {}, 595.28f, 841.89f, std::nullopt},
      {"empty sizes skipped", with_bad, 595.28f, 841.89f, 7},
      // A side that is not a number drops out of the comparison: the other decides.
      {"NaN width", a4_twice, std::nanf(""), 841.89f, 8},
  };
  // With the width NaN only the height of 2970 counts; A3 turned and A4 both match it exactly, and
  // the earlier A3 wins.
  for (const auto& c : cases) EXPECT_EQ(best_paper(c.papers, c.w, c.h), c.id) << c.what;
}

TEST(PaperChoice, A4MatchesClosely) {
  // 595.28 x 841.89 points is 2100.0 x 2970.0 tenths of a millimetre to within 0.1 %.
  const float w = 595.28f * 3.5277777f;
  const float h = 841.89f * 3.5277777f;
  EXPECT_LT(std::fabs(w - 2100.0f) / 2100.0f, 0.001f);
  EXPECT_LT(std::fabs(h - 2970.0f) / 2970.0f, 0.001f);
  // Equal errors keep the earlier paper: the same A4 under a second id loses.
  EXPECT_EQ(best_paper({PaperSize{300, 2970, 2100, ""}, PaperSize{9, 2100, 2970, ""}}, 595.28f, 841.89f), 300);
}

TEST_F(SettingsRules, MergeWithDriverKeepsTheEditOnFailure) {
  DevMode blob(220, 0);
  // The blob records its own size as 220 and holds only the monochrome colour edit.
  write_u16(blob, dm::kSize, 220);
  write_u32(blob, dm::kFields, kFieldColor);
  write_i16(blob, dm::kColor, kColorMonochrome);
  DevMode unknown = blob;
  merge_with_driver(system_, "no-such-printer", unknown);
  // An unknown printer leaves the blob as it was, with no failure.
  EXPECT_EQ(unknown, blob);
  merge_with_driver(system_, "velno-color", blob);
  auto merged = read_devmode(blob);
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->color, kColorMonochrome);
  // The driver fills in its paper, A4, while the colour edit survives and also shows as the
  // print-color-mode option.
  EXPECT_EQ(merged->paper_size, 9);
  EXPECT_EQ(*merged->option("print-color-mode"), "monochrome");
}

}  // namespace
}  // namespace velno::print
