#pragma once
// The main window's menu bar and its context menu, kept in step: both show the
// same tree (app/menu_model.hpp) with the same labels and enabled states.
// Entries are addressed by the dictionary key of their label.
#include <string>
#include <string_view>

namespace velno::platform {

class Window;

class AppMenus {
 public:
  virtual ~AppMenus() = default;
  virtual void set_label(std::string_view key, const std::string& text) = 0;
  virtual void set_enabled(std::string_view key, bool enabled) = 0;
  // Pops the whole tree up at the mouse pointer over `owner`; a failure is ignored.
  virtual void show_context_menu(Window& owner) = 0;
};

}  // namespace velno::platform
