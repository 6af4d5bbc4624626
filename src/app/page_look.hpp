#pragma once
// The colour scheme the main window's page showed its first page in, and the
// desktop's appearance when that program started: kept between starts, so
// that the next start can stand in for the page in the scheme it will show,
// before the page has read its theme. A start whose desktop looks otherwise
// stands in for nothing; its page's scheme is kept for the next one.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velno {

struct PageLook {
  bool dark = false;
  std::string desktop;  // Toolkit::desktop_appearance()
  bool operator==(const PageLook&) const = default;
};

// page_look.json in velnoPDF/ under the user's cache folder, else under the data folder;
// empty (not kept) with neither.
std::filesystem::path page_look_path();

// Nothing when the file is missing, unreadable or not such a record.
std::optional<PageLook> read_page_look(const std::filesystem::path& path);
// Failures are ignored: the next start stands in for nothing.
void write_page_look(const std::filesystem::path& path, const PageLook& look);

// `kept` becomes `now`, written to `file` when it differs (and `file` is not empty).
void keep_page_look(std::optional<PageLook>& kept, const PageLook& now, const std::filesystem::path& file);

// The scheme the page will show under the desktop's appearance `desktop`:
// the remembered one, when the desktop looked the same then.
std::optional<bool> expected_dark(const std::optional<PageLook>& remembered, std::string_view desktop);

}  // namespace velno
