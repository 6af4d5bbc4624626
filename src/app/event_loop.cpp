/*
 * Handles every event on the loop thread. run_event_loop gives the toolkit two callbacks. One pops
 * a single queued application event per wake and sends it to its handler by variant alternative.
 * The other routes window events by comparing the source's address with the main, print and merge
 * windows. Handlers get a HandlerContext built afresh from EventLoopState, so the main window, its
 * browser view and the menus must exist while events are handled.
 */
#include "app/event_loop.hpp"

#include <mutex>
#include <variant>

#include "app/document_job.hpp"
#include "app/handlers/export_handler.hpp"
#include "app/handlers/menu_commands.hpp"
#include "app/handlers/merge_handler.hpp"
#include "app/handlers/ocr_handler.hpp"
#include "app/handlers/page_edit_handler.hpp"
#include "app/handlers/password_handler.hpp"
#include "app/handlers/print_request_handler.hpp"
#include "app/handlers/print_window_handler.hpp"
#include "app/main_window_close.hpp"
#include "app/open_document.hpp"
#include "app/page_scripts.hpp"
#include "app/placement_tracking.hpp"

namespace velno {
namespace {

// Joins the lambdas into one visitor for std::visit, so every UserEvent or WindowEvent alternative
// needs a lambda that accepts it, or the visit does not compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

namespace we = platform::window_event;

// Both Resized and ScaleChanged come here: the new size is recorded in the shared placement at the
// window's current scale, then the view is refitted and the page runs its resize script.
void follow_main_window_size(EventLoopState& s, double width, double height) {
  {
    // The placement lock is scoped to this block so that it is released before the browser view is
    // called.
    std::lock_guard lock(s.placement->mutex);
    placement_resized(s.placement->placement, width, height, s.main_window->geometry().scale);
  }
  s.main_webview->fit_to_window();
  s.main_webview->evaluate_script(resize_script());
}

// Main-window events that need a handler build their own context, so moves and focus changes only
// touch EventLoopState.
void handle_main_window_event(EventLoopState& s, platform::WindowEvent&& event) {
  std::visit(
      Overloaded{
          [&](we::CloseRequested) {
            // The print window keeps the main window from closing, as from
            // all else: it comes to the front instead, to be closed first.
            if (s.print_window) {
              s.print_window->present();
              return;
            }
            HandlerContext ctx = make_handler_context(s);
            close_main_window(ctx);
          },
          [&](we::Moved e) {
            // A move only updates the shared placement; unlike a resize, the view is left alone.
            std::lock_guard lock(s.placement->mutex);
            placement_moved(s.placement->placement, e.x, e.y, s.main_window->geometry().scale);
          },
          [&](we::Resized e) { follow_main_window_size(s, e.width, e.height); },
          [&](we::ScaleChanged e) { follow_main_window_size(s, e.width, e.height); },
          [&](we::FocusChanged e) {
            // Focus is always recorded, but the theme is applied again with the new focus only
            // while the dark theme is on.
            s.focused = e.focused;
            if (s.dark) s.main_window->apply_theme(true, s.focused, s.theme_follows_desktop);
          },
          [&](we::FileDropped e) {
            // A file dropped on the main window takes the same path as a queued OpenDroppedFile
            // event.
            HandlerContext ctx = make_handler_context(s);
            handle_dropped_pdf(ctx, ev::OpenDroppedFile{std::move(e.path)});
          },
      },
      std::move(event));
}

}  // namespace

void handle_user_event(EventLoopState& s, UserEvent&& event) {
  // One context serves the whole visit; branches that work on `s` directly leave it unused.
  HandlerContext ctx = make_handler_context(s);
  std::visit(
      Overloaded{
          [&](ev::MenuCommand e) { handle_menu_event(ctx, std::move(e.id), *s.web_context); },
          [&](ev::PageChanged e) { s.current_page->exchange(e.current_page == 0 ? 1 : e.current_page); },
          [&](ev::OpenCurrentFileFolder) { open_current_file_folder(ctx); },
          [&](ev::ShowMainContextMenu) { s.menus->show_context_menu(*s.main_window); },
          [&](ev::ExportImagesPickDir e) { handle_export_images_pick_dir(ctx, std::move(e.shown)); },
          [&](ev::ExportImages e) { handle_export_images(ctx, std::move(e)); },
          [&](ev::ExportImagesDone e) { handle_export_images_done(ctx, std::move(e)); },
          [&](ev::ExportImagesProgress e) { handle_export_images_progress(ctx, e); },
          [&](ev::MergePickDir) { handle_merge_pick_dir(ctx); },
          [&](ev::MergeAddBytes e) { handle_merge_add_bytes(ctx, std::move(e)); },
          [&](ev::MergeAddBegin e) { handle_merge_add_begin(ctx, std::move(e)); },
          [&](ev::MergeAddChunk e) { handle_merge_add_chunk(ctx, std::move(e)); },
          [&](ev::MergeSave e) { handle_merge_save(ctx, std::move(e)); },
          [&](ev::MergeDone e) { handle_merge_done(ctx, std::move(e)); },
          [&](ev::Print e) { handle_print_request(ctx, std::move(e)); },
          [&](ev::PrintersRequest e) { handle_printers_request(ctx, e); },
          [&](ev::PrintWindowOpen e) { open_print_window(ctx, e, *s.web_context); },
          [&](ev::PrintWindowClose) { close_print_window(ctx); },
          [&](ev::PrintDone e) { handle_print_result(ctx, std::move(e)); },
          [&](ev::PrinterSelect e) { handle_printer_select(ctx, std::move(e)); },
          [&](ev::PrinterProperties e) { handle_printer_properties(ctx, std::move(e)); },
          [&](ev::Rotate e) { handle_rotate(ctx, e); },
          [&](ev::Extract e) { handle_extract(ctx, e); },
          [&](ev::OpenFileDeferred e) { handle_open_file_deferred(ctx, std::move(e)); },
          [&](ev::OpenDroppedFile e) { handle_dropped_pdf(ctx, std::move(e)); },
          [&](ev::PdfPassword e) { handle_pdf_password(ctx, std::move(e)); },
          [&](ev::SaveEncrypted e) { handle_save_encrypted(ctx, std::move(e)); },
          [&](ev::SetNativeTheme e) {
            // Stored before applying so that later focus changes apply the theme with these
            // values.
            s.dark = e.dark;
            s.theme_follows_desktop = e.follows_desktop;
            s.main_window->apply_theme(s.dark, s.focused, s.theme_follows_desktop);
            // The page look kept pairs the page's dark flag with the desktop appearance recorded
            // at start.
            keep_page_look(s.page_look, {e.dark, s.desktop_appearance}, s.page_look_file);
          },
          [&](ev::OcrStart e) { handle_ocr_start(ctx, std::move(e)); },
          [&](ev::OcrProgress e) { handle_ocr_progress(ctx, e); },
          [&](ev::OcrDone e) { handle_ocr_done(ctx, std::move(e)); },
          [&](ev::DocumentJobDone e) { handle_document_job_done(ctx, std::move(e)); },
          [&](ev::PdfOpenFailed e) { handle_pdf_open_failed(ctx, e); },
          [&](ev::WritingJobsEnded e) { handle_writing_jobs_ended(ctx, e); },
          [&](ev::DocumentFileChanged e) { handle_document_file_changed(ctx, e); },
          [&](ev::MergeDropRead e) { handle_merge_drop_read(ctx, std::move(e)); },
          [&](ev::StandInAnswered e) {
            if (!s.stand_in) return;
            s.stand_in->answered(e.ask, e.scene ? std::optional(*e.scene) : std::nullopt);
            if (s.stand_in->ended()) s.stand_in.reset();
          },
          [&](ev::StandInChanged e) {
            if (!s.stand_in) return;
            if (e.area) {
              s.stand_in->area_changed(*e.area);
            } else {
              s.stand_in->user_input();
            }
            if (s.stand_in->ended()) s.stand_in.reset();
          },
          [&](ev::FirstPageShown e) {
            if (s.stand_in) s.stand_in->page_shown();
            // Released whether or not it was present, since the page now shows its own first page.
            s.stand_in.reset();
            keep_page_look(s.page_look, {e.dark, s.desktop_appearance}, s.page_look_file);
          },
      },
      std::move(event));
}

// Routes by window address; a closed print or merge window is held as null, so its events match no
// branch and are dropped, as are those of any other window.
void handle_window_event(EventLoopState& s, platform::Window& source, platform::WindowEvent&& event) {
  if (&source == s.main_window.get()) {
    handle_main_window_event(s, std::move(event));
  } else if (&source == s.print_window.get()) {
    // The print window only acts on a close request; its other events are ignored.
    if (std::holds_alternative<we::CloseRequested>(event)) {
      HandlerContext ctx = make_handler_context(s);
      close_print_window(ctx);
    }
  } else if (&source == s.merge_window.get()) {
    // Here the context is built before the event is checked, so it is also built for ignored
    // events.
    HandlerContext ctx = make_handler_context(s);
    if (std::holds_alternative<we::CloseRequested>(event)) {
      handle_merge_window_close(ctx);
    } else if (auto* drop = std::get_if<we::FileDropped>(&event)) {
      handle_merge_window_drop(ctx, std::move(drop->path));
    }
  }
}

// The first callback runs once per wake and pops at most one event, matching the one wake made per
// queued event; an empty queue makes it do nothing.
int run_event_loop(platform::Toolkit& toolkit, EventQueue& queue, EventLoopState& state) {
  const int exit_code = toolkit.run(
      [&] {
        if (auto event = queue.pop()) handle_user_event(state, std::move(*event));
      },
      [&](platform::Window& source, platform::WindowEvent&& event) {
        handle_window_event(state, source, std::move(event));
      });
  // Runs after the toolkit loop returns: events still queued are freed, and later sends from other
  // threads return false.
  queue.close();
  return exit_code;
}

}  // namespace velno
