#pragma once
// The desktop's default application for PDF files, other than this program.
#include <expected>
#include <filesystem>
#include <string>

namespace velno::platform {

// Why the default PDF viewer did not start.
struct ViewerLaunchError {
  bool none_found = false;  // no application but this program opens PDF files
  std::string message;      // otherwise: why it could not be started
};

// Starts the application on `file` without waiting: GIO builds the command
// from the application's own desktop entry (no shell is involved).
std::expected<void, ViewerLaunchError> launch_default_pdf_viewer(const std::filesystem::path& file);

}  // namespace velno::platform
