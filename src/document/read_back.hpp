#pragma once
// A new document read back before it replaces anything: reopened as the
// program will open it (with the protection it was written with) and every
// page's content decoded. A writer that damages what it writes (a
// protection written with a key of no length, a stream cut short) is caught
// here, before the damaged file becomes the document or is written to disk.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "base/message.hpp"

namespace velno {

// A document the new one was made from, for what was damaged already.
struct ReadBackSource {
  std::span<const std::uint8_t> bytes;
  std::optional<std::string> password;
};

// Reopens `result` (with `password` when one is given and it opens it, else
// without) and decodes the content of every page. Pages whose content does
// not decode are a failure, unless the sources had as many such pages
// themselves (they are looked at only then): an edit does not refuse a
// document for the damage it came with.
// Errors: rt.result_unreadable_detail (it does not open),
// rt.result_page_unreadable (the first such page).
std::expected<void, Message> check_reads_back(std::span<const std::uint8_t> result,
                                                  const std::optional<std::string>& password,
                                                  std::span<const ReadBackSource> sources);

}  // namespace velno
