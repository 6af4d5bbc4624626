#include "app/first_page_stand_in.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "app/view_layout.hpp"
#include "base/startup_trace.hpp"

namespace velno {
namespace {

using view_layout::kFitMargin;
using view_layout::kToolbarHeight;

// The view below the toolbar.
int view_height(const platform::PageArea& area) { return area.height - kToolbarHeight; }

std::optional<int> header_count(const Response& answer, std::string_view name) {
  const std::optional<std::string_view> text = answer.header(name);
  if (!text) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size() || value < 1) return std::nullopt;
  return value;
}

// Where a box of `size` device pixels stands when the page centres it in
// `space` CSS pixels by automatic margins: each margin is half the space
// left, and the box is then put on the nearest device pixel, a half going
// right (down).
int centred(int space, int size, int scale) { return (scale * space - size + 1) / 2; }

}  // namespace

Request stand_in_request(const platform::PageArea& area) {
  // As the page's first request: the window alone tells the view, before
  // the page has laid itself out.
  const int vw = std::max(1, area.width - 2 * kFitMargin);
  const int vh = std::max(1, view_height(area) - 2 * kFitMargin);
  Request request;
  request.path = "/pdfium/page.fit.png";
  request.query = "page=1&vw=" + std::to_string(vw) + "&vh=" + std::to_string(vh) +
                  "&zoom=1&dpr=" + std::to_string(area.scale);
  return request;
}

std::optional<platform::StandInScene> stand_in_scene(const platform::PageArea& area, const Response& answer,
                                                     std::shared_ptr<const platform::StandInImage> image,
                                                     bool dark) {
  if (answer.status != 200 || answer.header("content-type") != kPngType || !image) return std::nullopt;
  const std::optional<int> css_width = header_count(answer, "X-Velno-Css-Width");
  const std::optional<int> css_height = header_count(answer, "X-Velno-Css-Height");
  if (!css_width || !css_height) return std::nullopt;
  // Larger than the view, the page would scroll; drawn smaller than its CSS
  // size at the scale, the canvas would stretch it.
  if (*css_width > area.width || *css_height > view_height(area)) return std::nullopt;
  if (image->pixel_width() != *css_width * area.scale || image->pixel_height() != *css_height * area.scale) {
    return std::nullopt;
  }
  // Centred half a CSS pixel off the grid, at a scale above 1, WebKit draws
  // the canvas's image a device pixel off its box (which it places at the
  // half pixel): that picture is not one to copy.
  if (area.scale > 1 && ((area.width - *css_width) % 2 != 0 || (view_height(area) - *css_height) % 2 != 0)) {
    return std::nullopt;
  }
  const view_layout::Colours& colours = dark ? view_layout::kDark : view_layout::kLight;
  platform::StandInScene scene;
  scene.image = std::move(image);
  scene.image_x = centred(area.width, scene.image->pixel_width(), area.scale);
  scene.image_y = area.scale * kToolbarHeight + centred(view_height(area), scene.image->pixel_height(), area.scale);
  scene.strip_height = kToolbarHeight;
  scene.strip = colours.toolbar;
  scene.line = colours.toolbar_line;
  scene.view = colours.view;
  return scene;
}

FirstPageStandIn::FirstPageStandIn(bool dark, Ask ask) : dark_(dark), ask_(std::move(ask)) {}

void FirstPageStandIn::attach(std::unique_ptr<platform::PageStandIn> stand_in) {
  stand_in_ = std::move(stand_in);
  if (!stand_in_) return;
  if (const std::optional<platform::PageArea> area = stand_in_->area()) ask_for(*area);
}

void FirstPageStandIn::ask_for(const platform::PageArea& area) { ask_(++asks_, area); }

void FirstPageStandIn::area_changed(const platform::PageArea& area) {
  if (ended()) return;
  // What is on screen was drawn for another size.
  if (shown_) return end("resized");
  ask_for(area);
}

void FirstPageStandIn::answered(std::uint64_t ask, std::optional<platform::StandInScene> scene) {
  if (ended() || shown_ || ask != asks_) return;
  if (!scene) return end("nothing to show");
  stand_in_->show(*scene);
  shown_ = true;
  mark_startup("stand-in shown");
}

void FirstPageStandIn::user_input() { end("input"); }

void FirstPageStandIn::page_shown() { end("page shown"); }

void FirstPageStandIn::end(std::string_view why) {
  if (!stand_in_) return;
  stand_in_->end();
  stand_in_.reset();
  mark_startup("stand-in ended", why);
}

}  // namespace velno
