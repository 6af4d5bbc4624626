/*
 * Stores the page look as a small JSON object holding a boolean "dark" and a string "desktop".
 * read_page_look rejects anything that does not have exactly that shape. keep_page_look writes
 * only when the look changed. expected_dark gives an answer only when the stored desktop string
 * equals the current one.
 */
#include "app/page_look.hpp"

#include <nlohmann/json.hpp>

#include <system_error>

#include "base/app_info.hpp"
#include "base/atomic_file.hpp"
#include "platform/known_folders.hpp"
#include "platform/settings_paths.hpp"

namespace velno {

std::filesystem::path page_look_path() {
  auto base = platform::user_cache_dir();
  if (!base) base = platform::user_data_dir();
  // With neither folder the look is not kept (an empty path): never in the
  // folder the program happened to be started in.
  if (!base) return {};
  return *base / kAppName / "page_look.json";
}

std::optional<PageLook> read_page_look(const std::filesystem::path& path) {
  const std::optional<std::string> text = read_settings_file(path);
  if (!text) return std::nullopt;
  // Parsing with exceptions turned off gives a discarded value for bad text. That value is not an
  // object, so the function returns nothing.
  const nlohmann::json value = nlohmann::json::parse(*text, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  const auto dark = value.find("dark");
  const auto desktop = value.find("desktop");
  if (dark == value.end() || !dark->is_boolean() || desktop == value.end() || !desktop->is_string()) {
    return std::nullopt;
  }
  return PageLook{dark->get<bool>(), desktop->get<std::string>()};
}

void write_page_look(const std::filesystem::path& path, const PageLook& look) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  nlohmann::ordered_json value;
  value["dark"] = look.dark;
  value["desktop"] = look.desktop;
  (void)replace_file(path, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void keep_page_look(std::optional<PageLook>& kept, const PageLook& now, const std::filesystem::path& file) {
  // Comparing first means the same look reported again causes no second write.
  if (kept == now) return;
  kept = now;
  if (!file.empty()) write_page_look(file, now);
}

std::optional<bool> expected_dark(const std::optional<PageLook>& remembered, std::string_view desktop) {
  if (!remembered || remembered->desktop != desktop) return std::nullopt;
  return remembered->dark;
}

}  // namespace velno
