// The printer profile file: its exact text, the forms the reader takes and
// what makes it unusable.
#include "print/print_profiles.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "base/atomic_file.hpp"
#include "../common/test_folder.hpp"

namespace velno::print {
namespace {

namespace fs = std::filesystem;

TEST(PrintProfilesFile, ExactText) {
  // Both keys are always written, as null when a profile is absent, with bw before color,
  // two-space indents and no trailing newline.
  EXPECT_EQ(serialize_print_profiles({}), "{\n  \"bw\": null,\n  \"color\": null\n}");
  PrintProfiles colour_only;
  colour_only.color = StoredPrintProfile{"velno-color", "AAEC"};
  EXPECT_EQ(serialize_print_profiles(colour_only),
            "{\n"
            "  \"bw\": null,\n"
            "  \"color\": {\n"
            "    \"printer_name\": \"velno-color\",\n"
            "    \"devmode_b64\": \"AAEC\"\n"
            "  }\n"
            "}");
  PrintProfiles both;
  both.bw = StoredPrintProfile{"プリンター \"2\"\\\n\x01", "QQ=="};
  both.color = StoredPrintProfile{"x", ""};
  EXPECT_EQ(serialize_print_profiles(both),
            "{\n"
            "  \"bw\": {\n"
            "    \"printer_name\": \"プリンター \\\"2\\\"\\\\\\n\\u0001\",\n"
            "    \"devmode_b64\": \"QQ==\"\n"
            "  },\n"
            "  \"color\": {\n"
            "    \"printer_name\": \"x\",\n"
            "    \"devmode_b64\": \"\"\n"
            "  }\n"
            "}");
  // Parsing the serialized text gives back the same profiles.
  EXPECT_EQ(parse_print_profiles(serialize_print_profiles(both)), both);
}

TEST(PrintProfilesFile, ReaderForms) {
  const StoredPrintProfile a{"A", "QQ=="};
  const StoredPrintProfile b{"B", "Qg=="};
  // Accepted forms: keys in any order, missing keys as null, unknown keys skipped even with
  // duplicate keys inside them, a profile as an object or as a two-element [name, devmode] array,
  // the whole file as a two-element [bw, color] array, and surrounding whitespace.
  const std::pair<const char*, PrintProfiles> cases[] = {
      {R"({"bw": null, "color": null})", {}},
      {R"({})", {}},
      {R"({"color": {"printer_name": "B", "devmode_b64": "Qg=="}})", {std::nullopt, b}},
      {R"({"version": 2, "bw": {"extra": 1, "devmode_b64": "QQ==", "printer_name": "A"}})", {a, std::nullopt}},
      {R"({"version": {"a": 1, "a": 2}, "color": ["B", "Qg=="]})", {std::nullopt, b}},
      {R"({"versions": [1, 2], "color": ["B", "Qg=="]})", {std::nullopt, b}},
      {R"([["A", "QQ=="], {"printer_name": "B", "devmode_b64": "Qg=="}])", {a, b}},
      {R"([null, ["B", "Qg=="]])", {std::nullopt, b}},
      {" \t\r\n{\"bw\": [\"A\", \"QQ==\"]} \n\t\r ", {a, std::nullopt}},
  };
  for (const auto& [text, want] : cases) {
    auto got = parse_print_profiles(text);
    ASSERT_TRUE(got.has_value()) << text << ": " << got.error();
    EXPECT_EQ(*got, want) << text;
  }
}

TEST(PrintProfilesFile, UnusableFiles) {
  // Refused: empty text, non-object roots, arrays of the wrong length, text after the value,
  // profiles that are neither object nor two strings, missing or non-string fields, duplicate keys
  // at the top or inside a profile, and invalid UTF-8.
  const char* cases[] = {
      "",
      "null",
      "[]",
      "[null]",
      "[null, null, null]",
      R"(["A", "QQ=="])",
      R"({"bw": null} x)",
      R"({"bw": null}{})",
      R"({"bw": "A"})",
      R"({"bw": 1})",
      R"({"bw": {"printer_name": "A"}, "color": null})",
      R"({"bw": {"printer_name": "A", "devmode_b64": "QQ=="}, "color": {"printer_name": "B"}})",
      R"({"bw": {"printer_name": 1, "devmode_b64": "QQ=="}})",
      R"({"bw": ["A"]})",
      R"({"bw": ["A", "B", "C"]})",
      R"({"bw": ["A", 2]})",
      R"({"bw": null, "bw": null})",
      R"({"color": {"printer_name": "A", "printer_name": "B", "devmode_b64": "QQ=="}})",
      R"([{"printer_name": "A", "devmode_b64": "QQ==", "devmode_b64": "QQ=="}, null])",
      R"({"Bw": null, "BW": null, "bw": {"printer_name": "A", "devmode_b64": "QQ==", "devmode_b64": "Qg=="}})",
      "{\"bw\": null, \"color\": {\"printer_name\": \"\xFF\", \"devmode_b64\": \"\"}}",
      // Nested deeper than the profiles, also in a value that would be skipped.
      R"({"bw": {"extra": [1], "devmode_b64": "QQ==", "printer_name": "A"}})",
      R"({"version": {"a": {"b": 1}}, "bw": null})",
      R"([["A", ["QQ=="]], null])",
  };
  // One nesting level inside a skipped value is allowed ("version": {"a": 1}), but two levels are
  // refused.
  for (const char* text : cases) EXPECT_FALSE(parse_print_profiles(text).has_value()) << text;
  // Keys compare exactly: "Bw" is another key, skipped.
  EXPECT_TRUE(parse_print_profiles(R"({"Bw": 5, "bw": null})").has_value());
}

// TestFolder provides dir_, the folder each test writes under.
class PrintProfilesOnDisk : public testing::TestFolder {};

TEST_F(PrintProfilesOnDisk, SavesInANewFolderAndReadsBack) {
  // Neither "a" nor "velnoPDF" exists yet, so saving must create the parent folders.
  const fs::path path = dir_ / "a" / "velnoPDF" / "print_profiles.json";
  PrintProfiles profiles;
  profiles.color = StoredPrintProfile{"velno-color", "AAEC"};
  ASSERT_TRUE(save_print_profiles_to(path, profiles));
  EXPECT_EQ(*read_file(path), serialize_print_profiles(profiles));
  EXPECT_EQ(load_print_profiles_from(path), profiles);
  // A missing file loads as empty profiles rather than as an error.
  EXPECT_EQ(load_print_profiles_from(dir_ / "missing.json"), PrintProfiles{});
  std::ofstream(path, std::ios::trunc) << R"({"color": {"printer_name": "x"}, "bw": ["A", "QQ=="]})";
  EXPECT_EQ(load_print_profiles_from(path), PrintProfiles{});  // one bad profile loses both
}

TEST_F(PrintProfilesOnDisk, SaveFailuresNameTheCause) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "file") << "x";
  // A path component is a regular file, so the folders cannot be created and the error says so.
  auto blocked = save_print_profiles_to(dir_ / "file" / "velnoPDF" / "print_profiles.json", {});
  ASSERT_FALSE(blocked);
  EXPECT_NE(blocked.error().find("cannot create"), std::string::npos) << blocked.error();
  if (::geteuid() != 0) {  // root writes into read-only folders
    fs::create_directories(dir_ / "ro");
    // Owner read and execute only, so creating a file inside fails; write permission is restored
    // afterwards so the folder can be removed.
    fs::permissions(dir_ / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    auto refused = save_print_profiles_to(dir_ / "ro" / "print_profiles.json", {});
    EXPECT_FALSE(refused);
    fs::permissions(dir_ / "ro", fs::perms::owner_all);
  }
}

}  // namespace
}  // namespace velno::print
