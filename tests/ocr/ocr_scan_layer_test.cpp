// Scans of known text, upright, turned a little and stored turned by
// /Rotate, recognised with the real Tesseract, then read as other programs
// read them: the text as written, line by line in the page's order; poppler's
// and MuPDF's boxes of each word on its ink; a small embedded font, or
// Helvetica without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <regex>
#include <sstream>

#include "i18n/wording.hpp"
#include "document_support.hpp"
#include "ocr/ocr_text_layer.hpp"
#include "ocr/pdf_ocr.hpp"
#include "../common/pdfium_jobs_fixture.hpp"
#include "ocr_fixture.hpp"
#include "pdf_fixture.hpp"

namespace velno {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::DrawnPage;

// A box in points, y downwards from the top of the page, as readers give it.
struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
};
struct BoxedWord {
  std::string text;
  Box box;
};

std::string text_of(const Bytes& pdf) {
  const testing::TempPdf file(pdf);
  return testing::run_tool({"pdftotext", file.path, "-"}).output;
}

// The text MuPDF reads on page 1.
std::string mupdf_text(const Bytes& pdf) {
  const testing::TempPdf file(pdf);
  return testing::run_tool({"mutool", "draw", "-q", "-F", "txt", file.path, "1"}).output;
}

// The text MuPDF reads from its characters (not ActualText) in XML.
std::string unescaped(std::string text) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : kEntities) {
    for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
      text.replace(at, std::strlen(entity), character);
    }
  }
  return text;
}

// The words of `pdftotext -bbox`, for text set upright.
std::vector<BoxedWord> poppler_words(const Bytes& pdf) {
  const testing::TempPdf file(pdf);
  const std::string xml = testing::run_tool({"pdftotext", "-bbox", file.path, "-"}).output;
  static const std::regex word(
      R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re");
  std::vector<BoxedWord> words;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), word); it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    words.push_back({m[5].str(), {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])}});
  }
  return words;
}

// The words MuPDF reads on page 1, each with the box of its characters'
// quads (points, y downwards). MuPDF follows each glyph, also on a turned
// line, where poppler reads a turned line's words by their ActualText.
std::vector<BoxedWord> mupdf_words(const Bytes& pdf) {
  const testing::TempPdf file(pdf);
  const std::string xml = testing::run_tool({"mutool", "draw", "-q", "-F", "stext", "-o", "-", file.path, "1"}).output;
  static const std::regex item(R"re(<line |<char quad="([-\d. ]+)"[^>]* c="([^"]*)"/>)re");
  std::vector<BoxedWord> words;
  bool in_word = false;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), item); it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    const std::string c = m[2].matched ? unescaped(m[2].str()) : std::string();
    if (!m[1].matched || c == " ") {
      in_word = false;
      continue;
    }
    std::istringstream quad(m[1].str());
    Box box{1e9, 1e9, -1e9, -1e9};
    for (double x = 0, y = 0; quad >> x >> y;) {
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
    }
    if (!in_word) words.push_back({"", box});
    BoxedWord& word = words.back();
    word.text += c;
    word.box = {std::min(word.box.left, box.left), std::min(word.box.top, box.top), std::max(word.box.right, box.right),
                std::max(word.box.bottom, box.bottom)};
    in_word = true;
  }
  return words;
}

// The page rendered by pdftoppm at 144 dpi in grey: whether the pixel under
// a point (x, y downwards) is ink.
class Rendering {
 public:
  explicit Rendering(const Bytes& pdf) {
    const testing::TempPdf file(pdf);
    const std::string base = file.path + "-render";
    testing::run_tool({"pdftoppm", "-gray", "-r", "144", "-singlefile", file.path, base});
    const Bytes pgm = fixture::read_file(base + ".pgm");
    std::istringstream header(std::string(pgm.begin(), pgm.begin() + std::min<std::ptrdiff_t>(std::ssize(pgm), 40)));
    std::string magic;
    int depth = 0;
    header >> magic >> width_ >> height_ >> depth;
    pixels_.assign(pgm.end() - static_cast<std::ptrdiff_t>(width_) * height_, pgm.end());
  }
  // The tight box of the ink inside `area` (points).
  Box ink_in(const Box& area) const {
    Box ink{1e9, 1e9, -1e9, -1e9};
    for (int y = std::max(0, px(area.top)); y < std::min(height_, px(area.bottom)); ++y) {
      for (int x = std::max(0, px(area.left)); x < std::min(width_, px(area.right)); ++x) {
        if (pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] >= 128) continue;
        ink = {std::min(ink.left, x / 2.0), std::min(ink.top, y / 2.0), std::max(ink.right, (x + 1) / 2.0),
               std::max(ink.bottom, (y + 1) / 2.0)};
      }
    }
    return ink;
  }

 private:
  static int px(double points) { return static_cast<int>(std::lround(points * 2)); }
  int width_ = 0, height_ = 0;
  Bytes pixels_;
};

// The box around `box` once the scanner has turned the page by `degrees`
// about its centre (positive: lines fall to the right).
Box turned_box(const Box& box, const DrawnPage& page, double degrees) {
  const double t = degrees * std::numbers::pi / 180, c = std::cos(t), s = std::sin(t);
  const double cx = page.width_pt / 2, cy = page.height_pt / 2;
  Box turned{1e9, 1e9, -1e9, -1e9};
  for (const double x : {box.left, box.right}) {
    for (const double y : {box.top, box.bottom}) {
      const double tx = cx + c * (x - cx) - s * (y - cy);
      const double ty = cy + s * (x - cx) + c * (y - cy);
      turned = {std::min(turned.left, tx), std::min(turned.top, ty), std::max(turned.right, tx),
                std::max(turned.bottom, ty)};
    }
  }
  return turned;
}

double area(const Box& box) { return std::max(box.right - box.left, 0.0) * std::max(box.bottom - box.top, 0.0); }
double shared_area(const Box& a, const Box& b) {
  return area({std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)});
}

std::string described(const std::vector<BoxedWord>& words) {
  std::ostringstream out;
  for (const BoxedWord& word : words) {
    out << word.text << " " << word.box.left << " " << word.box.top << " " << word.box.right << " " << word.box.bottom
        << "\n";
  }
  return out.str();
}

// Where each drawn word's ink lies once the scanner has turned the page by
// `degrees` about its centre (the ink of the word in the text page's
// rendering, its corners turned), and the height of the word's box there.
struct DrawnInk {
  std::string text;
  Box ink;
  double text_height = 0;
};
std::vector<DrawnInk> ink_of_words(const DrawnPage& page, double degrees) {
  const Bytes text_pdf = testing::make_text_page_pdf(page);
  const Rendering rendering(text_pdf);
  std::vector<DrawnInk> inks;
  for (const BoxedWord& word : poppler_words(text_pdf)) {
    const Box ink = rendering.ink_in({word.box.left - 1, word.box.top - 1, word.box.right + 1, word.box.bottom + 1});
    inks.push_back({word.text, turned_box(ink, page, degrees), word.box.bottom - word.box.top});
  }
  return inks;
}

// A small landscape page of three lines, the two long ones 12 pt high and
// about 290 pt long: turned 2°, each falls by some 10 pt along its length.
DrawnPage short_lines_page() {
  DrawnPage page;
  page.width_pt = 400;
  page.height_pt = 200;
  page.words = {{"Recognised words lie on their ink", 30, 150, 16},
                {"The special tag names a well-known profile source.", 30, 110, 12},
                {"Each page keeps its own output intent and its text.", 30, 80, 12}};
  return page;
}

class OcrScanLayer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::use_pinned_pdfium(); }

  static Bytes recognised(const Bytes& scan, const char* lang, bool deskew = false) {
    static const std::shared_ptr<HelperJobs> pdfium = testing::helper_jobs();
    auto result = run_ocr(*pdfium, scan, OcrOptions{lang, deskew, false, false}, nullptr);
    EXPECT_TRUE(result) << result.error();
    return result.value_or(Bytes{});
  }

  // The font (IPA P Gothic for English, IPA Gothic for Japanese) is embedded
  // as a subset, and the file has grown by less than 150 KB.
  static void expect_small_with_a_subset(const Bytes& scan, const Bytes& result, const std::string& font) {
    EXPECT_LT(result.size(), scan.size() + 150 * 1024) << scan.size() << " -> " << result.size();
    const testing::TempPdf file(result);
    const std::string fonts = testing::run_tool({"pdffonts", file.path}).output;
    EXPECT_TRUE(std::regex_search(fonts, std::regex("[A-Z]{6}\\+" + font + " +CID TrueType +Identity-H +yes yes yes")))
        << fonts;
  }
};

// The scans of the English page: upright, and turned 2° recognised
// straightened or as it is.
struct ScanTurn {
  const char* name;
  double degrees;
  bool deskew;
};
constexpr ScanTurn kScanTurns[] = {{"upright", 0, false}, {"turned 2°, deskewed", 2, true}, {"turned 2°, as scanned", 2, false}};

// Each line whole, the lines in the page's order: its words in order, one
// space apart, "-" as U+002D, also on a scan turned 2° (recognised
// straightened or as it is). Poppler reads the lines of the upright scan;
// the turned lines MuPDF, which follows a line's glyphs however it runs
// (poppler takes a line apart where it has fallen by half its height, as it
// does with any turned text).
TEST_F(OcrScanLayer, EnglishReadsAsWrittenInASmallFile) {
  const DrawnPage page = testing::manual_page();
  for (const ScanTurn& c : kScanTurns) {
    SCOPED_TRACE(c.name);
    const Bytes scan = testing::make_scanned_pdf(page, c.degrees);
    const Bytes result = recognised(scan, "en", c.deskew);
    const std::string text = c.degrees == 0 ? text_of(result) : mupdf_text(result);
    std::size_t after = 0;
    for (const auto& line : page.words) {
      const std::size_t at = text.find(line.text + "\n");
      EXPECT_NE(at, std::string::npos) << line.text << "\n" << text;
      if (at == std::string::npos) continue;
      EXPECT_GE(at, after) << line.text << " out of order\n" << text;
      after = at;
    }
    expect_small_with_a_subset(scan, result, "IPAPGothic");
  }
}

TEST_F(OcrScanLayer, JapaneseReadsWithoutSpacesInASmallFile) {
  const DrawnPage page = testing::japanese_lines_page();
  const Bytes scan = testing::make_scanned_pdf(page);
  const Bytes result = recognised(scan, "ja");
  const std::string text = text_of(result);
  for (const auto& line : page.words) EXPECT_NE(text.find(line.text + "\n"), std::string::npos) << line.text << "\n" << text;
  expect_small_with_a_subset(scan, result, "IPAGothic");
}

// Every word's box against its ink: the ends within 2 pt, the ink no more
// than 2 pt outside the box across the line, and the box about as tall as
// the drawn text's.
TEST_F(OcrScanLayer, WordBoxesLieOnTheirInk) {
  const DrawnPage page = testing::manual_page();
  for (const ScanTurn& c : kScanTurns) {
    SCOPED_TRACE(c.name);
    const std::vector<BoxedWord> found = mupdf_words(recognised(testing::make_scanned_pdf(page, c.degrees), "en", c.deskew));
    for (const DrawnInk& ink : ink_of_words(page, c.degrees)) {
      // The word of that text nearest the ink.
      const BoxedWord* nearest = nullptr;
      const auto distance = [&](const Box& b) { return std::abs(b.left - ink.ink.left) + std::abs(b.top - ink.ink.top); };
      for (const BoxedWord& word : found) {
        if (word.text == ink.text && (!nearest || distance(word.box) < distance(nearest->box))) nearest = &word;
      }
      ASSERT_NE(nearest, nullptr) << ink.text;
      const Box& box = nearest->box;
      std::ostringstream what;
      what << ink.text << ": box " << box.left << " " << box.top << " " << box.right << " " << box.bottom << ", ink "
           << ink.ink.left << " " << ink.ink.top << " " << ink.ink.right << " " << ink.ink.bottom;
      EXPECT_NEAR(box.left, ink.ink.left, 2.0) << what.str();
      EXPECT_NEAR(box.right, ink.ink.right, 2.0) << what.str();
      EXPECT_GE(ink.ink.top, box.top - 2.0) << what.str();
      EXPECT_LE(ink.ink.bottom, box.bottom + 2.0) << what.str();
      // A turned word's box grows by the turn of its length.
      const double turned = std::abs(std::sin(c.degrees * std::numbers::pi / 180)) * (ink.ink.right - ink.ink.left);
      EXPECT_NEAR(box.bottom - box.top, ink.text_height + turned, 0.25 * ink.text_height) << what.str();
    }
  }
}

// How a scan of the short lines is stored, and how much of it must be found
// on its ink.
struct StoredScan {
  const char* name;
  testing::ScanStorage storage;
  double degrees = 0;
  bool deskew = false;
  double share = 1;  // of the drawn words
};
const StoredScan kStoredScans[] = {
    {"in a box from 100, 100", {0, 100, 100}},
    {"stored sideways, shown by /Rotate 90", {90, 0, 0}},
    {"/Rotate 180 in a box from -50, 30", {180, -50, 30}},
    {"/Rotate -90 (270) in a box from 100, 100", {-90, 100, 100}},
    {"/Rotate 450", {450, 0, 0}},
    {"turned 2°, deskewed", {}, 2, true, 0.9},
    {"turned 2°, as scanned", {}, 2, false, 0.9},
};

// The words poppler reads from the layer lie where the test drew them on the
// page as it is shown: each drawn word is read with its text, the two boxes
// covering at least half of each other. So on pages turned by /Rotate (also
// by values outside 0 … 270) and in boxes that do not begin at 0, 0; on a
// scan turned 2°, at least nine words in ten.
TEST_F(OcrScanLayer, WordsLieOnTheirInkAsThePageIsShown) {
  const DrawnPage page = short_lines_page();
  const std::vector<BoxedWord> drawn = poppler_words(testing::make_text_page_pdf(page));
  ASSERT_EQ(drawn.size(), 24u) << described(drawn);
  for (const StoredScan& c : kStoredScans) {
    SCOPED_TRACE(c.name);
    const std::vector<BoxedWord> read =
        poppler_words(recognised(testing::make_scanned_pdf(page, c.degrees, c.storage), "en", c.deskew));
    std::size_t on_ink = 0;
    std::string missed;
    for (const BoxedWord& word : drawn) {
      const Box ink = turned_box(word.box, page, c.degrees);
      const bool found = std::ranges::any_of(read, [&](const BoxedWord& r) {
        const double shared = shared_area(r.box, ink);
        return r.text == word.text && shared >= area(ink) / 2 && shared >= area(r.box) / 2;
      });
      if (found) {
        ++on_ink;
      } else {
        missed += described({{word.text, ink}});
      }
    }
    EXPECT_GE(static_cast<double>(on_ink), c.share * static_cast<double>(drawn.size()))
        << "not found on their ink:\n" << missed << "read:\n" << described(read);
  }
}

// Without the Japanese font (neither font file readable), the layer is in
// Helvetica, and still holds the Japanese text as recognised: poppler reads
// it back, not "?". Recognised and written under the locale a Japanese and
// an English desktop set.
TEST_F(OcrScanLayer, JapaneseReadsBackInHelvetica) {
  DrawnPage page = testing::japanese_lines_page();
  page.height_pt = 170;  // the three lines only
  for (testing::DrawnWord& line : page.words) line.baseline -= 570;
  const Bytes scan = testing::make_scanned_pdf(page);
  for (const char* locale : {"ja_JP.UTF-8", "en_US.UTF-8"}) {
    SCOPED_TRACE(locale);
    const testing::TestLocale set(locale);
    ASSERT_EQ(set.failure(), "");
    auto document = seal_job_document(scan);
    ASSERT_TRUE(document) << document.error();
    RenderBuffer buffer;
    auto image = prepare_ocr_page(testing::in_process_pdfium(), *document, 1, OcrOptions{"ja"}, buffer);
    ASSERT_TRUE(image && image->pixels) << (image ? "no pixels" : word(image.error()));
    auto engine = create_ocr_engine("ja");
    ASSERT_TRUE(engine) << engine.error();
    auto lines = ocr_recognize_bitmap(**engine, *image->pixels, image->width, image->height);
    ASSERT_TRUE(lines) << lines.error();
    std::string recognised_text;
    for (const OcrLine& line : *lines) {
      for (const OcrWord& word : line.words) recognised_text += word.text;
    }
    const OcrPageResult result{*lines, 1, image->page_width_pt, image->page_height_pt, image->width, image->height};
    auto written = write_ocr_text_layer(testing::in_process_pdfium(), *document, {result}, OcrProgressReporter{},
                                        OcrLayerFontFiles{"/nonexistent/font.ttf", "/nonexistent/font.ttf"});
    ASSERT_TRUE(written) << written.error();
    const testing::TempPdf file(*written);
    EXPECT_NE(testing::run_tool({"pdffonts", file.path}).output.find("Helvetica "), std::string::npos);
    const auto unspaced = [](std::string text) {
      std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\f'; });
      return text;
    };
    const std::string text = unspaced(text_of(*written));
    EXPECT_EQ(text, unspaced(recognised_text));
    for (const auto& line : page.words) EXPECT_NE(text.find(line.text), std::string::npos) << line.text << "\n" << text;
  }
}

}  // namespace
}  // namespace velno
