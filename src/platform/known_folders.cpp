/*
 * Wraps GLib's lookups of the user's standard folders and language list. Each folder name becomes
 * a path only once it is known to be present, non-empty and valid UTF-8. The program's own folder
 * is read from the /proc/self/exe link instead.
 */
#include "platform/known_folders.hpp"

#include <glib.h>

namespace velno::platform {
namespace {

std::optional<std::filesystem::path> checked(const char* name) {
  // An empty name counts as unknown, just as a null one does.
  if (name == nullptr || *name == '\0') return std::nullopt;
  if (!g_utf8_validate(name, -1, nullptr)) return std::nullopt;
  return std::filesystem::path(name);
}

}  // namespace

std::optional<std::filesystem::path> user_config_dir() { return checked(g_get_user_config_dir()); }
std::optional<std::filesystem::path> user_data_dir() { return checked(g_get_user_data_dir()); }
std::optional<std::filesystem::path> user_cache_dir() { return checked(g_get_user_cache_dir()); }
std::optional<std::filesystem::path> temp_dir() { return checked(g_get_tmp_dir()); }
std::optional<std::filesystem::path> home_dir() { return checked(g_get_home_dir()); }
std::optional<std::filesystem::path> desktop_dir() {
  return checked(g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP));
}

std::string preferred_language_name() {
  const gchar* const* names = g_get_language_names();
  // With no list, or an empty one, the plain "C" locale name is returned.
  if (names == nullptr || names[0] == nullptr) return "C";
  return names[0];
}

std::optional<std::filesystem::path> program_folder() {
  std::error_code error;
  // The error_code overload reports a failure, such as a missing /proc, through `error` instead of
  // throwing.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !program.has_parent_path()) return std::nullopt;
  return program.parent_path();
}

}  // namespace velno::platform
