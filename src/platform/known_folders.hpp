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

// The folder of the running program, beside which its helper program, its
// modules and its assets are; nothing when the system does not say. (Any
// name: it is only joined with other names and opened.)
std::optional<std::filesystem::path> program_folder();

// The user's preferred interface language, the first entry of the desktop's
// language list (for example "ja_JP.UTF-8" or "C").
std::string preferred_language_name();

}  // namespace velno::platform
