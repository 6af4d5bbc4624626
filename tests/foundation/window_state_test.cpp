/*
 * Tests how a window placement is written, read, checked and stored. Serialization produces a
 * fixed five-key JSON text. Parsing accepts missing keys and unknown scalar keys, but refuses the
 * whole file on a duplicate key, a wrong type, nesting or malformed text. A separate check treats
 * position and size as pairs. The TempDir tests save into folders that do not exist yet and reload
 * from them, and they force a failed save with a read-only folder or, when run as root, with a
 * plain file standing where the folder should be.
 */
#include "app/window_state.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "base/atomic_file.hpp"
#include "../common/test_folder.hpp"

namespace velno {
namespace {

namespace fs = std::filesystem;

// The empty subclass only names the fixture for TEST_F; the dir_ folder each test uses comes from
// testing::TestFolder.
class TempDir : public testing::TestFolder {};

TEST(WindowPlacementFile, WritesTheFixedLayout) {
  // Whole numbers still carry ".0". Keys come in the order x, y, width, height, maximized,
  // indented two spaces, with no newline after the closing brace.
  WindowPlacement p{120.0, 80.0, 1024.0, 700.0, false};
  EXPECT_EQ(serialize_window_placement(p),
            "{\n  \"x\": 120.0,\n  \"y\": 80.0,\n  \"width\": 1024.0,\n  \"height\": 700.0,\n"
            "  \"maximized\": false\n}");
  // An empty member and an infinite one both come out as null, while an off-screen value such as
  // -32000.5 is written unchanged.
  WindowPlacement odd{-32000.5, std::nullopt, 1280.5, std::numeric_limits<double>::infinity(), true};
  EXPECT_EQ(serialize_window_placement(odd),
            "{\n  \"x\": -32000.5,\n  \"y\": null,\n  \"width\": 1280.5,\n  \"height\": null,\n"
            "  \"maximized\": true\n}");
  // Large values switch to exponent form (1e+21) and NaN becomes null. 1/3 keeps 16 significant
  // digits, enough for the parser to read back the same double.
  EXPECT_EQ(serialize_window_placement({1e21, 0.1, std::nan(""), 1.0 / 3.0, false}),
            "{\n  \"x\": 1e+21,\n  \"y\": 0.1,\n  \"width\": null,\n  \"height\": 0.3333333333333333,\n"
            "  \"maximized\": false\n}");
}

TEST(WindowPlacementFile, RoundTripsThroughTheParser) {
  const WindowPlacement cases[] = {
      {120.0, 80.0, 1024.0, 700.0, false},
      {-5.25, 1e-7, 100.0, 100.0, true},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
  };
  // The all-null case shows that null reads back as an empty member, not as zero.
  for (const auto& p : cases) EXPECT_EQ(parse_window_placement(serialize_window_placement(p)), p);
}

TEST(WindowPlacementFile, ParsesLeniently) {
  // Integers are read as doubles and surrounding whitespace is allowed. Unknown keys with scalar
  // values are skipped, and a missing maximized reads as false, so {} gives a default placement.
  const std::pair<const char*, WindowPlacement> cases[] = {
      {R"({"x": 120, "y": 80, "width": 1024, "height": 700})", {120.0, 80.0, 1024.0, 700.0, false}},
      {R"( {"x": null, "y": 50, "extra": "x", "list": 1, "no": null} )" "\n",
       {std::nullopt, 50.0, std::nullopt, std::nullopt, false}},
      {R"({"maximized": true})", {std::nullopt, std::nullopt, std::nullopt, std::nullopt, true}},
      {R"({})", {}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_window_placement(text), want) << text;
}

TEST(WindowPlacementFile, RejectsUnusableFiles) {
  const char* const cases[] = {
      R"({"x": 1, "x": 2})",          // a key twice
      R"({"maximized": true, "maximized": false})",
      R"({"x": "10"})",               // wrong types
      R"({"width": true})",
      R"({"maximized": 1})",
      R"({"maximized": null})",
      R"({"x": 1, "extra": {"y": 2}})",  // nested deeper than the file's own values
      R"({"x": 1, "list": []})",
      R"({"x": 1} {"y": 2})",         // trailing text
      R"({"x": 1} x)",
      "{\"name\": \"\xff\"}",         // invalid UTF-8 in a string
      "[1, 2]",
      "null",
      "",
      "{\"x\": 1,}",
  };
  // Each of these texts must yield no placement at all, never the part that was readable.
  for (const char* text : cases) EXPECT_FALSE(parse_window_placement(text)) << text;
}

TEST(WindowPlacementFile, ChecksSizeAndPositionAsPairs) {
  const double inf = std::numeric_limits<double>::infinity();
  // Width and height survive only together, and only when both are at least 100 (99 fails, 100
  // passes). x and y survive only when both are finite. A placement with nothing left is dropped
  // unless it is maximized.
  const std::pair<WindowPlacement, std::optional<WindowPlacement>> cases[] = {
      // Too small: default size at the saved position.
      {{10.0, 10.0, 99.0, 600.0, false}, WindowPlacement{10.0, 10.0, std::nullopt, std::nullopt, false}},
      {{10.0, 10.0, 100.0, 100.0, false}, WindowPlacement{10.0, 10.0, 100.0, 100.0, false}},
      // Off-screen positions are kept as saved.
      {{-32000.0, -32000.0, 160.0, 28.0, false},
       WindowPlacement{-32000.0, -32000.0, std::nullopt, std::nullopt, false}},
      {{inf, 5.0, 800.0, 600.0, false}, WindowPlacement{std::nullopt, std::nullopt, 800.0, 600.0, false}},
      {{5.0, -inf, 800.0, 600.0, false}, WindowPlacement{std::nullopt, std::nullopt, 800.0, 600.0, false}},
      // A lone member is kept, though never used.
      {{std::nullopt, 50.0, 640.0, std::nullopt, false}, WindowPlacement{std::nullopt, 50.0, 640.0, std::nullopt, false}},
      // Nothing left and not maximised: no placement.
      {{std::nullopt, std::nullopt, 20.0, 20.0, false}, std::nullopt},
      {{}, std::nullopt},
      {{std::nullopt, std::nullopt, 20.0, 20.0, true}, WindowPlacement{std::nullopt, std::nullopt, std::nullopt, std::nullopt, true}},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(check_window_placement(in), want);
}

TEST_F(TempDir, SavesIntoANewFolderAndLoadsBack) {
  // Neither velnoPDF nor nested exists yet, so the save has to create both folders.
  const fs::path file = dir_ / "velnoPDF" / "nested" / "window_state.json";
  save_window_placement_to(file, {120.0, 80.0, 1024.0, 700.0, true});
  EXPECT_EQ(load_window_placement_from(file), (WindowPlacement{120.0, 80.0, 1024.0, 700.0, true}));
  // Unknown keys are not kept by the next save.
  std::ofstream(file) << R"({"x": 1.5, "y": 2, "width": 300, "height": 200, "theme": "dark"})";
  // This text has integer values, an unknown theme key and no maximized key, which reads as false.
  auto loaded = load_window_placement_from(file);
  ASSERT_TRUE(loaded);
  save_window_placement_to(file, *loaded);
  // The rewrite uses the same fixed layout as the serializer, so theme is gone and 2 becomes 2.0.
  EXPECT_EQ(*read_file(file),
            "{\n  \"x\": 1.5,\n  \"y\": 2.0,\n  \"width\": 300.0,\n  \"height\": 200.0,\n"
            "  \"maximized\": false\n}");
  // No temporary files are left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator{}), 1);
  EXPECT_FALSE(load_window_placement_from(dir_ / "missing.json"));
}

TEST_F(TempDir, ReportsAFailedSaveOnOneLineAndKeepsTheOldFile) {
  if (::geteuid() == 0) {
    // Permissions do not stop root: make the folder a file instead.
    const fs::path blocker = dir_ / "velnoPDF";
    // With a regular file named velnoPDF, creating the folder for window_state.json has to fail.
    std::ofstream(blocker) << "not a folder";
    ::testing::internal::CaptureStderr();
    save_window_placement_to(blocker / "window_state.json", {1.0, 2.0, 300.0, 300.0, false});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("[window_state] save failed: ")) << err;
    // Exactly one newline means the whole report, including the system's reason, fits on one line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // No earlier file exists in this branch, so only the report is checked.
    return;
  }
  const fs::path file = dir_ / "window_state.json";
  save_window_placement_to(file, {1.0, 2.0, 300.0, 300.0, false});
  // Without write permission on the folder nothing new can be created beside the file, yet the
  // file itself stays readable.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  ::testing::internal::CaptureStderr();
  save_window_placement_to(file, {9.0, 9.0, 900.0, 900.0, true});
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with("[window_state] save failed: ")) << err;
  // The failed save must leave the first placement intact, not a partial or empty file.
  EXPECT_EQ(load_window_placement_from(file), (WindowPlacement{1.0, 2.0, 300.0, 300.0, false}));
}

}  // namespace
}  // namespace velno
