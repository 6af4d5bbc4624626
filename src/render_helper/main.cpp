// velnopdf-render: the page helper process the program starts beside itself.
//
//   velnopdf-render --memory BYTES --time MILLISECONDS [--stack BYTES]
//
// The channel to the program is descriptor 3.
#include <charconv>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <string_view>

#include "platform/message_channel.hpp"
#include "render_helper/render_helper.hpp"

namespace {

bool read_number(std::string_view text, std::uint64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  velno::RenderHelperLimits limits;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    std::uint64_t value = 0;
    if (!read_number(argv[i + 1], value)) {
      std::cerr << "velnopdf-render: " << name << " needs a number\n";
      return 2;
    }
    if (name == "--memory") {
      limits.memory_bytes = value;
    } else if (name == "--time") {
      limits.wall_time = std::chrono::milliseconds(value);
    } else if (name == "--stack") {
      limits.operation_stack = value;
    } else {
      std::cerr << "velnopdf-render: unexpected argument " << name << '\n';
      return 2;
    }
  }
  return velno::serve_page_jobs(velno::platform::MessageChannel(velno::platform::UniqueFd(3)), limits);
}
