#pragma once
// Content laid over pages of a whole PDF file (the recognised text layer):
// each page named gets one content stream more after its own, which is
// wrapped in q … Q so that nothing its own content leaves set (a transform, a
// colour, a clip) reaches the new one, and the font the new content is set
// in, in its resources under a name none of its resources has yet. The font
// is written once and shared by every page.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/font_measures.hpp"
#include "helper_client/helper_jobs.hpp"

#include "base/message.hpp"

namespace velno {

// A font written as a CID-keyed TrueType font: two-byte codes (Identity-H),
// each read back through `to_unicode` and as wide as `advances` says;
// embedded when `file` holds it, each code then reaching its glyph through
// `cid_to_gid`, else named only (readers find a face of that name, or one of
// their own).
struct OverlayFont {
  std::string_view name;                     // its PostScript name
  std::span<const std::uint8_t> file;        // the TrueType file; empty: not embedded
  std::string_view to_unicode;               // a ToUnicode CMap of the codes
  std::span<const std::uint8_t> cid_to_gid;  // two bytes a code, big-endian, code 0 first
  std::span<const float> advances;           // each code's advance in em, code 0 first
  FontMeasures measures;
};

// The content laid over page `index` (0-based), naming the font as
// `font_name` (a resource name, slash first).
using OverlayContent = std::function<std::string(std::uint32_t index, std::string_view font_name)>;

struct OverlayFailure {
  enum class Stage : std::uint8_t { open, page, save };
  Stage stage = Stage::open;
  std::uint32_t page = 0;  // the page (0-based) that is not there, at Stage::page
  std::string message;
  Message reason;  // the program's words for it, the libraries' as their detail
};

// `pdf` (opened with `password` when one is given) with the content for each
// of `pages`, in that order, saved as it was protected. `steps` hears the
// page count once the document is open, then each page done (counted from 1).
std::expected<std::vector<std::uint8_t>, OverlayFailure> add_page_overlays(
    std::span<const std::uint8_t> pdf, const std::optional<std::string>& password, const OverlayFont& font,
    std::span<const std::uint32_t> pages, const OverlayContent& content, const OperationSteps& steps = {});

}  // namespace velno
