/*
 * Picks the Tesseract language for a job's language tag, checks that its traineddata is installed,
 * and builds the recognizer, turning each failure into a keyed message. ocr_recognize_bitmap runs
 * a recognizer on one BGRA image, turns a failed stage into its own message, and then drops blank
 * words and the lines they leave empty.
 */
#include "ocr/ocr_engine.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "base/blank_text.hpp"
#include "platform/tesseract_recognizer.hpp"

namespace velno {

std::string_view ocr_language_tag(std::string_view lang) {
  // Any other tag, the empty one included, falls back to English.
  return lang.size() >= 2 && lang.starts_with("ja") ? "ja" : "en";
}

std::expected<OcrEngine, Message> create_ocr_engine(std::string_view lang,
                                                        const std::filesystem::path& tessdata) {
  const std::string_view tag = ocr_language_tag(lang);
  const std::string_view code = tag == "ja" ? "jpn" : "eng";
  // Checked before the recognizer is built, so a missing language gets its own message and not the
  // generic engine failure.
  if (!platform::tesseract_language_installed(tessdata, code)) {
    if (tag == "ja") return std::unexpected(Message("rt.ocr_japanese_missing"));
    return std::unexpected(Message("rt.ocr_english_missing"));
  }
  auto engine = platform::create_tesseract_recognizer(tessdata, code);
  if (!engine) {
    return std::unexpected(Message("rt.ocr_engine_failed_detail")
                               .with_message("detail", Message::unexpected(std::move(engine.error()))));
  }
  return std::move(*engine);
}

std::expected<OcrEngine, Message> create_ocr_engine(std::string_view lang) {
  return create_ocr_engine(lang, platform::tessdata_folder());
}

namespace {

Message failure_message(const platform::RecognizeFailure& failure) {
  using Stage = platform::RecognizeFailure::Stage;
  // Any stage other than start and results takes the finish key.
  const std::string_view key = failure.stage == Stage::start     ? "rt.ocr_start_failed_detail"
                               : failure.stage == Stage::results ? "rt.ocr_lines_failed_detail"
                                                                 : "rt.ocr_finish_failed_detail";
  return Message(std::string(key))
      .with_message("detail", Message("detail.recognition_failed").with_detail(failure.detail));
}

}  // namespace

std::expected<std::vector<OcrLine>, Message> ocr_recognize_bitmap(
    platform::TextRecognizer& engine, std::span<const std::uint8_t> bgra, std::uint32_t width,
    std::uint32_t height) {
  auto lines = engine.recognize(bgra, width, height);
  if (!lines) return std::unexpected(failure_message(lines.error()));
  for (OcrLine& line : *lines) {
    // Words go first, so the next pass also drops lines whose words were all blank.
    std::erase_if(line.words, [](const OcrWord& word) { return is_blank(word.text); });
  }
  std::erase_if(*lines, [](const OcrLine& line) { return line.words.empty(); });
  return std::move(*lines);
}

}  // namespace velno
