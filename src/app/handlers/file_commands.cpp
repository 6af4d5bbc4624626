#include "app/handlers/file_commands.hpp"

#include <mutex>

#include "app/about_info.hpp"
#include "app/atomic_file.hpp"
#include "app/current_pdf.hpp"
#include "app/i18n.hpp"
#include "app/menu_model.hpp"
#include "app/open_document.hpp"
#include "app/page_scripts.hpp"
#include "app/pdf_paths.hpp"
#include "app/window_title.hpp"

namespace velno {
namespace {

constexpr std::string_view kDefaultName = "selected.pdf";

void alert_text(HandlerContext& ctx, const std::string& text) {
  ctx.main_webview.evaluate_script(alert_text_script(text));
}

// The name a saved file is shown by: its final component, or `fallback`
// when the chosen path has none.
std::string saved_name(const std::filesystem::path& chosen, const std::string& fallback) {
  return chosen.has_filename() ? display_name(chosen) : fallback;
}

// After a save to a new place the page shows the document under its new name.
void show_saved_as(HandlerContext& ctx, const std::string& name) {
  ctx.main_window.set_title(document_title(name));
  ctx.main_webview.evaluate_script(set_pdf_file_script(name));
}

}  // namespace

void menu_open_file(HandlerContext& ctx) {
  if (!confirm_discard_unsaved(ctx)) return;
  std::optional<std::filesystem::path> chosen = ctx.main_window.choose_pdf_to_open(std::nullopt);
  if (!chosen) return;
  open_pdf_in_main_window(std::move(*chosen), ctx.main_window, ctx.main_webview,
                          *ctx.open_generation, ctx.proxies[0]);
}

void menu_save(HandlerContext& ctx) {
  // The bytes as held: a protected document is written protected.
  std::optional<CurrentPdf> current = copy_current_pdf(ctx);
  if (!current) return;
  const std::string name = current->name.value_or(std::string(kDefaultName));
  if (current->path) {
    if (auto written = replace_file(*current->path, current->bytes); !written) {
      alert_text(ctx, "上書き保存に失敗しました: " + written.error());
      return;
    }
    {
      std::lock_guard lock(ctx.document->mutex);
      ctx.document->unsaved = false;
    }
    ctx.main_window.set_title(document_title(name));
    return;
  }
  std::optional<std::filesystem::path> chosen =
      ctx.main_window.choose_pdf_save_path(save_start_folder(std::nullopt), name);
  if (!chosen) return;
  if (auto written = replace_file(*chosen, current->bytes); !written) {
    alert_text(ctx, "保存に失敗しました: " + written.error());
    return;
  }
  const std::string new_name = saved_name(*chosen, name);
  {
    std::lock_guard lock(ctx.document->mutex);
    ctx.document->path = *chosen;
    ctx.document->name = new_name;
    ctx.document->unsaved = false;
    ++ctx.document->edits;
  }
  show_saved_as(ctx, new_name);
}

void menu_save_as(HandlerContext& ctx) {
  std::optional<CurrentPdf> current = load_current_pdf_bytes(ctx);
  if (!current) return;
  const std::string name = current->name.value_or(std::string(kDefaultName));
  std::optional<std::filesystem::path> chosen =
      ctx.main_window.choose_pdf_save_path(save_start_folder(current->path), name);
  if (!chosen) return;
  if (auto written = replace_file(*chosen, current->bytes); !written) {
    alert_text(ctx, "保存に失敗しました: " + written.error());
    return;
  }
  const std::string new_name = saved_name(*chosen, name);
  const bool was_protected = current->password_required;
  {
    std::lock_guard lock(ctx.document->mutex);
    DocumentState& doc = *ctx.document;
    doc.path = *chosen;
    doc.name = new_name;
    doc.unsaved = false;
    ++doc.edits;
    if (was_protected) {
      // The file just written is the document now, and it needs no password.
      doc.bytes = std::move(current->bytes);
      doc.password_required = false;
      doc.password.reset();
    }
  }
  if (was_protected) {
    ctx.menus.set_enabled(kSaveEncryptedSameKey, false);
    ctx.main_webview.evaluate_script(forget_cached_pdf_password_script());
  }
  show_saved_as(ctx, new_name);
}

void menu_open_in_default_viewer(HandlerContext& ctx) {
  std::optional<std::filesystem::path> path;
  {
    std::lock_guard lock(ctx.document->mutex);
    path = ctx.document->path;
  }
  if (!path) {
    path = ctx.main_window.choose_pdf_to_open(std::nullopt);
    if (!path) return;
  }
  // The main window loads the file from disk again: edits held only in
  // memory would be lost, so they are asked about as opening another file does.
  if (!confirm_discard_unsaved(ctx)) return;
  open_pdf_in_main_window(*path, ctx.main_window, ctx.main_webview, *ctx.open_generation,
                          ctx.proxies[0]);
  auto launched = ctx.toolkit.open_in_default_pdf_viewer(*path);
  if (launched) return;
  if (launched.error().none_found) {
    ctx.main_webview.evaluate_script(alert_script("msg.acrobat.not_found"));
  } else {
    alert_text(ctx, tr("msg.acrobat.launch_failed") + ": " + launched.error().message);
  }
}

void menu_set_language(HandlerContext& ctx, std::string_view code) {
  set_language(code);
  relabel_menus(ctx.menus);
  const std::string script = locale_script();
  ctx.main_webview.evaluate_script(script);
  if (ctx.merge_webview) ctx.merge_webview->evaluate_script(script);
  if (ctx.print_webview) ctx.print_webview->evaluate_script(script);
}

void menu_theme_settings(HandlerContext& ctx) {
  ctx.main_webview.evaluate_script(show_settings_dialog_script());
}

void menu_about(HandlerContext& ctx) {
  ctx.main_webview.evaluate_script(
      show_about_dialog_script(about_info_json(about_info()), tr("ui.about_ui_init_failed")));
}

void menu_exit(HandlerContext& ctx) { ctx.toolkit.quit(0); }

}  // namespace velno
