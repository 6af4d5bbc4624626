#pragma once
// The event loop's cross-thread proxy: a locked multi-producer queue of
// UserEvents, drained on the event-loop thread. Sending never blocks, may
// happen on any thread, keeps each sender's order, and silently drops the
// event (and everything it owns) once the queue is closed.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "app/user_event.hpp"

namespace velno {

class EventQueue;

// A sender's handle on the queue. Copying it is the "clone" of the proxy.
class EventProxy {
 public:
  EventProxy() = default;
  // Queues the event and wakes the loop. Returns false when the loop is gone;
  // the event is then dropped. Every sender in the program ignores the result.
  bool send(UserEvent event) const;

 private:
  friend class EventQueue;
  explicit EventProxy(std::shared_ptr<EventQueue> queue) : queue_(std::move(queue)) {}
  std::shared_ptr<EventQueue> queue_;
};

class EventQueue : public std::enable_shared_from_this<EventQueue> {
 public:
  // `wake` asks the event loop to handle one queued event soon. It is called
  // once for every event queued, with no lock held, on the sending thread
  // (the loop counts the calls to keep application events in their place
  // among its window events). It must not block.
  using Waker = std::function<void()>;

  static std::shared_ptr<EventQueue> create(Waker wake);

  EventProxy proxy();

  // Takes the oldest queued event, if any (event-loop thread).
  std::optional<UserEvent> pop();

  // The loop has ended: queued events are freed, later sends are dropped.
  void close();

  explicit EventQueue(Waker wake);  // use create()

 private:
  friend class EventProxy;
  bool push(UserEvent&& event);

  mutable std::mutex mutex_;
  std::deque<UserEvent> events_;
  bool closed_ = false;
  Waker wake_;
};

}  // namespace velno
