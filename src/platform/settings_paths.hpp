#pragma once
// Where the program keeps its settings files and the browser control's data.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velno {

// velnoPDF/ under the user's configuration folder, else under the user's data
// folder, else under the current folder, else under ".".
std::filesystem::path settings_dir();

// The settings files hold a few hundred bytes; none of ours comes near this.
inline constexpr std::uint64_t kSettingsFileLimit = 64 * 1024;

// A settings file's text, or nothing when it is missing, unreadable, not a
// regular file (a FIFO, a device, a folder, or a link to one: refused before
// anything opens it) or larger than kSettingsFileLimit (refused from its size,
// without reading it). Nothing is reported: the caller starts with defaults.
std::optional<std::string> read_settings_file(const std::filesystem::path& path);

// velnoPDF/webview2 under the user's data folder, else under the temporary
// folder, else under the current folder.
std::filesystem::path webview_data_dir();

}  // namespace velno
