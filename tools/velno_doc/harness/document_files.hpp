#pragma once
// The document files a velno-doc subcommand reads and writes: IN is read
// whole (a regular file only), OUT is replaced whole, as the program's saves
// replace files.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "harness/velno_doc.hpp"

namespace velno::doc {

std::expected<std::vector<std::uint8_t>, Failure> read_document(const std::string& path);

// A failure reads as the program's "保存に失敗しました: {e}".
Outcome write_document(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace velno::doc
