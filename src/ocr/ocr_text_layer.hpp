#pragma once
// The invisible text layer: the recognised lines written as text in render
// mode 3 (selectable and searchable, never painted), laid out as
// ocr_line_layout.hpp says and written as document/ocr_layer_content.hpp
// says, in IPA Gothic or IPA P Gothic (below) cut down to the characters the document's
// layer uses, one cut per document, or in Helvetica when neither can be read
// or cut (named, not embedded; each character a code of its own that reads
// back as that character, also where Helvetica has no glyph for it). The font
// is cut in the caller's process; the layer is laid over the pages in a page
// helper (a document operation of HelperJobs), each page's own content kept
// as it was.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ocr_word.hpp"
#include "helper_client/helper_jobs.hpp"
#include "ocr/ocr_progress.hpp"

namespace velno {

// The fonts of the text layer, embedded. A layer whose text holds Japanese
// is set in IPA Gothic, whose Japanese characters are all a whole em wide and
// its Latin ones half an em, as Japanese documents set them; one without is
// set in IPA P Gothic, whose Latin letters are about as wide as a
// proportional face sets them, so that each word needs little spreading over
// its box. A font that cannot be read or cut gives way to the other, then to
// "Helvetica".
inline constexpr const char* kOcrFontFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
inline constexpr const char* kOcrLatinFontFile = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";
struct OcrLayerFontFiles {
  std::filesystem::path japanese = kOcrFontFile;
  std::filesystem::path latin = kOcrLatinFontFile;
};

// The document (free of any password) with every result's lines added and
// saved, reporting each result through `reporter`. Errors: the PDFium
// loader's text, rt.pdf_read_failed_detail_alt, rt.page_get_failed_page,
// rt.ocr_pdf_save_failed_detail, and the page helper's stops (time, memory,
// crash).
std::expected<std::vector<std::uint8_t>, Message> write_ocr_text_layer(
    HelperJobs& jobs, const JobDocument& document, const std::vector<OcrPageResult>& results,
    const OcrProgressReporter& reporter, const OcrLayerFontFiles& fonts = {});

}  // namespace velno
