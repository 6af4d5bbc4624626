#pragma once
// Turns every native menu event into a MenuCommand carrying the item's
// identifier; nothing is filtered or translated here.
#include <optional>
#include <string>
#include <utility>

#include "app/event_queue.hpp"

namespace velno {

// The repeatedly callable forwarder.
class MenuEventForwarder {
 public:
  explicit MenuEventForwarder(EventProxy proxy) : proxy_(std::move(proxy)) {}
  void operator()(std::string item_id) const { proxy_.send(ev::MenuCommand{std::move(item_id)}); }

 private:
  EventProxy proxy_;
};

// The once-callable forwarder: its proxy clone is released after the call.
class MenuEventForwarderOnce {
 public:
  explicit MenuEventForwarderOnce(EventProxy proxy) : proxy_(std::move(proxy)) {}
  void operator()(std::string item_id) {
    if (!proxy_) return;
    EventProxy proxy = *std::move(proxy_);
    proxy_.reset();
    proxy.send(ev::MenuCommand{std::move(item_id)});
  }

 private:
  std::optional<EventProxy> proxy_;
};

}  // namespace velno
