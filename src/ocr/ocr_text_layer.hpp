#pragma once
// The invisible text layer: one text object per recognised word, drawn in
// text render mode 3 (selectable and searchable, never painted), placed at the
// lower-left corner of the word's box.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "ocr/ocr_progress.hpp"
#include "ocr/ocr_word.hpp"

namespace velno {

// Font size and origin (e, f) in points of a word on its page: the size is
// the box height scaled to the page, at least 4 pt. The page's rotation and
// box origin are not taken into account.
struct OcrWordPlacement {
  float font_size = 0;
  float e = 0;
  float f = 0;
};
OcrWordPlacement ocr_word_placement(const OcrWord& word, const OcrPageResult& page);

// The font of the text layer, embedded; "Helvetica" when it cannot be read or loaded.
inline constexpr const char* kOcrFontFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// The document with every result's words added and saved, reporting each
// result through `reporter`. A word that cannot be added is left out with one
// "[OCR] " line on standard error. Errors: the PDFium loader's text,
// "PDF読み込みに失敗しました: {e}", "ページ取得失敗 (page {n}): {e}",
// "OCR済みPDF保存失敗: {e}".
std::expected<std::vector<std::uint8_t>, std::string> write_ocr_text_layer(
    std::span<const std::uint8_t> document, const std::vector<OcrPageResult>& results,
    const OcrProgressReporter& reporter, const std::filesystem::path& font_file = kOcrFontFile);

}  // namespace velno
