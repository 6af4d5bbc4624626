#pragma once
// Replacing a file whole, so that a reader never sees it half-written: the
// bytes go to a new file in the same folder, which is then renamed over it.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace velno {

// Writes `bytes` to `path`, replacing any file there. On failure the previous
// file is untouched and the message names the file and the cause.
std::expected<void, std::string> replace_file(const std::filesystem::path& path,
                                              std::span<const std::uint8_t> bytes);
std::expected<void, std::string> replace_file(const std::filesystem::path& path, std::string_view text);

// Reads a whole file.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

}  // namespace velno
