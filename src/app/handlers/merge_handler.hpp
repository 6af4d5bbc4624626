#pragma once
// The merge window: opening it, its file list with the three ways files enter
// it, its destination folder, the merge request and its result, and closing it.
#include <filesystem>
#include <optional>

#include "app/handler_context.hpp"
#include "app/user_event.hpp"

namespace velno {

// The menu's Merge Multiple Files command: opens the merge window, or brings it forward.
void open_merge_window(HandlerContext& ctx, platform::WebContext& web_context);

// The user's desktop folder, when it is an existing folder.
std::optional<std::filesystem::path> default_desktop_dir();

void handle_merge_pick_dir(HandlerContext& ctx);
void handle_merge_add_bytes(HandlerContext& ctx, ev::MergeAddBytes event);
void handle_merge_add_begin(HandlerContext& ctx, ev::MergeAddBegin event);
void handle_merge_add_chunk(HandlerContext& ctx, ev::MergeAddChunk event);
void handle_merge_save(HandlerContext& ctx, ev::MergeSave event);
void handle_merge_done(HandlerContext& ctx, ev::MergeDone event);
void handle_merge_window_close(HandlerContext& ctx);
// A PDF file dropped on the window is read on a job's thread, the window
// answering meanwhile; handle_merge_drop_read takes its bytes into the list,
// in drop order, or tells that it could not be read.
void handle_merge_window_drop(HandlerContext& ctx, std::filesystem::path path);
void handle_merge_drop_read(HandlerContext& ctx, ev::MergeDropRead event);

}  // namespace velno
