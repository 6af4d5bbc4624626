/*
 * Routes a menu item's key to its command: a fixed table pairs each key with a captureless lambda
 * that forwards to a file, tool, page or merge command along with its argument, such as the print
 * colour or the insert position. find_menu_command searches that table, and handle_menu_event runs
 * what it finds, passing on the web context that only the merge window's entry uses. No state is
 * kept between calls.
 */
#include "app/handlers/menu_commands.hpp"

#include <algorithm>
#include <utility>

#include "app/handlers/file_commands.hpp"
#include "app/handlers/merge_handler.hpp"
#include "app/handlers/page_commands.hpp"
#include "app/handlers/tool_commands.hpp"

namespace velno {
namespace {

using Ctx = HandlerContext&;
using Web = platform::WebContext&;

// Each lambda captures nothing, so it converts to the plain function pointer MenuCommandFn and the
// whole table can be constexpr; a new command needs only a new pair here.
constexpr std::pair<std::string_view, MenuCommandFn> kCommands[] = {
    {"menu.open_file", [](Ctx c, Web) { menu_open_file(c); }},
    {"menu.print_bw", [](Ctx c, Web) { menu_print(c, false); }},
    {"menu.print_color", [](Ctx c, Web) { menu_print(c, true); }},
    {"menu.open_in_acrobat", [](Ctx c, Web) { menu_open_in_default_viewer(c); }},
    {"menu.exit", [](Ctx c, Web) { menu_exit(c); }},
    {"menu.save", [](Ctx c, Web) { menu_save(c); }},
    {"menu.save_as", [](Ctx c, Web) { menu_save_as(c); }},
    {"menu.save_encrypted_new", [](Ctx c, Web) { menu_save_encrypted_new(c); }},
    {"menu.save_encrypted_same", [](Ctx c, Web) { menu_save_encrypted_same(c); }},
    {"menu.export_jpeg", [](Ctx c, Web) { menu_export_images(c, ExportImageFormat::jpeg); }},
    {"menu.export_png", [](Ctx c, Web) { menu_export_images(c, ExportImageFormat::png); }},
    {"menu.rotate", [](Ctx c, Web) { menu_rotate(c); }},
    {"menu.extract", [](Ctx c, Web) { menu_extract(c); }},
    {"menu.merge_files", [](Ctx c, Web w) { open_merge_window(c, w); }},
    {"menu.language_ja", [](Ctx c, Web) { menu_set_language(c, "ja"); }},
    {"menu.language_en", [](Ctx c, Web) { menu_set_language(c, "en"); }},
    {"menu.insert_before_current",
     [](Ctx c, Web) { menu_insert_pages(c, InsertAt::before_current); }},
    {"menu.insert_after_current",
     [](Ctx c, Web) { menu_insert_pages(c, InsertAt::after_current); }},
    {"menu.insert_before_first", [](Ctx c, Web) { menu_insert_pages(c, InsertAt::before_first); }},
    {"menu.insert_after_last", [](Ctx c, Web) { menu_insert_pages(c, InsertAt::after_last); }},
    {"menu.delete_current", [](Ctx c, Web) { menu_delete_pages(c, DeleteMode::current); }},
    {"menu.delete_before_current",
     [](Ctx c, Web) { menu_delete_pages(c, DeleteMode::before_current); }},
    {"menu.delete_after_current",
     [](Ctx c, Web) { menu_delete_pages(c, DeleteMode::after_current); }},
    {"menu.about", [](Ctx c, Web) { menu_about(c); }},
    {"menu.theme_settings", [](Ctx c, Web) { menu_theme_settings(c); }},
    {"menu.ocr", [](Ctx c, Web) { menu_ocr(c); }},
};

}  // namespace

MenuCommandFn find_menu_command(std::string_view key) {
  // Linear search over each pair's key; if a key were repeated, the earliest entry would win. For
  // example, "menu.print_color" matches the third entry and yields menu_print(c, true).
  const auto found =
      std::ranges::find(kCommands, key, &std::pair<std::string_view, MenuCommandFn>::first);
  // A key absent from the table gives nullptr rather than throwing.
  return found == std::ranges::end(kCommands) ? nullptr : found->second;
}

void handle_menu_event(HandlerContext& ctx, std::string id, platform::WebContext& web_context) {
  // The nullptr from an unknown key tests false, so the event does nothing.
  if (MenuCommandFn command = find_menu_command(id)) command(ctx, web_context);
}

}  // namespace velno
