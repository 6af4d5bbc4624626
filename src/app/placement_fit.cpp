#include "app/placement_fit.hpp"

#include <algorithm>

namespace velno {
namespace {

double overlap(double start, double end, double area_start, double area_end) {
  return std::min(end, area_end) - std::max(start, area_start);
}

// How wide the part of the window's top edge inside `area` is, when it is
// usable there. A window without a size opens at the toolkit's default, which
// is wider than the edge counted here.
std::optional<double> usable_edge_in(const WindowPlacement& p, const platform::WorkArea& area) {
  const double width = p.width && p.height ? std::min(*p.width, area.width) : kUsableEdge;
  const double across = overlap(*p.x, *p.x + width, area.x, area.x + area.width);
  const double down = overlap(*p.y, *p.y + kUsableEdge, area.y, area.y + area.height);
  if (across < kUsableEdge || down < kUsableEdge / 2) return std::nullopt;
  return across;
}

}  // namespace

std::optional<WindowPlacement> fit_placement_to_monitors(std::optional<WindowPlacement> placement,
                                                         std::span<const platform::WorkArea> areas) {
  if (!placement) return std::nullopt;
  WindowPlacement p = *placement;
  if (areas.empty()) {
    p.x.reset(), p.y.reset(), p.width.reset(), p.height.reset();
  } else {
    const platform::WorkArea* target = &areas.front();
    if (p.x && p.y) {
      const platform::WorkArea* best = nullptr;
      double widest = 0;
      for (const platform::WorkArea& area : areas) {
        const std::optional<double> edge = usable_edge_in(p, area);
        if (edge && *edge > widest) best = &area, widest = *edge;
      }
      if (best != nullptr) {
        target = best;
      } else {
        p.x.reset(), p.y.reset();
      }
    }
    if (p.width && p.height) {
      p.width = std::min(*p.width, target->width);
      p.height = std::min(*p.height, target->height);
    }
  }
  if (!p.x && !p.y && !p.width && !p.height && !p.maximized) return std::nullopt;
  return p;
}

}  // namespace velno
