#pragma once
// The desktop's default application for PDF files, other than this program.
#include <expected>
#include <filesystem>

#include "platform/viewer_launch_error.hpp"

namespace velno::platform {

// Starts the application on `file` without waiting: GIO builds the command
// from the application's own desktop entry (no shell is involved).
std::expected<void, ViewerLaunchError> launch_default_pdf_viewer(const std::filesystem::path& file);

}  // namespace velno::platform
