// Tesseract behind the text recogniser, built as a module of its own: the
// program loads it (and Tesseract's and Leptonica's many libraries) only when
// it first recognises a page, so they cost nothing at start-up.
#include "platform/tesseract_recognizer.hpp"

#include <allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>

namespace velno::platform {
namespace {

constexpr int kSourceDpi = 200;

// Once per process: Leptonica reports through its own channel, so keep it
// quiet; and Tesseract's parallel regions ask for their own thread counts,
// which only the nesting limit overrides: at 0 every region runs on the
// thread that reaches it (the program uses OpenMP for nothing else).
void set_up_process() {
  static std::once_flag once;
  std::call_once(once, [] {
    setMsgSeverity(L_SEVERITY_NONE);
    omp_set_max_active_levels(0);
  });
}

// RGBA rows (Tesseract's 32-bit order) from BGRA rows `stride` bytes apart;
// rows the input does not reach stay zero.
std::vector<std::uint8_t> rgba_from_bgra(std::span<const std::uint8_t> bgra, std::uint32_t width,
                                         std::uint32_t height) {
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  const std::size_t stride = std::max(bgra.size() / height, row);
  std::vector<std::uint8_t> rgba(row * height, 0);
  for (std::size_t y = 0; y < height; ++y) {
    if (y * stride + row > bgra.size()) break;
    const std::uint8_t* from = bgra.data() + y * stride;
    std::uint8_t* to = rgba.data() + y * row;
    for (std::size_t x = 0; x < row; x += 4) {
      to[x] = from[x + 2];
      to[x + 1] = from[x + 1];
      to[x + 2] = from[x];
      to[x + 3] = from[x + 3];
    }
  }
  return rgba;
}

// One byte a pixel when every pixel is grey (B = G = R): Tesseract then
// reads one channel instead of three, and sees the same image.
std::optional<std::vector<std::uint8_t>> gray_from_bgra(std::span<const std::uint8_t> bgra, std::uint32_t width,
                                                        std::uint32_t height) {
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  const std::size_t stride = std::max(bgra.size() / height, row);
  if (stride * (height - 1) + row > bgra.size()) return std::nullopt;
  std::vector<std::uint8_t> gray(static_cast<std::size_t>(width) * height);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* from = bgra.data() + y * stride;
    std::uint8_t* to = gray.data() + y * width;
    for (std::size_t x = 0; x < width; ++x, from += 4) {
      if (from[0] != from[1] || from[1] != from[2]) return std::nullopt;
      to[x] = from[0];
    }
  }
  return gray;
}

// A row height beyond this many box heights does not measure the line's
// text (Tesseract's row measures do not fit Japanese lines).
constexpr float kMostRowForBox = 1.5f;

// The line the iterator has reached: its baseline (the bottom of its box
// when Tesseract has none) and how far its text reaches above and below it:
// Tesseract's ascender and descender lines, or the line's box where those
// do not fit it.
OcrLine line_at(const tesseract::ResultIterator& it) {
  constexpr auto level = tesseract::RIL_TEXTLINE;
  OcrLine line;
  int left = 0, top = 0, right = 0, bottom = 0;
  if (!it.BoundingBox(level, &left, &top, &right, &bottom)) return line;
  int x1 = left, y1 = bottom, x2 = right, y2 = bottom;
  if (!it.Baseline(level, &x1, &y1, &x2, &y2) || x2 <= x1) {
    x1 = left, y1 = bottom, x2 = right, y2 = bottom;
  }
  line.baseline_x1 = static_cast<float>(x1);
  line.baseline_y1 = static_cast<float>(y1);
  line.baseline_x2 = static_cast<float>(x2);
  line.baseline_y2 = static_cast<float>(y2);
  float row_height = 0, descenders = 0, ascenders = 0;
  it.RowAttributes(&row_height, &descenders, &ascenders);
  const auto box_height = static_cast<float>(bottom - top);
  if (row_height > 0 && row_height <= kMostRowForBox * box_height && descenders <= 0) {
    line.ascent = row_height + descenders;
    line.descent = -descenders;
  } else {
    const float middle = 0.5f * static_cast<float>(y1 + y2);
    line.ascent = std::max(middle - static_cast<float>(top), 1.0f);
    line.descent = std::max(static_cast<float>(bottom) - middle, 0.0f);
  }
  return line;
}

// Every line with its words, in reading order.
std::vector<OcrLine> read_lines(tesseract::ResultIterator& it) {
  std::vector<OcrLine> lines;
  constexpr auto level = tesseract::RIL_WORD;
  do {
    if (lines.empty() || it.IsAtBeginningOf(tesseract::RIL_TEXTLINE)) lines.push_back(line_at(it));
    std::unique_ptr<char[]> text(it.GetUTF8Text(level));
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!text || !it.BoundingBox(level, &left, &top, &right, &bottom)) continue;
    lines.back().words.push_back(OcrWord{text.get(), static_cast<float>(left), static_cast<float>(top),
                                         static_cast<float>(right - left), static_cast<float>(bottom - top)});
  } while (it.Next(level));
  std::erase_if(lines, [](const OcrLine& line) { return line.words.empty(); });
  return lines;
}

class TesseractRecognizer final : public TextRecognizer {
 public:
  explicit TesseractRecognizer(std::unique_ptr<tesseract::TessBaseAPI> api) : api_(std::move(api)) {}
  ~TesseractRecognizer() override { api_->End(); }

  std::expected<std::vector<OcrLine>, RecognizeFailure> recognize(std::span<const std::uint8_t> bgra,
                                                                  std::uint32_t width,
                                                                  std::uint32_t height) override {
    using Stage = RecognizeFailure::Stage;
    if (width == 0 || height == 0 || width > INT_MAX / 4 || height > INT_MAX) {
      return std::unexpected(RecognizeFailure{
          Stage::start, "image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels"});
    }
    std::vector<std::uint8_t> pixels;
    int depth = 1;
    if (auto gray = gray_from_bgra(bgra, width, height)) {
      pixels = std::move(*gray);
    } else {
      pixels = rgba_from_bgra(bgra, width, height);
      depth = 4;
    }
    api_->SetImage(pixels.data(), static_cast<int>(width), static_cast<int>(height), depth,
                   static_cast<int>(width) * depth);
    api_->SetSourceResolution(kSourceDpi);
    struct Clear {
      tesseract::TessBaseAPI& api;
      ~Clear() { api.Clear(); }
    } clear{*api_};
    if (api_->Recognize(nullptr) != 0) {
      return std::unexpected(RecognizeFailure{Stage::complete, "Tesseract could not recognise the image"});
    }
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    if (!it) return std::unexpected(RecognizeFailure{Stage::results, "Tesseract gave no results"});
    return read_lines(*it);
  }

 private:
  std::unique_ptr<tesseract::TessBaseAPI> api_;
};

}  // namespace

}  // namespace velno::platform

// The module's one entry, looked up by name when the program first
// recognises a page (tesseract_recognizer.cpp).
extern "C" velno::platform::TesseractRecognizerResult velno_create_tesseract_recognizer(
    const std::filesystem::path& folder, std::string_view code) {
  using namespace velno::platform;
  set_up_process();
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  // Before Init, so that loading says nothing either.
  api->SetVariable("debug_file", "/dev/null");
  const std::string language(code);
  if (api->Init(folder.c_str(), language.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
    api->End();
    return std::unexpected("Tesseract could not load the " + language + " data from " + folder.string());
  }
  api->SetPageSegMode(tesseract::PSM_AUTO);
  return std::make_unique<TesseractRecognizer>(std::move(api));
}
