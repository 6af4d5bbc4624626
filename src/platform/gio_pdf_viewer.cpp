/*
 * Finds and starts a PDF viewer other than this program. It takes the default application for the
 * PDF type, or else the first recommended one that is not this program. That application is
 * launched on one file, with the default display's launch context when a display exists.
 */
#include "platform/gio_pdf_viewer.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <string>
#include <system_error>

namespace velno::platform {
namespace {

constexpr const char* kPdfType = "application/pdf";
constexpr std::string_view kOwnDesktopId = "velnopdf.desktop";
constexpr std::string_view kOwnProgramName = "velnopdf";

std::filesystem::path resolved(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(path, ec);
  // Falls back to the path as given when it cannot be canonicalized, for example a file that does
  // not exist.
  return ec ? path : real;
}

bool is_this_program(GAppInfo* app) {
  // This program is recognized by its desktop id, then by the executable's file name, then by
  // comparing the resolved executable with this process's own. A relative executable is looked up
  // in PATH first.
  if (const char* id = g_app_info_get_id(app); id != nullptr && id == kOwnDesktopId) return true;
  const char* executable = g_app_info_get_executable(app);
  if (executable == nullptr) return false;
  std::filesystem::path program(executable);
  if (program.filename() == std::filesystem::path(kOwnProgramName)) return true;
  if (!program.is_absolute()) {
    gchar* found = g_find_program_in_path(executable);
    if (found == nullptr) return false;
    program = found;
    g_free(found);
  }
  return resolved(program) == resolved("/proc/self/exe");
}

// The default application first, then the others the desktop recommends.
GAppInfo* find_other_pdf_viewer() {
  if (GAppInfo* app = g_app_info_get_default_for_type(kPdfType, FALSE)) {
    if (!is_this_program(app)) return app;
    g_object_unref(app);
  }
  GList* recommended = g_app_info_get_recommended_for_type(kPdfType);
  GAppInfo* chosen = nullptr;
  for (GList* item = recommended; item != nullptr && chosen == nullptr; item = item->next) {
    auto* app = G_APP_INFO(item->data);
    // The list owns its entries; the chosen one gets its own reference before the list is freed,
    // and the caller owns that reference.
    if (!is_this_program(app)) chosen = G_APP_INFO(g_object_ref(app));
  }
  g_list_free_full(recommended, g_object_unref);
  return chosen;
}

}  // namespace

std::expected<void, ViewerLaunchError> launch_default_pdf_viewer(const std::filesystem::path& file) {
  GAppInfo* app = find_other_pdf_viewer();
  // No other viewer: the error has its first field true and no message.
  if (app == nullptr) return std::unexpected(ViewerLaunchError{true, {}});
  GFile* gfile = g_file_new_for_path(file.c_str());
  GList* files = g_list_append(nullptr, gfile);
  GAppLaunchContext* context = nullptr;
  if (GdkDisplay* display = gdk_display_get_default()) {
    context = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display));
  }
  GError* error = nullptr;
  const bool started = g_app_info_launch(app, files, context, &error) != 0;
  // The message is copied before the error is cleared. The list holds gfile without owning it, so
  // the list and the file are freed separately.
  std::string message = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  if (context != nullptr) g_object_unref(context);
  g_list_free(files);
  g_object_unref(gfile);
  g_object_unref(app);
  if (started) return {};
  return std::unexpected(ViewerLaunchError{false, std::move(message)});
}

}  // namespace velno::platform
