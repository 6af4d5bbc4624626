/*
 * A mutex-guarded deque of UserEvents: proxies push from any thread and wake the loop, and the
 * loop pops one event at a time until close() shuts the queue.
 */
#include "app/event_queue.hpp"

namespace velno {

bool EventProxy::send(UserEvent event) const {
  // A default-constructed proxy has no queue and drops every event.
  if (!queue_) return false;
  return queue_->push(std::move(event));
}

// It must be owned by a shared_ptr, because proxy() relies on shared_from_this.
std::shared_ptr<EventQueue> EventQueue::create(Waker wake) {
  return std::make_shared<EventQueue>(std::move(wake));
}

EventQueue::EventQueue(Waker wake) : wake_(std::move(wake)) {}

EventProxy EventQueue::proxy() { return EventProxy(shared_from_this()); }

bool EventQueue::push(UserEvent&& event) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;  // `event` is freed by the caller's scope
    events_.push_back(std::move(event));
  }
  // The waker is called after the lock is released, once for each event queued.
  if (wake_) wake_();
  return true;
}

std::optional<UserEvent> EventQueue::pop() {
  std::lock_guard lock(mutex_);
  if (events_.empty()) return std::nullopt;
  UserEvent event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void EventQueue::close() {
  std::deque<UserEvent> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(events_);
  }
  // `dropped` is freed here, outside the lock.
}

}  // namespace velno
