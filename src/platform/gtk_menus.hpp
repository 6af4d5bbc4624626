#pragma once
// The menu bar and the context menu as two GTK menu trees built from the same
// model and kept in step.
#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/menu_model.hpp"
#include "app/toolkit.hpp"
#include "platform/app_menus.hpp"

namespace velno::platform {

class GtkAppMenus final : public AppMenus {
 public:
  explicit GtkAppMenus(Toolkit::MenuCommandSink on_command);
  ~GtkAppMenus() override;
  GtkAppMenus(const GtkAppMenus&) = delete;
  GtkAppMenus& operator=(const GtkAppMenus&) = delete;

  void set_label(std::string_view key, const std::string& text) override;
  void set_enabled(std::string_view key, bool enabled) override;
  void show_context_menu(Window& owner) override;

  GtkWidget* bar() const { return bar_; }

 private:
  struct Activation {
    GtkAppMenus* menus;
    std::string_view key;
  };
  void fill(GtkMenuShell* shell, std::span<const MenuEntry> entries);
  static void on_activate(GtkMenuItem*, gpointer activation);

  Toolkit::MenuCommandSink on_command_;
  GtkWidget* bar_ = nullptr;
  GtkWidget* context_ = nullptr;
  bool context_attached_ = false;
  // Both copies of every entry, by key.
  std::map<std::string_view, std::vector<GtkWidget*>> entries_;
  std::vector<std::unique_ptr<Activation>> activations_;
};

}  // namespace velno::platform
