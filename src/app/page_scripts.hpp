#pragma once
// Builders of every script the native side runs in a window's page. Each one
// calls a function the page has put on `window`, guarded so that a missing
// function is skipped (or reported with alert), with its arguments written as
// JSON. Scripts that may run before the page is ready retry every 25 ms.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/message.hpp"

namespace velno {

// JSON text of a string (quotation mark, backslash and control characters
// escaped, and U+2028/U+2029 too; other characters as they are; invalid UTF-8
// replaced by U+FFFD), or of any JSON value written compactly.
std::string json_string(std::string_view text);
std::string json_text(const nlohmann::ordered_json& value);
// A string's JSON text, or null when absent.
std::string json_string_or_null(const std::optional<std::string>& text);

// "alert(<message>);" with the message as given.
std::string alert_message_script(std::string_view message);
// alert_message_script of the key's text in the current language.
std::string alert_script(std::string_view key);

// Tells the page the current interface language (retries for about 6 s).
std::string locale_script();

// Initialisation scripts.
std::string platform_caps_init_script();
// Opens the command line's file once the page is ready: as the page's own
// script ends (its event "velno-page-ready"), else at the first of its tries
// that finds setPdfFile; does nothing for no file.
std::string apply_file_init_script(const std::optional<std::string>& file_name);
// The merge window's set-up: the context-menu blocker, then the folder (when known).
std::string merge_window_init_script(const std::optional<std::string>& base_dir);
// The print window's set-up: the context-menu blocker, then its start request.
std::string print_window_init_script(const nlohmann::ordered_json& request);

// Opening and reloading.
std::string set_pdf_file_pending_script(std::string_view file_name);
// The second stage of an open: the page loads the file, and names the open's
// `generation` should it fail to.
std::string set_pdf_file_try_script(std::string_view file_name, std::uint64_t generation);
// The document's file, changed on disk, opened again as the open of
// `generation`: the page loads it on the page shown and says `notice`.
std::string reopen_pdf_file_script(std::string_view file_name, std::uint64_t generation, std::string_view notice);
// No document: the page shows its no-document view.
std::string no_pdf_file_script();
std::string resize_script();
std::string reload_or_set_pdf_file_script(std::string_view file_name);
std::string reload_pdf_script();
std::string set_current_page_and_reload_script(std::uint32_t page);
std::string set_cached_pdf_password_script(std::string_view password);
std::string forget_cached_pdf_password_script();
// The open document saved under another name (save as, a new password): the
// page loads it again under that name and stays on its page; with a password,
// the page keeps it for the document.
std::string reload_saved_pdf_script(std::string_view file_name);
std::string reload_saved_pdf_with_password_script(std::string_view file_name, std::string_view password);

// Dialogs of the document and tool commands; `missing_text` is alerted when the
// page lacks the dialog.
std::string show_rotate_dialog_script(std::string_view missing_text);
std::string show_extract_dialog_script(std::string_view missing_text);
enum class ExportImageFormat { png, jpeg };
std::string show_export_images_dialog_script(ExportImageFormat format, std::string_view missing_text);
std::string set_export_images_base_dir_script(const std::optional<std::string>& dir);
std::string export_images_progress_script(std::uint32_t current, std::uint32_t total);
// With `folder_name_refused` the page gives the dialog back as it was, for
// another name.
std::string export_images_done_script(bool ok, std::string_view message, bool folder_name_refused = false);
std::string show_ocr_dialog_script(std::string_view language_hint);
std::string ocr_progress_script(std::uint32_t current, std::uint32_t total, std::uint32_t skipped);
std::string ocr_done_script(bool ok, std::string_view message, bool all_have_text);
// Takes the recognition dialog out of its busy state after a start refused with an alert.
std::string ocr_start_failed_script();
enum class SaveEncryptedPrompt { same_path, new_password };
std::string prompt_save_encrypted_script(SaveEncryptedPrompt prompt, std::string_view missing_text);
std::string show_settings_dialog_script();
std::string show_about_dialog_script(const nlohmann::ordered_json& about_info, std::string_view missing_text);

// The merge window.
std::string merge_add_file_script(std::string_view name, std::string_view path);
std::string merge_set_base_dir_script(std::string_view dir);
std::string merge_started_script();
std::string merge_done_script(bool ok, std::string_view message);
// Takes the merge page out of its busy state after a merge refused with an alert.
std::string merge_start_failed_script();

// Printing.
std::string set_print_window_launching_script(bool launching);
std::string set_printing_script(bool printing);
std::string show_print_error_script(std::string_view message);
std::string set_printers_script(const nlohmann::ordered_json& printers, std::string_view missing_text);
std::string set_printer_devmode_script(const nlohmann::ordered_json& payload);

// Page editing.
// A document job runs (true) or has ended (false): the page's busy overlay
// covers it meanwhile; at the end it goes unless a reload replaced it.
std::string document_busy_script(bool busy);
// The main window closes once the files still being written are: the page
// shows `text` above everything until the end.
std::string show_finishing_script(std::string_view text);
// alert_message_script of a message, worded now (its details to standard error).
std::string alert_text_script(const Message& message);

}  // namespace velno
