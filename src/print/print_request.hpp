#pragma once
// What a print is asked for: the payload of the page's "print" message.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace velno {

class Payload;

enum class PrintMode : std::uint8_t { bw, color };
enum class DuplexMode : std::uint8_t { off, long_edge, short_edge };
enum class PageOrientation : std::uint8_t { portrait, landscape };
enum class PrintScaleMode : std::uint8_t { fit, actual };
enum class PrintPlacement : std::uint8_t { center, top, bottom, left, right };

struct PageSelection {
  enum class Kind : std::uint8_t { all, current, range };
  Kind kind = Kind::all;
  std::uint32_t current_page = 1;  // kind == current
  std::uint32_t from = 1;          // kind == range
  std::uint32_t to = 1;            // kind == range
  bool operator==(const PageSelection&) const = default;
};

// Payload of the page's "print" message.
struct PrintRequest {
  PrintMode mode = PrintMode::color;
  DuplexMode duplex = DuplexMode::off;
  std::string printer;
  std::optional<std::string> devmode_b64;
  std::uint16_t copies = 1;  // 1..999
  PageOrientation orientation = PageOrientation::portrait;
  PageSelection pages;
  bool from_print_window = false;
  std::optional<std::pair<float, float>> auto_select_paper;  // width, height in points
  PrintScaleMode scale_mode = PrintScaleMode::fit;
  PrintPlacement placement = PrintPlacement::center;
  bool operator==(const PrintRequest&) const = default;
};

// The print colour mode of a payload's "mode": `bw` only for the word "bw".
bool print_in_color(Payload& payload);

// The request a "print" message's payload asks for, every member read with
// its default when it is absent or unusable (copies kept to 1..999).
PrintRequest read_print_request(Payload& payload);

}  // namespace velno
