/*
 * Turns error numbers into messages: a fixed table gives the program's key, with
 * detail.system_other for any other number, and the system's C-locale text becomes the detail.
 * path_failure chooses a key from the failing step, nests the error message under it without that
 * message's detail, and sets a detail of the step, the path and strerror's text.
 */
#include "base/system_error_message.hpp"

#include <locale.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

namespace velno {
namespace {

// The error numbers the program has words of its own for, with their keys.
struct SystemErrorKey {
  int number;
  std::string_view key;
};
// Several numbers share one key (EACCES and EPERM, EMFILE and ENFILE, EBUSY and ETXTBSY); the
// lookup takes the first entry whose number matches.
constexpr std::array<SystemErrorKey, 19> kSystemErrors{{
    {EACCES, "detail.system_access_denied"},  {EPERM, "detail.system_access_denied"},
    {ENOENT, "detail.system_not_found"},      {EEXIST, "detail.system_exists"},
    {ENOSPC, "detail.system_disk_full"},      {EDQUOT, "detail.system_quota"},
    {EROFS, "detail.system_read_only"},       {EISDIR, "detail.system_is_folder"},
    {ENOTDIR, "detail.system_not_folder"},    {ENAMETOOLONG, "detail.system_name_too_long"},
    {ELOOP, "detail.system_link_loop"},       {EIO, "detail.system_io"},
    {ENOMEM, "detail.out_of_memory"},         {EMFILE, "detail.system_too_many_files"},
    {ENFILE, "detail.system_too_many_files"}, {EFBIG, "detail.system_file_too_large"},
    {EBUSY, "detail.system_busy"},            {ETXTBSY, "detail.system_busy"},
    {EINVAL, "detail.system_invalid"},
}};

// The system's text for an error number in the C locale (English).
std::string english_error_text(int number) {
  // Created on the first call and kept. If newlocale fails, std::strerror is used, whose text
  // follows the current locale.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c_locale != static_cast<locale_t>(nullptr) ? strerror_l(number, c_locale) : std::strerror(number);
}

}  // namespace

Message system_error_message(int number) {
  std::string_view key = "detail.system_other";
  for (const SystemErrorKey& known : kSystemErrors) {
    if (known.number == number) {
      key = known.key;
      break;
    }
  }
  return Message(std::string(key)).with_detail(english_error_text(number));
}

Message path_failure(std::string_view what, const std::filesystem::path& path, int number) {
  std::string_view key = "detail.cannot_write_path";
  // Most steps are compared whole, but "cannot read" matches as a prefix. Any other step, "cannot
  // write" included, falls back to detail.cannot_write_path.
  if (what == "cannot create") {
    key = "detail.cannot_create_path";
  } else if (what == "cannot replace") {
    key = "detail.cannot_replace_path";
  } else if (what == "cannot open") {
    key = "detail.cannot_open_path";
  } else if (what.starts_with("cannot read") || what == "cannot follow" || what == "cannot inspect") {
    key = "detail.cannot_read_path";
  }
  Message system = system_error_message(number);
  // Only the outer message keeps the system's text, so message_details does not list it twice.
  system.detail.clear();
  return Message(std::string(key))
      .with_path("path", path.string())
      .with_message("system", std::move(system))
      .with_detail(std::string(what) + " " + path.string() + ": " + std::strerror(number));
}

}  // namespace velno
