#pragma once
// The user's folders and interface language as the desktop reports them.
#include <filesystem>
#include <optional>
#include <string>

namespace velno::platform {

// Each returns nothing when the folder is not known or its name is not valid UTF-8.
std::optional<std::filesystem::path> user_config_dir();  // $XDG_CONFIG_HOME
std::optional<std::filesystem::path> user_data_dir();    // $XDG_DATA_HOME
std::optional<std::filesystem::path> user_cache_dir();   // $XDG_CACHE_HOME
std::optional<std::filesystem::path> temp_dir();
std::optional<std::filesystem::path> home_dir();
std::optional<std::filesystem::path> desktop_dir();

// The user's preferred interface language, the first entry of the desktop's
// language list (for example "ja_JP.UTF-8" or "C").
std::string preferred_language_name();

}  // namespace velno::platform
