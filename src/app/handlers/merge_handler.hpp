#pragma once
// The merge window: its file list, uploads, saving and window events.
#include <filesystem>

#include "app/handler_context.hpp"
#include "app/user_event.hpp"

namespace velno {

// The menu's Merge Multiple Files command: opens the merge window, or brings it forward.
void open_merge_window(HandlerContext& ctx, platform::WebContext& web_context);

void handle_merge_pick_dir(HandlerContext& ctx);
void handle_merge_add_bytes(HandlerContext& ctx, ev::MergeAddBytes event);
void handle_merge_add_begin(HandlerContext& ctx, ev::MergeAddBegin event);
void handle_merge_add_chunk(HandlerContext& ctx, ev::MergeAddChunk event);
void handle_merge_save(HandlerContext& ctx, ev::MergeSave event);
void handle_merge_done(HandlerContext& ctx, ev::MergeDone event);
void handle_merge_window_close(HandlerContext& ctx);
void handle_merge_window_drop(HandlerContext& ctx, std::filesystem::path path);

}  // namespace velno
