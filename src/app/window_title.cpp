/*
 * Builds the main window's title by joining the program name, an em-dash separator, an optional
 * unsaved marker and the document name.
 */
#include "app/window_title.hpp"

#include "base/app_info.hpp"

namespace velno {
namespace {
constexpr std::string_view kSeparator = " — ";
}

std::string document_title(std::string_view name) {
  std::string title(kAppName);
  title += kSeparator;
  title += name;
  return title;
}

// The marker is joined without added spacing.
std::string unsaved_document_title(std::string_view marker, std::string_view name) {
  std::string title(kAppName);
  title += kSeparator;
  title += marker;
  title += name;
  return title;
}

}  // namespace velno
