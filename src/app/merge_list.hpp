#pragma once
// The merge window's list of files and the files its page is still sending.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/message.hpp"

namespace velno {

// One file of the merge list. The bytes never change once the file is in the
// list, so a merge job shares them instead of copying them.
struct MergeFile {
  std::string name;  // shown to the user and used in merge messages
  std::shared_ptr<const std::vector<std::uint8_t>> data;
};

// A file the merge page sends in chunks; it joins the list with its last chunk.
struct PendingMergeUpload {
  std::string name;  // trimmed
  std::vector<std::uint8_t> buffer;
};

// A file dropped on the merge window, read on a job's thread; the drops join
// the list in the order they were dropped, each once it and those before it
// are read.
struct PendingMergeDrop {
  std::uint64_t drop = 0;  // the program's count of drops when it was dropped
  bool read = false;       // its read has ended, with bytes or a failure
  std::string name;
  std::filesystem::path path;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  Message failure;
};
using PendingMergeDrops = std::deque<PendingMergeDrop>;

// Uploads by their trimmed id.
using MergeUploads = std::map<std::string, PendingMergeUpload, std::less<>>;

}  // namespace velno
