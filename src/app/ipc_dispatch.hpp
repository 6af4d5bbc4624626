#pragma once
// The dispatcher of the messages the page posts through window.ipc.postMessage.
// Each message is a JSON text {"kind": string, "payload": any JSON value} (or
// the array [kind, payload]); a known kind with a usable payload becomes one
// UserEvent sent to the event loop. Nothing is ever answered or reported: a
// message that cannot be used is dropped.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/event_queue.hpp"

namespace velno {

// Which window's page posted a message. Only the main window's page moves the
// current page or reports the document it failed to open; those messages
// from the print and merge windows' pages are dropped.
enum class PageOrigin { main_window, other_window };

// Parses one message text (UTF-8, exactly as posted) and sends its event
// through `proxy`, or nothing. When VELNO_DEBUG_FONTS is "1" (read anew for
// every message), first writes "[webview] " and the message to standard error
// as one line without control bytes, with passwords hidden and base64 data
// shortened; a text that does not parse is written as its length only.
void dispatch_ipc_message(std::string_view text, const EventProxy& proxy,
                          PageOrigin origin = PageOrigin::main_window);

}  // namespace velno
