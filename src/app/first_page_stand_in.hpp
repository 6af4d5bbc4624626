#pragma once
// The main window's first page, shown natively while the browser control
// starts. The page server draws the very image the page will ask for first
// (page 1 fitted to the view the window gives it), and the window shows it
// where the page will, with the view's and the toolbar's colours around it,
// until the page says its first page is on screen; then the browser control
// shows in its place, and nothing changes in the page's area. Only a drawn
// page is stood in for: a document that needs a password or cannot be read
// shows nothing native, and a change of the window's size or any input ends
// the stand-in at once, so that it never shows what the page would not.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "base/http_message.hpp"
#include "platform/page_stand_in.hpp"

namespace velno {

// The page server's request for the first image the main window's page asks
// for in `area`: page 1, fitted to the view below the toolbar less the
// margins, at zoom 1 and the window's scale.
Request stand_in_request(const platform::PageArea& area);

// What the stand-in shows for the page server's answer to
// stand_in_request(area), its image decoded as `image`, in the colour scheme
// `dark`: the image where the page places it. Nothing when the answer is no
// page image, or when the page would not show it one pixel to one device
// pixel within its view (the pixel budget made it smaller, or the page would
// scroll), or not where a device pixel begins (centred half a CSS pixel off
// at a scale above 1).
std::optional<platform::StandInScene> stand_in_scene(const platform::PageArea& area, const Response& answer,
                                                     std::shared_ptr<const platform::StandInImage> image, bool dark);

// The stand-in's course, on the loop thread. It asks for its image once the
// area is known, and again should the area change before the image is shown;
// an answer for an area no longer current is dropped.
class FirstPageStandIn {
 public:
  // Asks the page server for the image of ask number `ask` for `area`; the
  // answer comes back through answered().
  using Ask = std::function<void(std::uint64_t ask, const platform::PageArea& area)>;

  FirstPageStandIn(bool dark, Ask ask);
  // The platform's stand-in, over the browser control's place; asked for its
  // area at once.
  void attach(std::unique_ptr<platform::PageStandIn> stand_in);

  void area_changed(const platform::PageArea& area);
  // `scene`: what answered() found for ask `ask`, or nothing.
  void answered(std::uint64_t ask, std::optional<platform::StandInScene> scene);
  void user_input();
  // The page's first page is on screen (or its first load ended otherwise).
  void page_shown();

  bool dark() const { return dark_; }
  bool shown() const { return shown_; }
  bool ended() const { return !stand_in_; }

 private:
  void ask_for(const platform::PageArea& area);
  // Why it ended goes to the start-up trace.
  void end(std::string_view why);

  bool dark_;
  Ask ask_;
  std::unique_ptr<platform::PageStandIn> stand_in_;
  std::uint64_t asks_ = 0;
  bool shown_ = false;
};

}  // namespace velno
