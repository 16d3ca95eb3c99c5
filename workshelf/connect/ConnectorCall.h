#pragma once
// What the two connector units share: their library bound by absolute path
// from the data manager's own folder, the one outstanding request per unit
// turned into a blocking call with a bound, and the error answers.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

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

// The code a unit answers (above its base) when its library gave no final
// answer within the wait bound.
constexpr int kNoAnswerInTime = 9999;
constexpr char kNoAnswerInTimeMessage[] = "No answer in time";
// The library's refusal while its previous request is still ending.
constexpr int kBusy = 1002;
// The code a unit answers (above its base) for a request ended by stopAll.
constexpr int kStopped = 1003;
constexpr char kStoppedMessage[] = "Cancelled";

// The longest a unit waits for one request: every attempt's connect time-out
// and retry pause, plus a margin for the transfer (setting
// "connectorWaitMarginMs", 30 s when absent).
std::chrono::milliseconds waitBound(int retryCount, int retryInterval, int timeout);

// One unit's request slot. A call holds the unit mutex from before it arms the
// slot until it has taken the answer; callbacks on the library's threads
// answer the armed slot once, and find nothing to answer after a call gave up.
class ConnectorCall {
 public:
  struct Outcome {
    int code = 0;  // 1 success, else the library's code or kNoAnswerInTime
    std::string answer;
  };
  // Runs `send` (the export call) with the slot armed and waits up to `bound`.
  // A BUSY refusal of a library still ending its previous request is tried
  // again a few times. On time-out `cancel` asks the library to end the
  // request, and the answer is the time-out error with `base`.
  Outcome run(const std::function<void()>& send, const std::function<void()>& cancel,
              std::chrono::milliseconds bound, int base);
  // From the callbacks: the first answer of an armed call wins.
  void answer(int code, std::string text);
  std::mutex& unitMutex() { return unit_; }

  // Every call of every unit ends now (its request cancelled) and every later
  // one at once, without a request, until resumeAll: the host stops what
  // waits on a service before it unloads the data manager.
  static void stopAll();
  static void resumeAll();

  ConnectorCall();
  ~ConnectorCall();
  ConnectorCall(const ConnectorCall&) = delete;
  ConnectorCall& operator=(const ConnectorCall&) = delete;

 private:
  static void setAllStopped(bool stopped);
  std::mutex unit_;
  std::mutex slot_;
  std::condition_variable answered_;
  bool stopped_ = false;
  bool armed_ = false;
  bool done_ = false;
  int code_ = 0;
  std::string text_;
};

// A library handle and its bound exports; `bind` fills them all or none.
struct BoundLibrary {
  platform::dynlib::Library library;
  bool bound = false;
  // Loads lib<name>.so from libraryFolder() and binds each (name, slot) pair
  // in order; the first missing export ends it with false.
  bool bind(const char* fileName, std::initializer_list<std::pair<const char*, void**>> exports);
};

}  // namespace orvane::workshelf::connect
