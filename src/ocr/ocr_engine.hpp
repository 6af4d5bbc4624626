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

#include "ocr/ocr_word.hpp"
#include "platform/text_recognizer.hpp"

namespace velno {

using OcrEngine = std::unique_ptr<platform::TextRecognizer>;

// "ja" when `lang` has at least two bytes and begins with "ja" (so "ja-JP"),
// else "en" ("fr", "", "j").
std::string_view ocr_language_tag(std::string_view lang);

// The instruction shown when the language's data is missing; chosen by the
// language tag, not by the interface language.
std::string_view ocr_not_installed_text(std::string_view tag);

// The engine for `lang` with the traineddata files of `tessdata`. Errors: the
// not-installed text, or "OCRエンジンの作成に失敗しました: {e}".
std::expected<OcrEngine, std::string> create_ocr_engine(std::string_view lang,
                                                        const std::filesystem::path& tessdata);
// The same with the folder Tesseract is set up to read.
std::expected<OcrEngine, std::string> create_ocr_engine(std::string_view lang);

// How a job gets its engine; tests give their own.
using OcrEngineFactory = std::function<std::expected<OcrEngine, std::string>(std::string_view lang)>;

// The lines of one BGRA page image (blank words left out, and lines left
// without words; the other words as recognised, untrimmed). Errors:
// "OCR認識の開始に失敗しました: {e}", "OCR認識の完了に失敗しました: {e}",
// "OCR結果(行)の取得に失敗しました: {e}".
std::expected<std::vector<OcrLine>, std::string> ocr_recognize_bitmap(
    platform::TextRecognizer& engine, std::span<const std::uint8_t> bgra, std::uint32_t width,
    std::uint32_t height);

std::string ocr_err_recognize_start(std::string_view detail);
std::string ocr_err_recognize_complete(std::string_view detail);
std::string ocr_err_result_lines(std::string_view detail);

// The job's end when nothing was recognised on any page.
inline constexpr std::string_view kOcrNothingRecognised =
    "OCR でテキストが検出されませんでした。\n言語設定やスキャン画質を確認してください。";

}  // namespace velno
