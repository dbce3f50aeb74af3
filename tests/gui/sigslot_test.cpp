// The refresh signal: connection order, removal from both sides, slots that
// disconnect during an emit, and emits racing connects and receivers that go away.
#include "gui/sigslot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Signal = sigslot::signal0<>;

struct Receiver : sigslot::has_slots<> {
  explicit Receiver(std::string* trace = nullptr, char tag = '?') : trace(trace), tag(tag) {}
  void onRefreshed() {
    ++calls;
    if (trace) *trace += tag;
    if (onCall) onCall(*this);
  }
  std::string* trace;
  char tag;
  std::atomic<int> calls{0};
  std::function<void(Receiver&)> onCall;
};

TEST(Signal, EmitWithoutConnectionsCallsNothing) {
  Signal signal;
  signal.emit();
  EXPECT_EQ(signal.connectionCount(), 0u);
}

TEST(Signal, SlotsRunInConnectionOrderAndAPairConnectedTwiceRunsTwice) {
  std::string trace;
  Receiver a(&trace, 'a'), b(&trace, 'b');
  Signal signal;
  signal.connect(&a, &Receiver::onRefreshed);
  signal.connect(&b, &Receiver::onRefreshed);
  signal.connect(&a, &Receiver::onRefreshed);
  signal.emit();
  EXPECT_EQ(trace, "aba");
  EXPECT_TRUE(a.connectedTo(&signal));
  signal.disconnect(&a);  // the first connection of a only
  trace.clear();
  signal.emit();
  EXPECT_EQ(trace, "ba");
}

// Which receiver a slot disconnects while the emit runs, and what the emit and
// the next one then call.
struct DisconnectCase {
  const char* name;
  int caller;   // index of the receiver whose slot disconnects
  int victim;   // index of the receiver it disconnects
  const char* firstEmit;
  const char* secondEmit;
};

class DisconnectDuringEmit : public testing::TestWithParam<DisconnectCase> {};

TEST_P(DisconnectDuringEmit, TheWalkGoesOnAndSkipsTheRemovedSlot) {
  const DisconnectCase& c = GetParam();
  std::string trace;
  Signal signal;
  std::vector<std::unique_ptr<Receiver>> receivers;
  for (char tag : std::string("abc")) {
    receivers.push_back(std::make_unique<Receiver>(&trace, tag));
    signal.connect(receivers.back().get(), &Receiver::onRefreshed);
  }
  Receiver* victim = receivers[c.victim].get();
  receivers[c.caller]->onCall = [&](Receiver&) { signal.disconnect(victim); };
  signal.emit();
  EXPECT_EQ(trace, c.firstEmit);
  EXPECT_FALSE(victim->connectedTo(&signal));
  trace.clear();
  signal.emit();
  EXPECT_EQ(trace, c.secondEmit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisconnectDuringEmit,
    testing::Values(DisconnectCase{"itself", 0, 0, "abc", "bc"},
                    DisconnectCase{"the next one", 0, 1, "ac", "ac"},
                    DisconnectCase{"an earlier one", 2, 0, "abc", "bc"},
                    DisconnectCase{"the last one", 1, 2, "ab", "ab"}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

TEST(Signal, ReceiverGoingAwayLeavesEverySignal) {
  Signal first, second;
  {
    Receiver r;
    first.connect(&r, &Receiver::onRefreshed);
    second.connect(&r, &Receiver::onRefreshed);
    second.connect(&r, &Receiver::onRefreshed);
  }
  EXPECT_EQ(first.connectionCount(), 0u);
  EXPECT_EQ(second.connectionCount(), 0u);
  first.emit();  // under ASan a dangling connection would be a use after free
}

TEST(Signal, SignalGoingAwayLeavesEveryReceiver) {
  Receiver a, b;
  auto signal = std::make_unique<Signal>();
  const Signal* address = signal.get();
  signal->connect(&a, &Receiver::onRefreshed);
  signal->connect(&b, &Receiver::onRefreshed);
  ASSERT_TRUE(a.connectedTo(address));
  signal.reset();
  EXPECT_FALSE(a.connectedTo(address));
  EXPECT_FALSE(b.connectedTo(address));
}

TEST(Signal, DisconnectAllEmptiesBothSides) {
  Receiver a;
  Signal signal;
  signal.connect(&a, &Receiver::onRefreshed);
  signal.disconnectAll();
  EXPECT_EQ(signal.connectionCount(), 0u);
  EXPECT_FALSE(a.connectedTo(&signal));
  signal.emit();
  EXPECT_EQ(a.calls, 0);
}

// A receiver that, like a detail window, leaves the signal first when it goes
// away. What its slot does is set before it connects: once connected, the
// slot may run on another thread at any moment.
struct Window : Receiver {
  explicit Window(Signal& s, std::function<void(Receiver&)> behaviour = {}) : signal(s) {
    onCall = std::move(behaviour);
    signal.connect(this, &Receiver::onRefreshed);
  }
  ~Window() override { signal.disconnect(this); }
  Signal& signal;
  // Long enough to live on the heap: a slot reading it after the window's
  // members are gone is a use after free under ASan.
  std::string caption = "SIM detail window of an enclosure far away";
};

void readCaption(Receiver& self) {
  EXPECT_FALSE(static_cast<Window&>(self).caption.empty());
}

TEST(SignalThreads, EmitsRaceWindowsOpeningAndClosing) {
  Signal signal;
  std::atomic<bool> stop{false};
  std::atomic<long> emits{0};
  std::thread worker([&] {
    while (!stop.load()) {
      signal.emit();
      ++emits;
    }
  });
  // The windows open and close only once the worker emits.
  while (emits.load() == 0) std::this_thread::yield();
  for (int round = 0; round < 2000; ++round) {
    auto w = std::make_unique<Window>(signal, [](Receiver& self) {
      readCaption(self);
      static_cast<Window&>(self).signal.disconnect(&self);
    });
    auto v = std::make_unique<Window>(signal, readCaption);
    v.reset();
  }
  stop = true;
  worker.join();
  EXPECT_EQ(signal.connectionCount(), 0u);
  EXPECT_GT(emits.load(), 0);
}

// A re-entrant lock that tells how many threads wait for it, so a test can
// see a thread blocked on it without waiting for time to pass.
class CountingLock : public sigslot::multi_threaded_local {
 public:
  void lock() override {
    ++waiting_;
    multi_threaded_local::lock();
    --waiting_;
  }
  int waiting() const { return waiting_.load(); }

 private:
  std::atomic<int> waiting_{0};
};

struct CountedWindow : sigslot::has_slots<CountingLock> {
  CountedWindow(sigslot::signal0<CountingLock>& s, std::function<void()> slot)
      : signal(s), slot(std::move(slot)) {
    signal.connect(this, &CountedWindow::onRefreshed);
  }
  ~CountedWindow() override { signal.disconnect(this); }
  void onRefreshed() { slot(); }
  sigslot::signal0<CountingLock>& signal;
  std::function<void()> slot;
};

// Closing a window on one thread while its slot runs on another: the close
// waits for the slot to return before the window's members go away.
TEST(SignalThreads, ClosingAWindowWaitsForItsRunningSlot) {
  sigslot::signal0<CountingLock> signal;
  std::promise<void> entered, released;
  std::future<void> slotEntered = entered.get_future();
  std::shared_future<void> slotReleased = released.get_future().share();
  std::atomic<bool> closed{false};
  bool slotSawClosed = true;
  auto window = std::make_unique<CountedWindow>(signal, [&] {
    entered.set_value();
    slotReleased.wait();
    slotSawClosed = closed.load();
  });
  std::thread emitter([&] { signal.emit(); });
  slotEntered.wait();
  std::thread closer([&] {
    window.reset();
    closed = true;
  });
  while (signal.waiting() == 0 && !closed.load()) std::this_thread::yield();
  released.set_value();
  closer.join();
  emitter.join();
  EXPECT_FALSE(slotSawClosed);
  EXPECT_TRUE(closed.load());
  EXPECT_EQ(signal.connectionCount(), 0u);
}

// Receivers leaving all their signals on one thread while another connects and
// empties the same signals: the two lock orders must never wait on each other.
TEST(SignalThreads, ReceiverLeavingWhileSignalsConnectAndEmptyDoesNotDeadlock) {
  Signal first, second;
  Receiver r;
  std::thread other([&] {
    for (int i = 0; i < 20000; ++i) {
      first.connect(&r, &Receiver::onRefreshed);
      second.connect(&r, &Receiver::onRefreshed);
      (i % 2 ? first : second).disconnectAll();
    }
  });
  for (int i = 0; i < 20000; ++i) r.disconnectAllSignals();
  other.join();
  r.disconnectAllSignals();
  EXPECT_EQ(first.connectionCount(), 0u);
  EXPECT_EQ(second.connectionCount(), 0u);
}

}  // namespace
