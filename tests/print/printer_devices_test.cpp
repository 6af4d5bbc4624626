// The printer operations over a print system that answers from tables.
#include "i18n/wording.hpp"
#include "print/printer_devices.hpp"

#include <gtest/gtest.h>

#include "../shell/shell_fakes.hpp"
#include "fake_print_system.hpp"
#include "print/destination_settings.hpp"
#include "print_fixtures.hpp"

namespace velno::print {
namespace {

// Backs each test with a fake print system answering from facts tables: two readable printers,
// plus "broken", which exists but whose attributes cannot be read, so it gives read failures where
// the unknown "ghost" gives open failures; system_ records which facts were asked for and which
// dialogs were shown.
class PrinterDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    system_.facts.emplace("velno-color", testing::colour_facts());
    system_.facts.emplace("velno-mono", testing::mono_facts());
    system_.unreadable.emplace("broken", "Unable to get printer attributes. (0x00000500)");
  }
  testing::FakePrintSystem system_;
  testing::FakeWindow owner_;
};

// The raw names are trimmed, names that trim to nothing or hold invalid UTF-8 are dropped, a name
// equal after trimming to one already kept is dropped, and the rest are ordered by bytes, so
// "Zeta" precedes "alpha" and names beginning with non-ASCII letters come last.
TEST(PrinterList, CleanedSortedAndUnique) {
  print::DestinationList raw;
  raw.names = {"alpha", "Zeta", " alpha ", "\xE3\x80\x80", "プリンター", "", "bad\xFF", "Zeta\xE3\x80\x80",
               "\t", "Émile", "velno-color"};
  raw.default_name = "  ghost\xFF ";
  const PrinterList list = clean_printer_list(raw);
  EXPECT_EQ(list.printers, (std::vector<std::string>{"Zeta", "alpha", "velno-color", "Émile", "プリンター"}));
  EXPECT_EQ(list.default_printer, "ghost\xEF\xBF\xBD");  // not listed, still reported; invalid byte replaced
  // A default that trims to nothing is reported as no default at all.
  EXPECT_EQ(clean_printer_list({{}, std::string(" \xE3\x80\x80")}).default_printer, std::nullopt);
  EXPECT_EQ(clean_printer_list({}), PrinterList{});
}

TEST_F(PrinterDevices, BlankPrinterNamesAreRefused) {
  // The one call here given a real name; the count checked at the end rests on it.
  const DevMode blob = *get_printer_devmode(system_, "velno-color", nullptr);
  for (std::string_view name : {"", " ", "\xE3\x80\x80", "\t\n"}) {
    EXPECT_EQ(get_printer_devmode(system_, name, nullptr).error().key, kOpenPrinterFailed);
    EXPECT_EQ(show_printer_properties(system_, owner_, name, nullptr).error().key, kOpenPrinterFailed);
    EXPECT_EQ(create_printer_dc(system_, name, blob).error().key, kOpenPrinterFailed);
    EXPECT_EQ(printer_page_metrics(system_, name, blob).error().key, kOpenPrinterFailed);
    EXPECT_TRUE(list_paper_sizes(system_, name, nullptr).empty());
  }
  // Blank names are refused before the print system is asked, so none of the twenty calls in the
  // loop adds to this count.
  EXPECT_TRUE(system_.facts_asked.size() == 1);  // only the first call above reached the print system
}

TEST_F(PrinterDevices, CurrentSettingsAndMerges) {
  auto current = get_printer_devmode(system_, "velno-color", nullptr);
  ASSERT_TRUE(current);
  // The unedited blob reads back as exactly what the printer's facts resolve to with no base.
  EXPECT_EQ(read_devmode(*current), resolve_settings(testing::colour_facts(), nullptr));

  // A 100-byte base is padded to 220 and then read: its sizes do not agree.
  const DevMode short_base(100, 0);
  EXPECT_EQ(get_printer_devmode(system_, "velno-color", &short_base).error().key, kDevModeFailed);
  // An unknown printer fails at opening, while "broken" opens but cannot give its settings.
  EXPECT_EQ(get_printer_devmode(system_, "ghost", nullptr).error().key, kOpenPrinterFailed);
  EXPECT_EQ(get_printer_devmode(system_, "broken", nullptr).error().key, kDevModeFailed);

  // A base made for another printer is merged into this one's terms.
  DevMode colour = *get_printer_devmode(system_, "velno-color", nullptr);
  // The colour printer's blob is the base for the mono one: the device name and colour come from
  // the mono printer, and the paper carries over.
  auto on_mono = read_devmode(*get_printer_devmode(system_, "velno-mono", &colour));
  ASSERT_TRUE(on_mono);
  EXPECT_EQ(on_mono->device_name, "velno-mono");
  EXPECT_EQ(on_mono->color, kColorMonochrome);
  EXPECT_EQ(on_mono->paper_size, 9);  // A4 exists on both
}

TEST_F(PrinterDevices, PropertiesDialogOutcomes) {
  // Only the paper and the resolution come from the dialog: two-sided
  // printing, the orientation and the colour it may give back are the print
  // window's and the mode's, so the settings keep those they had.
  print::DialogSettings chosen;
  chosen.duplex = kDuplexLongEdge;
  chosen.color = false;
  chosen.landscape = true;
  chosen.paper = testing::colour_facts().media[1];  // A5
  chosen.resolution = std::pair(300, 300);
  system_.dialog_result = chosen;
  auto edited = show_printer_properties(system_, owner_, "velno-color", nullptr);
  ASSERT_TRUE(edited);
  ASSERT_EQ(system_.dialogs_shown.size(), 1u);
  // dialogs_shown records the settings handed to the dialog, not those it gave back.
  const print::DialogSettings current = system_.dialogs_shown[0];
  EXPECT_EQ(current.paper->name, "iso_a4_210x297mm");  // the current settings were shown
  EXPECT_TRUE(current.color);
  auto s = read_devmode(*edited);
  EXPECT_EQ(s->copies, 1);
  EXPECT_EQ(s->duplex, kDuplexSimplex);
  EXPECT_EQ(s->color, kColorColor);
  EXPECT_EQ(s->orientation, kOrientPortrait);
  EXPECT_EQ(s->paper_size, 11);
  EXPECT_EQ(*s->option("printer-resolution"), "300dpi");

  // The base is what the dialog shows.
  system_.dialog_result = std::unexpected(print::DialogEnd::cancelled);
  // With the edited blob as base, the dialog is shown its paper and resolution and otherwise the
  // same settings as the first run.
  EXPECT_EQ(show_printer_properties(system_, owner_, "velno-color", &*edited).error().key, kPropertiesCancelled);
  print::DialogSettings shown = current;
  shown.paper = chosen.paper;
  shown.resolution = chosen.resolution;
  EXPECT_EQ(system_.dialogs_shown.back(), shown);
  // Picking another printer in the dialog and a failed dialog both end as a properties failure,
  // not as a cancel.
  system_.dialog_result = std::unexpected(print::DialogEnd::other_printer);
  EXPECT_EQ(show_printer_properties(system_, owner_, "velno-color", nullptr).error().key, kPropertiesFailed);
  system_.dialog_result = std::unexpected(print::DialogEnd::failed);
  EXPECT_EQ(show_printer_properties(system_, owner_, "velno-color", nullptr).error().key, kPropertiesFailed);
  EXPECT_EQ(show_printer_properties(system_, owner_, "ghost", nullptr).error().key, kOpenPrinterFailed);
  // Unlike "ghost", "broken" ends as a properties failure rather than an open failure.
  EXPECT_EQ(show_printer_properties(system_, owner_, "broken", nullptr).error().key, kPropertiesFailed);
  // A base the printer cannot read shows its current settings.
  const DevMode junk(300, 0xEE);
  // The result is not checked; only what the dialog was shown matters here.
  show_printer_properties(system_, owner_, "velno-color", &junk);
  EXPECT_EQ(system_.dialogs_shown.back().paper->name, "iso_a4_210x297mm");
}

TEST_F(PrinterDevices, PaperSizes) {
  // Media sizes go in as hundredths of a millimetre, so the 9-wide medium is 0.09 mm, and papers
  // come back in tenths, A4's 210 mm as 2100.
  auto facts = testing::colour_facts("odd");
  facts.media.push_back(testing::media("tiny", 9, 5000, 0));  // under a tenth of a millimetre wide
  facts.media.back().id = 400;
  facts.media.push_back(testing::media("unnumbered", 5000, 5000, 0));  // id 0
  system_.facts.emplace("odd", facts);
  const auto papers = list_paper_sizes(system_, "odd", nullptr);
  ASSERT_EQ(papers.size(), 6u);
  EXPECT_EQ(papers[0], (PaperSize{43, 1000, 1480, "jpn_hagaki_100x148mm"}));
  EXPECT_EQ(papers[2], (PaperSize{9, 2100, 2970, "iso_a4_210x297mm"}));
  // A borderless A4 keeps its own id and name beside plain A4, although both measure 2100 by 2970.
  EXPECT_EQ(papers[3], (PaperSize{259, 2100, 2970, "iso_a4_210x297mm_borderless"}));
  EXPECT_EQ(papers[5], (PaperSize{261, 2000, 2000, "custom_200x200mm"}));
  // Unknown or unreadable printers give an empty list, not an error.
  EXPECT_TRUE(list_paper_sizes(system_, "ghost", nullptr).empty());
  EXPECT_TRUE(list_paper_sizes(system_, "broken", nullptr).empty());
}

TEST_F(PrinterDevices, DeviceFailures) {
  const DevMode blob = *get_printer_devmode(system_, "velno-color", nullptr);
  // One byte short of the 220-byte public part is invalid.
  EXPECT_EQ(create_printer_dc(system_, "velno-color", DevMode(219, 0)).error().key, kDevModeInvalid);
  DevMode garbled = blob;
  // Zeroing the driver-extra count makes the blob's recorded sizes disagree with its length, which
  // is also refused as invalid.
  write_u16(garbled, dm::kDriverExtra, 0);
  EXPECT_EQ(create_printer_dc(system_, "velno-color", garbled).error().key, kDevModeInvalid);
  // The print system's words go to standard error.
  for (const Message& failure : {create_printer_dc(system_, "ghost", blob).error(),
                                 printer_page_metrics(system_, "ghost", blob).error()}) {
    // The user gets a general message that points to the error output, while message_details keeps
    // the print system's own words.
    EXPECT_EQ(japanese_text(failure), "プリンターの準備に失敗しました: 予期しないエラーが発生しました（詳細はエラー出力に記録しました）。");
    EXPECT_EQ(message_details(failure),
              std::vector<std::string>{"The printer or class does not exist. (0x00000406)"});
  }
  auto device = create_printer_dc(system_, "velno-color", blob);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->paper->name, "iso_a4_210x297mm");
  // 4661 is a printable width, the same figure as a 4961-dot A4 page at 600 dpi less 150 dots on
  // each side in the test below.
  EXPECT_EQ(device->caps.horzres, 4661);
}

TEST(PaperCapsFromDevice, ChecksSizesAndKeepsDpiAtLeastOne) {
  // DeviceCaps lists paper size, offsets, printable size and dpi; PaperCaps reorders them to
  // paper, printable, offsets and dpi, so 4961-wide paper with 150-dot offsets leaves 4661
  // printable.
  EXPECT_EQ(paper_caps_from_device({4961, 7016, 150, 150, 4661, 6716, 600, 600}),
            (PaperCaps{4961, 7016, 4661, 6716, 150, 150, 600, 600}));
  // A dpi of zero or below is raised to 1, while zero offsets are kept.
  EXPECT_EQ(paper_caps_from_device({100, 100, 0, 0, 100, 100, 1, 0}), (PaperCaps{100, 100, 100, 100, 0, 0, 1, 1}));
  EXPECT_EQ(paper_caps_from_device({100, 100, 0, 0, 100, 100, 2, -5}), (PaperCaps{100, 100, 100, 100, 0, 0, 2, 1}));
  // Zero or negative paper width or height, or a zero printable width or height, is refused.
  const DeviceCaps empty[] = {{0, 100, 0, 0, 100, 100, 300, 300},
                              {100, -1, 0, 0, 100, 100, 300, 300},
                              {100, 100, 0, 0, 0, 100, 300, 300},
                              {100, 100, 0, 0, 100, 0, 300, 300}};
  for (const auto& caps : empty) EXPECT_EQ(paper_caps_from_device(caps).error().key, kPaperFactsFailed);
  // The JSON keys follow PaperCaps' order and are written without spaces.
  EXPECT_EQ(serialize_paper_caps({4961, 7016, 4661, 6716, 150, 150, 600, 600}),
            R"({"paperW":4961,"paperH":7016,"printableW":4661,"printableH":6716,"offsetX":150,"offsetY":150,)"
            R"("dpiX":600,"dpiY":600})");
}

}  // namespace
}  // namespace velno::print
