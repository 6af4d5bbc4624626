/*
 * Reads and writes the file of the two print-mode profiles. Writing builds the text by hand, with
 * each string escaped by the JSON library. Reading parses with the library while ParseWatch sees
 * every parse event to catch repeated keys and deep nesting. read_profile then accepts each
 * profile as an object or as a two-string array. Loading treats any read or parse failure as no
 * profiles, and saving creates the folder before replacing the file.
 */
#include "print/print_profiles.hpp"

#include <set>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/atomic_file.hpp"
#include "platform/settings_paths.hpp"

namespace velno::print {
namespace {

using nlohmann::json;

std::string json_string(const std::string& text) {
  // Indent -1 keeps the string on one line, and ensure_ascii false leaves UTF-8 as it is. Invalid
  // UTF-8 is replaced rather than thrown on.
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string profile_text(const std::optional<StoredPrintProfile>& profile) {
  if (!profile) return "null";
  return "{\n    \"printer_name\": " + json_string(profile->printer_name) + ",\n    \"devmode_b64\": " +
         json_string(profile->devmode_b64) + "\n  }";
}

// The file is the outer object or array and the profiles in it: nothing is
// nested deeper.
constexpr int kFileDepth = 2;

// Watches the parse for a key given twice in the outer object or in one of
// the two profile values (keys inside values that are skipped do not count),
// and for an object or array nested deeper than the file's own, which is
// neither built nor kept and makes the file unusable.
class ParseWatch {
 public:
  // Returning false makes the library drop the element. Once too deep, every later event is
  // dropped too, and the flag is checked after the parse.
  bool on_event(int depth, json::parse_event_t event, const json& parsed) {
    using E = json::parse_event_t;
    if (too_deep_) return false;
    if ((event == E::object_start || event == E::array_start) && depth >= kFileDepth) {
      too_deep_ = true;
      return false;
    }
    switch (event) {
      case E::object_start:
      // Only the outer container and the profile values under "bw", "color" or the first two array
      // slots are checked. Keys inside skipped members do not count.
      case E::array_start: frames_.push_back(Frame{event == E::object_start, child_is_checked(), {}, {}, 0}); break;
      case E::key:
        // The last key is kept so that a following object_start knows which member it opens.
        if (frames_.back().checked && !frames_.back().keys.insert(parsed.get<std::string>()).second) {
          duplicate_ = true;
        }
        frames_.back().last_key = parsed.get<std::string>();
        break;
      case E::object_end:
      case E::array_end:
        // Closing a container finishes one element of the enclosing array, so the index advances
        // as for a plain value.
        frames_.pop_back();
        element_done();
        break;
      case E::value: element_done(); break;
    }
    return true;
  }
  bool duplicate() const { return duplicate_; }
  bool too_deep() const { return too_deep_; }

 private:
  struct Frame {
    bool object;
    bool checked;
    std::set<std::string> keys;
    std::string last_key;
    std::size_t index;
  };

  bool child_is_checked() const {
    if (frames_.empty()) return true;
    if (frames_.size() != 1) return false;
    const Frame& outer = frames_.front();
    // In [null, {…}, {…}] the third element has index 2 and is not checked.
    return outer.object ? outer.last_key == "bw" || outer.last_key == "color" : outer.index < 2;
  }
  void element_done() {
    if (!frames_.empty() && !frames_.back().object) ++frames_.back().index;
  }

  std::vector<Frame> frames_;
  bool duplicate_ = false;
  bool too_deep_ = false;
};

std::expected<std::optional<StoredPrintProfile>, std::string> read_profile(const json& value, const char* mode) {
  if (value.is_null()) return std::nullopt;
  // The array form is [printer_name, devmode_b64] in that order.
  if (value.is_array()) {
    if (value.size() != 2 || !value[0].is_string() || !value[1].is_string()) {
      return std::unexpected(std::string("profile \"") + mode + "\" is not an array of two strings");
    }
    return StoredPrintProfile{value[0].get<std::string>(), value[1].get<std::string>()};
  }
  if (!value.is_object()) return std::unexpected(std::string("profile \"") + mode + "\" is not an object");
  StoredPrintProfile profile;
  // Both members must be strings and extra keys are ignored.
  for (auto [key, out] : {std::pair{"printer_name", &profile.printer_name},
                          std::pair{"devmode_b64", &profile.devmode_b64}}) {
    auto it = value.find(key);
    if (it == value.end() || !it->is_string()) {
      return std::unexpected(std::string("profile \"") + mode + "\" has no text \"" + key + "\"");
    }
    *out = it->get<std::string>();
  }
  return profile;
}

}  // namespace

std::filesystem::path print_profiles_path() { return settings_dir() / "print_profiles.json"; }

std::string serialize_print_profiles(const PrintProfiles& profiles) {
  return "{\n  \"bw\": " + profile_text(profiles.bw) + ",\n  \"color\": " + profile_text(profiles.color) + "\n}";
}

std::expected<PrintProfiles, std::string> parse_print_profiles(std::string_view text) {
  ParseWatch watch;
  json::parser_callback_t callback = [&watch](int depth, json::parse_event_t event, json& parsed) {
    return watch.on_event(depth, event, parsed);
  };
  // With exceptions off, a syntax error or trailing text gives a discarded value instead of
  // throwing.
  const json doc = json::parse(text, callback, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return std::unexpected("print_profiles.json is not one JSON value");
  // The watch's flags are tested after the discard check, so a malformed file reports that first.
  if (watch.too_deep()) return std::unexpected("print_profiles.json nests values deeper than its profiles");
  if (watch.duplicate()) return std::unexpected("print_profiles.json gives a key twice");

  PrintProfiles profiles;
  const json* bw = nullptr;
  const json* color = nullptr;
  // A missing key leaves the pointer null and that mode without a profile. A null value reaches
  // the same result through read_profile.
  if (doc.is_object()) {
    if (auto it = doc.find("bw"); it != doc.end()) bw = &*it;
    if (auto it = doc.find("color"); it != doc.end()) color = &*it;
  } else if (doc.is_array() && doc.size() == 2) {
    bw = &doc[0];
    color = &doc[1];
  } else {
    return std::unexpected("print_profiles.json is neither an object nor an array of two profiles");
  }
  // bw is read first, so when both profiles are bad the error names bw.
  for (auto [value, mode, out] : {std::tuple{bw, "bw", &profiles.bw}, std::tuple{color, "color", &profiles.color}}) {
    if (value == nullptr) continue;
    auto profile = read_profile(*value, mode);
    if (!profile) return std::unexpected(profile.error());
    *out = std::move(*profile);
  }
  return profiles;
}

PrintProfiles load_print_profiles_from(const std::filesystem::path& path) {
  auto text = read_settings_file(path);
  if (!text) return {};
  return parse_print_profiles(*text).value_or(PrintProfiles{});
}

PrintProfiles load_print_profiles() { return load_print_profiles_from(print_profiles_path()); }

std::expected<void, std::string> save_print_profiles_to(const std::filesystem::path& path,
                                                        const PrintProfiles& profiles) {
  const std::filesystem::path folder = path.parent_path();
  std::error_code ec;
  // A bare file name has an empty parent and needs no folder created.
  if (!folder.empty()) {
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected("cannot create " + folder.string() + ": " + ec.message());
  }
  // Its failure is told on standard error: the system's words where there are any.
  auto written = replace_file(path, serialize_print_profiles(profiles));
  if (!written) return std::unexpected(written.error().detail.empty() ? written.error().key : written.error().detail);
  return {};
}

std::expected<void, std::string> save_print_profiles(const PrintProfiles& profiles) {
  return save_print_profiles_to(print_profiles_path(), profiles);
}

}  // namespace velno::print
