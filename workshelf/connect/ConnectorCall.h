#pragma once
// What the two connector units share: their library bound by absolute path
// from the data manager's own folder, the one outstanding request per unit
// turned into a blocking call that waits while the library makes progress,
// the identity that ties a library's callbacks to the call that armed them,
// and the error answers.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/client/WaitClock.h"
#include "platform/dynlib/Library.h"

namespace orvane::workshelf::connect {

// The folder the client libraries are loaded from: the one that holds this
// code's own file, unless a test names another.
std::string libraryFolder();
class ScopedLibraryFolder {
 public:
  explicit ScopedLibraryFolder(std::string folder);
  ~ScopedLibraryFolder();
  ScopedLibraryFolder(const ScopedLibraryFolder&) = delete;
  ScopedLibraryFolder& operator=(const ScopedLibraryFolder&) = delete;

 private:
  std::string previous_;
};

// The answer of a failed request, in the layout of the not-initialised
// answers; the message goes through the JSON serializer, since library
// messages can carry bytes of a server's answer.
std::string errorAnswer(int base, int code, const std::string& message);

// The code a unit answers (above its base) when its library went silent for
// longer than the wait bound.
constexpr int kNoAnswerInTime = 9999;
constexpr char kNoAnswerInTimeMessage[] = "No answer in time";
// The library's refusal while its previous request is still ending.
constexpr int kBusy = 1002;
// The answer of a call ended by cancelEveryArmedCall.
constexpr int kCanceled = 1003;
constexpr char kCanceledMessage[] = "Canceled";

// The connectors' waits and deadlines go through the clients' wait clock
// (a test installs a virtual one, workshelf/tests/support).
using platform::client::ScopedWaitClock;
using platform::client::WaitClock;
using platform::client::waitClock;

// The longest a unit waits without a sign of life from its library (its
// progress callback, or the answer): every attempt's connect time-out and
// retry pause, plus a margin for the transfer (setting
// "connectorWaitMarginMs", 30 s when absent).
int64_t waitBound(int retryCount, int retryInterval, int timeout);

// The identity of one armed call: the library's callbacks carry no context,
// so each identity has callbacks of its own (see `tagged`). An identity is
// not armed again before its library has given its final answer, so a late
// answer of an abandoned request is always known for what it is.
using CallId = unsigned;
constexpr CallId kCallIds = 16;

// The identity of the callback that runs on this thread (kCallIds outside any).
CallId runningCallbackId();
class CallbackScope {
 public:
  explicit CallbackScope(CallId id);
  ~CallbackScope();
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;

 private:
  CallId previous_;
};

namespace detail {
template <typename F, F Fn>
struct Tagged;
template <typename... A, void (*Fn)(A...)>
struct Tagged<void (*)(A...), Fn> {
  using Pointer = void (*)(A...);
  template <CallId Id>
  static void call(A... args) {
    CallbackScope scope(Id);
    Fn(args...);
  }
  template <CallId... Ids>
  static constexpr std::array<Pointer, sizeof...(Ids)> table(std::integer_sequence<CallId, Ids...>) {
    return {&call<Ids>...};
  }
};
}  // namespace detail

// The callback `Fn` as the call `id` hands it to its library: it runs `Fn`
// with runningCallbackId() answering `id`.
template <auto Fn>
auto tagged(CallId id) {
  using T = detail::Tagged<decltype(Fn), Fn>;
  static constexpr auto kTable = T::table(std::make_integer_sequence<CallId, kCallIds>());
  return kTable[id % kCallIds];
}

// One unit's request slot. A call holds the unit mutex from before it arms the
// slot until it has taken the answer; callbacks on the library's threads
// answer the call whose identity they carry, once, and nothing else.
class ConnectorCall {
 public:
  struct Outcome {
    int code = 0;  // 1 success, else the library's code, kNoAnswerInTime or kCanceled
    std::string answer;
  };
  ConnectorCall();
  ~ConnectorCall();
  ConnectorCall(const ConnectorCall&) = delete;
  ConnectorCall& operator=(const ConnectorCall&) = delete;

  // Runs `send` (the export call, with the callbacks of the identity it is
  // given) and waits for the answer for as long as the library shows life
  // within `idleBound` ms. A BUSY refusal of a library still ending its
  // previous request is tried again a few times. A silent library is asked
  // through `cancel` to end the request, and the answer is the time-out
  // error with `base`.
  Outcome run(const std::function<void(CallId)>& send, const std::function<void()>& cancel, int64_t idleBound,
              int base);
  // From the callbacks (runningCallbackId() tells whose): the final answer,
  // and a sign of life that moves the wait's bound on.
  void answer(int code, std::string text);
  void progress();

  // The unit's mutex, held for a whole operation of one request or several;
  // a cancel of every armed call holds until the operation it met lets go.
  class UnitMutex {
   public:
    explicit UnitMutex(ConnectorCall& call) : call_(call) {}
    void lock();
    void unlock();

   private:
    ConnectorCall& call_;
    std::mutex mutex_;
  };
  UnitMutex& unitMutex() { return unit_; }

  // Ends the armed call of every unit at once with the cancelled answer and
  // asks each library to end its request; later calls of the operations it
  // met answer the same without a request (the data manager's termination).
  static void cancelEveryArmedCall();
  // As cancelEveryArmedCall, and every later call answers the same at once,
  // without a request, until resumeAll: the host stops what waits on a
  // service before it unloads the data manager.
  static void stopAll();
  static void resumeAll();

 private:
  static constexpr CallId kNone = kCallIds;
  bool cancelArmed();

  UnitMutex unit_{*this};
  std::mutex slot_;
  std::condition_variable answered_;
  // Identities whose request the library has not answered yet.
  std::array<bool, kCallIds> outstanding_{};
  CallId next_ = 0;
  CallId armed_ = kNone;
  bool running_ = false;      // inside run
  bool inOperation_ = false;  // the unit mutex is held
  bool canceled_ = false;     // cancelEveryArmedCall came in this operation or run
  bool done_ = false;
  int code_ = 0;
  std::string text_;
  int64_t lastSign_ = 0;
  WaitClock* clock_ = nullptr;
  int base_ = 0;
  std::function<void()> cancel_;
};

// A library handle and its bound exports; `bind` fills them all or none.
struct BoundLibrary {
  platform::dynlib::Library library;
  bool bound = false;
  // Loads lib<name>.so from libraryFolder() and binds each (name, slot) pair
  // in order; the first missing export ends it with false.
  bool bind(const char* fileName, const std::vector<std::pair<const char*, void**>>& exports);
};

}  // namespace orvane::workshelf::connect
