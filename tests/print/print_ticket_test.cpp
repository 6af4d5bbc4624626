// The print ticket stage: when the environment lets it run, what it writes to
// standard error, and the monochrome ticket it applies.
#include "print/print_ticket.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "fake_print_system.hpp"
#include "platform/ticket_markup.hpp"
#include "print/printer_devices.hpp"
#include "print_fixtures.hpp"

namespace velno::print {
namespace {

// The order must match the fields of Environment, since set_environment pairs them by index.
constexpr const char* kVariables[] = {"VELNO_ENABLE_PRINTTICKET", "VELNO_PRINTTICKET_STAGE",
                                      "VELNO_PRINTTICKET_ALLOW_PRINT", "VELNO_PRINTTICKET_ALLOW_PROPERTIES",
                                      "VELNO_PRINTTICKET_DEBUG"};

// Every variable is unset by default except debug, so the stage writes its lines unless a case
// clears it.
struct Environment {
  const char* enable = nullptr;
  const char* stages = nullptr;
  const char* allow_print = nullptr;
  const char* allow_properties = nullptr;
  const char* debug = "1";
};

// A null value unsets the variable and any other value overwrites it, so each call sets all five
// variables.
void set_environment(const Environment& e) {
  const char* values[] = {e.enable, e.stages, e.allow_print, e.allow_properties, e.debug};
  for (std::size_t i = 0; i < std::size(kVariables); ++i) {
    if (values[i] == nullptr) {
      ::unsetenv(kVariables[i]);
    } else {
      ::setenv(kVariables[i], values[i], 1);
    }
  }
}

class TicketStage : public ::testing::Test {
 protected:
  void SetUp() override { system_.facts.emplace("velno-color", testing::colour_facts()); }
  // Clearing all five variables, debug included, keeps one test's settings from reaching the next.
  void TearDown() override { set_environment({nullptr, nullptr, nullptr, nullptr, nullptr}); }

  // Runs the stage on the colour printer's current settings; its standard error.
  std::string run(std::string_view stage, DevMode& blob, std::string_view printer = "velno-color") {
    ::testing::internal::CaptureStderr();
    // Runs between capture start and end, so the returned text is only what this stage wrote to
    // standard error.
    apply_print_ticket_stage(system_, stage, printer, blob);
    return ::testing::internal::GetCapturedStderr();
  }
  // Relies on "velno-color" being registered in SetUp, since the result is dereferenced without a
  // check.
  DevMode colour_blob() { return *get_printer_devmode(system_, "velno-color", nullptr); }

  testing::FakePrintSystem system_;
};

std::string line(std::string_view stage, std::string_view rest) {
  // One debug line: stage and printer, then the rest, ending in a newline.
  return "[printticket] stage=" + std::string(stage) + " printer=velno-color " + std::string(rest) + "\n";
}

TEST_F(TicketStage, EnvironmentAndStageTable) {
  // Lengths from a direct monochrome pass on the same settings give the in_len and out_len a stage
  // run is expected to log.
  const std::size_t in = colour_blob().size();
  const std::size_t out = apply_monochrome_print_ticket(system_, "velno-color", colour_blob())->size();
  auto ran = [&](std::string_view stage) {
    return line(stage, "in_len=" + std::to_string(in)) + line(stage, "success out_len=" + std::to_string(out));
  };
  const std::string ran_init = ran("init");
  const std::string print_skipped = line("print", "skipped (set VELNO_PRINTTICKET_ALLOW_PRINT=1 to enable)");
  const std::string properties_skipped =
      line("properties", "skipped (set VELNO_PRINTTICKET_ALLOW_PROPERTIES=1 to enable)");
  struct Case {
    const char* what;
    Environment env;
    std::string init, select, properties, print;
  };
  // Rules shown: enabling needs exactly "1"; the default stage list is print; print and properties
  // each need their allow variable set to exactly "1"; the list is comma separated, trimmed and
  // case-insensitive, with "all" naming every stage; an empty or blank list runs nothing; a list
  // that is not valid UTF-8 falls back to the default; without debug nothing is written.
  const Case cases[] = {
      {"off", {nullptr}, "", "", "", ""},
      {"enabled with another value", {"true"}, "", "", "", ""},
      {"enabled with a blank", {"1 "}, "", "", "", ""},
      {"default list is print, not allowed", {"1"}, "", "", "", print_skipped},
      {"print allowed", {"1", nullptr, "1"}, "", "", "", ran("print")},
      {"allow needs exactly 1", {"1", nullptr, "yes"}, "", "", "", print_skipped},
      {"two stages, blanks and case", {"1", " Init ,SELECT "}, ran_init, ran("select"), "", ""},
      {"all without permissions", {"1", "all"}, ran_init, ran("select"), properties_skipped, print_skipped},
      {"all with permissions", {"1", "ALL", "1", "1"}, ran_init, ran("select"), ran("properties"), ran("print")},
      {"empty list", {"1", ""}, "", "", "", ""},
      {"blanks and commas only", {"1", " , ,"}, "", "", "", ""},
      {"not valid UTF-8 gives the default list", {"1", "init\xFF", "1"}, "", "", "", ran("print")},
      {"debug off", {"1", "all", "1", "1", nullptr}, "", "", "", ""},
  };
  for (const auto& c : cases) {
    set_environment(c.env);
    const std::pair<std::string_view, const std::string*> stages[] = {
        {kStageInit, &c.init}, {kStageSelect, &c.select}, {kStageProperties, &c.properties}, {kStagePrint, &c.print}};
    for (const auto& [stage, want] : stages) {
      // A fresh copy of the settings for each stage, so one stage's change cannot reach the next.
      DevMode blob = colour_blob();
      EXPECT_EQ(run(stage, blob), *want) << c.what << ", stage " << stage;
    }
  }
}

TEST_F(TicketStage, ThePassTurnsTheSettingsMonochrome) {
  // Debug is cleared, so a successful pass writes nothing.
  set_environment({"1", "print", "1", nullptr, nullptr});  // no debug lines
  DevMode blob = colour_blob();
  EXPECT_EQ(run("print", blob), "");
  auto s = read_devmode(blob);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->color, kColorMonochrome);
  EXPECT_TRUE(s->has(kFieldColor));
  EXPECT_EQ(*s->option("print-color-mode"), "monochrome");
  // Paper size 9 comes from the printer's settings and is left as it was.
  EXPECT_EQ(s->paper_size, 9);  // the rest stays as the printer had it
}

TEST_F(TicketStage, MonochromeOnlyWhereTheDestinationHasIt) {
  auto facts = testing::colour_facts("colour-only");
  // The destination lists only colour, so the monochrome pass keeps colour.
  facts.supported["print-color-mode"] = {"color"};
  system_.facts.emplace("colour-only", facts);
  auto blob = get_printer_devmode(system_, "colour-only", nullptr);
  ASSERT_TRUE(blob);
  auto out = apply_monochrome_print_ticket(system_, "colour-only", *blob);
  ASSERT_TRUE(out);
  EXPECT_EQ(read_devmode(*out)->color, kColorColor);
}

TEST_F(TicketStage, FailuresLeaveTheSettingsAlone) {
  set_environment({"1", "init"});
  // 200 bytes, too small to be read as settings; the failure line follows the in_len line and the
  // bytes stay untouched.
  DevMode small(200, 7);
  const DevMode small_before = small;
  EXPECT_EQ(run("init", small), line("init", "in_len=200") + line("init", "failed: DEVMODE is too small"));
  EXPECT_EQ(small, small_before);

  DevMode blob = colour_blob();
  const DevMode before = blob;
  // An unknown printer fails when it is opened; the line carries the print system's message and
  // code.
  EXPECT_EQ(run("init", blob, "ghost"),
            "[printticket] stage=init printer=ghost in_len=" + std::to_string(blob.size()) +
                "\n[printticket] stage=init printer=ghost failed: opening the printer failed: "
                "The printer or class does not exist. (0x00000406)\n");
  EXPECT_EQ(blob, before);

  DevMode garbled = colour_blob();
  // Rewriting the size field to 100 makes the conversion to a ticket fail while the blob keeps its
  // length.
  write_u16(garbled, dm::kSize, 100);
  const DevMode garbled_before = garbled;
  EXPECT_NE(run("init", garbled).find("failed: DEVMODE to ticket failed: "), std::string::npos);
  EXPECT_EQ(garbled, garbled_before);
}

// The pass's own ticket is read as ThePassTurnsTheSettingsMonochrome shows;
// here the reader alone, on a ticket of two features and on broken ones.
TEST(TicketFeatures, ReadsTheFeaturesAndRefusesBrokenTickets) {
  const std::string_view xml =
      "<psf:PrintTicket version=\"1\" xmlns:psf=\"urn:framework\" xmlns:psk=\"urn:keywords\">"
      "<psf:Feature name=\"psk:PageMediaSize\"><psf:Option name=\"psk:ISOA4\"/></psf:Feature>"
      "<psf:Feature name=\"psk:PageOutputColor\"><psf:Option name=\"psk:Color\"/></psf:Feature>"
      "</psf:PrintTicket>";
  auto features = platform::read_ticket_features(xml);
  ASSERT_TRUE(features.has_value()) << features.error();
  EXPECT_EQ(*features, (std::vector<platform::TicketFeature>{{"psk:PageMediaSize", "psk:ISOA4"},
                                                             {"psk:PageOutputColor", "psk:Color"}}));
  // Refused: empty text, an unclosed element, content after the root, a wrong root and a repeated
  // attribute.
  const char* broken[] = {
      "",
      "<psf:PrintTicket><psf:Feature name=\"a\"></psf:PrintTicket>",
      "<psf:PrintTicket version=\"1\"><psf:Feature name=\"a\"/></psf:PrintTicket><extra/>",
      "<other/>",
      "<psf:PrintTicket version='1' version='2'/>",
  };
  for (const char* text : broken) EXPECT_FALSE(platform::read_ticket_features(text).has_value()) << text;
}

}  // namespace
}  // namespace velno::print

namespace velno::print {
namespace {

TEST_F(TicketStage, StageNamesCompareWithoutCaseButAreWrittenAsPassed) {
  // Only enabling is set, so the default list applies and print is skipped for lack of permission.
  set_environment({"1"});
  DevMode blob = colour_blob();
  // "Print" matches the print stage without regard to case, but the line keeps the name as it was
  // passed.
  EXPECT_EQ(run("Print", blob),
            "[printticket] stage=Print printer=velno-color skipped (set VELNO_PRINTTICKET_ALLOW_PRINT=1 to enable)\n");
}

}  // namespace
}  // namespace velno::print
