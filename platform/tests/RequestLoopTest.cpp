// The accessor core answers every request exactly once: refused while a job
// runs (also with a cancel pending), refused when the queue is full, and
// answered at shut-down whether it runs or waits.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/client/ClientLog.h"
#include "platform/client/RequestLoop.h"

using namespace platform::client;

namespace {

constexpr int32_t kCancel = 8;
constexpr int32_t kExit = 9;

class Gate {
 public:
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  // Waits until opened, or `stop` answers true (asked every few milliseconds).
  template <typename Stop>
  bool wait(Stop&& stop) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!open_) {
      if (stop()) return false;
      cv_.wait_for(lock, std::chrono::milliseconds(2));
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

class Loop : public RequestLoop::Client {
 public:
  Loop() : log_(""), loop_(*this, log_, "test::Loop", kCancel, kExit) {
    log_.SetLevel(-1);
    for (int32_t kind = 1; kind <= 3; ++kind) jobs_.emplace(kind, Job(*this, kind));
    loop_.Start();
  }
  ~Loop() override {
    jobGate.open();
    refuseGate.open();
    loop_.Shutdown();
  }

  RequestLoop& loop() { return loop_; }

  // Waits (bounded) until `kind` has `count` answers, or has started when count is 0.
  bool waitFor(int32_t kind, size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] {
      return count == 0 ? started_.count(kind) > 0 : answers_[kind].size() >= count;
    });
  }
  // A request counts as running until its last callback has returned: wait for that.
  bool waitIdle() {
    for (int i = 0; i < 20000 && loop_.IsExecuting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !loop_.IsExecuting();
  }
  std::map<int32_t, std::vector<std::string>> answers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_;
  }

  Gate jobGate;     // the running jobs wait on it
  Gate refuseGate;  // a refusal of kind 2 waits on it, holding the queue manager
  bool holdRefusals = false;

 private:
  struct Job : RunnableJob {
    Job(Loop& owner, int32_t kind) : owner(owner), kind(kind) {}
    int32_t Run() override {
      owner.note(kind);
      const bool released = owner.jobGate.wait([&] { return owner.loop_.IsCancel(); });
      return released ? RESULT_OK : CANCEL;
    }
    int32_t Continue() override { return RESULT_OK; }
    void Success() override { owner.answer(kind, "success"); }
    void Progress() override {}
    void Error() override { owner.answer(kind, "error"); }
    Loop& owner;
    int32_t kind;
  };

  int32_t ExecuteCodeOf(int32_t code) const override {
    return code >= 1 && code <= 3 ? code + 10 : code == kExit ? kExit : 0;
  }
  const char* RequestName(int32_t) const override { return "R"; }
  const char* ExecuteName(int32_t) const override { return "E"; }
  void Refuse(int32_t code, Refusal why) override {
    if (holdRefusals && code == 2) {
      note(100 + code);
      refuseGate.wait([] { return false; });
    }
    answer(code, why == Refusal::Busy ? "busy" : why == Refusal::QueueFull ? "full" : "shutdown");
  }
  RunnableJob* Prepare(int32_t execute) override {
    const auto found = jobs_.find(execute - 10);
    return found == jobs_.end() ? nullptr : &found->second;
  }

  void note(int32_t kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    started_[kind] = true;
    changed_.notify_all();
  }
  void answer(int32_t kind, std::string what) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[kind].push_back(std::move(what));
    changed_.notify_all();
  }

  ClientLog log_;
  std::map<int32_t, Job> jobs_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int32_t, bool> started_;
  std::map<int32_t, std::vector<std::string>> answers_;
  RequestLoop loop_;
};

TEST(RequestLoop, RefusesOnceWhileACancelIsPending) {
  Loop t;
  ASSERT_TRUE(t.loop().Push(1));
  ASSERT_TRUE(t.waitFor(1, 0));
  ASSERT_TRUE(t.loop().Push(kCancel));
  ASSERT_TRUE(t.loop().Push(2));
  ASSERT_TRUE(t.waitFor(1, 1));
  ASSERT_TRUE(t.waitFor(2, 1));
  // Another request runs normally: the refused one never ran behind the first.
  t.jobGate.open();
  ASSERT_TRUE(t.waitIdle());
  ASSERT_TRUE(t.loop().Push(3));
  ASSERT_TRUE(t.waitFor(3, 1));
  EXPECT_TRUE(t.waitIdle());
  const auto answers = t.answers();
  EXPECT_EQ(answers.at(1), std::vector<std::string>{"error"});
  EXPECT_EQ(answers.at(2), std::vector<std::string>{"busy"});
  EXPECT_EQ(answers.at(3), std::vector<std::string>{"success"});
}

TEST(RequestLoop, AFullQueueRefusesThePushAndLosesNothing) {
  Loop t;
  t.holdRefusals = true;
  ASSERT_TRUE(t.loop().Push(1));
  ASSERT_TRUE(t.waitFor(1, 0));
  // The refusal of this one holds the queue manager, so the queue fills.
  ASSERT_TRUE(t.loop().Push(2));
  ASSERT_TRUE(t.waitFor(102, 0));
  size_t queued = 0;
  while (t.loop().Push(3)) ++queued;
  EXPECT_EQ(queued, RequestLoop::kCapacity);
  t.refuseGate.open();
  ASSERT_TRUE(t.waitFor(3, queued));
  t.jobGate.open();
  ASSERT_TRUE(t.waitFor(1, 1));
  const auto answers = t.answers();
  EXPECT_EQ(answers.at(1), std::vector<std::string>{"success"});
  EXPECT_EQ(answers.at(2), std::vector<std::string>{"busy"});
  EXPECT_EQ(answers.at(3), std::vector<std::string>(queued, "busy"));
}

TEST(RequestLoop, ShutDownAnswersTheRunningAndTheWaitingRequests) {
  auto t = std::make_unique<Loop>();
  t->holdRefusals = true;
  ASSERT_TRUE(t->loop().Push(1));
  ASSERT_TRUE(t->waitFor(1, 0));
  ASSERT_TRUE(t->loop().Push(2));  // holds the manager in its refusal
  ASSERT_TRUE(t->waitFor(102, 0));
  ASSERT_TRUE(t->loop().Push(3));
  ASSERT_TRUE(t->loop().Push(3));
  std::thread closing([&] { t->loop().Shutdown(); });
  // From the start of the shut-down on, every job is told to cancel.
  while (!t->loop().IsCancel()) std::this_thread::yield();
  t->refuseGate.open();
  closing.join();
  EXPECT_FALSE(t->loop().Push(1));
  const auto answers = t->answers();
  EXPECT_EQ(answers.at(1), std::vector<std::string>{"error"});
  EXPECT_EQ(answers.at(2), std::vector<std::string>{"busy"});
  EXPECT_EQ(answers.at(3), (std::vector<std::string>{"shutdown", "shutdown"}));
}

}  // namespace
