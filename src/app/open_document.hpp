#pragma once
// Opening a PDF file in the main window, in two stages: the first tells the
// page a file is pending and shows its name in the title; the second, handled
// later from the event queue, records the file unless a newer open began.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "app/event_queue.hpp"
#include "app/handler_context.hpp"
#include "app/user_event.hpp"

namespace velno {

void open_pdf_in_main_window(std::filesystem::path path, platform::Window& main_window,
                             platform::BrowserView& main_webview,
                             std::atomic<std::uint64_t>& open_generation, const EventProxy& proxy);

// Records in `doc` an open of the file at `path`, shown as `name`: every
// trace of the document before goes (its bytes, its password and the mark
// that it needs one, its unsaved flag), and the file's identity now is
// recorded as the document's. The caller holds the mutex.
void begin_document_open(DocumentState& doc, std::string name, std::filesystem::path path);

void handle_open_file_deferred(HandlerContext& ctx, ev::OpenFileDeferred event);

// The document's file is no longer the one it was opened from (found by the
// page server, or by a command about to read it). While the document is that
// file (no edited bytes are held) and has not changed since `edits`: another
// file at the path is opened in its place as a new open, on the page shown,
// and the page says that the file changed on disk and was reloaded; no file
// there is told once ("… was moved or deleted") and the page stays as it is.
void handle_document_file_changed(HandlerContext& ctx, ev::DocumentFileChanged event);

// The page could not open the file of the current open: the window is left
// with no document (its title, the state and the page's view). Dropped when
// a newer open has begun, or when the file was read as a PDF before.
void handle_pdf_open_failed(HandlerContext& ctx, ev::PdfOpenFailed event);

// True when the caller may replace the document: nothing unsaved, or the user chose OK.
bool confirm_discard_unsaved(HandlerContext& ctx);

void handle_dropped_pdf(HandlerContext& ctx, ev::OpenDroppedFile event);

void open_current_file_folder(HandlerContext& ctx);

// Sets the unsaved flag and shows the unsaved marker in the title.
void mark_unsaved(HandlerContext& ctx);

// The folder that holds the document (its parent), made absolute against `current_dir` when relative and known.
std::filesystem::path document_folder(const std::filesystem::path& document_path,
                                      const std::optional<std::filesystem::path>& current_dir);

}  // namespace velno
