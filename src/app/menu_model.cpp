/*
 * Builds the menu tree as constexpr arrays of MenuEntry, where each submenu points at its
 * children's array through a span. The whole tree is static data, and menu_bar_tree returns a view
 * of it without allocating. relabel_menus walks the separate key lists, not the tree, to set each
 * label in the current language.
 */
#include "app/menu_model.hpp"

#include "i18n/i18n.hpp"
#include "platform/app_menus.hpp"

namespace velno {
namespace {

using K = MenuEntry::Kind;

// Items are enabled unless the second argument says otherwise. In this tree only
// menu.save_encrypted_same starts disabled.
constexpr MenuEntry item(std::string_view key, bool enabled = true) {
  return MenuEntry{K::item, key, {}, enabled};
}
constexpr MenuEntry submenu(std::string_view key, std::span<const MenuEntry> children) {
  return MenuEntry{K::submenu, key, children, true};
}
// A separator has no key and no children. This one constant is reused at every separator position.
constexpr MenuEntry kSeparator{K::separator, {}, {}, true};

// Each child array is defined before the array that spans it, because a constexpr span has to
// refer to an object that already exists.
constexpr std::array kSaveEncrypted{item("menu.save_encrypted_new"),
                                    item("menu.save_encrypted_same", false)};
constexpr std::array kFile{item("menu.open_file"),
                           item("menu.print_bw"),
                           item("menu.print_color"),
                           kSeparator,
                           item("menu.save"),
                           item("menu.save_as"),
                           submenu("menu.save_encrypted", kSaveEncrypted),
                           kSeparator,
                           item("menu.export_jpeg"),
                           item("menu.export_png"),
                           item("menu.open_in_acrobat"),
                           kSeparator,
                           item("menu.exit")};
constexpr std::array kInsert{item("menu.insert_before_current"), item("menu.insert_after_current"),
                             item("menu.insert_before_first"), item("menu.insert_after_last")};
constexpr std::array kDelete{item("menu.delete_current"), item("menu.delete_before_current"),
                             item("menu.delete_after_current")};
constexpr std::array kEdit{item("menu.rotate"),
                           item("menu.extract"),
                           kSeparator,
                           submenu("menu.insert", kInsert),
                           submenu("menu.delete", kDelete),
                           kSeparator,
                           item("menu.merge_files"),
                           kSeparator,
                           item("menu.ocr")};
constexpr std::array kLanguage{item("menu.language_ja"), item("menu.language_en")};
constexpr std::array kSettings{submenu("menu.language", kLanguage), item("menu.theme_settings")};
constexpr std::array kHelp{item("menu.about")};
constexpr std::array kBar{submenu("menu.file", kFile), submenu("menu.edit", kEdit),
                          submenu("menu.settings", kSettings), submenu("menu.help", kHelp)};

}  // namespace

std::span<const MenuEntry> menu_bar_tree() { return kBar; }

void relabel_menus(platform::AppMenus& menus) {
  // Submenus are relabeled before items, in the order of kSubmenuKeys and then kMenuItemKeys. A
  // key that appears in the tree but in neither list is not relabeled here.
  for (std::string_view key : kSubmenuKeys) menus.set_label(key, tr(key));
  for (std::string_view key : kMenuItemKeys) menus.set_label(key, tr(key));
}

}  // namespace velno
