// Page text and fonts.
#include <utility>

#include "base/text_encoding.hpp"
#include "engine/pdfium_instance.hpp"

namespace velno {

PdfiumResult<std::string> PdfiumInstance::page_text_in_rect(const PdfiumPage& page,
                                                            PdfRect rect) const {
  pdfium::TextPage* text_page = functions_->FPDFText_LoadPage(page.handle_);
  if (text_page == nullptr) return std::unexpected(PdfiumError::failed("FPDFText_LoadPage"));
  std::string text;
  // The first call passes no buffer and only asks for the length in UTF-16 units; the second call
  // fills a buffer of that size.
  const int length = functions_->FPDFText_GetBoundedText(text_page, rect.left, rect.top,
                                                         rect.right, rect.bottom, nullptr, 0);
  if (length > 0) {
    std::u16string units(static_cast<std::size_t>(length), u'\0');
    const int written = functions_->FPDFText_GetBoundedText(
        text_page, rect.left, rect.top, rect.right, rect.bottom,
        reinterpret_cast<unsigned short*>(units.data()), length);
    // A count outside 1..length is read as no text, so the string ends up empty rather than
    // holding unwritten zeros.
    units.resize(static_cast<std::size_t>(written > 0 && written <= length ? written : 0));
    text = utf16_to_utf8(units);
  }
  // Both the empty and the filled path reach this call, so the text page is released before
  // returning.
  functions_->FPDFText_ClosePage(text_page);
  return text;
}

PdfiumResult<PdfiumFont> PdfiumInstance::load_standard_font(PdfiumDocument& document,
                                                            const std::string& name) const {
  pdfium::Font* font = functions_->FPDFText_LoadStandardFont(document.handle_, name.c_str());
  if (font == nullptr) return std::unexpected(PdfiumError::failed("FPDFText_LoadStandardFont"));
  // The document keeps the handle so that it closes the font; the returned PdfiumFont does not own
  // it and is tied to the document's lifetime.
  document.fonts_.push_back(font);
  return PdfiumFont{font};
}

PdfiumResult<std::pair<float, float>> PdfiumInstance::font_ascent_descent(PdfiumFont font, float size) const {
  float ascent = 0, descent = 0;
  if (!functions_->FPDFFont_GetAscent(font.handle, size, &ascent) ||
      !functions_->FPDFFont_GetDescent(font.handle, size, &descent)) {
    // A failure of either call is reported under the ascent call's name.
    return std::unexpected(PdfiumError::failed("FPDFFont_GetAscent"));
  }
  // The descent is returned negated: a reported descent of -2.5 comes back as 2.5.
  return std::pair{ascent, -descent};
}

PdfiumResult<float> PdfiumInstance::glyph_width(PdfiumFont font, std::uint32_t glyph, float size) const {
  float width = 0;
  if (!functions_->FPDFFont_GetGlyphWidth(font.handle, glyph, size, &width)) {
    return std::unexpected(PdfiumError::failed("FPDFFont_GetGlyphWidth"));
  }
  return width;
}

}  // namespace velno
