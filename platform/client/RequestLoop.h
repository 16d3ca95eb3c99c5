#pragma once
// The accessor core of the network clients: a bounded request queue that
// the exports push codes into, a queue-manager thread that refuses requests
// while a job runs and turns a cancel request into the cancel flag, and a
// worker thread that runs one job at a time step by step and hands its
// results to the job's callbacks. Both threads wait on condition variables.
//
// Every request is answered exactly once: a push onto a full queue is
// refused to the caller, a request that comes while a job runs is refused
// once (a pending cancel changes nothing about that), and at shut-down the
// running job sees the cancel flag and ends through its error callback,
// while requests still waiting are refused.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/client/ClientLog.h"

namespace platform::client {

// Results of a job's Run and Continue.
enum JobResult : int32_t { RESULT_OK = 0, RESULT_ERROR = 1, CANCEL = 2, RESULT_CONTINUE = 3 };

// What the worker runs: one object per request kind, reused.
class RunnableJob {
 public:
  virtual ~RunnableJob() = default;
  virtual int32_t Run() = 0;
  virtual int32_t Continue() = 0;
  virtual void Success() = 0;
  virtual void Progress() = 0;
  virtual void Error() = 0;
};

enum class Refusal { Busy, QueueFull, ShuttingDown };

// The answer of a refused request through its error callback: 1002 "BUSY",
// or 1003 "Canceled" for one that can no longer run at shut-down.
void AnswerRefusal(void (*onError)(int32_t code, const char* message), Refusal why);

// One request kind of a library: its request code and the execute code the
// queue manager hands the worker (0: none, as for a cancel), with their names.
struct RequestKind {
  int32_t request;
  const char* requestName;
  int32_t execute;
  const char* executeName;
};

// A library's table of request kinds, looked up by either code.
class RequestKinds {
 public:
  template <size_t N>
  constexpr explicit RequestKinds(const RequestKind (&kinds)[N]) : kinds_(kinds), count_(N) {}
  const RequestKind* byRequest(int32_t code) const;
  const RequestKind* byExecute(int32_t code) const;
  // The answers of RequestLoop::Client below: 0 and "" for an unknown code.
  int32_t executeCodeOf(int32_t request) const;
  const char* requestName(int32_t request) const;
  const char* executeName(int32_t execute) const;

 private:
  const RequestKind* kinds_;
  size_t count_;
};

class RequestLoop {
 public:
  static constexpr size_t kCapacity = 100;
  static constexpr int32_t kExecuteContinue = 1;

  // What the library tells the loop about its requests.
  class Client {
   public:
    virtual ~Client() = default;
    // The execute code of a request code, 0 for a code that is no request.
    virtual int32_t ExecuteCodeOf(int32_t requestCode) const = 0;
    virtual const char* RequestName(int32_t requestCode) const = 0;
    virtual const char* ExecuteName(int32_t executeCode) const = 0;
    // Calls the error callback of the request's slot, once.
    virtual void Refuse(int32_t requestCode, Refusal why) = 0;
    // Prepares the job of an execute code; null for a code without one.
    virtual RunnableJob* Prepare(int32_t executeCode) = 0;
    // After Run of a freshly prepared job, before its result is delivered.
    virtual void AfterRun(int32_t executeCode, int32_t result) {}
  };

  // `owner` names the lines ("cloudlink::NimboAccessor"); cancel and exit are request codes.
  RequestLoop(Client& client, ClientLog& log, std::string owner, int32_t cancelCode, int32_t exitCode);
  ~RequestLoop();
  RequestLoop(const RequestLoop&) = delete;
  RequestLoop& operator=(const RequestLoop&) = delete;

  // Starts the queue manager, then the worker.
  void Start();
  // False when the queue is full or shut down: the caller answers the request itself.
  bool Push(int32_t requestCode);
  // Cancels the running job, refuses what waits, ends both threads and joins them.
  void Shutdown();

  // The cancel flag, and true from the start of the shut-down on.
  bool IsCancel() const;
  bool IsExecuting() const;
  // Held while the worker calls a job's Continue, Success, Progress and Error.
  std::mutex& JobLock() { return jobLock_; }

 private:
  void QueueManager();
  void DoWorker();
  void Deliver(RunnableJob* job, int32_t result);
  int32_t PopRequest();
  int32_t PopExecute();
  void PushExecute(int32_t code);
  void ClearFlags();

  Client& client_;
  ClientLog& log_;
  const std::string owner_;
  const int32_t cancelCode_;
  const int32_t exitCode_;

  mutable std::mutex mutex_;  // the queues and the flags
  std::condition_variable requestReady_;
  std::condition_variable executeReady_;
  std::deque<int32_t> requests_;
  std::deque<int32_t> executes_;
  bool executing_ = false;
  bool cancel_ = false;
  bool shuttingDown_ = false;
  bool closed_ = false;  // no push is taken any more

  std::mutex jobLock_;
  RunnableJob* current_ = nullptr;
  std::thread manager_;
  std::thread worker_;
};

}  // namespace platform::client
