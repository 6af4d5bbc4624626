/*
 * Loads and saves the main window's placement file. Loading reads it as a settings file, parses it
 * strictly, with a parser callback that flags duplicate keys and nested values, and then checks
 * the numbers, dropping unusable pairs. Saving writes a fixed-form text and hands it to
 * replace_file, which writes a temporary file beside the target and renames it over. Failures on
 * load give nothing; failures on save are only printed, never returned.
 */
#include "app/window_state.hpp"

#include <charconv>
#include <cmath>
#include <iostream>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/atomic_file.hpp"
#include "i18n/wording.hpp"
#include "platform/settings_paths.hpp"

namespace velno {
namespace {

using nlohmann::json;

// Reads one of the four numbers: absent for a missing member or null.
bool read_number(const json& object, const char* key, std::optional<double>& out) {
  // Returns false only for a present member that is not a number, such as a string or a boolean,
  // which rejects the whole file; a missing member or null leaves `out` untouched.
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_number()) return false;
  out = it->get<double>();
  return true;
}

// Absent or non-finite values are written as null. Integral results get ".0", so 800 is written as
// "800.0", while "1e+20" is kept as it is because it has an exponent.
std::string format_number(const std::optional<double>& value) {
  if (!value || !std::isfinite(*value)) return "null";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *value);
  std::string text(buffer, end);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// Dereferences both sizes, so it must only be called when width and height are both present.
bool usable_size(const WindowPlacement& p) {
  return std::isfinite(*p.width) && std::isfinite(*p.height) && *p.width >= 100.0 && *p.height >= 100.0;
}

}  // namespace

std::filesystem::path window_state_path() { return settings_dir() / "window_state.json"; }

std::optional<WindowPlacement> parse_window_placement(std::string_view text) {
  // The callback cannot stop the parse with a reason, so it reports through these flags, which are
  // checked after parsing.
  bool duplicate = false;
  bool too_deep = false;
  std::set<std::string> seen;
  json::parser_callback_t watch = [&](int depth, json::parse_event_t event, json& parsed) {
    using E = json::parse_event_t;
    if (event == E::key && depth == 1) {
      // Depth 1 keys are the top-level object's members; the second insert of a name fails, as for
      // {"x":1,"x":2}.
      if (!seen.insert(parsed.get<std::string>()).second) duplicate = true;
    }
    // The file is one object of plain values: anything nested in it is
    // neither built nor kept.
    if ((event == E::object_start || event == E::array_start) && depth >= 1) {
      too_deep = true;
      return false;
    }
    return true;
  };
  // With exceptions off, malformed text gives a discarded value instead of throwing.
  json doc = json::parse(text, watch, /*allow_exceptions=*/false);
  // A top-level array, string or number is refused as well.
  if (doc.is_discarded() || duplicate || too_deep || !doc.is_object()) return std::nullopt;

  WindowPlacement placement;
  if (!read_number(doc, "x", placement.x) || !read_number(doc, "y", placement.y) ||
      !read_number(doc, "width", placement.width) || !read_number(doc, "height", placement.height)) {
    return std::nullopt;
  }
  // A missing "maximized" leaves it false; any value other than a boolean rejects the file.
  if (auto it = doc.find("maximized"); it != doc.end()) {
    if (!it->is_boolean()) return std::nullopt;
    placement.maximized = it->get<bool>();
  }
  return placement;
}

std::optional<WindowPlacement> check_window_placement(WindowPlacement p) {
  // The size is dropped as a pair: width 50 with height 600 loses both values.
  if (p.width && p.height && !usable_size(p)) p.width.reset(), p.height.reset();
  if (p.x && p.y && !(std::isfinite(*p.x) && std::isfinite(*p.y))) p.x.reset(), p.y.reset();
  // A placement with no numbers left and not maximised carries nothing to restore.
  if (!p.x && !p.y && !p.width && !p.height && !p.maximized) return std::nullopt;
  return p;
}

std::string serialize_window_placement(const WindowPlacement& p) {
  std::string out = "{\n";
  out += "  \"x\": " + format_number(p.x) + ",\n";
  out += "  \"y\": " + format_number(p.y) + ",\n";
  out += "  \"width\": " + format_number(p.width) + ",\n";
  out += "  \"height\": " + format_number(p.height) + ",\n";
  out += std::string("  \"maximized\": ") + (p.maximized ? "true" : "false") + "\n}";
  return out;
}

std::optional<WindowPlacement> load_window_placement_from(const std::filesystem::path& path) {
  // An unreadable file gives nothing and is not reported, as for a missing file.
  auto text = read_settings_file(path);
  if (!text) return std::nullopt;
  auto parsed = parse_window_placement(*text);
  if (!parsed) return std::nullopt;
  return check_window_placement(*parsed);
}

std::optional<WindowPlacement> load_window_placement() {
  return load_window_placement_from(window_state_path());
}

void save_window_placement_to(const std::filesystem::path& path, const WindowPlacement& placement) {
  auto report = [](const std::string& error) {
    std::cerr << "[window_state] save failed: " << error << std::endl;
  };
  const std::filesystem::path folder = path.parent_path();
  std::error_code ec;
  // A bare file name has an empty parent, which is the current folder and needs no creation. The
  // is_directory error is set aside, and the create call then reports any real problem.
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) return report("cannot create " + folder.string() + ": " + ec.message());
  }
  // A failed replace leaves the old file in place, because the new text is renamed over it only
  // once it has been fully written.
  if (auto written = replace_file(path, serialize_window_placement(placement)); !written) {
    // The system's words where there are any.
    report(written.error().detail.empty() ? word(written.error()) : written.error().detail);
  }
}

void save_window_placement(const WindowPlacement& placement) {
  save_window_placement_to(window_state_path(), placement);
}

}  // namespace velno
