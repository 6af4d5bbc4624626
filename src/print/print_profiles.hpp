#pragma once
// The printer profiles: for each print mode, the printer and the settings of
// the last successful print job in that mode, kept in print_profiles.json in
// the settings folder.
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velno::print {

struct StoredPrintProfile {
  std::string printer_name;
  std::string devmode_b64;  // standard base64 of the settings blob
  bool operator==(const StoredPrintProfile&) const = default;
};

struct PrintProfiles {
  std::optional<StoredPrintProfile> bw;
  std::optional<StoredPrintProfile> color;
  bool operator==(const PrintProfiles&) const = default;
};

// The profiles for the whole run, shared by the event loop and print jobs.
// `mutex` guards `profiles` and is taken only to copy or set them, so the
// print window never waits for a job. A print job holds `jobs` from before it
// starts until the file is saved: jobs print one after another and write the
// file in turn.
struct SharedPrintProfiles {
  std::mutex mutex;
  PrintProfiles profiles;
  std::mutex jobs;
};

std::filesystem::path print_profiles_path();

// The file's text: {"bw", "color"}, each null or {"printer_name",
// "devmode_b64"}, two-space indentation, UTF-8 unescaped, no final line break.
std::string serialize_print_profiles(const PrintProfiles& profiles);

// Reads the file's text: one JSON value and only white space after it. The
// value is an object (other keys skipped; a missing or null "bw" or "color"
// is no profile) or an array of two values (bw, color); a profile is an object
// with the string members "printer_name" and "devmode_b64" (other keys
// skipped) or an array of those two strings. A key given twice in the outer
// object or in a profile, an object or array inside a profile or inside a
// skipped member's value, or anything else, is an error.
std::expected<PrintProfiles, std::string> parse_print_profiles(std::string_view text);

// Reads print_profiles.json as a settings file (a FIFO, a device or a file
// above the settings files' size limit is unusable); both profiles absent
// when it is missing or unusable, silently.
PrintProfiles load_print_profiles();
PrintProfiles load_print_profiles_from(const std::filesystem::path& path);

// Creates the folder and replaces the file; the error names what failed.
std::expected<void, std::string> save_print_profiles(const PrintProfiles& profiles);
std::expected<void, std::string> save_print_profiles_to(const std::filesystem::path& path,
                                                        const PrintProfiles& profiles);

}  // namespace velno::print
