#include "app/handlers/merge_handler.hpp"

namespace velno {

// Filled in by the change that builds the merge window; until then they do nothing.
void open_merge_window(HandlerContext&, platform::WebContext&) {}
void handle_merge_pick_dir(HandlerContext&) {}
void handle_merge_add_bytes(HandlerContext&, ev::MergeAddBytes) {}
void handle_merge_add_begin(HandlerContext&, ev::MergeAddBegin) {}
void handle_merge_add_chunk(HandlerContext&, ev::MergeAddChunk) {}
void handle_merge_save(HandlerContext&, ev::MergeSave) {}
void handle_merge_done(HandlerContext&, ev::MergeDone) {}
void handle_merge_window_close(HandlerContext&) {}
void handle_merge_window_drop(HandlerContext&, std::filesystem::path) {}

}  // namespace velno
