#pragma once
// The first page of a document shown natively in the place of a window's
// browser control while the control starts: the view's background, the
// toolbar's strip and the page's image, each where the page will show its
// own, until the page shows them itself and the control takes their place.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <variant>

namespace velno::platform {

// The browser control's place in its window: its size in logical pixels and
// the window's scale factor (device pixels to a logical one).
struct PageArea {
  int width = 0, height = 0;
  int scale = 1;
  bool operator==(const PageArea&) const = default;
};

// A decoded page image.
class StandInImage {
 public:
  virtual ~StandInImage() = default;
  virtual int pixel_width() const = 0;
  virtual int pixel_height() const = 0;
};

// A PNG's image, or nothing when it does not decode. Any thread.
std::shared_ptr<const StandInImage> decode_stand_in_image(std::span<const std::uint8_t> png);

// What the stand-in shows, from the area's top-left corner. Colours are
// opaque, 0xRRGGBB. The image is drawn one of its pixels to one device pixel,
// its top-left corner at (image_x, image_y) in device pixels.
struct StandInScene {
  std::shared_ptr<const StandInImage> image;
  int image_x = 0, image_y = 0;
  // The toolbar's strip across the top, in logical pixels; its last row is
  // the line below it.
  int strip_height = 0;
  std::uint32_t strip = 0, line = 0, view = 0;
};

namespace stand_in_event {
// The area was laid out anew at another size or scale.
struct AreaChanged { PageArea area; };
// A key, a button, the wheel or a touch reached the window or the page.
struct UserInput {};
}  // namespace stand_in_event

using StandInEvent = std::variant<stand_in_event::AreaChanged, stand_in_event::UserInput>;
using StandInEventSink = std::function<void(StandInEvent&&)>;

class PageStandIn {
 public:
  virtual ~PageStandIn() = default;
  // The area as the window is laid out now, laying it out first when the
  // toolkit has not done so yet; nothing when the window has no size yet.
  virtual std::optional<PageArea> area() = 0;
  // Shown over the browser control, which still takes the pointer.
  virtual void show(const StandInScene& scene) = 0;
  // Gone for good: the browser control shows in its place. No event follows.
  virtual void end() = 0;
};

}  // namespace velno::platform
