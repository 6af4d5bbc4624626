#pragma once
// Small PDF files written by the tests themselves.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velno::testing {

struct FixturePage {
  float width = 612;
  float height = 792;
  int rotate = 0;
  std::string content;  // the page's content stream, e.g. "0 0 0 rg 0 0 100 100 re f"
};

// A document with exactly these pages (none gives an empty page tree).
std::vector<std::uint8_t> make_pdf(const std::vector<FixturePage>& pages);

// The same document protected with AES-256 and this user password.
std::vector<std::uint8_t> encrypt_pdf(const std::vector<std::uint8_t>& pdf, const std::string& user_password);

// A fresh, empty folder below the system's temporary folder.
std::filesystem::path make_temp_dir(const std::string& tag);

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace velno::testing
