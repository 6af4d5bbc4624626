#include "platform/gtk_file_dialogs.hpp"

#include <system_error>

#include "platform/gtk_modal.hpp"

namespace velno::platform {
namespace {

// GTK 3's patterns are case-sensitive, and native choosers ignore custom filters.
constexpr const char* kPdfPattern = "*.[Pp][Dd][Ff]";

GtkFileChooserNative* new_chooser(GtkWindow* parent, const std::string& title, GtkFileChooserAction action) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  return chooser;
}

void add_pdf_filter(GtkFileChooserNative* chooser) {
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, "PDF");
  gtk_file_filter_add_pattern(filter, kPdfPattern);
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);  // takes the filter
}

// Every chooser opens on a folder, without one asked for on the process's
// current folder: left to itself GTK opens on the recent files, where a
// location typed after Ctrl+L goes to an entry not yet realized and every key
// of it is a Gtk-CRITICAL on standard error.
void start_in(GtkFileChooserNative* chooser, const std::optional<std::filesystem::path>& folder) {
  std::error_code ec;
  std::filesystem::path start = folder && !folder->empty() ? *folder : std::filesystem::current_path(ec);
  if (ec || start.empty()) start = ".";
  const std::filesystem::path absolute = std::filesystem::absolute(start, ec);  // "." and the like
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), (ec ? start : absolute).c_str());
}

// Runs the chooser and frees it; the chosen path, or nothing.
std::optional<std::filesystem::path> run_chooser(EventGate& gate, GtkFileChooserNative* chooser) {
  std::optional<std::filesystem::path> chosen;
  if (run_modal_native_dialog(gate, GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
      chosen = std::filesystem::path(file);
      g_free(file);
    }
  }
  g_object_unref(chooser);
  return chosen;
}

}  // namespace

std::optional<std::filesystem::path> choose_pdf_to_open(EventGate& gate, GtkWindow* parent, const std::string& title,
                                                        const std::optional<std::filesystem::path>& start_folder) {
  GtkFileChooserNative* chooser = new_chooser(parent, title, GTK_FILE_CHOOSER_ACTION_OPEN);
  add_pdf_filter(chooser);
  start_in(chooser, start_folder);
  return run_chooser(gate, chooser);
}

std::optional<std::filesystem::path> choose_pdf_save_path(EventGate& gate, GtkWindow* parent, const std::string& title,
                                                          const std::filesystem::path& start_folder,
                                                          const std::string& proposed_name) {
  GtkFileChooserNative* chooser = new_chooser(parent, title, GTK_FILE_CHOOSER_ACTION_SAVE);
  add_pdf_filter(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  start_in(chooser, start_folder);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), proposed_name.c_str());
  return run_chooser(gate, chooser);
}

std::optional<std::filesystem::path> choose_folder(EventGate& gate, GtkWindow* parent, const std::string& title,
                                                   const std::optional<std::filesystem::path>& start_folder) {
  GtkFileChooserNative* chooser = new_chooser(parent, title, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  start_in(chooser, start_folder);
  return run_chooser(gate, chooser);
}

}  // namespace velno::platform
