#pragma once
// What the text layer's writing needs, as the bytes of a document operation
// (DocumentOperationKind::add_text_layer): the font cut, when there is one,
// and the recognised pages' results. The program writes them; the page
// helper, which adds the words with PDFium, reads them.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/ocr_word.hpp"
#include "ocr/ocr_layer_font.hpp"

namespace velno {

struct OcrLayerWriting {
  std::optional<OcrLayerFont> font;  // none: the words are written in Helvetica
  std::vector<OcrPageResult> results;
};

std::vector<std::uint8_t> encode_ocr_layer_writing(const OcrLayerWriting& writing);
// None when the bytes are damaged (cut short, too long, or not what was written).
std::optional<OcrLayerWriting> decode_ocr_layer_writing(std::span<const std::uint8_t> bytes);

}  // namespace velno
