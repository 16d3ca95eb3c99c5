// The connectors' blocking call against a library played by the test: its
// bound runs from the library's last sign of life, a late answer of an
// abandoned request never answers a later call, and the termination's cancel
// ends an armed call at once. Time is virtual: only the test moves it.
#include "workshelf/connect/ConnectorCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "workshelf/tests/support/VirtualWaitClock.h"

using namespace orvane::workshelf::connect;

namespace {

constexpr int kBase = 10210000;
constexpr int64_t kBound = 1000;

ConnectorCall* testCall = nullptr;

// The callbacks as a connector hands them to its library.
void succeeded() { testCall->answer(1, "{\"done\":true}"); }
void failedWith(int32_t code, const char* message) { testCall->answer(code, errorAnswer(kBase, code, message)); }
void moved(int32_t) { testCall->progress(); }

// The library: it takes requests, and the test answers them through the
// callbacks of the identity each came with.
struct FakeLibrary {
  std::mutex mutex;
  std::condition_variable sentOne;
  std::vector<CallId> sent;
  std::atomic<int> cancels{0};

  void take(CallId id) {
    std::lock_guard<std::mutex> lock(mutex);
    sent.push_back(id);
    sentOne.notify_all();
  }
  CallId awaitRequest(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    sentOne.wait(lock, [&] { return sent.size() >= n; });
    return sent[n - 1];
  }
  size_t requests() {
    std::lock_guard<std::mutex> lock(mutex);
    return sent.size();
  }
};

// One blocking call on a thread of its own, as a command thread makes it.
class CommandThread {
 public:
  CommandThread(ConnectorCall& call, FakeLibrary& library, VirtualWaitClock& clock) : clock_(clock) {
    thread_ = std::thread([&] {
      outcome = call.run([&](CallId id) { library.take(id); }, [&] { ++library.cancels; }, kBound, kBase);
      ended = true;
      clock_.wakeObservers();
    });
  }
  ~CommandThread() {
    if (thread_.joinable()) thread_.join();
  }
  // Once the call waits for a deadline later than `time`, or has ended.
  void awaitWaitBeyond(int64_t time) {
    clock_.awaitDeadlineAfter(time, [this] { return ended.load(); });
  }
  ConnectorCall::Outcome finish() {
    thread_.join();
    return outcome;
  }
  std::atomic<bool> ended{false};
  ConnectorCall::Outcome outcome;

 private:
  VirtualWaitClock& clock_;
  std::thread thread_;
};

struct Fixture {
  VirtualWaitClock clock;
  ScopedWaitClock scoped{clock};
  ConnectorCall call;
  FakeLibrary library;
  Fixture() { testCall = &call; }
  ~Fixture() { testCall = nullptr; }
};

const std::string kNoAnswer = errorAnswer(kBase, kNoAnswerInTime, kNoAnswerInTimeMessage);

}  // namespace

TEST(ConnectorCall, TheBoundRunsFromTheLastSignOfLife) {
  Fixture f;
  {
    // A transfer that shows life every 0.6 bounds runs five bounds long and is answered.
    CommandThread command(f.call, f.library, f.clock);
    const CallId id = f.library.awaitRequest(1);
    for (int part = 0; part < 8; ++part) {
      f.clock.advance(600);
      tagged<&moved>(id)(part);
    }
    command.awaitWaitBeyond(f.clock.now());
    EXPECT_FALSE(command.ended);
    tagged<&succeeded>(id)();
    const auto got = command.finish();
    EXPECT_EQ(got.code, 1);
    EXPECT_EQ(got.answer, "{\"done\":true}");
    EXPECT_EQ(f.library.cancels, 0);
  }
  {
    // A silent one ends at the bound, and its library is told to end it.
    CommandThread command(f.call, f.library, f.clock);
    f.library.awaitRequest(2);
    f.clock.advance(kBound - 1);
    f.clock.advance(1);
    const auto got = command.finish();
    EXPECT_EQ(got.code, kNoAnswerInTime);
    EXPECT_EQ(got.answer, kNoAnswer);
    EXPECT_EQ(f.library.cancels, 1);
  }
}

TEST(ConnectorCall, ALateAnswerOfAnAbandonedRequestAnswersNoLaterCall) {
  Fixture f;
  CallId abandoned = 0;
  {
    CommandThread command(f.call, f.library, f.clock);
    abandoned = f.library.awaitRequest(1);
    f.clock.advance(kBound);
    EXPECT_EQ(command.finish().code, kNoAnswerInTime);
  }
  {
    CommandThread command(f.call, f.library, f.clock);
    const CallId id = f.library.awaitRequest(2);
    EXPECT_NE(id, abandoned);
    // The old request's progress and its final answer come while the new call waits.
    f.clock.advance(kBound / 2);
    tagged<&moved>(abandoned)(100);
    tagged<&failedWith>(abandoned)(1003, "File Download Canceled");
    tagged<&succeeded>(id)();
    const auto got = command.finish();
    EXPECT_EQ(got.code, 1);
    EXPECT_EQ(got.answer, "{\"done\":true}");
  }
  {
    // Another request's sign of life does not hold a silent call.
    CommandThread command(f.call, f.library, f.clock);
    f.library.awaitRequest(3);
    const int64_t deadline = f.clock.now() + kBound;
    f.clock.advance(kBound - 1);
    tagged<&moved>(abandoned)(0);
    f.clock.advance(1);
    // It ends; had that sign counted, it would wait on for a later deadline.
    command.awaitWaitBeyond(deadline);
    EXPECT_TRUE(command.ended);
    if (!command.ended) f.clock.advance(2 * kBound);
    EXPECT_EQ(command.finish().code, kNoAnswerInTime);
  }
}

TEST(ConnectorCall, AnIdentityIsArmedAgainOnlyAfterItsLibraryAnswered) {
  Fixture f;
  std::vector<CallId> unanswered;
  for (size_t n = 1; n <= kCallIds; ++n) {
    CommandThread command(f.call, f.library, f.clock);
    unanswered.push_back(f.library.awaitRequest(n));
    f.clock.advance(kBound);
    ASSERT_EQ(command.finish().code, kNoAnswerInTime);
  }
  {
    // Every identity waits for its library: the call answers without a request.
    CommandThread command(f.call, f.library, f.clock);
    const auto got = command.finish();
    EXPECT_EQ(got.code, kNoAnswerInTime);
    EXPECT_EQ(f.library.requests(), kCallIds);
  }
  // One late answer frees its identity for the next call.
  tagged<&failedWith>(unanswered[5])(1003, "Canceled late");
  CommandThread command(f.call, f.library, f.clock);
  EXPECT_EQ(f.library.awaitRequest(kCallIds + 1), unanswered[5]);
  tagged<&succeeded>(unanswered[5])();
  EXPECT_EQ(command.finish().code, 1);
}

TEST(ConnectorCall, CancellingEveryArmedCallEndsItAndTellsItsLibrary) {
  Fixture f;
  CommandThread command(f.call, f.library, f.clock);
  const CallId id = f.library.awaitRequest(1);
  ConnectorCall::cancelEveryArmedCall();
  const auto got = command.finish();
  EXPECT_EQ(got.code, kCanceled);
  EXPECT_EQ(got.answer, "{ \"errorCode\" : \"10211003\", \"errorMessage\" : \"Canceled\" }");
  EXPECT_EQ(f.library.cancels, 1);
  EXPECT_EQ(f.clock.now(), 0);
  // The library's own answer to the cancel comes later and changes nothing.
  tagged<&failedWith>(id)(1003, "File Download Canceled");
  ConnectorCall::cancelEveryArmedCall();
  EXPECT_EQ(f.library.cancels, 1);
}

TEST(ConnectorCall, ACancelHoldsForTheRestOfTheOperationItMet) {
  Fixture f;
  {
    // An operation of several requests, as a list of thumbnails is.
    std::lock_guard operation(f.call.unitMutex());
    {
      CommandThread command(f.call, f.library, f.clock);
      f.library.awaitRequest(1);
      ConnectorCall::cancelEveryArmedCall();
      EXPECT_EQ(command.finish().code, kCanceled);
    }
    CommandThread next(f.call, f.library, f.clock);
    EXPECT_EQ(next.finish().code, kCanceled);
    EXPECT_EQ(f.library.requests(), 1u);
  }
  std::lock_guard operation(f.call.unitMutex());
  CommandThread later(f.call, f.library, f.clock);
  tagged<&succeeded>(f.library.awaitRequest(2))();
  EXPECT_EQ(later.finish().code, 1);
}
