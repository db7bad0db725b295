// The run loop: due order, the virtual clock's jumps, and sources that hold it still.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/RunLoop.h"

using platform::RunLoop;
using platform::VirtualClock;

namespace {

// Queues delayed calls and event sources on a RunLoop and records in which order, and at what
// clock time, they run. Most tests use a virtual clock from this helper, so the seconds they ask
// for cost no real waiting; the last one uses the real clock. The callbacks write into locals of
// the test by reference, and some queue further calls while the loop is running.
RunLoop virtualLoop(double start = 1000) {
  return RunLoop(std::make_unique<VirtualClock>(start));
}

TEST(RunLoop, RunsDelayedCallsInDueOrderAndQueueOrderForTies) {
  RunLoop loop = virtualLoop();
  std::vector<int> order;
  // Queued out of due order; each number is the place the call should take.
  loop.after(0.5, [&] { order.push_back(3); });
  loop.after(0.2, [&] { order.push_back(1); });
  loop.after(0.2, [&] { order.push_back(2); });
  loop.after(0, [&] { order.push_back(0); });
  loop.runFor(1);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(RunLoop, VirtualClockJumpsToEachDueCallAndEndsAtTheRequestedTime) {
  RunLoop loop = virtualLoop(1000);
  std::vector<double> seen;
  loop.after(0.2, [&] { seen.push_back(loop.now()); });
  loop.after(0.7, [&] { seen.push_back(loop.now()); });
  loop.runFor(0.5);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_DOUBLE_EQ(seen[0], 1000.2);
  // The clock goes on from the last due call to the end of the requested span, with the call for
  // 1000.7 still waiting.
  EXPECT_DOUBLE_EQ(loop.now(), 1000.5);
  loop.runFor(0.5);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_DOUBLE_EQ(seen[1], 1000.7);
}

// A clock of the window's kind (not virtual) that the test sets by hand.
class HandClock : public platform::Clock {
 public:
  explicit HandClock(double* now) : now_(now) {}
  double now() const override { return *now_; }
  bool isVirtual() const override { return false; }

 private:
  double* now_;
};

// A call with a tolerance runs with whatever wakes the loop once it is due, and wakes the loop
// itself only at the end of its tolerance; on the virtual clock it runs when due.
TEST(RunLoop, ATolerantCallRunsWithOtherWorkOrAtTheEndOfItsTolerance) {
  double t = 100;
  RunLoop loop(std::make_unique<HandClock>(&t));
  std::vector<std::string> ran;
  loop.after(
      0.2, [&] { ran.push_back("poll"); }, 0.2);
  EXPECT_DOUBLE_EQ(loop.nextDue(), 100.4);  // nothing else queued: the end of its tolerance
  loop.after(0.1, [&] { ran.push_back("early frame"); });
  loop.after(0.3, [&] { ran.push_back("frame"); });
  EXPECT_DOUBLE_EQ(loop.nextDue(), 100.1);
  t = 100.1;
  loop.runPending();  // woken before the poll is due: it waits
  EXPECT_EQ(ran, (std::vector<std::string>{"early frame"}));
  EXPECT_DOUBLE_EQ(loop.nextDue(), 100.3);
  t = 100.3;
  loop.runPending();  // woken for the frame: the poll, due since 100.2, runs first, in due order
  EXPECT_EQ(ran, (std::vector<std::string>{"early frame", "poll", "frame"}));
  EXPECT_EQ(loop.pendingCalls(), 0u);

  loop.after(
      0.2, [&] { ran.push_back("alone"); }, 0.2);
  EXPECT_DOUBLE_EQ(loop.nextDue(), 100.7);
  t = 100.45;
  loop.runPending();
  EXPECT_EQ(ran.size(), 3u);
  t = 100.7;
  loop.runPending();  // nothing else woke the loop: it runs at the end of its tolerance
  EXPECT_EQ(ran.back(), "alone");

  RunLoop driven = virtualLoop(100);
  double seen = 0;
  driven.after(
      0.2, [&] { seen = driven.now(); }, 0.2);
  EXPECT_DOUBLE_EQ(driven.nextDue(), 100.2);
  driven.runFor(1);
  EXPECT_DOUBLE_EQ(seen, 100.2);
}

// A source that waits for its own events (the window) gets the whole wait; one that waits for
// nothing while it is not busy (its news comes through the waker) does not cut it short. A busy
// source shares it.
TEST(RunLoop, OnlySourcesThatWaitShareTheWait) {
  struct Source : platform::EventSource {
    bool waits = false, is_busy = false;
    double* clock = nullptr;
    std::vector<double> asked;
    bool busy() const override { return is_busy; }
    bool waitsWhenIdle() const override { return waits; }
    bool poll(double seconds) override {
      asked.push_back(seconds);
      if (clock) *clock += seconds + 1e-6;  // waits out its share (and a little more)
      return false;
    }
  };
  double t = 100;
  RunLoop loop(std::make_unique<HandClock>(&t));
  loop.setMaxWait(0.2);
  Source window, watcher, transfer;
  window.waits = true;
  window.clock = &t;
  loop.addSource(&window);
  loop.addSource(&watcher);
  loop.after(0.6, [&] { loop.stop(); });
  loop.run();
  ASSERT_EQ(window.asked.size(), 1u);  // one wait, to the call's time
  EXPECT_NEAR(window.asked[0], 0.6, 1e-9);

  transfer.is_busy = true;
  transfer.clock = &t;
  loop.addSource(&transfer);
  window.asked.clear();
  loop.after(0.2, [&] { loop.stop(); });
  loop.run();  // a request in flight: waits of at most 0.2 s, shared by the two that wait
  ASSERT_FALSE(window.asked.empty());
  EXPECT_NEAR(window.asked.front(), 0.1, 1e-9);
}

TEST(RunLoop, SelfReschedulingCallsRunAtTheirRateAndCallsAreNeverLost) {
  RunLoop loop = virtualLoop();
  int ticks = 0;
  std::function<void()> tick = [&] {
    ++ticks;
    loop.after(0.2, tick);
  };
  loop.after(0.2, tick);
  // The fifth tick is due at about 1001, and repeated adding of 0.2 may land just above it; the
  // small extra keeps that tick inside the span.
  loop.runFor(1.0 + 1e-9);
  EXPECT_EQ(ticks, 5);
  EXPECT_EQ(loop.pendingCalls(), 1u);
}

TEST(RunLoop, ZeroDelayCallsQueuedWhileRunningRunInTheSamePass) {
  RunLoop loop = virtualLoop();
  std::vector<int> order;
  loop.after(0, [&] {
    order.push_back(1);
    // Queued while the first call runs, when the second is already waiting, so it takes its turn
    // after that one.
    loop.after(0, [&] { order.push_back(3); });
  });
  loop.after(0, [&] { order.push_back(2); });
  loop.runPending();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(RunLoop, NegativeAndNanDelaysRunAtOnce) {
  RunLoop loop = virtualLoop();
  int n = 0;
  loop.after(-5, [&] { ++n; });
  // Every ordered comparison with NaN is false, so an unhandled NaN due time would never count as
  // reached.
  loop.after(std::nan(""), [&] { ++n; });
  loop.runPending();
  EXPECT_EQ(n, 2);
}

// A source that is busy for a number of polls, then delivers one event.
class FakeRequest : public platform::EventSource {
 public:
  explicit FakeRequest(int polls, std::function<void()> deliver)
      : left_(polls), deliver_(std::move(deliver)) {}
  bool busy() const override { return left_ > 0; }
  bool poll(double) override {
    if (left_ <= 0) return false;
    // The count reaches 0 before the delivery, so the source is no longer busy while its callback
    // runs. With 20 polls, 19 return false and the 20th delivers.
    if (--left_ == 0) {
      deliver_();
      return true;
    }
    return false;
  }

 private:
  int left_;
  std::function<void()> deliver_;
};

TEST(RunLoop, ABusySourceHoldsTheVirtualClockUntilItDelivers) {
  RunLoop loop = virtualLoop(50);
  double delivered_at = -1;
  double timer_at = -1;
  FakeRequest request(20, [&] { delivered_at = loop.now(); });
  loop.addSource(&request);
  loop.after(3, [&] { timer_at = loop.now(); });
  loop.runFor(5);
  // The answer arrives while time stands still; the timer runs afterwards at its due time.
  EXPECT_DOUBLE_EQ(delivered_at, 50);
  EXPECT_DOUBLE_EQ(timer_at, 53);
  EXPECT_DOUBLE_EQ(loop.now(), 55);
  // The loop was given a plain pointer, and the request, declared later, is destroyed before the
  // loop.
  loop.removeSource(&request);
}

TEST(RunLoop, RealClockWaitsForDueCalls) {
  RunLoop loop(std::make_unique<platform::RealClock>());
  bool ran = false;
  loop.after(0.02, [&] { ran = true; });
  // Leaves 30 milliseconds beyond the due time; the exact moment is not checked, as it varies on a
  // real clock.
  loop.runFor(0.05);
  EXPECT_TRUE(ran);
}

}  // namespace
