/*
 * Reads the MemAvailable line of /proc/meminfo and converts its kB figure to bytes; a missing
 * file, line or unit gives none.
 */
#include "platform/available_memory.hpp"

#include <fstream>
#include <sstream>
#include <string>

namespace velno::platform {

std::optional<std::uint64_t> available_memory_bytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    // 13 is the length of "MemAvailable:".
    std::istringstream fields(line.substr(13));
    std::uint64_t kib = 0;
    std::string unit;
    if (fields >> kib >> unit && unit == "kB") return kib * 1024;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace velno::platform
