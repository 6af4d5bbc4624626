/*
 * Builds what the About dialog shows: the program's version and one licence text made from notices
 * embedded at build time. `license_text` puts the pdfium-binaries package notice first under its
 * own heading, then adds each notice as a section through `append_license_section`. Every notice
 * is round-tripped through UTF-16 so that ill-formed UTF-8 comes out replaced. `about_info_json`
 * turns the result into the dialog's JSON.
 */
#include "app/about_info.hpp"

#include <array>

#include "base/app_info.hpp"
#include "base/embedded.hpp"
#include "base/text_encoding.hpp"

// Each name here is read below through its `velno_embedded_<name>()` accessor.
VELNO_EMBEDDED(velno_license_pdfium_binaries_txt)
VELNO_EMBEDDED(velno_license_pdfium_txt)
VELNO_EMBEDDED(velno_license_abseil_txt)
VELNO_EMBEDDED(velno_license_agg23_txt)
VELNO_EMBEDDED(velno_license_fast_float_txt)
VELNO_EMBEDDED(velno_license_freetype_txt)
VELNO_EMBEDDED(velno_license_icu_txt)
VELNO_EMBEDDED(velno_license_lcms_txt)
VELNO_EMBEDDED(velno_license_libjpeg_turbo_ijg)
VELNO_EMBEDDED(velno_license_libjpeg_turbo_md)
VELNO_EMBEDDED(velno_license_libopenjpeg_txt)
VELNO_EMBEDDED(velno_license_libpng_txt)
VELNO_EMBEDDED(velno_license_libtiff_txt)
VELNO_EMBEDDED(velno_license_llvm_libc_txt)
VELNO_EMBEDDED(velno_license_simdutf_txt)
VELNO_EMBEDDED(velno_license_zlib_txt)

namespace velno {
namespace {

// Empty text becomes "\n", so every later section's leading "\n\n" always leaves exactly one blank
// line before its heading.
void end_line(std::string& text) {
  if (!text.ends_with('\n')) text += '\n';
}

}  // namespace

// `ordered_json` keeps the keys in insertion order, so "version" always precedes "pdfiumLicense".
nlohmann::ordered_json about_info_json(const AboutInfo& info) {
  nlohmann::ordered_json json;
  json["version"] = info.version;
  json["pdfiumLicense"] = info.pdfium_license;
  return json;
}

void append_license_section(std::string& text, std::string_view name, std::string_view notice) {
  text += "\n\n=== ";
  text += name;
  text += " ===\n";
  // Decoding to UTF-16 and encoding back replaces ill-formed UTF-8 sequences, so the dialog gets
  // valid text.
  text += utf16_to_utf8(utf8_to_utf16(notice));
  end_line(text);
}

std::string license_text(std::string_view package_notice, std::span<const LicenseNotice> notices) {
  std::string text = "=== pdfium-binaries package license ===\n";
  text += utf16_to_utf8(utf8_to_utf16(package_notice));
  end_line(text);
  for (const LicenseNotice& notice : notices)
    append_license_section(text, notice.name, notice.text);
  return text;
}

AboutInfo about_info() {
  // The count must match the entries. Fewer would leave value-initialised entries, appended as
  // sections with empty name and text, and more fails to compile.
  const std::array<LicenseNotice, 15> notices{{
      {"pdfium.txt", as_text(velno_embedded_velno_license_pdfium_txt())},
      {"abseil.txt", as_text(velno_embedded_velno_license_abseil_txt())},
      {"agg23.txt", as_text(velno_embedded_velno_license_agg23_txt())},
      {"fast_float.txt", as_text(velno_embedded_velno_license_fast_float_txt())},
      {"freetype.txt", as_text(velno_embedded_velno_license_freetype_txt())},
      {"icu.txt", as_text(velno_embedded_velno_license_icu_txt())},
      {"lcms.txt", as_text(velno_embedded_velno_license_lcms_txt())},
      {"libjpeg_turbo.ijg", as_text(velno_embedded_velno_license_libjpeg_turbo_ijg())},
      {"libjpeg_turbo.md", as_text(velno_embedded_velno_license_libjpeg_turbo_md())},
      {"libopenjpeg.txt", as_text(velno_embedded_velno_license_libopenjpeg_txt())},
      {"libpng.txt", as_text(velno_embedded_velno_license_libpng_txt())},
      {"libtiff.txt", as_text(velno_embedded_velno_license_libtiff_txt())},
      {"llvm-libc.txt", as_text(velno_embedded_velno_license_llvm_libc_txt())},
      {"simdutf.txt", as_text(velno_embedded_velno_license_simdutf_txt())},
      {"zlib.txt", as_text(velno_embedded_velno_license_zlib_txt())},
  }};
  // The package notice is passed apart from the array because `license_text` gives it its own
  // heading at the top.
  return AboutInfo{
      std::string(kAppVersion),
      license_text(as_text(velno_embedded_velno_license_pdfium_binaries_txt()), notices)};
}

}  // namespace velno
