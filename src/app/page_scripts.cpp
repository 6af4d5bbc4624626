/*
 * Builds the JavaScript text the program runs in its pages. Each value goes through json_text or
 * json_string first, so names, paths and messages arrive as JSON literals, and fill places them
 * into fixed patterns. Most scripts check that the page function exists and wrap the call in
 * try/catch. The init scripts instead retry on a 25 ms timer until the function appears or their
 * try limit runs out.
 */
#include "app/page_scripts.hpp"

#include "i18n/i18n.hpp"
#include "i18n/wording.hpp"

namespace velno {
namespace {

using nlohmann::ordered_json;

// Replaces each "{}" of `pattern`, left to right, by the next argument.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  // Stops when either the placeholders or the arguments run out. Pattern "a({}, {})" with the
  // single argument "1" gives "a(1, {})", with the second placeholder left as it is. Extra
  // arguments are ignored.
  std::string out;
  // Reserving 64 bytes beyond the pattern only saves reallocations; longer arguments simply grow
  // the string.
  out.reserve(pattern.size() + 64);
  auto arg = args.begin();
  std::size_t from = 0;
  while (true) {
    const std::size_t at = pattern.find("{}", from);
    if (at == std::string_view::npos || arg == args.end()) break;
    out.append(pattern.substr(from, at - from));
    out.append(*arg++);
    // The search runs over the pattern, never over the output. So a "{}" inside an inserted JSON
    // argument is never treated as a placeholder.
    from = at + 2;
  }
  out.append(pattern.substr(from));
  return out;
}

// Job payloads write their keys in alphabetical order.
// {ok, message}; an export whose folder name was refused says so first.
std::string job_done_payload(bool ok, std::string_view message, bool folder_name_refused = false) {
  // ordered_json keeps insertion order. Inserting folderNameRefused, then message, then ok is what
  // makes the keys come out alphabetical.
  ordered_json payload;
  if (folder_name_refused) payload["folderNameRefused"] = true;
  payload["message"] = std::string(message);
  payload["ok"] = ok;
  return json_text(payload);
}

// Registered in the capture phase with preventDefault, so no context menu opens in a page that
// includes it.
constexpr std::string_view kContextMenuBlocker =
    "document.addEventListener('contextmenu', function(e) { e.preventDefault(); }, true);";

}  // namespace

std::string json_text(const ordered_json& value) {
  // The dump is compact (-1 indent). The replace handler substitutes invalid UTF-8 instead of
  // throwing, and with ensure_ascii false, other non-ASCII text stays as raw UTF-8.
  std::string text = value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  // U+2028 and U+2029 are line terminators in older script grammars.
  for (std::size_t at = text.find("\xE2\x80"); at != std::string::npos; at = text.find("\xE2\x80", at)) {
    if (at + 2 < text.size() && (text[at + 2] == '\xA8' || text[at + 2] == '\xA9')) {
      text.replace(at, 3, text[at + 2] == '\xA8' ? "\\u2028" : "\\u2029");
      // After a replacement the search resumes past the six escape characters. Any other E2 80
      // sequence, such as an en dash (E2 80 93), advances by two bytes only.
      at += 6;
    } else {
      at += 2;
    }
  }
  return text;
}

// Wrapping the text as a JSON string gives a quoted literal, with the same escaping of line
// terminators.
std::string json_string(std::string_view text) { return json_text(ordered_json(std::string(text))); }

std::string json_string_or_null(const std::optional<std::string>& text) {
  // A missing value becomes the JavaScript null, which makes apply_file_init_script's "if (!file)
  // return" stop.
  return text ? json_string(*text) : std::string("null");
}

std::string alert_message_script(std::string_view message) {
  return fill("alert({});", {json_string(message)});
}

// The key is translated into the current language before it is quoted.
std::string alert_script(std::string_view key) {
  return alert_message_script(tr(key));
}

std::string locale_script() {
  // Retries every 25 ms, up to 240 times (about six seconds), until the page defines
  // velnoSetLocale. The value passed is the string from current_language.
  return fill(
      "(function(){\n    const locale = {};\n    let tries = 0;\n    function apply(){\n        tries++;\n"
      "        try {\n            if (window.velnoSetLocale) { window.velnoSetLocale(locale); return; }\n"
      "        } catch (_) {}\n        if (tries < 240) setTimeout(apply, 25);\n    }\n"
      "    setTimeout(apply, 0);\n})();",
      {json_string(current_language())});
}

std::string platform_caps_init_script() {
  return "\nwindow.velnoPlatformCaps = { nativePrint: true };\n";
}

std::string apply_file_init_script(const std::optional<std::string>& file_name) {
  // Tries up to 200 times, 25 ms apart, plus once more when the page fires velno-page-ready. The
  // applied flag keeps the file from being set twice if both paths succeed.
  return fill(
      "(function(){\n    const file = {};\n    if (!file) return;\n    let tries = 0;\n    let applied = false;\n"
      "    function tryOnce(){\n        try {\n"
      "            if (window.setPdfFile && typeof window.setPdfFile === 'function') { "
      "window.setPdfFile(file); applied = true; }\n"
      "        } catch (_) {}\n    }\n"
      "    function apply(){\n        if (applied) return;\n        tries++;\n        tryOnce();\n"
      "        if (!applied && tries < 200) setTimeout(apply, 25);\n    }\n"
      "    document.addEventListener('velno-page-ready', function(){ if (!applied) tryOnce(); }, { once: true });\n"
      "    setTimeout(apply, 0);\n})();",
      {json_string_or_null(file_name)});
}

std::string merge_window_init_script(const std::optional<std::string>& base_dir) {
  // The context-menu blocker always comes first. The base-folder part is added only for a folder
  // that is present and not empty.
  std::string script(kContextMenuBlocker);
  script += "\n";
  if (base_dir && !base_dir->empty()) {
    script += fill(
        "(function(){\n  const dir = {};\n  if (!dir) return;\n  let tries = 0;\n  function apply(){\n"
        "    tries++;\n    try {\n"
        "      if (window.velnoMergeSetBaseDir) { window.velnoMergeSetBaseDir(dir); return; }\n"
        "    } catch (_) {}\n    if (tries < 200) setTimeout(apply, 25);\n  }\n"
        "  setTimeout(apply, 0);\n})();",
        {json_string(*base_dir)});
  }
  return script;
}

std::string print_window_init_script(const ordered_json& request) {
  std::string script(kContextMenuBlocker);
  // Allows 400 tries, twice as many as the other init scripts, which is about ten seconds at 25
  // ms.
  script += fill(
      "\n(function(){\n  const payload = {};\n  let tries = 0;\n  function go(){\n    tries++;\n"
      "    try {\n      if (window.velnoStartPrintWindow) { window.velnoStartPrintWindow(payload); return; }\n"
      "    } catch (_) {}\n    if (tries < 400) setTimeout(go, 25);\n  }\n  setTimeout(go, 0);\n})();",
      {json_text(request)});
  return script;
}

std::string set_pdf_file_pending_script(std::string_view file_name) {
  // The same quoted name goes to both branches: setPdfFilePending when the page has it, otherwise
  // setPdfFile directly.
  const std::string name = json_string(file_name);
  return fill(
      "if (window.setPdfFilePending) { window.setPdfFilePending({}); } "
      "else if (window.setPdfFile) { window.setPdfFile({}); }",
      {name, name});
}

std::string set_pdf_file_try_script(std::string_view file_name, std::uint64_t generation) {
  // The open's generation is sent along with the name. handle_pdf_open_failed drops a failure
  // whose generation is no longer the current one.
  return fill("try { window.setPdfFile({}, {}); } catch(_){}",
              {json_string(file_name), std::to_string(generation)});
}

std::string reopen_pdf_file_script(std::string_view file_name, std::uint64_t generation, std::string_view notice) {
  const std::string name = json_string(file_name);
  const std::string open = std::to_string(generation);
  const std::string text = json_string(notice);
  // Without velnoReopenPdf, the fallback sets the file and shows the notice as a plain alert,
  // which is why each value appears twice in the arguments.
  return fill(
      "try { if (window.velnoReopenPdf) window.velnoReopenPdf({}, {}, {}); "
      "else { window.setPdfFile({}, {}); alert({}); } } catch(_){}",
      {name, open, text, name, open, text});
}

// null tells the page that there is no document, as after a failed open.
std::string no_pdf_file_script() { return "try { window.setPdfFile(null); } catch(_){}"; }

std::string resize_script() {
  // Fires resize once immediately and again on the next animation frame.
  return "try {\n    window.dispatchEvent(new Event('resize'));\n"
         "    requestAnimationFrame(() => window.dispatchEvent(new Event('resize')));\n} catch (_) {}\n";
}

std::string reload_or_set_pdf_file_script(std::string_view file_name) {
  // Reloading the current document is preferred. Only a page without velnoReloadPdf gets the file
  // name set again.
  return fill(
      "try { if (window.velnoReloadPdf) window.velnoReloadPdf(); "
      "else if (window.setPdfFile) window.setPdfFile({}); } catch(_){}",
      {json_string(file_name)});
}

std::string reload_pdf_script() {
  return "try { if (window.velnoReloadPdf) window.velnoReloadPdf(); } catch(_) {}";
}

std::string set_current_page_and_reload_script(std::uint32_t page) {
  // The page is set before the reload inside one try block, so an exception in the first call
  // skips the reload.
  return fill(
      "try { if (window.velnoSetCurrentPage) window.velnoSetCurrentPage({}); "
      "if (window.velnoReloadPdf) window.velnoReloadPdf(); } catch(_){}",
      {std::to_string(page)});
}

std::string set_cached_pdf_password_script(std::string_view password) {
  return fill(
      "try { if (window.velnoSetCachedPdfPassword) window.velnoSetCachedPdfPassword({}); } catch(_) {}",
      {json_string(password)});
}

std::string forget_cached_pdf_password_script() {
  // Passing null to the same setter clears the cached password.
  return "try { if (window.velnoSetCachedPdfPassword) window.velnoSetCachedPdfPassword(null); } "
         "catch(_) {}";
}

std::string reload_saved_pdf_script(std::string_view file_name) {
  const std::string name = json_string(file_name);
  return fill(
      "try { if (window.velnoReloadPdf) window.velnoReloadPdf({}); "
      "else if (window.setPdfFile) window.setPdfFile({}); } catch(_){}",
      {name, name});
}

std::string reload_saved_pdf_with_password_script(std::string_view file_name, std::string_view password) {
  // The password is cached after the reload is started, within the same try block.
  const std::string name = json_string(file_name);
  return fill(
      "try { if (window.velnoReloadPdf) window.velnoReloadPdf({}); "
      "else if (window.setPdfFile) window.setPdfFile({}); "
      "if (window.velnoSetCachedPdfPassword) window.velnoSetCachedPdfPassword({}); } catch(_){}",
      {name, name, json_string(password)});
}

std::string show_rotate_dialog_script(std::string_view missing_text) {
  return fill(
      "if (window.velnoShowRotateDialog) { window.velnoShowRotateDialog(); } else { alert({}); }",
      {json_string(missing_text)});
}

std::string show_extract_dialog_script(std::string_view missing_text) {
  return fill(
      "if (window.velnoShowExtractDialog) { window.velnoShowExtractDialog(); } else { alert({}); }",
      {json_string(missing_text)});
}

std::string show_export_images_dialog_script(ExportImageFormat format, std::string_view missing_text) {
  // The two patterns differ only in the format literal. The format is chosen here rather than
  // passed as a JSON value.
  const std::string_view pattern =
      format == ExportImageFormat::png
          ? "if (window.velnoShowExportImagesDialog) { window.velnoShowExportImagesDialog('png'); } "
            "else { alert({}); }"
          : "if (window.velnoShowExportImagesDialog) { window.velnoShowExportImagesDialog('jpeg'); } "
            "else { alert({}); }";
  return fill(pattern, {json_string(missing_text)});
}

std::string set_export_images_base_dir_script(const std::optional<std::string>& dir) {
  return fill(
      "try { if (window.velnoSetExportImagesBaseDir) window.velnoSetExportImagesBaseDir({}); } catch(_){}",
      {json_string_or_null(dir)});
}

std::string export_images_progress_script(std::uint32_t current, std::uint32_t total) {
  ordered_json payload;
  payload["current"] = current;
  payload["total"] = total;
  return fill(
      "try { if (window.velnoExportImagesProgress) window.velnoExportImagesProgress({}); } catch(_){}",
      {json_text(payload)});
}

std::string export_images_done_script(bool ok, std::string_view message, bool folder_name_refused) {
  // The page function receives the whole payload; the alert fallback shows only the message.
  return fill(
      "try { if (window.velnoExportImagesDone) window.velnoExportImagesDone({}); else alert({}); } "
      "catch(_){}",
      {job_done_payload(ok, message, folder_name_refused), json_string(message)});
}

std::string show_ocr_dialog_script(std::string_view language_hint) {
  // totalPages is read from the page's global scope when the script runs, and 0 is used when it is
  // undefined.
  return fill(
      "try { if (!window.velnoShowOcrDialog) { alert('OCR UI init failed'); } else { "
      "window.velnoShowOcrDialog(typeof totalPages !== 'undefined' ? totalPages : 0, {}); } } "
      "catch(_) {}",
      {json_string(language_hint)});
}

// Keys are inserted in alphabetical order, like the job payloads: current, skipped, total.
std::string ocr_progress_script(std::uint32_t current, std::uint32_t total, std::uint32_t skipped) {
  ordered_json payload;
  payload["current"] = current;
  payload["skipped"] = skipped;
  payload["total"] = total;
  return fill("try { if (window.velnoOcrProgress) window.velnoOcrProgress({}); } catch(_){}",
              {json_text(payload)});
}

std::string ocr_done_script(bool ok, std::string_view message, bool all_have_text) {
  // Inserted alphabetically as well: allHaveText, message, ok.
  ordered_json payload;
  payload["allHaveText"] = all_have_text;
  payload["message"] = std::string(message);
  payload["ok"] = ok;
  return fill("try { if (window.velnoOcrDone) window.velnoOcrDone({}); } catch(_){}",
              {json_text(payload)});
}

std::string ocr_start_failed_script() {
  return "try { if (window.velnoOcrStartFailed) window.velnoOcrStartFailed(); } catch(_){}";
}

std::string prompt_save_encrypted_script(SaveEncryptedPrompt prompt, std::string_view missing_text) {
  // same_path maps to 'same-path'; any other value maps to 'new'.
  const std::string_view pattern =
      prompt == SaveEncryptedPrompt::same_path
          ? "try { if (window.velnoPromptSaveEncrypted) window.velnoPromptSaveEncrypted('same-path'); "
            "else alert({}); } catch(_) {}"
          : "try { if (window.velnoPromptSaveEncrypted) window.velnoPromptSaveEncrypted('new'); "
            "else alert({}); } catch(_) {}";
  return fill(pattern, {json_string(missing_text)});
}

std::string show_settings_dialog_script() {
  return "if (window.velnoShowSettingsDialog) { window.velnoShowSettingsDialog(); }";
}

std::string show_about_dialog_script(const ordered_json& about_info, std::string_view missing_text) {
  return fill(
      "if (window.velnoShowAboutDialog) { window.velnoShowAboutDialog({}); } else { alert({}); }",
      {json_text(about_info), json_string(missing_text)});
}

std::string merge_add_file_script(std::string_view name, std::string_view path) {
  ordered_json entry;
  entry["name"] = std::string(name);
  entry["path"] = std::string(path);
  return fill("try { if (window.velnoMergeAddFile) window.velnoMergeAddFile({}); } catch(_){}",
              {json_text(entry)});
}

std::string merge_set_base_dir_script(std::string_view dir) {
  return fill("try { if (window.velnoMergeSetBaseDir) window.velnoMergeSetBaseDir({}); } catch(_){}",
              {json_string(dir)});
}

std::string merge_started_script() {
  return "try { if (window.velnoMergeStarted) window.velnoMergeStarted(); } catch(_){}";
}

std::string merge_done_script(bool ok, std::string_view message) {
  return fill(
      "try { if (window.velnoMergeDone) window.velnoMergeDone({}); else alert({}); } catch(_){}",
      {job_done_payload(ok, message), json_string(message)});
}

std::string merge_start_failed_script() {
  return "try { if (window.velnoMergeStartFailed) window.velnoMergeStartFailed(); } catch(_){}";
}

std::string set_print_window_launching_script(bool launching) {
  // The flag is written as the literal true or false, not through JSON.
  return fill(
      "if (window.velnoSetPrintWindowLaunching) { window.velnoSetPrintWindowLaunching({}); }",
      {launching ? "true" : "false"});
}

std::string set_printing_script(bool printing) {
  return fill("if (window.velnoSetPrinting) { window.velnoSetPrinting({}); }",
              {printing ? "true" : "false"});
}

std::string show_print_error_script(std::string_view message) {
  const std::string text = json_string(message);
  // Quoted once and used for both the page function and the alert fallback.
  return fill(
      "if (window.velnoShowPrintError) { window.velnoShowPrintError({}); } else { alert({}); }",
      {text, text});
}

std::string set_printers_script(const ordered_json& printers, std::string_view missing_text) {
  return fill("if (window.velnoSetPrinters) { window.velnoSetPrinters({}); } else { alert({}); }",
              {json_text(printers), json_string(missing_text)});
}

std::string set_printer_devmode_script(const ordered_json& payload) {
  return fill("if (window.velnoSetPrinterDevMode) { window.velnoSetPrinterDevMode({}); }",
              {json_text(payload)});
}

std::string document_busy_script(bool busy) {
  // Both variants are fixed strings, chosen by the flag.
  return busy ? "try { if (window.velnoSetDocumentBusy) window.velnoSetDocumentBusy(true); } catch(_){}"
              : "try { if (window.velnoSetDocumentBusy) window.velnoSetDocumentBusy(false); } catch(_){}";
}

std::string show_finishing_script(std::string_view text) {
  // Built by concatenation instead of fill, with the same quoting through json_string.
  return "try { if (window.velnoShowFinishing) window.velnoShowFinishing(" + json_string(text) + "); } catch(_){}";
}


// shown_text turns the Message into its display text before it is quoted into an alert.
std::string alert_text_script(const Message& message) { return alert_message_script(shown_text(message)); }

}  // namespace velno
