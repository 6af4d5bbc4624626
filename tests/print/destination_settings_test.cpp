// How a destination takes a settings blob, and the geometry it reports.
#include "print/destination_settings.hpp"

#include <map>

#include <gtest/gtest.h>

#include "print_fixtures.hpp"

namespace velno::print {
namespace {

using testing::colour_facts;
using testing::mono_facts;

// Tests how resolve_settings fits a settings blob to a destination, using fixture facts and no
// server. resolve_settings takes the destination's facts and an optional base: nullptr means the
// destination's defaults. Each field flagged in the base is kept only if the destination supports
// it; otherwise that field falls back to the default on its own. The public fields and the CUPS
// option list are kept in agreement. device_caps turns the resolved settings into pixel geometry,
// job_options turns them into the options sent with a job, and find_media and the resolution text
// functions are checked directly.
TEST(DestinationSettings, DefaultsFillEveryField) {
  const DevModeSettings s = resolve_settings(colour_facts(), nullptr);
  EXPECT_EQ(s.device_name, "velno-color");
  EXPECT_EQ(s.fields, kFieldOrientation | kFieldPaperSize | kFieldCopies | kFieldColor | kFieldDuplex |
                          kFieldPrintQuality | kFieldYResolution);
  EXPECT_EQ(s.orientation, kOrientPortrait);
  EXPECT_EQ(s.paper_size, 9);
  EXPECT_EQ(s.copies, 1);
  EXPECT_EQ(s.color, kColorColor);
  EXPECT_EQ(s.duplex, kDuplexSimplex);
  EXPECT_EQ(s.print_quality, 600);
  EXPECT_EQ(s.y_resolution, 600);
  // The defaults are mirrored into option pairs, in this fixed order, so the blob and its options
  // agree from the start.
  EXPECT_EQ(s.options, (std::vector<CupsOption>{{"media", "iso_a4_210x297mm"},
                                                {"print-color-mode", "color"},
                                                {"sides", "one-sided"},
                                                {"printer-resolution", "600dpi"},
                                                {"print-quality", "normal"},
                                                {"output-bin", "face-down"}}));
  EXPECT_EQ(resolve_settings(mono_facts(), nullptr).color, kColorMonochrome);
  EXPECT_EQ(resolve_settings(mono_facts(), nullptr).paper_size, 1);
}

// Every field is set in base, so each one is checked against the destination's facts.
TEST(DestinationSettings, EachFieldIsCheckedAgainstTheDestination) {
  DevModeSettings base;
  base.fields = kFieldOrientation | kFieldPaperSize | kFieldCopies | kFieldColor | kFieldDuplex |
                kFieldPrintQuality | kFieldYResolution;
  base.orientation = kOrientLandscape;
  base.paper_size = 11;  // A5
  base.copies = 3;
  base.color = kColorColor;
  base.duplex = kDuplexShortEdge;
  base.print_quality = 300;
  base.y_resolution = 300;
  const DevModeSettings on_colour = resolve_settings(colour_facts(), &base);
  EXPECT_EQ(on_colour.orientation, kOrientLandscape);
  EXPECT_EQ(on_colour.paper_size, 11);
  // The paper id 11 maps back to its media name in the option list.
  EXPECT_EQ(*on_colour.option("media"), "iso_a5_148x210mm");
  EXPECT_EQ(on_colour.copies, 3);
  EXPECT_EQ(on_colour.color, kColorColor);
  EXPECT_EQ(on_colour.duplex, kDuplexShortEdge);
  EXPECT_EQ(*on_colour.option("sides"), "two-sided-short-edge");
  EXPECT_EQ(*on_colour.option("printer-resolution"), "300dpi");

  // The monochrome printer has no A5, no colour, no duplex: its defaults stay.
  const DevModeSettings on_mono = resolve_settings(mono_facts(), &base);
  // Orientation is kept on any printer, and 300 dpi is kept because the monochrome queue has that
  // resolution.
  EXPECT_EQ(on_mono.orientation, kOrientLandscape);
  EXPECT_EQ(on_mono.paper_size, 1);
  EXPECT_EQ(on_mono.color, kColorMonochrome);
  EXPECT_EQ(on_mono.duplex, kDuplexSimplex);
  EXPECT_EQ(on_mono.print_quality, 300);

  // Copies beyond a printer's limit become its most; without a limit they stay.
  DevModeSettings many = base;
  many.copies = 30;
  EXPECT_EQ(resolve_settings(colour_facts(), &many).copies, 10);
  // mono_facts sets no copy limit, so 30 passes unchanged.
  EXPECT_EQ(resolve_settings(mono_facts(), &many).copies, 30);

  // Every field here is invalid: an unknown orientation, a paper id no media entry has, zero
  // copies, and unknown colour and duplex codes. The result equals the plain defaults, so each bad
  // field falls back separately.
  DevModeSettings odd = base;
  odd.orientation = 7;
  odd.paper_size = 999;
  odd.copies = 0;
  odd.color = 5;
  odd.duplex = 9;
  odd.print_quality = -3;  // a draft-quality code, not a resolution
  const DevModeSettings fallback = resolve_settings(colour_facts(), &odd);
  EXPECT_EQ(fallback, resolve_settings(colour_facts(), nullptr));
}

// When a field's bit is set, its public value rewrites the matching option. Paper 1 replaces the
// A5 media option with Letter, and long-edge duplex replaces "one-sided".
TEST(DestinationSettings, PublicFieldsWinOverTheOptions) {
  DevModeSettings base;
  base.fields = kFieldColor | kFieldPaperSize | kFieldDuplex;
  base.color = kColorMonochrome;
  base.paper_size = 1;
  base.duplex = kDuplexLongEdge;
  base.options = {{"media", "iso_a5_148x210mm"}, {"print-color-mode", "color"}, {"sides", "one-sided"}};
  const DevModeSettings s = resolve_settings(colour_facts(), &base);
  EXPECT_EQ(s.color, kColorMonochrome);
  EXPECT_EQ(*s.option("print-color-mode"), "monochrome");
  EXPECT_EQ(*s.option("media"), "na_letter_8.5x11in");
  EXPECT_EQ(*s.option("sides"), "two-sided-long-edge");

  // Without the public bits the options count, where supported.
  DevModeSettings options_only;
  options_only.options = {{"media", "iso_a5_148x210mm"},
                          {"print-color-mode", "monochrome"},
                          {"sides", "two-sided-long-edge"},
                          {"media-type", "photographic"},
                          {"output-bin", "rear"}};
  const DevModeSettings t = resolve_settings(colour_facts(), &options_only);
  // With no field bits set, the media option is read back into paper id 11, and a supported
  // media-type passes through.
  EXPECT_EQ(t.paper_size, 11);
  EXPECT_EQ(t.color, kColorMonochrome);
  EXPECT_EQ(t.duplex, kDuplexLongEdge);
  EXPECT_EQ(*t.option("media-type"), "photographic");
  EXPECT_EQ(*t.option("output-bin"), "face-down");  // "rear" is not supported
}

// The colour queue is changed to list only "color", yet a monochrome request is still kept. A
// colour request on the mono queue becomes monochrome.
TEST(DestinationSettings, BlackAndWhiteIsKeptEvenWhereNotListed) {
  auto facts = colour_facts();
  facts.supported["print-color-mode"] = {"color"};
  DevModeSettings base;
  base.fields = kFieldColor;
  base.color = kColorMonochrome;
  EXPECT_EQ(*resolve_settings(facts, &base).option("print-color-mode"), "monochrome");
  base.color = kColorColor;
  EXPECT_EQ(resolve_settings(mono_facts(), &base).color, kColorMonochrome);
}

TEST(DestinationSettings, DeviceGeometry) {
  const auto facts = colour_facts();
  DevModeSettings s = resolve_settings(facts, nullptr);
  // A4 at 600 dpi with quarter-inch margins.
  EXPECT_EQ(device_caps(facts, s), (DeviceCaps{4961, 7016, 150, 150, 4661, 6716, 600, 600}));
  s.orientation = kOrientLandscape;
  EXPECT_EQ(device_caps(facts, s), (DeviceCaps{7016, 4961, 150, 150, 6716, 4661, 600, 600}));
  // Landscape turns the margins too: the top margin becomes the left one.
  auto uneven = facts;
  // Margins are in hundredths of a millimetre. 1270 is half an inch, 300 px at 600 dpi. In
  // landscape it becomes the left offset, and the printable width drops to 7016 − 300 − 150 =
  // 6566.
  uneven.media[2].top = 1270;
  EXPECT_EQ(device_caps(uneven, s), (DeviceCaps{7016, 4961, 300, 150, 6566, 4661, 600, 600}));
  s.orientation = kOrientPortrait;
  s.paper_size = facts.media[3].id;  // borderless A4
  const DeviceCaps borderless = device_caps(facts, s);
  EXPECT_EQ(borderless.horzres, borderless.physical_width);
  EXPECT_EQ(borderless.vertres, borderless.physical_height);
  // The axes scale separately: 210 mm at 300 dpi ≈ 2480 and 297 mm at 150 dpi ≈ 1754. Borderless
  // keeps zero offsets.
  s.print_quality = 300;
  s.y_resolution = 150;
  EXPECT_EQ(device_caps(facts, s), (DeviceCaps{2480, 1754, 0, 0, 2480, 1754, 300, 150}));
  // An unknown paper id zeroes all the geometry but keeps the resolution.
  s.paper_size = 999;
  EXPECT_EQ(device_caps(facts, s), (DeviceCaps{0, 0, 0, 0, 0, 0, 300, 150}));
  // Without the quality and resolution bits, the resolution falls back to kFallbackDpi.
  s.fields &= ~(kFieldPrintQuality | kFieldYResolution);
  EXPECT_EQ(device_caps(facts, s).logpixels_x, kFallbackDpi);
}

TEST(DestinationSettings, ResolutionTexts) {
  // Equal axes are written as a single number.
  EXPECT_EQ(resolution_text(600, 600), "600dpi");
  EXPECT_EQ(resolution_text(600, 300), "600x300dpi");
  // A missing number, a zero or negative axis, an oversized value, a unit other than dpi and a
  // stray "x" are all rejected.
  const std::pair<const char*, std::optional<std::pair<int, int>>> cases[] = {
      {"600dpi", std::pair(600, 600)}, {"1200x600dpi", std::pair(1200, 600)}, {"dpi", std::nullopt},
      {"0dpi", std::nullopt},          {"600dpcm", std::nullopt},             {"600x0dpi", std::nullopt},
      {"-600dpi", std::nullopt},       {"99999dpi", std::nullopt},            {"600x300xdpi", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_resolution(text), want) << text;
}

// Copies come first, and no media option is sent; the paper goes with the job's media entry.
TEST(DestinationSettings, JobOptionsCarryCopiesAndLeaveThePaperToTheMediaEntry) {
  DevModeSettings s = resolve_settings(colour_facts(), nullptr);
  s.copies = 4;
  const auto options = job_options(s);
  EXPECT_EQ(options.front(), (CupsOption{"copies", "4"}));
  for (const auto& o : options) EXPECT_NE(o.name, "media");
}

// Whatever the queue's defaults, a job says how its sheets print.
TEST(DestinationSettings, JobOptionsStateTheSheetsOrientationScalingAndPagesASheet) {
  auto facts = colour_facts();
  // The queue's default is landscape, so a portrait job must state orientation itself. In IPP, 3
  // is portrait and 4 is landscape.
  facts.defaults["orientation-requested"] = "landscape";
  for (const std::int16_t orientation : {kOrientPortrait, kOrientLandscape}) {
    DevModeSettings s = resolve_settings(facts, nullptr);
    s.orientation = orientation;
    std::map<std::string, std::string> sent;
    for (const auto& o : job_options(s)) sent[o.name] = o.value;
    EXPECT_EQ(sent["orientation-requested"], orientation == kOrientLandscape ? "4" : "3");
    EXPECT_EQ(sent["print-scaling"], "none");
    EXPECT_EQ(sent["number-up"], "1");
  }
}

// Sizes are in hundredths of a millimetre. A size a few hundredths off still finds A4, and asking
// for borderless picks the borderless entry. A borderless request for A5 returns the bordered A5.
// A name alone, with zero size, matches by name, and a size no entry has gives nullopt.
TEST(DestinationSettings, FindsTheMediaADialogReports) {
  const auto facts = colour_facts();
  EXPECT_EQ(find_media(facts.media, "", 21000, 29700, false)->name, "iso_a4_210x297mm");
  EXPECT_EQ(find_media(facts.media, "", 21003, 29690, true)->name, "iso_a4_210x297mm_borderless");
  EXPECT_EQ(find_media(facts.media, "", 14800, 21000, true)->name, "iso_a5_148x210mm");
  EXPECT_EQ(find_media(facts.media, "na_letter_8.5x11in", 0, 0, false)->name, "na_letter_8.5x11in");
  EXPECT_FALSE(find_media(facts.media, "", 29700, 42000, false).has_value());
}

}  // namespace
}  // namespace velno::print
