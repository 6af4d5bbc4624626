/*
 * Delivers application and window events one at a time. arrive() hands an event straight to its
 * handler only when nothing holds the gate and nothing waits; otherwise the event is queued.
 * flush(), called back by the loop through post_, delivers one queued item per call. post_flush
 * keeps at most one callback outstanding. delivering_ and ModalSection's depth count make
 * holding() true, so events that arrive during a delivery or a dialog are queued.
 */
#include "platform/event_gate.hpp"

#include <utility>

namespace velno::platform {
namespace {

// Merges the lambdas given to std::visit into one callable with every operator() overloaded.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

EventGate::EventGate(Post post) : post_(std::move(post)) {}

void EventGate::start(ApplicationEventHandler on_application_event, WindowEventHandler on_window_event) {
  on_application_event_ = std::move(on_application_event);
  on_window_event_ = std::move(on_window_event);
  started_ = true;
  if (!held_.empty()) post_flush();
}

void EventGate::stop() {
  stopped_ = true;
  held_.clear();
}

void EventGate::application_event_arrived() { arrive(ApplicationEvent{}); }

void EventGate::window_event_arrived(Window& source, WindowEvent&& event) {
  arrive(HeldWindowEvent{&source, std::move(event)});
}

void EventGate::forget(const Window& window) {
  // Only window events of that window go; queued application events stay.
  std::erase_if(held_, [&](const Item& item) {
    const auto* held = std::get_if<HeldWindowEvent>(&item);
    return held != nullptr && held->source == &window;
  });
}

void EventGate::arrive(Item&& item) {
  if (stopped_) return;
  // An event is delivered directly only when the queue is empty, so a new event never overtakes
  // held ones.
  if (!holding() && held_.empty()) {
    deliver(std::move(item));
  } else {
    held_.push_back(std::move(item));
  }
  // Example: A is delivered here and its handler lets B arrive. B is held because delivering_ is
  // set, and once the handler returns this posts the flush that delivers B.
  if (!stopped_ && !holding() && !held_.empty()) post_flush();
}

void EventGate::flush() {
  // Cleared first, so that a post made during this delivery is not swallowed.
  flush_posted_ = false;
  if (stopped_ || holding() || held_.empty()) return;  // a modal section's end posts again
  Item item = std::move(held_.front());
  held_.pop_front();
  deliver(std::move(item));
  // One event per turn of the loop, so that it draws and serves the page in between.
  if (!stopped_ && !holding() && !held_.empty()) post_flush();
}

void EventGate::deliver(Item&& item) {
  // Sets delivering_ while the handler runs and clears it on return or on an exception.
  struct Delivering {
    bool& flag;
    explicit Delivering(bool& f) : flag(f) { flag = true; }
    ~Delivering() { flag = false; }
  } delivering(delivering_);
  std::visit(Overloaded{
                 [&](ApplicationEvent) {
                   if (on_application_event_) on_application_event_();
                 },
                 [&](HeldWindowEvent& held) {
                   if (on_window_event_) on_window_event_(*held.source, std::move(held.event));
                 },
             },
             item);
}

void EventGate::post_flush() {
  if (flush_posted_) return;
  flush_posted_ = true;
  post_();
}

ModalSection::ModalSection(EventGate& gate) : gate_(gate) { ++gate_.modal_depth_; }

ModalSection::~ModalSection() {
  --gate_.modal_depth_;
  // A section that ends inside a handler posts nothing because delivering_ still holds; the
  // handler's own delivery path posts afterwards.
  if (!gate_.stopped_ && !gate_.holding() && !gate_.held_.empty()) gate_.post_flush();
}

}  // namespace velno::platform
