// The printer layer against the private CUPS server and its test queues.
#include <stdlib.h>

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "i18n/wording.hpp"
#include "cups_fixture.hpp"
#include "platform/cups_print_system.hpp"
#include "print/destination_settings.hpp"
#include "print/print_ticket.hpp"
#include "print/printer_devices.hpp"
#include "print/settings_rules.hpp"

namespace velno::print {
namespace {

// Tests run the printer layer against a live CUPS server and its fixture queues: velno-color,
// velno-mono, velno-raw, and queues named only so list order can be checked. SetUp calls
// VELNO_REQUIRE_CUPS before each test. Every call goes through the one cups_ member. The helpers
// current, metrics and paper_id turn a failed call into a non-fatal failure that names the printer
// and the error's wording. They then return an empty DevMode, an empty PaperCaps or 0, so the test
// can still make its remaining checks. Tests that set environment variables unset them before they
// end.
class CupsPrinters : public ::testing::Test {
 protected:
  void SetUp() override { VELNO_REQUIRE_CUPS(); }

  // The nullptr argument asks for the queue's own settings, with no base blob to merge in.
  DevMode current(std::string_view printer) {
    auto blob = get_printer_devmode(cups_, printer, nullptr);
    EXPECT_TRUE(blob) << printer << ": " << (blob ? "" : word(blob.error()));
    return blob.value_or(DevMode{});
  }
  PaperCaps metrics(std::string_view printer, const DevMode& blob) {
    auto caps = printer_page_metrics(cups_, printer, blob);
    EXPECT_TRUE(caps) << printer << ": " << (caps ? "" : word(caps.error()));
    return caps.value_or(PaperCaps{});
  }
  // Scans the queue's paper list for an exact media name and returns that entry's numeric id, the
  // value a blob stores in dm::kPaperSize.
  std::uint16_t paper_id(std::string_view printer, std::string_view media) {
    for (const auto& p : list_paper_sizes(cups_, printer, nullptr)) {
      if (p.media == media) return p.id;
    }
    ADD_FAILURE() << printer << " has no " << media;
    return 0;
  }

  platform::CupsPrintSystem cups_;
};

// The list is sorted by bytes, not by locale. Uppercase "Zeta" therefore comes before "alpha", and
// the UTF-8 name, whose first byte is above every ASCII byte, comes last. adjacent_find finding
// nothing shows there are no duplicate names.
TEST_F(CupsPrinters, ListsQueuesInByteOrder) {
  const PrinterList list = list_printers(cups_);
  EXPECT_TRUE(std::is_sorted(list.printers.begin(), list.printers.end()));
  EXPECT_EQ(std::adjacent_find(list.printers.begin(), list.printers.end()), list.printers.end());
  // A missing name still returns an index, the list's size, after recording the failure.
  auto at = [&](std::string_view name) {
    auto it = std::find(list.printers.begin(), list.printers.end(), name);
    EXPECT_NE(it, list.printers.end()) << name;
    return it - list.printers.begin();
  };
  EXPECT_LT(at("Zeta"), at("alpha"));
  EXPECT_LT(at("alpha"), at("velno-color"));
  EXPECT_LT(at("velno-raw"), at("プリンター"));
  EXPECT_EQ(list.printers.back(), "プリンター");
  EXPECT_EQ(list.default_printer, "velno-color");
}

// LPDEST names the default even when no such queue exists. The name is reported as the default but
// is never added to the printer list.
TEST_F(CupsPrinters, ReportsAnLpdestPrinterThatIsNotThere) {
  ::setenv("LPDEST", "ghost", 1);
  const PrinterList list = list_printers(cups_);
  ::unsetenv("LPDEST");
  EXPECT_EQ(list.default_printer, "ghost");
  EXPECT_EQ(std::count(list.printers.begin(), list.printers.end(), "ghost"), 0);
}

TEST_F(CupsPrinters, ADeadServerHasNoPrinters) {
  // CUPS reads CUPS_SERVER once per thread: ask from a new one.
  const std::string live = ::getenv("CUPS_SERVER");
  ::setenv("CUPS_SERVER", (testing::cups_fixture_dir() / "run" / "gone.sock").c_str(), 1);
  // The worker thread is joined before list is read, so the capture by reference does not race.
  PrinterList list;
  std::thread([&] { list = list_printers(cups_); }).join();
  ::setenv("CUPS_SERVER", live.c_str(), 1);
  // An unreachable server gives an empty list and no default, not an error.
  EXPECT_EQ(list, PrinterList{});
}

// A4 at 600 dpi is 210 / 25.4 × 600 ≈ 4961 by 297 / 25.4 × 600 ≈ 7016 pixels. The printable 4661
// is 4961 less 150 px, a quarter inch, on each side.
TEST_F(CupsPrinters, A4At600DpiAndItsLandscapeForm) {
  DevMode blob = current("velno-color");
  EXPECT_EQ(read_devmode(blob)->paper_size, 9);  // the queue's default, not Letter
  EXPECT_EQ(metrics("velno-color", blob), (PaperCaps{4961, 7016, 4661, 6716, 150, 150, 600, 600}));
  // Landscape swaps both the sheet and the printable axes, and the device built from the blob
  // carries duplex and copies into the job options.
  apply_job_settings(cups_, blob, {DuplexMode::long_edge, 2, PageOrientation::landscape, {}}, "velno-color");
  EXPECT_EQ(metrics("velno-color", blob), (PaperCaps{7016, 4961, 6716, 4661, 150, 150, 600, 600}));
  auto device = create_printer_dc(cups_, "velno-color", blob);
  ASSERT_TRUE(device);
  const auto options = job_options(device->settings);
  EXPECT_NE(std::find(options.begin(), options.end(), CupsOption{"sides", "two-sided-long-edge"}), options.end());
  EXPECT_NE(std::find(options.begin(), options.end(), CupsOption{"copies", "2"}), options.end());
}

// A borderless entry has a printable area equal to the sheet and zero offsets.
TEST_F(CupsPrinters, BorderlessPaperIsPrintableToTheEdge) {
  DevMode blob = current("velno-color");
  write_u16(blob, dm::kPaperSize, paper_id("velno-color", "iso_a4_210x297mm_borderless"));
  // Writing a raw paper id does not update the blob's options; merge_with_driver reconciles the
  // two against the queue.
  merge_with_driver(cups_, "velno-color", blob);
  const PaperCaps caps = metrics("velno-color", blob);
  EXPECT_EQ(caps, (PaperCaps{4961, 7016, 4961, 7016, 0, 0, 600, 600}));
}

// Letter at 300 dpi is 8.5 × 300 = 2550 by 11 × 300 = 3300. The margins are uneven: 2550 − 2 × 75
// = 2400 across and 3300 − 2 × 150 = 3000 down.
TEST_F(CupsPrinters, MonochromeSimplexLetterAt300Dpi) {
  DevMode blob = current("velno-mono");
  EXPECT_EQ(metrics("velno-mono", blob), (PaperCaps{2550, 3300, 2400, 3000, 75, 150, 300, 300}));
  // Colour, duplex and 600 dpi asked of it fall back to what it has.
  write_i16(blob, dm::kColor, kColorColor);
  write_i16(blob, dm::kDuplex, kDuplexLongEdge);
  write_i16(blob, dm::kPrintQuality, 600);
  write_i16(blob, dm::kYResolution, 600);
  merge_with_driver(cups_, "velno-mono", blob);
  auto s = read_devmode(blob);
  EXPECT_EQ(s->color, kColorMonochrome);
  EXPECT_EQ(s->duplex, kDuplexSimplex);
  EXPECT_EQ(s->print_quality, 300);
}

// A raw queue lists no media, so asking for page metrics fails with kPaperFactsFailed instead of
// returning zeros.
TEST_F(CupsPrinters, ARawQueueHasNoPaperFacts) {
  const DevMode blob = current("velno-raw");
  EXPECT_TRUE(list_paper_sizes(cups_, "velno-raw", nullptr).empty());
  EXPECT_EQ(printer_page_metrics(cups_, "velno-raw", blob).error().key, kPaperFactsFailed);
}

// A missing queue fails at the open step. The Japanese text is generic, and the CUPS status text
// is kept separately in message_details.
TEST_F(CupsPrinters, FailureTexts) {
  const DevMode blob = current("velno-color");
  EXPECT_EQ(get_printer_devmode(cups_, "ghost", nullptr).error().key, kOpenPrinterFailed);
  const Message ghost = printer_page_metrics(cups_, "ghost", blob).error();
  EXPECT_EQ(japanese_text(ghost), "プリンターの準備に失敗しました: 予期しないエラーが発生しました（詳細はエラー出力に記録しました）。");
  EXPECT_EQ(message_details(ghost), std::vector<std::string>{"The printer or class does not exist. (0x00000406)"});
  // A blank name never reaches CUPS, which would take the default printer.
  EXPECT_EQ(printer_page_metrics(cups_, " ", blob).error().key, kOpenPrinterFailed);
  // The 13-character string holds "velno-color", a NUL byte and "x". It gets past the open step
  // and then fails when the device is created.
  EXPECT_EQ(printer_page_metrics(cups_, std::string("velno-color\0x", 13), blob).error().key, kDeviceFailed);
}

// Sizes are in points, 72 to the inch: 612 × 792 is 8.5 × 11 inches. Turned A4 maps to the same
// id, so the match does not depend on orientation.
TEST_F(CupsPrinters, PaperChoiceFromTheMediaDatabase) {
  const std::pair<std::pair<float, float>, std::uint16_t> cases[] = {
      {{612.0f, 792.0f}, 1},                                       // Letter
      {{595.28f, 841.89f}, 9},                                     // A4, the bordered entry before the borderless
      {{841.89f, 595.28f}, 9},                                     // A4 turned
      {{283.46f, 419.53f}, 43},                                    // Japanese postcard
      {{288.0f, 432.0f}, paper_id("velno-color", "na_index-4x6_4x6in")},  // no code: 256 + index
  };
  const DevMode blob = current("velno-color");
  for (const auto& [page, id] : cases) {
    EXPECT_EQ(choose_paper_size(cups_, "velno-color", blob, page.first, page.second), id) << page.first;
  }
  EXPECT_GE(paper_id("velno-color", "na_index-4x6_4x6in"), 256);
}

// A blob built outside the queue is only a request. A3 and short-edge duplex are kept where the
// colour queue has them, and the unsupported "rear" bin becomes the queue's "face-down".
TEST_F(CupsPrinters, HostileOptionsAreCheckedByTheQueue) {
  DevModeSettings s;
  s.options = {{"media", "iso_a3_297x420mm"}, {"sides", "two-sided-short-edge"}, {"output-bin", "rear"}};
  DevMode blob = write_devmode(s);
  merge_with_driver(cups_, "velno-color", blob);
  auto on_colour = read_devmode(blob);
  EXPECT_EQ(on_colour->paper_size, 8);
  EXPECT_EQ(on_colour->duplex, kDuplexShortEdge);
  EXPECT_EQ(*on_colour->option("output-bin"), "face-down");
  blob = write_devmode(s);
  merge_with_driver(cups_, "velno-mono", blob);
  auto on_mono = read_devmode(blob);
  EXPECT_EQ(on_mono->paper_size, 1);  // no A3: its default Letter
  EXPECT_EQ(on_mono->duplex, kDuplexSimplex);
}

// The ticket stage runs only while both environment variables are set. Only EXPECT checks follow,
// so the unsetenv calls at the end always run.
TEST_F(CupsPrinters, TicketStageOnRealQueues) {
  ::setenv("VELNO_ENABLE_PRINTTICKET", "1", 1);
  ::setenv("VELNO_PRINTTICKET_STAGE", "init", 1);
  DevMode colour = current("velno-color");
  apply_print_ticket_stage(cups_, kStageInit, "velno-color", colour);
  EXPECT_EQ(read_devmode(colour)->color, kColorMonochrome);
  EXPECT_EQ(*read_devmode(colour)->option("print-color-mode"), "monochrome");
  // A raw queue has no colour facts, yet applying the monochrome ticket still succeeds.
  auto raw = apply_monochrome_print_ticket(cups_, "velno-raw", current("velno-raw"));
  EXPECT_TRUE(raw) << raw.error();
  auto ghost = apply_monochrome_print_ticket(cups_, "ghost", colour);
  EXPECT_EQ(ghost.error(), "opening the printer failed: The printer or class does not exist. (0x00000406)");
  ::unsetenv("VELNO_ENABLE_PRINTTICKET");
  ::unsetenv("VELNO_PRINTTICKET_STAGE");
}

}  // namespace
}  // namespace velno::print
