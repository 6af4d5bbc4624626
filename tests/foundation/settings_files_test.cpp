// The two settings files as a damaged disk or another program may leave
// them: whatever stands at their names, start-up reads them at once, reads
// little, and starts with the defaults when they are unusable.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/window_state.hpp"
#include "platform/settings_paths.hpp"
#include "print/print_profiles.hpp"
#include "../common/test_folder.hpp"

namespace velno {
namespace {

namespace fs = std::filesystem;

// The size a settings file may reach; the case names call it 64 KiB.
constexpr std::size_t kLimit = kSettingsFileLimit;

// Bytes the process has read from files so far.
std::uint64_t bytes_read() {
  // Linux's per-process I/O counters. rchar counts every byte passed through read calls, including
  // reads from pipes and devices, not only disk reads.
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    // Gives 0 when the counter cannot be read, so the later differences still compute.
    if (key == "rchar:") return value;
  }
  return 0;
}

long peak_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is a peak in kilobytes on Linux, so a difference shows only growth beyond the
  // earlier peak.
  return usage.ru_maxrss;
}

void write_repeated(const fs::path& path, char c, std::size_t count) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Written in pieces of at most 1 MiB, so 100 MiB is never held in memory at once.
  const std::string block(1 << 20, c);
  for (std::size_t left = count; left > 0;) {
    const std::size_t n = std::min(left, block.size());
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
}

// `text` followed by white space up to `size` bytes: valid JSON of that size.
void write_padded(const fs::path& path, const std::string& text, std::size_t size) {
  // Trailing spaces keep the JSON valid at any size; size must be at least text.size(). With size
  // kLimit + 1, valid JSON lies one byte over the limit.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text << std::string(size - text.size(), ' ');
}

const std::string kPlacement = R"({"x": 120, "y": 80, "width": 1024, "height": 700})";
// The values kPlacement holds. The loaders' results are compared with these.
const WindowPlacement kPlaced{120.0, 80.0, 1024.0, 700.0, false};
const std::string kProfiles = R"({"bw": null, "color": {"printer_name": "P", "devmode_b64": "QQ=="}})";
// A null "bw" entry loads as nullopt.
const print::PrintProfiles kStored{std::nullopt, print::StoredPrintProfile{"P", "QQ=="}};

class SettingsFiles : public testing::TestFolder {};

TEST_F(SettingsFiles, WhateverStandsThereIsReadAtOnceAndLittle) {
  // One hundred megabytes of "[", shared by the cases that link to it.
  const fs::path brackets = dir_ / "brackets";
  // 100 MiB (100 << 20 bytes), written once; each case that uses it hard-links to it instead of
  // writing it again.
  write_repeated(brackets, '[', std::size_t{100} << 20);

  struct Case {
    const char* what;
    std::function<void(const fs::path&, const std::string& valid)> make;
    bool usable;
  };
  const Case cases[] = {
      {"100 MB of [", [&](const fs::path& p, const std::string&) { fs::create_hard_link(brackets, p); }, false},
      {"64 KiB + 1 of valid JSON", [](const fs::path& p, const std::string& v) { write_padded(p, v, kLimit + 1); },
       false},
      {"64 KiB of valid JSON", [](const fs::path& p, const std::string& v) { write_padded(p, v, kLimit); }, true},
      {"nested deep within 64 KiB", [](const fs::path& p, const std::string& v) {
         // The placement without its closing brace, plus a "deep" key nested 30000 levels, then
         // closed: short enough to fit the limit, but expected to be refused for its depth.
         std::ofstream(p) << v.substr(0, v.size() - 1) << R"(, "deep": )" << std::string(30000, '[')
                          << std::string(30000, ']') << '}';
       }, false},
      {"truncated within 64 KiB", [](const fs::path& p, const std::string&) { write_repeated(p, '[', kLimit); },
       false},
      {"a FIFO", [](const fs::path& p, const std::string&) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
      {"a link to /dev/zero", [](const fs::path& p, const std::string&) { fs::create_symlink("/dev/zero", p); },
       false},
      {"a link to a FIFO", [&](const fs::path& p, const std::string&) {
         // The FIFO lies beside the link, which is the name the loader opens.
         const fs::path fifo = p.string() + ".fifo";
         ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
         fs::create_symlink(fifo, p);
       }, false},
      {"a directory", [](const fs::path& p, const std::string&) { fs::create_directory(p); }, false},
      {"a link to a regular file", [](const fs::path& p, const std::string& v) {
         // A regular file with valid contents; the loader follows the link to it and is expected
         // to use it.
         std::ofstream(p.string() + ".real") << v;
         fs::create_symlink(p.string() + ".real", p);
       }, true},
  };
  struct File {
    const char* name;
    std::string valid;
    // True when the load gave what `valid` holds, false when the defaults.
    std::function<std::optional<bool>(const fs::path&)> load;
  };
  // For each file, the load gives true for the stored values, false for the defaults, and nullopt
  // for anything else.
  const File files[] = {
      {"window_state.json", kPlacement,
       [](const fs::path& p) -> std::optional<bool> {
         const auto got = load_window_placement_from(p);
         // An empty placement means the defaults.
         if (!got) return false;
         return got == kPlaced ? std::optional(true) : std::nullopt;
       }},
      {"print_profiles.json", kProfiles,
       [](const fs::path& p) -> std::optional<bool> {
         const auto got = print::load_print_profiles_from(p);
         // The defaults are an empty PrintProfiles.
         if (got == print::PrintProfiles{}) return false;
         return got == kStored ? std::optional(true) : std::nullopt;
       }},
  };
  for (const File& file : files) {
    for (const Case& c : cases) {
      const std::string what = std::string(file.name) + ", " + c.what;
      // The case's index keeps each case and file in a folder of its own, such as
      // "3-window_state.json", so the same file name can be used every time.
      const fs::path folder = dir_ / (std::to_string(&c - cases) + "-" + file.name);
      fs::create_directories(folder);
      const fs::path path = folder / file.name;
      c.make(path, file.valid);

      // Counters are taken just before the load, so only its own reads and growth are measured.
      const std::uint64_t read_before = bytes_read();
      const long peak_before = peak_kib();
      // Run apart, so that a read that waits for a writer fails the case
      // instead of holding the test.
      std::packaged_task<std::optional<bool>()> load([load = file.load, path] { return load(path); });
      std::future<std::optional<bool>> loaded = load.get_future();
      // The task holds copies of the loader and path, so a thread left blocked on a FIFO outlives
      // the loop without using its locals.
      std::thread(std::move(load)).detach();
      // Thirty seconds bound a read that waits for a writer; the thread stays blocked, but the
      // test goes on to fail.
      ASSERT_EQ(loaded.wait_for(std::chrono::seconds(30)), std::future_status::ready) << what << ": the read waits";
      const std::optional<bool> got = loaded.get();
      ASSERT_TRUE(got.has_value()) << what << ": neither the file's values nor the defaults";
      EXPECT_EQ(*got, c.usable) << what;
      // At most the limit and one byte, besides this count's own read.
      EXPECT_LE(bytes_read() - read_before, kLimit + 1 + 1024) << what;
      // Peak memory may grow by less than 8 MiB (8 × 1024 KiB), so the 100 MiB file is never read
      // whole.
      EXPECT_LT(peak_kib() - peak_before, 8 * 1024) << what;
    }
  }
}

// A file refused for its size or its form does not block saving; the save writes over it, and the
// next load reads the new values.
TEST_F(SettingsFiles, AFileUnusableForItsSizeIsReplacedByTheNextSave) {
  const fs::path state = dir_ / "window_state.json";
  // Valid JSON, but one byte over the limit, so the load refuses it.
  write_padded(state, kPlacement, kLimit + 1);
  ASSERT_FALSE(load_window_placement_from(state));
  save_window_placement_to(state, kPlaced);
  EXPECT_EQ(load_window_placement_from(state), kPlaced);

  const fs::path profiles = dir_ / "print_profiles.json";
  // Brackets that never close, within the limit: the load falls back to the defaults.
  write_repeated(profiles, '[', kLimit);
  ASSERT_EQ(print::load_print_profiles_from(profiles), print::PrintProfiles{});
  ASSERT_TRUE(print::save_print_profiles_to(profiles, kStored));
  EXPECT_EQ(print::load_print_profiles_from(profiles), kStored);
}

}  // namespace
}  // namespace velno
