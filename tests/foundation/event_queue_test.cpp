/*
 * Tests the event queue that carries user events from any thread to the loop that drains them, and
 * the menu forwarders that feed it. A queue is made with a wake-up call-back, and senders post
 * through proxies taken from it. The loop side takes events with pop() until it returns empty.
 * After close(), sends through any proxy return false and queued events are discarded. The
 * forwarders wrap a menu id into a MenuCommand event and post it through their proxy.
 */
#include "app/event_queue.hpp"

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace velno {
namespace {

// Six senders post 2000 events each while this thread drains, so 12000 events cross the queue and
// each sender's own order must hold.
TEST(EventQueue, KeepsEachSendersOrderAcrossThreads) {
  std::atomic<int> wakes{0};
  auto queue = EventQueue::create([&] { ++wakes; });
  constexpr std::uint32_t kSenders = 6;
  constexpr std::uint32_t kEach = 2000;
  std::vector<std::thread> senders;
  for (std::uint32_t s = 0; s < kSenders; ++s) {
    // Each thread captures its own copy of a proxy, so sending never touches the queue object
    // through this thread's pointer.
    senders.emplace_back([proxy = queue->proxy(), s] {
      for (std::uint32_t i = 0; i < kEach; ++i) {
        // The progress fields are reused here: current carries the position within the sender and
        // total carries the sender's index.
        EXPECT_TRUE(proxy.send(ev::ExportImagesProgress{i, s}));
      }
    });
  }
  // Drain while the senders run, as the loop would.
  std::map<std::uint32_t, std::uint32_t> next;  // sender -> next expected position
  // Loops until all 6 * 2000 = 12000 events have arrived; draining then yielding lets the senders
  // keep running between drains.
  std::uint32_t received = 0;
  while (received < kSenders * kEach) {
    // Empties whatever is queued now; pop() returning empty only means the senders have not posted
    // more yet, so the outer loop tries again.
    while (const auto event = queue->pop()) {
      const auto& progress = std::get<ev::ExportImagesProgress>(*event);
      // A sender seen for the first time default-inserts 0 into next, so its first event must
      // carry position 0, then 1, 2 and so on.
      EXPECT_EQ(progress.current, next[progress.total]) << "sender " << progress.total;
      next[progress.total] = progress.current + 1;
      ++received;
    }
    std::this_thread::yield();
  }
  // Joined only after all 12000 events were received, which already proves every send has
  // returned.
  for (auto& t : senders) t.join();
  EXPECT_EQ(received, kSenders * kEach);
  // One wake-up per event: the loop hands out one event per wake-up.
  EXPECT_EQ(wakes.load(), static_cast<int>(received));
}

// The wake-up count is read right after each send on this thread, so the call-back must have run
// inside send() itself.
TEST(EventQueue, WakesOncePerEventUntilClosed) {
  int wakes = 0;
  auto queue = EventQueue::create([&] { ++wakes; });
  auto proxy = queue->proxy();
  proxy.send(ev::PageChanged{1});
  proxy.send(ev::PageChanged{2});
  EXPECT_EQ(wakes, 2);
  std::vector<std::uint32_t> pages;
  while (const auto e = queue->pop()) pages.push_back(std::get<ev::PageChanged>(*e).current_page);
  EXPECT_EQ(pages, (std::vector<std::uint32_t>{1, 2}));
  proxy.send(ev::PageChanged{3});
  EXPECT_EQ(wakes, 3);
  // After close the count stays at 3, so a dropped send never calls the wake-up.
  queue->close();
  proxy.send(ev::PageChanged{4});
  EXPECT_EQ(wakes, 3);  // dropped: no wake-up
}

// Once closed, the queue refuses new events, frees the ones it held, and stays that way for
// proxies on any thread.
TEST(EventQueue, DropsSilentlyOnceClosed) {
  auto queue = EventQueue::create([] {});
  auto proxy = queue->proxy();
  // A send into an open queue returns true, here with a 1024-byte payload.
  EXPECT_TRUE(proxy.send(ev::MergeAddChunk{true, "id", std::vector<std::uint8_t>(1024, 7)}));
  queue->close();
  EXPECT_FALSE(proxy.send(ev::PrintWindowClose{}));  // closed: later sends are dropped
  // The chunk queued before close() is gone, not delivered late.
  EXPECT_FALSE(queue->pop().has_value());  // queued events were freed
  // Senders on other threads after the end: no crash, no delivery.
  std::vector<std::thread> late;
  for (int i = 0; i < 4; ++i) {
    // The proxy is copied into each thread after close, and every one of the 400 sends must report
    // false.
    late.emplace_back([proxy] {
      for (int j = 0; j < 100; ++j) {
        EXPECT_FALSE(proxy.send(ev::OcrDone{true, {}, std::vector<std::uint8_t>(4096)}));
      }
    });
  }
  for (auto& t : late) t.join();
  EXPECT_FALSE(queue->pop().has_value());
  // A default-made proxy, tied to no queue, also refuses to send.
  EXPECT_FALSE(EventProxy{}.send(ev::PrintWindowClose{}));
}

// Pins the alternative index of these event types inside UserEvent, so reordering or inserting
// types in the variant fails here.
TEST(EventQueue, EventsKeepTheirFixedTags) {
  EXPECT_EQ(UserEvent(ev::MenuCommand{}).index(), 0u);
  EXPECT_EQ(UserEvent(ev::PageChanged{}).index(), 1u);
  EXPECT_EQ(UserEvent(ev::ExportImages{}).index(), 5u);
  EXPECT_EQ(UserEvent(ev::Print{}).index(), 14u);
  EXPECT_EQ(UserEvent(ev::Rotate{}).index(), 21u);
  EXPECT_EQ(UserEvent(ev::OpenFileDeferred{}).index(), 23u);
  EXPECT_EQ(UserEvent(ev::SetNativeTheme{}).index(), 27u);
  EXPECT_EQ(UserEvent(ev::OcrDone{}).index(), 30u);
}

}  // namespace
}  // namespace velno

#include "app/menu_forwarder.hpp"

namespace velno {
namespace {

// Every id is forwarded as a MenuCommand, including one no handler knows; the once form posts only
// its first call.
TEST(MenuForwarder, SendsEveryItemAsMenuCommand) {
  auto queue = EventQueue::create([] {});
  MenuEventForwarder forward(queue->proxy());
  forward("menu.open_file");
  forward("no.handler.knows.this");
  MenuEventForwarderOnce once(queue->proxy());
  once("menu.exit");
  once("menu.exit");  // the once form has given its proxy up
  std::vector<std::string> ids;
  while (const auto e = queue->pop()) ids.push_back(std::get<ev::MenuCommand>(*e).id);
  // Expected order: both plain forwards, then a single menu.exit from the once form.
  EXPECT_EQ(ids, (std::vector<std::string>{"menu.open_file", "no.handler.knows.this", "menu.exit"}));
}

}  // namespace
}  // namespace velno
