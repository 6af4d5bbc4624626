#include "app/handlers/file_commands.hpp"

#include "app/about_info.hpp"
#include "app/i18n.hpp"
#include "app/menu_model.hpp"
#include "app/page_scripts.hpp"

namespace velno {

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
