/*
 * Builds the benchmarks' scanned documents. Each page is 36 lines of known prose, drawn as a
 * test-fixture page and made into a one-page scanned PDF, and the pages are joined into one
 * document.
 */
#include "scanned_prose.hpp"

#include "ocr/ocr_text_layer.hpp"
#include "pdf_fixture.hpp"

namespace velno::bench {

testing::DrawnPage prose_page(bool japanese, int page) {
  const char* const english[] = {"The quick brown fox jumps over the lazy dog near the river bank.",
                                 "Recognition turns scanned pages into searchable documents again.",
                                 "Invoice number 4711 was paid on the third of March by transfer.",
                                 "Please keep this letter together with the enclosed statement."};
  const char* const japanese_lines[] = {"日本語の文書を認識して検索できるようにします。",
                                        "請求書番号と金額を確認してください。",
                                        "この書類は大切に保管してください。",
                                        "スキャンした画像から文字を読み取ります。"};
  testing::DrawnPage drawn;
  // Japanese lines are drawn with the OCR text layer's font file; English pages leave font_file
  // unset.
  if (japanese) drawn.font_file = kOcrFontFile;
  for (int line = 0; line < 36; ++line) {
    const int pick = (line + page) % 4;
    drawn.words.push_back({japanese ? japanese_lines[pick] : english[pick], 54, 740.0f - 19.0f * static_cast<float>(line), 12});
  }
  return drawn;
}

std::vector<std::uint8_t> scanned_document(bool japanese, int pages) {
  std::vector<std::vector<std::uint8_t>> scans;
  for (int p = 0; p < pages; ++p) scans.push_back(testing::make_scanned_pdf(prose_page(japanese, p)));
  return fixture::join_pdfs(scans);
}

}  // namespace velno::bench
