#pragma once
// What the About dialog shows: the program's version and the licence notices
// of the PDFium build the program carries, fixed at build time.
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velno {

struct AboutInfo {
  std::string version;
  std::string pdfium_license;
};

// {"version": ..., "pdfiumLicense": ...}, in that order.
nlohmann::ordered_json about_info_json(const AboutInfo& info);

// Appends "\n\n=== NAME ===\n", the notice (ill-formed UTF-8 replaced by
// U+FFFD) and a line feed unless the text already ends with one.
void append_license_section(std::string& text, std::string_view name, std::string_view notice);

struct LicenseNotice {
  std::string_view name;  // the notice's file name, e.g. "pdfium.txt"
  std::string_view text;
};

// The heading "=== pdfium-binaries package license ===", the build package's
// notice, a line feed if it lacks one, then one section per notice in the
// order given.
std::string license_text(std::string_view package_notice, std::span<const LicenseNotice> notices);

// The program's version and the notices it carries, in their fixed order.
AboutInfo about_info();

}  // namespace velno
