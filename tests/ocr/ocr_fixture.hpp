#pragma once
// Pages of known words for the recognition tests: as real text, and as a
// scanner gives them (one grey 200 dpi image, perhaps turned a little).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/pdfium_objects.hpp"

namespace velno::testing {

struct DrawnWord {
  std::string text;
  float x = 72;         // left, in points
  float baseline = 700; // from the bottom, in points
  float size = 24;
};

struct DrawnPage {
  float width_pt = 612;
  float height_pt = 792;
  std::vector<DrawnWord> words;
  std::string font_file;  // a TrueType file; empty for Helvetica
};

// Words with known places: English in Helvetica, Japanese in IPA Gothic.
DrawnPage english_page();
DrawnPage japanese_page();
// Lines of running text, each drawn as one text: a manual's English with a
// hyphenated word, an option that begins with "-" and a two-word phrase; and
// Japanese, an address among them.
DrawnPage manual_page();
DrawnPage japanese_lines_page();

// The page with its words as text.
std::vector<std::uint8_t> make_text_page_pdf(const DrawnPage& page);

// The page as an image only: the text page rendered at 200 dpi in grey, then
// turned by `degrees` about its centre (positive: lines fall to the right).
std::vector<std::uint8_t> make_scanned_pdf(const DrawnPage& page, double degrees = 0);

// How a scan is stored: with a /Rotate value (any multiple of 90, also
// negative or past 360, as scanners and a viewer's Rotate leave them) and
// its image drawn turned back by it, so that the page shows upright; in a
// media box whose lower left corner is (left, bottom).
struct ScanStorage {
  int rotate = 0;
  float left = 0;
  float bottom = 0;
};
std::vector<std::uint8_t> make_scanned_pdf(const DrawnPage& page, double degrees, const ScanStorage& storage);

// Where a drawn word's left edge and baseline fall on the page's 200 dpi image.
struct PixelSpot {
  float left = 0;
  float baseline = 0;
};
PixelSpot pixel_spot(const DrawnWord& word, const DrawnPage& page);

// The process's locale set to `name` ("ja_JP.UTF-8", "de_DE.UTF-8": built
// into a folder of its own, as the machine need have none but C), as the
// desktop sets it in the program; the C locale again once it goes.
class TestLocale {
 public:
  explicit TestLocale(const std::string& name);
  ~TestLocale();
  TestLocale(const TestLocale&) = delete;
  TestLocale& operator=(const TestLocale&) = delete;
  // Empty once the locale is set, else why it is not.
  const std::string& failure() const { return failure_; }

 private:
  std::filesystem::path folder_;
  std::string failure_;
};

// Read back through PDFium: the text in a rectangle of page `index` (points,
// origin bottom left; all of the page when absent), and the page rendered at
// width × height pixels (BGRA rows).
std::string page_text(const std::vector<std::uint8_t>& pdf, std::uint32_t index,
                      std::optional<PdfRect> rect = std::nullopt);
std::vector<std::uint8_t> rendered_page(const std::vector<std::uint8_t>& pdf, std::uint32_t index,
                                        int width, int height);

}  // namespace velno::testing
