/*
 * Turns a request payload into a PrintRequest, reading each field with a default and matching
 * words with is_word. Missing or unknown words fall back to colour, no duplex, portrait, fit and
 * centred, and the page selection keeps its default.
 */
#include "print/print_request.hpp"

#include "base/payload.hpp"

namespace velno {

bool print_in_color(Payload& p) { return !is_word(p.text_or("mode", ""), "bw"); }

PrintRequest read_print_request(Payload& p) {
  PrintRequest r;
  r.mode = print_in_color(p) ? PrintMode::color : PrintMode::bw;
  const std::string duplex = p.text_or("duplex", "off");
  r.duplex = is_word(duplex, "long")    ? DuplexMode::long_edge
             : is_word(duplex, "short") ? DuplexMode::short_edge
                                        : DuplexMode::off;
  r.printer = p.text_or("printer", "");
  r.devmode_b64 = p.text("devmodeB64");
  const std::optional<std::uint64_t> copies = p.whole("copies");
  // Zero or missing copies give 1, and anything from 999 up gives 999, so 1500 prints 999 copies.
  r.copies = !copies || *copies == 0 ? std::uint16_t{1}
             : *copies >= 999        ? std::uint16_t{999}
                                     : static_cast<std::uint16_t>(*copies);
  r.orientation = is_word(p.text_or("orientation", ""), "landscape") ? PageOrientation::landscape
                                                                     : PageOrientation::portrait;
  const std::string pages_mode = p.text_or("pagesMode", "all");
  const std::uint32_t current = p.page_number("currentPage");
  const std::uint32_t from = p.count_or("from", 1);
  // A missing "to" repeats "from", so from=3 alone selects page 3 only. For a range, both values
  // go through at_least_one.
  const std::uint32_t to = p.count_or("to", from);
  if (is_word(pages_mode, "current")) {
    r.pages = {.kind = PageSelection::Kind::current, .current_page = current};
  } else if (is_word(pages_mode, "range")) {
    r.pages = {.kind = PageSelection::Kind::range, .from = at_least_one(from), .to = at_least_one(to)};
  }
  r.from_print_window = p.flag("fromPrintWindow");
  const std::optional<float> width = p.measure("autoSelectPaperWidthPt");
  const std::optional<float> height = p.measure("autoSelectPaperHeightPt");
  // Both sizes must be present and positive, or auto_select_paper stays unset.
  if (width && height && *width > 0.0f && *height > 0.0f) r.auto_select_paper = {{*width, *height}};
  const std::string scale = p.text_or("scaleMode", "fit");
  // Both "actual" and "actual-size" choose actual size, and every other word chooses fit.
  r.scale_mode = is_word(scale, "actual") || is_word(scale, "actual-size") ? PrintScaleMode::actual
                                                                            : PrintScaleMode::fit;
  const std::string placement = p.text_or("placement", "center");
  r.placement = is_word(placement, "top")      ? PrintPlacement::top
                : is_word(placement, "bottom") ? PrintPlacement::bottom
                : is_word(placement, "left")   ? PrintPlacement::left
                : is_word(placement, "right")  ? PrintPlacement::right
                                               : PrintPlacement::center;
  return r;
}

}  // namespace velno
