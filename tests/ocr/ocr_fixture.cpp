/*
 * Builds PDFs of known words for the recognition tests and reads results back through PDFium.
 * make_text_page_pdf writes the words as real text: with /F1 and no font of its own, or, when a
 * TrueType file is named, with that file embedded whole as a composite font. make_scanned_pdf
 * renders that text page through PDFium at kDpi, averages it to grey and may turn it, then stores
 * it as an image-only page. Its second overload also stores the image turned back under a /Rotate
 * in a shifted media box. pixel_spot uses the same pixels_for rounding, so its positions match the
 * images. TestLocale builds a locale into a temporary folder and sets it for the process while the
 * object lives.
 */
#include "ocr_fixture.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <clocale>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <set>
#include <sstream>
#include <stdexcept>

#include "base/text_encoding.hpp"
#include "engine/pdfium_instance.hpp"
#include "ocr/ocr_layer_font.hpp"
#include "ocr/ocr_text_layer.hpp"
#include "pdf_fixture.hpp"

namespace velno::testing {
namespace {

// The resolution of every scan image. pixels_for and pixel_spot both derive from it, so positions
// in the tests match the drawn image.
constexpr float kDpi = 200;

// Unwraps a PDFium result or throws with the step's name and the error's message, so a fixture
// failure stops the test and names the step that failed.
template <class T>
T need(std::expected<T, PdfiumError> value, const char* what) {
  if (!value) throw std::runtime_error(std::string(what) + ": " + value.error().message());
  return std::move(*value);
}

// Rounds up to whole pixels. A 612 pt width gives 612 / 72 × 200 = 1700 exactly and 792 pt gives
// 2200, while 100 pt gives 277.78, so 278.
std::uint32_t pixels_for(float points) { return static_cast<std::uint32_t>(std::ceil(points / 72 * kDpi)); }

// Nearest-neighbour turn about the centre; white where nothing falls.
std::vector<std::uint8_t> turn(const std::vector<std::uint8_t>& gray, std::uint32_t w, std::uint32_t h,
                               double degrees) {
  // A zero angle returns the image unchanged. Any other angle is resampled below.
  if (degrees == 0) return gray;
  const double t = degrees * std::numbers::pi / 180;
  // Inverse mapping: each output pixel's offset from the centre (cx, cy) is rotated back by the
  // angle to find its source pixel. Every output pixel therefore gets exactly one value, and no
  // gaps open between pixels.
  const double c = std::cos(t), s = std::sin(t), cx = w / 2.0, cy = h / 2.0;
  // Every pixel starts white (255), so output pixels whose source falls outside the image stay
  // white.
  std::vector<std::uint8_t> out(gray.size(), 255);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const double sx = cx + (x - cx) * c + (y - cy) * s;
      const double sy = cy - (x - cx) * s + (y - cy) * c;
      // lround picks the nearest source pixel, with no blending between neighbours.
      const auto ix = static_cast<long>(std::lround(sx));
      const auto iy = static_cast<long>(std::lround(sy));
      if (ix < 0 || iy < 0 || ix >= static_cast<long>(w) || iy >= static_cast<long>(h)) continue;
      out[static_cast<std::size_t>(y) * w + x] =
          gray[static_cast<std::size_t>(iy) * w + static_cast<std::size_t>(ix)];
    }
  }
  return out;
}

// The image turned a quarter counter-clockwise `quarters` times (w × h
// becomes h × w at each): what a page turned clockwise as often shows
// upright.
std::vector<std::uint8_t> turned_back(std::vector<std::uint8_t> gray, std::uint32_t& w, std::uint32_t& h,
                                      int quarters) {
  for (int i = 0; i < quarters; ++i) {
    std::vector<std::uint8_t> out(gray.size());
    for (std::uint32_t v = 0; v < w; ++v) {
      for (std::uint32_t u = 0; u < h; ++u) {
        // The output is h wide and w tall. Its row v, column u takes input row u, column w − 1 −
        // v, so the input's rightmost column becomes the top row. For example, a 2 × 1 image [a b]
        // becomes a column with b above a.
        out[static_cast<std::size_t>(v) * h + u] = gray[static_cast<std::size_t>(u) * w + (w - 1 - v)];
      }
    }
    gray = std::move(out);
    // w and h are references, so the caller gets the turned size. After an odd number of quarters
    // they come back swapped.
    std::swap(w, h);
  }
  return gray;
}

// The page's grey 200 dpi image as shown, turned by `degrees`.
std::vector<std::uint8_t> scan_image(const DrawnPage& drawn, double degrees, std::uint32_t w, std::uint32_t h) {
  // The scan is rendered from the text page itself, so the image shows exactly what
  // make_text_page_pdf draws.
  const std::vector<std::uint8_t> text_pdf = make_text_page_pdf(drawn);
  std::vector<std::uint8_t> gray(static_cast<std::size_t>(w) * h);
  auto pdfium = load_pdfium_bindings();
  if (!pdfium) throw std::runtime_error(pdfium.error().key);
  auto document = need(pdfium->open_document_from_bytes(text_pdf, std::nullopt), "open");
  auto page = need(pdfium->load_page(document, 0), "page");
  // Four bytes per pixel, with rows w × 4 bytes apart, matching the stride passed to the render.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
  need(pdfium->render_page_into(page, static_cast<int>(w), static_cast<int>(h), pixels, static_cast<int>(w * 4)),
       "render");
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* px = pixels.data() + (static_cast<std::size_t>(y) * w + x) * 4;
      // Grey is the plain mean of the first three bytes of each pixel, and the fourth byte is
      // ignored.
      gray[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>((px[0] + px[1] + px[2]) / 3);
    }
  }
  // turn keeps the w × h size, so corners moved outside the frame are lost and the uncovered area
  // is white.
  return turn(gray, w, h, degrees);
}

// Formats a float with a stream's default format, so a whole value such as 72.0f is written "72",
// with no ".0", in content streams and dictionaries.
std::string number(float value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

}  // namespace

DrawnPage english_page() {
  DrawnPage page;
  page.words = {{"Invoice", 72, 700, 20}, {"Number", 300, 700, 20}, {"Amount", 72, 600, 20},
                {"Address", 300, 600, 20}, {"Customer", 72, 500, 20}, {"Name", 300, 500, 20}};
  return page;
}

DrawnPage japanese_page() {
  DrawnPage page;
  // Setting a font file sends make_text_page_pdf down its composite-font path.
  page.font_file = kOcrFontFile;
  page.words = {{"日本語の文書です", 72, 700, 16}, {"請求書番号と金額", 72, 640, 16}};
  return page;
}

DrawnPage manual_page() {
  DrawnPage page;
  page.words = {{"Colour profiles for blending", 72, 700, 20},
                {"The special tag names a well-known profile source.", 72, 660, 12},
                {"Use -sBlendColorProfile to choose the blending space.", 72, 640, 12},
                {"Each page keeps its own output intent and its text.", 72, 620, 12}};
  return page;
}

DrawnPage japanese_lines_page() {
  DrawnPage page;
  page.font_file = kOcrFontFile;
  page.words = {{"東京都千代田区丸の内一丁目", 72, 700, 16}, {"日本語の文書です", 72, 670, 16},
                {"請求書番号と金額", 72, 640, 16}};
  return page;
}

std::vector<std::uint8_t> make_text_page_pdf(const DrawnPage& drawn) {
  // With no font file, each word becomes a literal string drawn with /F1.
  if (drawn.font_file.empty()) {
    std::string content;
    for (const DrawnWord& word : drawn.words) {
      std::string text;
      for (const char c : word.text) {
        if (c == '(' || c == ')' || c == '\\') text += '\\';
        text += c;
      }
      // Each word is its own BT … ET block, so Td moves from the origin to (x, baseline). For
      // example, {"Invoice", 72, 700, 20} gives "BT /F1 20 Tf 72 700 Td (Invoice) Tj ET".
      content += "BT /F1 " + number(word.size) + " Tf " + number(word.x) + " " + number(word.baseline) + " Td (" +
                 text + ") Tj ET\n";
    }
    return fixture::make_pdf({fixture::Page{drawn.width_pt, drawn.height_pt, 0, content}});
  }
  // The whole TrueType file as a composite font: each character a code of its
  // own, reaching its glyph through the code-to-glyph map and read back
  // through the character map.
  const std::vector<std::uint8_t> file = fixture::read_file(drawn.font_file);
  // The distinct characters of all the words, each once, in order. The font gets a code for each
  // of them.
  std::set<char32_t> characters;
  for (const DrawnWord& word : drawn.words) {
    for (const char32_t c : utf8_to_utf32(word.text)) characters.insert(c);
  }
  auto font = make_ocr_layer_font(file, characters);
  if (!font) throw std::runtime_error("font: " + font.error());
  std::string content;
  for (const DrawnWord& word : drawn.words) {
    content += "BT /F1 " + number(word.size) + " Tf " + number(word.x) + " " + number(word.baseline) + " Td <";
    // Each character is written as four hex digits of its code, which /Identity-H reads as one
    // two-byte code. codes.at only meets characters collected from these same words above.
    for (const char32_t c : utf8_to_utf32(word.text)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(font->codes.at(c)));
      content += hex;
    }
    content += "> Tj ET\n";
  }
  std::string widths;
  // /W starts at code 1 and lists advances[1] onward in order. Each advance is scaled by 1000 into
  // glyph-space units, so 0.5 becomes 500.
  for (std::size_t code = 1; code < font->advances.size(); ++code) widths += number(font->advances[code] * 1000) + " ";
  const FontMeasures& m = font->measures;
  // Builds a stream object whose /Length is the data's size. `more` adds further entries, such as
  // /Length1 for the font file.
  const auto stream = [](const std::string& data, const std::string& more = "") {
    return "<< /Length " + std::to_string(data.size()) + more + " >>\nstream\n" + data + "\nendstream";
  };
  // The references assume the entries are objects 1 to 10 in list order: catalog, pages, page,
  // contents, Type0 font, CID font, descriptor, CIDToGIDMap, font file and ToUnicode. Reordering
  // the list breaks every "n 0 R" in it.
  return fixture::pdf_from_objects(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(drawn.width_pt) + " " + number(drawn.height_pt) +
           "] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
       stream(content),
       "<< /Type /Font /Subtype /Type0 /BaseFont /DrawnFont /Encoding /Identity-H /DescendantFonts [6 0 R] "
       "/ToUnicode 10 0 R >>",
       "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DrawnFont /CIDSystemInfo << /Registry (Adobe) "
       "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 1000 /W [1 [" + widths +
           "]] /CIDToGIDMap 8 0 R >>",
       "<< /Type /FontDescriptor /FontName /DrawnFont /Flags 4 /FontBBox [" + number(m.box[0] * 1000) + " " +
           number(m.box[1] * 1000) + " " + number(m.box[2] * 1000) + " " + number(m.box[3] * 1000) +
           "] /ItalicAngle " + number(m.italic_angle) + " /Ascent " + number(m.ascent * 1000) + " /Descent " +
           number(m.descent * 1000) + " /CapHeight " + number(m.cap_height * 1000) +
           " /StemV 80 /FontFile2 9 0 R >>",
       stream(std::string(font->cid_to_gid.begin(), font->cid_to_gid.end())),
       stream(std::string(file.begin(), file.end()), " /Length1 " + std::to_string(file.size())),
       stream(font->to_unicode)});
}

std::vector<std::uint8_t> make_scanned_pdf(const DrawnPage& drawn, double degrees) {
  const std::uint32_t w = pixels_for(drawn.width_pt);
  const std::uint32_t h = pixels_for(drawn.height_pt);
  return fixture::make_image_pdf(scan_image(drawn, degrees, w, h), w, h, drawn.width_pt, drawn.height_pt);
}

std::vector<std::uint8_t> make_scanned_pdf(const DrawnPage& drawn, double degrees, const ScanStorage& storage) {
  // Reduces any multiple of 90 to 0–3 quarters. −90 gives ((−1 % 4) + 4) % 4 = 3, and 450 gives (5
  // % 4 + 4) % 4 = 1.
  const int quarters = ((storage.rotate / 90) % 4 + 4) % 4;
  std::uint32_t w = pixels_for(drawn.width_pt);
  std::uint32_t h = pixels_for(drawn.height_pt);
  // Scanned upright, then turned back one counter-clockwise quarter at a time. w and h come back
  // as the stored image's size.
  const std::vector<std::uint8_t> stored = turned_back(scan_image(drawn, degrees, w, h), w, h, quarters);
  // For an odd count, the page's points swap with the pixels, so the image fills the box it is
  // stored in before /Rotate turns it.
  const bool across = quarters % 2 == 1;
  const float width = across ? drawn.height_pt : drawn.width_pt;
  const float height = across ? drawn.width_pt : drawn.height_pt;
  const std::vector<std::uint8_t> upright = fixture::make_image_pdf(stored, w, h, width, height);

  QPDF pdf;
  // The image page is opened again with qpdf to move its box and set its rotation.
  pdf.processMemoryFile("scan", reinterpret_cast<const char*>(upright.data()), upright.size());
  QPDFPageObjectHelper page = QPDFPageDocumentHelper(pdf).getAllPages().at(0);
  QPDFObjectHandle box = QPDFObjectHandle::newArray();
  // The media box runs from (left, bottom) to (left + width, bottom + height), each number a real
  // with three decimals.
  for (const float side : {storage.left, storage.bottom, storage.left + width, storage.bottom + height}) {
    box.appendItem(QPDFObjectHandle::newReal(static_cast<double>(side), 3));
  }
  page.getObjectHandle().replaceKey("/MediaBox", box);
  page.getObjectHandle().replaceKey("/Rotate", QPDFObjectHandle::newInteger(storage.rotate));
  // The cm is added in front of the existing contents (true), so everything drawn after it shifts
  // by (left, bottom) and the image stays inside the moved box.
  page.addPageContents(pdf.newStream("1 0 0 1 " + number(storage.left) + " " + number(storage.bottom) + " cm\n"),
                       true);
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  // A static ID keeps the output the same for the same input.
  writer.setStaticID(true);
  writer.write();
  const auto buffer = writer.getBufferSharedPointer();
  return {buffer->getBuffer(), buffer->getBuffer() + buffer->getSize()};
}

PixelSpot pixel_spot(const DrawnWord& word, const DrawnPage& page) {
  // The scale uses the rounded-up pixel count, just as the image does: 612 pt gives 1700 px, or
  // 2.7778 px per pt. y is counted from the top because image rows run down, so baseline 700 on a
  // 792 pt page gives (792 − 700) × 2200 / 792 ≈ 255.6.
  const float x_scale = static_cast<float>(pixels_for(page.width_pt)) / page.width_pt;
  const float y_scale = static_cast<float>(pixels_for(page.height_pt)) / page.height_pt;
  return {word.x * x_scale, (page.height_pt - word.baseline) * y_scale};
}

TestLocale::TestLocale(const std::string& name) : folder_(fixture::make_temp_dir("locale")) {
  // The name is split at its first dot into the locale source and the character map, so
  // "ja_JP.UTF-8" gives -i ja_JP and -f UTF-8. The output path is put in single quotes.
  const std::size_t dot = name.find('.');
  const std::string command = "localedef -i " + name.substr(0, dot) + " -f " + name.substr(dot + 1) + " '" +
                              (folder_ / name).string() + "'";
  // When localedef fails, failure_ records the command and its status, and LOCPATH and the locale
  // are not touched.
  if (const int status = std::system(command.c_str()); status != 0) {
    failure_ = command + ": exit status " + std::to_string(status);
    return;
  }
  ::setenv("LOCPATH", folder_.c_str(), 1);
  // LOCPATH was set just before, so setlocale finds the locale in the built folder. A failure here
  // is recorded as well.
  if (std::setlocale(LC_ALL, name.c_str()) == nullptr) failure_ = "setlocale(" + name + ") failed";
}

TestLocale::~TestLocale() {
  // Runs whatever the constructor reached: back to the C locale, LOCPATH unset, and the folder
  // removed.
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LOCPATH");
  std::filesystem::remove_all(folder_);
}

std::string page_text(const std::vector<std::uint8_t>& pdf, std::uint32_t index, std::optional<PdfRect> rect) {
  auto pdfium = load_pdfium_bindings();
  if (!pdfium) throw std::runtime_error(pdfium.error().key);
  auto document = need(pdfium->open_document_from_bytes(pdf, std::nullopt), "open");
  auto page = need(pdfium->load_page(document, index), "page");
  const PageSizePt size = pdfium->page_size_pt(page);
  // With no rectangle given, the whole page is covered, built from its size in points.
  return need(pdfium->page_text_in_rect(page, rect.value_or(PdfRect{0, size.height, size.width, 0})), "text");
}

std::vector<std::uint8_t> rendered_page(const std::vector<std::uint8_t>& pdf, std::uint32_t index,
                                        int width, int height) {
  auto pdfium = load_pdfium_bindings();
  if (!pdfium) throw std::runtime_error(pdfium.error().key);
  auto document = need(pdfium->open_document_from_bytes(pdf, std::nullopt), "open");
  auto page = need(pdfium->load_page(document, index), "page");
  // width × height pixels of four bytes each, with rows width × 4 bytes apart. The buffer is
  // returned as rendered.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  need(pdfium->render_page_into(page, width, height, pixels, width * 4), "render");
  return pixels;
}

}  // namespace velno::testing
