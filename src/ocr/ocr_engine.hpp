#pragma once
// The recognition engine for a job: the language rule, the texts for a
// language that is not installed, and one page image recognised into words.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ocr_word.hpp"
#include "platform/text_recognizer.hpp"

#include "base/message.hpp"

namespace velno {

using OcrEngine = std::unique_ptr<platform::TextRecognizer>;

// "ja" when `lang` has at least two bytes and begins with "ja" (so "ja-JP"),
// else "en" ("fr", "", "j").
std::string_view ocr_language_tag(std::string_view lang);

// The engine for `lang` with the traineddata files of `tessdata`. Errors: the
// language's not-installed text (rt.ocr_japanese_missing or
// rt.ocr_english_missing), or
// rt.ocr_engine_failed_detail.
std::expected<OcrEngine, Message> create_ocr_engine(std::string_view lang,
                                                        const std::filesystem::path& tessdata);
// The same with the folder Tesseract is set up to read.
std::expected<OcrEngine, Message> create_ocr_engine(std::string_view lang);

// How a job gets its engine; tests give their own.
using OcrEngineFactory = std::function<std::expected<OcrEngine, Message>(std::string_view lang)>;

// The lines of one BGRA page image (blank words left out, and lines left
// without words; the other words as recognised, untrimmed). Errors:
// rt.ocr_start_failed_detail, rt.ocr_finish_failed_detail,
// rt.ocr_lines_failed_detail, Tesseract's words their detail.
std::expected<std::vector<OcrLine>, Message> ocr_recognize_bitmap(
    platform::TextRecognizer& engine, std::span<const std::uint8_t> bgra, std::uint32_t width,
    std::uint32_t height);


}  // namespace velno
