#pragma once
// Writing a file whole, so that a reader never sees it half-written: the bytes
// go to a new file of a short name of its own in the same folder (so that any
// name the folder takes can be written), which is then renamed into place.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/message.hpp"

namespace velno {

// Writes `bytes` to `path`, replacing any regular file there. A replaced file
// keeps its permission bits (a new file gets the usual mode under the umask);
// when `path` is a symbolic link, the file it leads to is replaced and the link
// stays. What is not a regular file (a FIFO, a device, a folder) and a
// read-only file are refused before anything is written. On failure the
// previous file is untouched and the message names `path` and the cause (the
// system's words its detail).
std::expected<void, Message> replace_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
std::expected<void, Message> replace_file(const std::filesystem::path& path, std::string_view text);

// Why create_new_file failed; `exists` tells a name that is taken (also when
// the file appeared while the bytes were being written) from other failures,
// and `writing` a file that was created but whose bytes could not be written
// out (a full disk) from one that could not be created at all.
struct CreateFileError {
  bool exists = false;
  Message message;
  bool writing = false;
};

// Writes `bytes` to `path` only when nothing is there: the name is never
// replaced, and a failure leaves nothing behind. The file gets the usual mode
// under the umask.
std::expected<void, CreateFileError> create_new_file(const std::filesystem::path& path,
                                                     std::span<const std::uint8_t> bytes);

namespace detail {
// The last step of create_new_file where the file system refuses the
// no-replace rename: links `temp` under `path` (refused when the name is
// taken) and removes `temp` in every case.
std::expected<void, CreateFileError> link_new_file(const std::filesystem::path& temp,
                                                   const std::filesystem::path& path);
}  // namespace detail

// Reads a whole file.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

}  // namespace velno
