/*
 * Builds the settings and browser-data folder paths from the user's folders, with a chain of
 * fallbacks. Reads a settings file through a size-capped regular-file reader and turns any failure
 * into an empty result.
 */
#include "platform/settings_paths.hpp"

#include <system_error>

#include "base/app_info.hpp"
#include "platform/known_folders.hpp"
#include "platform/regular_file.hpp"

namespace velno {
namespace {

std::filesystem::path current_dir_or_dot() {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  // current_path can fail (its folder removed, for one). "." then stands in, so callers always get
  // a path.
  return ec ? std::filesystem::path(".") : cwd;
}

}  // namespace

std::filesystem::path settings_dir() {
  auto base = platform::user_config_dir();
  if (!base) base = platform::user_data_dir();
  return (base ? *base : current_dir_or_dot()) / kAppName;
}

std::optional<std::string> read_settings_file(const std::filesystem::path& path) {
  auto bytes = platform::read_regular_file_up_to(path, kSettingsFileLimit);
  if (!bytes) return std::nullopt;
  // The bytes are copied unchanged, with no check of their encoding.
  return std::string(bytes->begin(), bytes->end());
}

std::filesystem::path webview_data_dir() {
  auto base = platform::user_data_dir();
  if (!base) base = platform::temp_dir();
  return (base ? *base : current_dir_or_dot()) / kAppName / "webview2";
}

}  // namespace velno
