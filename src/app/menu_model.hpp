#pragma once
// The menu tree of the main window's menu bar, which is also its context menu.
// Every entry is named by the dictionary key of its label; a chosen item sends
// MenuCommand carrying that key.
#include <array>
#include <span>
#include <string_view>

namespace velno {

namespace platform {
class AppMenus;
}

struct MenuEntry {
  enum class Kind : unsigned char { item, submenu, separator };
  Kind kind = Kind::item;
  std::string_view key;                 // empty for a separator
  std::span<const MenuEntry> children;  // entries of a submenu
  bool enabled_at_start = true;
};

// The four top-level menus, left to right.
std::span<const MenuEntry> menu_bar_tree();

// The eight submenus and then the 26 items, in the order the shell keeps them.
inline constexpr std::array<std::string_view, 8> kSubmenuKeys{
    "menu.file", "menu.edit", "menu.settings", "menu.language",
    "menu.help", "menu.save_encrypted", "menu.insert", "menu.delete"};
inline constexpr std::array<std::string_view, 26> kMenuItemKeys{
    "menu.open_file", "menu.print_bw", "menu.print_color", "menu.save", "menu.save_as",
    "menu.save_encrypted_new", "menu.save_encrypted_same", "menu.open_in_acrobat",
    "menu.export_jpeg", "menu.export_png", "menu.rotate", "menu.extract",
    "menu.insert_before_current", "menu.insert_after_current", "menu.insert_before_first",
    "menu.insert_after_last", "menu.delete_current", "menu.delete_before_current",
    "menu.delete_after_current", "menu.merge_files", "menu.ocr", "menu.language_ja",
    "menu.language_en", "menu.theme_settings", "menu.about", "menu.exit"};

inline constexpr std::string_view kSaveEncryptedSameKey = "menu.save_encrypted_same";

// Sets every submenu and item label to its text in the current language.
void relabel_menus(platform::AppMenus& menus);

}  // namespace velno
