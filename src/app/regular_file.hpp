#pragma once
// Reading a whole regular file without blocking on anything else a path may
// name: a pipe, a device or a folder is refused at once.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace velno {

// The file's bytes; on failure a message naming the file and the cause.
std::expected<std::vector<std::uint8_t>, std::string> read_regular_file(
    const std::filesystem::path& file);

}  // namespace velno
