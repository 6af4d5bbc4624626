/*
 * Writes the recognised pages' invisible text layer into the document. The layer's font is cut
 * here, in this process, down to the characters the layout will write. The cut font, or none, goes
 * with the results to a page-helper document operation that adds the layer and saves the document,
 * reporting each written page through the progress reporter.
 */
#include "ocr/ocr_text_layer.hpp"

#include "i18n/wording.hpp"

#include <algorithm>
#include <optional>

#include "base/atomic_file.hpp"
#include "helper_wire/ocr_layer_wire.hpp"
#include "ocr/ocr_layer_font.hpp"
#include "ocr/ocr_line_layout.hpp"

namespace velno {
namespace {

// The layer's font cut down to the results' characters; none when neither
// font can be read or cut.
std::optional<OcrLayerFont> cut_layer_font(const OcrLayerFontFiles& fonts, const std::vector<OcrPageResult>& results) {
  const std::set<char32_t> characters = ocr_layer_characters(results);
  const bool japanese = std::ranges::any_of(characters, is_japanese_character);
  // When any character of the layer is Japanese the Japanese font file is tried first, otherwise
  // the Latin one is; a file that cannot be read or cut falls through to the other.
  for (const std::filesystem::path& font_file : {japanese ? fonts.japanese : fonts.latin, japanese ? fonts.latin : fonts.japanese}) {
    auto file = read_file(font_file);
    if (!file) continue;
    const auto* data = reinterpret_cast<const std::uint8_t*>(file->data());
    if (auto cut = make_ocr_layer_font({data, file->size()}, characters)) return std::move(*cut);
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, Message> write_ocr_text_layer(
    HelperJobs& jobs, const JobDocument& document, const std::vector<OcrPageResult>& results,
    const OcrProgressReporter& reporter, const OcrLayerFontFiles& fonts) {
  // An empty optional here leaves the layer to the named, unembedded fallback face instead of an
  // embedded cut.
  const OcrLayerWriting writing{cut_layer_font(fonts, results), results};
  auto written = jobs.edit_document(document, document_operation<DocumentOperationKind::add_text_layer>(writing),
                                    [&reporter](std::uint32_t done) { reporter.page_written(done); });
  if (!written) return std::unexpected(std::move(written.error().message));
  return std::move(written->bytes);
}

}  // namespace velno
