#include "ocr/ocr_engine.hpp"

#include <algorithm>

#include "base/blank_text.hpp"
#include "platform/tesseract_recognizer.hpp"

namespace velno {

std::string_view ocr_language_tag(std::string_view lang) {
  return lang.size() >= 2 && lang.starts_with("ja") ? "ja" : "en";
}

std::string_view ocr_not_installed_text(std::string_view tag) {
  if (tag == "ja") {
    return "日本語OCRのデータがインストールされていません。\n"
           "パッケージ tesseract-ocr-jpn をインストールしてください。";
  }
  return "English OCR data is not installed on this system.\n"
         "Install the package tesseract-ocr-eng.";
}

std::expected<OcrEngine, std::string> create_ocr_engine(std::string_view lang,
                                                        const std::filesystem::path& tessdata) {
  const std::string_view tag = ocr_language_tag(lang);
  const std::string_view code = tag == "ja" ? "jpn" : "eng";
  if (!platform::tesseract_language_installed(tessdata, code)) {
    return std::unexpected(std::string(ocr_not_installed_text(tag)));
  }
  auto engine = platform::create_tesseract_recognizer(tessdata, code);
  if (!engine) return std::unexpected("OCRエンジンの作成に失敗しました: " + engine.error());
  return std::move(*engine);
}

std::expected<OcrEngine, std::string> create_ocr_engine(std::string_view lang) {
  return create_ocr_engine(lang, platform::tessdata_folder());
}

std::string ocr_err_recognize_start(std::string_view detail) {
  return "OCR認識の開始に失敗しました: " + std::string(detail);
}
std::string ocr_err_recognize_complete(std::string_view detail) {
  return "OCR認識の完了に失敗しました: " + std::string(detail);
}
std::string ocr_err_result_lines(std::string_view detail) {
  return "OCR結果(行)の取得に失敗しました: " + std::string(detail);
}

namespace {

std::string failure_text(const platform::RecognizeFailure& failure) {
  using Stage = platform::RecognizeFailure::Stage;
  if (failure.stage == Stage::start) return ocr_err_recognize_start(failure.detail);
  if (failure.stage == Stage::results) return ocr_err_result_lines(failure.detail);
  return ocr_err_recognize_complete(failure.detail);
}

}  // namespace

std::expected<std::vector<OcrLine>, std::string> ocr_recognize_bitmap(
    platform::TextRecognizer& engine, std::span<const std::uint8_t> bgra, std::uint32_t width,
    std::uint32_t height) {
  auto lines = engine.recognize(bgra, width, height);
  if (!lines) return std::unexpected(failure_text(lines.error()));
  for (OcrLine& line : *lines) {
    std::erase_if(line.words, [](const OcrWord& word) { return is_blank(word.text); });
  }
  std::erase_if(*lines, [](const OcrLine& line) { return line.words.empty(); });
  return std::move(*lines);
}

}  // namespace velno
