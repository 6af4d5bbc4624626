// Where the main window opens after what the last run saved, on sets of
// monitors the desktop may have now, and what a close saves for the next
// start when the window is minimised.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/event_loop.hpp"
#include "app/placement_fit.hpp"
#include "app/window_state.hpp"
#include "shell_fakes.hpp"
#include "../common/test_folder.hpp"

namespace velno {
namespace {

namespace fs = std::filesystem;
namespace we = platform::window_event;
using platform::WorkArea;

// A full-HD monitor with a panel along its top.
const std::vector<WorkArea> kOneMonitor = {{0, 32, 1920, 1048}};
// The primary, and a smaller one to its left and lower down.
const std::vector<WorkArea> kTwoMonitors = {{0, 0, 1920, 1080}, {-1280, 200, 1280, 1024}};

std::optional<WindowPlacement> placement_from(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::trunc) << text;
  return load_window_placement_from(file);
}

// The property every start must have: no position (the toolkit places the
// window) or one that leaves the window's top edge on a monitor; no size (the
// toolkit's default) or one no larger than a monitor's work area.
void expect_usable(const std::optional<WindowPlacement>& p, const std::vector<WorkArea>& areas,
                   const std::string& what) {
  if (!p) return;
  if (p->x && p->y) {
    bool on_some = false;
    for (const WorkArea& a : areas) {
      const double width = p->width && p->height ? *p->width : kUsableEdge;
      const double across = std::min(*p->x + width, a.x + a.width) - std::max(*p->x, a.x);
      const double down = std::min(*p->y + kUsableEdge, a.y + a.height) - std::max(*p->y, a.y);
      on_some = on_some || (across >= kUsableEdge && down >= kUsableEdge / 2);
    }
    EXPECT_TRUE(on_some) << what << ": the window's top edge is on no monitor";
  }
  if (p->width && p->height) {
    bool fits_some = false;
    for (const WorkArea& a : areas) fits_some = fits_some || (*p->width <= a.width && *p->height <= a.height);
    EXPECT_TRUE(fits_some) << what << ": larger than every monitor";
  }
}

class StartPlacement : public testing::TestFolder {};

TEST_F(StartPlacement, SavedPlacementsOpenOnAMonitorAtAUsableSize) {
  const std::optional<double> none;
  struct Case {
    const char* what;
    std::string file;
    const std::vector<WorkArea>* monitors;
    std::optional<WindowPlacement> opens;  // nothing: the toolkit's default size and position
  };
  const std::vector<Case> cases = {
      {"huge", R"({"x":1e308,"y":1e308,"width":1e308,"height":1e308})", &kOneMonitor,
       WindowPlacement{none, none, 1920.0, 1048.0, false}},
      {"over 32767", R"({"x":100,"y":100,"width":4294967296,"height":99999999})", &kOneMonitor,
       WindowPlacement{100.0, 100.0, 1920.0, 1048.0, false}},
      {"negative", R"({"x":-5000,"y":-5000,"width":800,"height":600})", &kOneMonitor,
       WindowPlacement{none, none, 800.0, 600.0, false}},
      {"far off", R"({"x":24464,"y":24464,"width":800,"height":600})", &kOneMonitor,
       WindowPlacement{none, none, 800.0, 600.0, false}},
      {"minimised elsewhere", R"({"x":-32000,"y":-32000,"width":160,"height":28})", &kOneMonitor, std::nullopt},
      {"maximised and huge", R"({"x":0,"y":32,"width":1e300,"height":1e300,"maximized":true})", &kOneMonitor,
       WindowPlacement{0.0, 32.0, 1920.0, 1048.0, true}},
      {"as saved", R"({"x":120,"y":80,"width":1024,"height":700,"maximized":false})", &kOneMonitor,
       WindowPlacement{120.0, 80.0, 1024.0, 700.0, false}},
      {"no position", R"({"width":1024,"height":2000})", &kOneMonitor,
       WindowPlacement{none, none, 1024.0, 1048.0, false}},
      // The top edge's width on the monitor: 48 pixels and more keep the position.
      {"48 pixels at the right", R"({"x":1872,"y":100,"width":800,"height":600})", &kOneMonitor,
       WindowPlacement{1872.0, 100.0, 800.0, 600.0, false}},
      {"47 pixels at the right", R"({"x":1873,"y":100,"width":800,"height":600})", &kOneMonitor,
       WindowPlacement{none, none, 800.0, 600.0, false}},
      {"47 pixels at the left", R"({"x":-753,"y":100,"width":800,"height":600})", &kOneMonitor,
       WindowPlacement{none, none, 800.0, 600.0, false}},
      {"no size, at the left", R"({"x":-1,"y":100})", &kOneMonitor, std::nullopt},
      // Half the edge's height under the panel keeps it (a shadow above the frame).
      {"under the panel", R"({"x":10,"y":8,"width":800,"height":600})", &kOneMonitor,
       WindowPlacement{10.0, 8.0, 800.0, 600.0, false}},
      {"behind the panel", R"({"x":10,"y":7,"width":800,"height":600})", &kOneMonitor,
       WindowPlacement{none, none, 800.0, 600.0, false}},
      {"at the bottom", R"({"x":10,"y":1056,"width":800,"height":600})", &kOneMonitor,
       WindowPlacement{10.0, 1056.0, 800.0, 600.0, false}},
      {"below the bottom", R"({"x":10,"y":1057,"width":800,"height":600})", &kOneMonitor,
       WindowPlacement{none, none, 800.0, 600.0, false}},
      // With two monitors the window opens on, and fits, the one holding most of its top edge.
      {"on the second", R"({"x":-1000,"y":300,"width":1200,"height":900})", &kTwoMonitors,
       WindowPlacement{-1000.0, 300.0, 1200.0, 900.0, false}},
      {"larger than the second", R"({"x":-1280,"y":200,"width":1600,"height":1100})", &kTwoMonitors,
       WindowPlacement{-1280.0, 200.0, 1280.0, 1024.0, false}},
      {"above the second", R"({"x":-1000,"y":100,"width":900,"height":700})", &kTwoMonitors,
       WindowPlacement{none, none, 900.0, 700.0, false}},
      {"between them", R"({"x":-600,"y":500,"width":1000,"height":700})", &kTwoMonitors,
       WindowPlacement{-600.0, 500.0, 1000.0, 700.0, false}},
      {"off both", R"({"x":-1300,"y":1300,"width":1000,"height":700})", &kTwoMonitors,
       WindowPlacement{none, none, 1000.0, 700.0, false}},
  };
  const fs::path file = dir_ / "window_state.json";
  for (const Case& c : cases) {
    const std::optional<WindowPlacement> opens = fit_placement_to_monitors(placement_from(file, c.file), *c.monitors);
    EXPECT_EQ(opens, c.opens) << c.what;
    expect_usable(opens, *c.monitors, c.what);
  }
}

TEST(StartPlacementWithoutMonitors, TheToolkitPlacesTheWindow) {
  const WindowPlacement saved{120.0, 80.0, 1024.0, 700.0, false};
  EXPECT_EQ(fit_placement_to_monitors(saved, {}), std::nullopt);
  const WindowPlacement maximised{120.0, 80.0, 1024.0, 700.0, true};
  EXPECT_EQ(fit_placement_to_monitors(maximised, {}), (WindowPlacement{{}, {}, {}, {}, true}));
  EXPECT_EQ(fit_placement_to_monitors(std::nullopt, kOneMonitor), std::nullopt);
}

// A window closed while minimised saves where it stood before, and opens
// there at the next start; a desktop may park a minimised window anywhere.
TEST_F(StartPlacement, AMinimisedWindowsCloseSavesItsLastPlacementOnScreen) {
  ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  struct Case {
    const char* what;
    platform::WindowGeometry at_close;  // physical pixels, scale 2
    WindowPlacement saved;
  };
  const Case cases[] = {
      {"minimised", {-64000, -64000, 320, 56, 2, false, true}, {150.0, 100.0, 500.0, 350.0, false}},
      {"minimised from maximised", {-64000, -64000, 320, 56, 2, true, true}, {150.0, 100.0, 500.0, 350.0, true}},
      {"shown", {600, 400, 1600, 1200, 2, false, false}, {300.0, 200.0, 800.0, 600.0, false}},
  };
  for (const Case& c : cases) {
    testing::FakeShell shell;  // scale factor 2
    handle_window_event(shell.state, *shell.window, we::Moved{300, 200});
    handle_window_event(shell.state, *shell.window, we::Resized{1000, 700});
    shell.window->geo = c.at_close;
    handle_window_event(shell.state, *shell.window, we::CloseRequested{});
    EXPECT_EQ(shell.toolkit.quit_code, 0) << c.what;
    const std::optional<WindowPlacement> next = load_window_placement();
    EXPECT_EQ(next, c.saved) << c.what;
    EXPECT_EQ(fit_placement_to_monitors(next, kOneMonitor), c.saved) << c.what;
  }
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace velno
