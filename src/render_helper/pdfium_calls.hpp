#pragma once
// The page helper's side of the background jobs' PDFium calls: each is made
// with the in-process jobs, what it learns on the way is told to the program
// and the program's answers are read, and its result is sent back.
#include "platform/message_channel.hpp"

namespace velno {

// Serves the call whose request is `request`; false when the channel failed.
bool serve_pdfium_call(const platform::MessageChannel& channel, platform::ChannelMessage request);

}  // namespace velno
