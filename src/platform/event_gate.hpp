#pragma once
// One event at a time, each to completion. The loop hands its window events
// and application events to this gate, which delivers them to the program's
// handlers one by one. While a handler runs, and while a modal dialog of ours
// is open (its nested loop would otherwise hand events to a second handler
// inside the first, or with no handler running at all, as for the page's alert
// boxes), arriving events are held; they are delivered after it, in the order
// they arrived. After stop() (the program quits) nothing more is delivered.
//
// Every dialog of ours runs inside a ModalSection:
//
//   ModalSection modal(gate);
//   gtk_dialog_run(dialog);
//
// The gtk_modal helpers do exactly that. Everything here runs on the loop thread.
#include <cstddef>
#include <deque>
#include <functional>
#include <variant>

#include "platform/window.hpp"

namespace velno::platform {

class EventGate {
 public:
  // Asks the loop to call flush() soon, after what it is dispatching now.
  using Post = std::function<void()>;
  // Handles the oldest queued application event.
  using ApplicationEventHandler = std::function<void()>;
  using WindowEventHandler = std::function<void(Window&, WindowEvent&&)>;

  explicit EventGate(Post post);
  EventGate(const EventGate&) = delete;
  EventGate& operator=(const EventGate&) = delete;

  // The loop runs: deliveries begin, starting with what arrived before.
  void start(ApplicationEventHandler on_application_event, WindowEventHandler on_window_event);
  // The program quits: what is held is dropped and nothing more is delivered.
  void stop();
  bool stopped() const { return stopped_; }

  // One call per application event queued.
  void application_event_arrived();
  void window_event_arrived(Window& source, WindowEvent&& event);
  // The window is going away: the events it left waiting are dropped.
  void forget(const Window& window);

  // Delivers the oldest held event unless something holds the gate.
  void flush();

  // A handler runs or a modal dialog is open.
  bool holding() const { return !started_ || delivering_ || modal_depth_ > 0; }
  std::size_t held_count() const { return held_.size(); }

 private:
  friend class ModalSection;
  struct ApplicationEvent {};
  struct HeldWindowEvent {
    Window* source;
    WindowEvent event;
  };
  using Item = std::variant<ApplicationEvent, HeldWindowEvent>;

  void arrive(Item&& item);
  void deliver(Item&& item);
  void post_flush();

  Post post_;
  ApplicationEventHandler on_application_event_;
  WindowEventHandler on_window_event_;
  std::deque<Item> held_;
  bool started_ = false;
  bool stopped_ = false;
  bool delivering_ = false;
  bool flush_posted_ = false;
  int modal_depth_ = 0;
};

// While one lives, the gate holds every event; the last one to end lets the
// held events through (after the caller's own handler, if one runs).
class ModalSection {
 public:
  explicit ModalSection(EventGate& gate);
  ~ModalSection();
  ModalSection(const ModalSection&) = delete;
  ModalSection& operator=(const ModalSection&) = delete;

 private:
  EventGate& gate_;
};

}  // namespace velno::platform
