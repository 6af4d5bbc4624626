// One event at a time: the gate between the loop and the program's handlers.
#include "platform/event_gate.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "shell_fakes.hpp"

namespace velno::platform {
namespace {

namespace we = window_event;
using testing::FakeWindow;

// A loop with a gate whose handlers write what they get into `log`.
struct GateLoop {
  std::deque<std::function<void()>> posted;
  EventGate gate{[this] { posted.push_back([this] { gate.flush(); }); }};
  std::vector<std::string> log;
  int application_events = 0;
  std::function<void(const std::string&)> during;  // runs inside a handler, after logging

  explicit GateLoop(bool started = true) {
    if (started) start();
  }
  void start() {
    gate.start(
        [this] { handled("app" + std::to_string(++application_events)); },
        [this](Window& source, WindowEvent&& event) {
          handled(static_cast<FakeWindow&>(source).title + (std::holds_alternative<we::CloseRequested>(event)
                                                                ? ".close"
                                                                : ".other"));
        });
  }
  void handled(const std::string& what) {
    log.push_back(what);
    if (during) during(what);
  }
  // The loop turns until nothing is left, as a nested loop does too.
  void run_pending() {
    while (!posted.empty()) {
      auto next = std::move(posted.front());
      posted.pop_front();
      next();
    }
  }
};

struct Windows {
  FakeWindow a, b;
  Windows() {
    a.title = "A";
    b.title = "B";
  }
};

TEST(EventGate, HoldsEverythingWhileADialogIsOpenThenKeepsTheOrder) {
  GateLoop loop;
  Windows w;
  {
    ModalSection dialog(loop.gate);
    loop.gate.window_event_arrived(w.a, we::CloseRequested{});
    loop.gate.application_event_arrived();
    loop.gate.window_event_arrived(w.b, we::Moved{1, 2});
    {
      ModalSection nested(loop.gate);  // a dialog opened from the first one
      loop.gate.application_event_arrived();
    }
    loop.run_pending();  // the dialog's nested loop turns: nothing is handled
    EXPECT_TRUE(loop.log.empty());
    EXPECT_EQ(loop.gate.held_count(), 4u);
  }
  loop.run_pending();
  EXPECT_EQ(loop.log, (std::vector<std::string>{"A.close", "app1", "B.other", "app2"}));
}

TEST(EventGate, EventsArrivingDuringAHandlerFollowIt) {
  GateLoop loop;
  Windows w;
  bool nested = false;
  loop.during = [&](const std::string& what) {
    if (what != "A.close" || nested) return;
    nested = true;
    // A nested loop inside the handler, even one that is no dialog of ours:
    // it turns, but no second handler starts inside this one.
    loop.gate.window_event_arrived(w.a, we::CloseRequested{});
    loop.gate.application_event_arrived();
    loop.run_pending();
    EXPECT_EQ(loop.log, std::vector<std::string>{"A.close"});
  };
  loop.gate.window_event_arrived(w.a, we::CloseRequested{});
  EXPECT_EQ(loop.log, (std::vector<std::string>{"A.close"}));
  loop.run_pending();
  EXPECT_EQ(loop.log, (std::vector<std::string>{"A.close", "A.close", "app1"}));
}

TEST(EventGate, NothingAfterAStop) {
  GateLoop loop;
  Windows w;
  loop.during = [&](const std::string& what) {
    if (what == "app1") loop.gate.stop();  // the handler quits
  };
  {
    ModalSection dialog(loop.gate);
    loop.gate.application_event_arrived();
    loop.gate.window_event_arrived(w.a, we::CloseRequested{});
    loop.gate.application_event_arrived();
  }
  loop.run_pending();
  loop.gate.window_event_arrived(w.b, we::CloseRequested{});
  loop.gate.application_event_arrived();
  loop.run_pending();
  EXPECT_EQ(loop.log, std::vector<std::string>{"app1"});
  EXPECT_EQ(loop.gate.held_count(), 0u);
}

TEST(EventGate, AWindowGoneTakesItsWaitingEventsWithIt) {
  GateLoop loop;
  Windows w;
  {
    ModalSection dialog(loop.gate);
    loop.gate.window_event_arrived(w.a, we::CloseRequested{});
    loop.gate.window_event_arrived(w.b, we::CloseRequested{});
    loop.gate.window_event_arrived(w.a, we::Moved{});
    loop.gate.forget(w.a);
  }
  loop.run_pending();
  EXPECT_EQ(loop.log, std::vector<std::string>{"B.close"});
}

TEST(EventGate, WhatArrivesBeforeTheLoopRunsWaitsForIt) {
  GateLoop loop(false);
  Windows w;
  loop.gate.application_event_arrived();
  loop.gate.window_event_arrived(w.a, we::CloseRequested{});
  loop.run_pending();
  EXPECT_TRUE(loop.log.empty());
  loop.start();
  loop.run_pending();
  EXPECT_EQ(loop.log, (std::vector<std::string>{"app1", "A.close"}));
}

}  // namespace
}  // namespace velno::platform
