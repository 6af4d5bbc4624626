#include "app/main_window_close.hpp"

#include <mutex>

#include "app/placement_tracking.hpp"
#include "i18n/i18n.hpp"

namespace velno {

void close_main_window(HandlerContext& ctx) {
  bool unsaved = false;
  {
    std::lock_guard lock(ctx.document->mutex);
    unsaved = ctx.document->unsaved;
  }
  // Asked with the lock released: the question runs a nested loop in which
  // the page server takes it.
  if (unsaved && !ctx.main_window.confirm(tr("confirm.close_unsaved"))) return;
  {
    std::lock_guard lock(ctx.placement->mutex);
    ctx.placement->placement = placement_at_close(ctx.main_window.geometry());
    save_window_placement(ctx.placement->placement);
  }
  ctx.toolkit.quit(0);
}

}  // namespace velno
