/*
 * Request codes pass through two queues: Push fills the first, the manager thread turns an
 * accepted code into an execute code on the second, and the worker runs the matching job from
 * there. executing_ is the gate between them: the manager raises it on accepting a request, and
 * the worker drops it after the job's final callback, so accepted jobs do not overlap. mutex_
 * guards the queues and flags, jobLock_ guards current_ and the callbacks; where both are held,
 * jobLock_ is taken first, and that order must stay.
 */
#include "platform/client/RequestLoop.h"

namespace platform::client {
namespace {

const char* resultName(int32_t result) {
  switch (result) {
    case RESULT_OK: return "RESULT_OK";
    case RESULT_ERROR: return "RESULT_ERROR";
    case CANCEL: return "CANCEL";
    case RESULT_CONTINUE: return "RESULT_CONTINUE";
  }
  // An unknown result is logged as an error because Deliver treats it as one.
  return "RESULT_ERROR";
}

}  // namespace

void AnswerRefusal(void (*onError)(int32_t code, const char* message), Refusal why) {
  if (onError == nullptr) return;
  // QueueFull takes the else branch too, so a full queue and a running job give the same answer.
  if (why == Refusal::ShuttingDown) onError(1003, "Canceled");
  else onError(1002, "BUSY");
}

const RequestKind* RequestKinds::byRequest(int32_t code) const {
  for (size_t i = 0; i < count_; ++i)
    if (kinds_[i].request == code) return &kinds_[i];
  return nullptr;
}

const RequestKind* RequestKinds::byExecute(int32_t code) const {
  // Zero marks kinds that have no execute code, so it must not match the first of them.
  for (size_t i = 0; i < count_ && code != 0; ++i)
    if (kinds_[i].execute == code) return &kinds_[i];
  return nullptr;
}

int32_t RequestKinds::executeCodeOf(int32_t request) const {
  const RequestKind* k = byRequest(request);
  return k ? k->execute : 0;
}

const char* RequestKinds::requestName(int32_t request) const {
  const RequestKind* k = byRequest(request);
  return k ? k->requestName : "";
}

const char* RequestKinds::executeName(int32_t execute) const {
  if (execute == RequestLoop::kExecuteContinue) return "EXECUTE_CONTINUE";
  const RequestKind* k = byExecute(execute);
  return k ? k->executeName : "";
}

RequestLoop::RequestLoop(Client& client, ClientLog& log, std::string owner, int32_t cancelCode, int32_t exitCode)
    : client_(client), log_(log), owner_(std::move(owner)), cancelCode_(cancelCode), exitCode_(exitCode) {}

RequestLoop::~RequestLoop() { Shutdown(); }

void RequestLoop::Start() {
  // Call this once: assigning over a thread that is still joinable ends the process.
  manager_ = std::thread([this] { QueueManager(); });
  worker_ = std::thread([this] { DoWorker(); });
}

bool RequestLoop::Push(int32_t requestCode) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Tested under the same lock that Shutdown closes the queue with, so Push adds nothing behind
    // the exit code. With 99 codes waiting one more gets in, with 100 it does not.
    if (closed_ || requests_.size() >= kCapacity) return false;
    requests_.push_back(requestCode);
  }
  requestReady_.notify_one();
  return true;
}

void RequestLoop::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    closed_ = true;
    // Set before the exit code is reached: the running job sees IsCancel at once, and requests
    // queued ahead of the exit code are refused as they are popped.
    shuttingDown_ = true;
    // EXIT always gets in, full queue or not.
    requests_.push_back(exitCode_);
  }
  requestReady_.notify_one();
  // The manager goes first because it passes the exit code on to the worker. A job callback must
  // not call Shutdown, since the worker would then join itself.
  if (manager_.joinable()) manager_.join();
  if (worker_.joinable()) worker_.join();
}

bool RequestLoop::IsCancel() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancel_ || shuttingDown_;
}

bool RequestLoop::IsExecuting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return executing_;
}

int32_t RequestLoop::PopRequest() {
  std::unique_lock<std::mutex> lock(mutex_);
  requestReady_.wait(lock, [&] { return !requests_.empty(); });
  const int32_t code = requests_.front();
  requests_.pop_front();
  return code;
}

int32_t RequestLoop::PopExecute() {
  std::unique_lock<std::mutex> lock(mutex_);
  executeReady_.wait(lock, [&] { return !executes_.empty(); });
  const int32_t code = executes_.front();
  executes_.pop_front();
  return code;
}

void RequestLoop::PushExecute(int32_t code) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    executes_.push_back(code);
  }
  executeReady_.notify_one();
}

void RequestLoop::ClearFlags() {
  std::lock_guard<std::mutex> lock(mutex_);
  executing_ = false;
  cancel_ = false;
}

void RequestLoop::QueueManager() {
  const std::string name = owner_ + "::QueueManager";
  log_.LogInfo("[%s] Start", name.c_str());
  while (true) {
    const int32_t code = PopRequest();
    if (code == 0) continue;
    if (code == exitCode_) {
      log_.LogInfo("[%s] Start", name.c_str());
      // Requests still waiting behind EXIT can no longer run.
      std::deque<int32_t> left;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        left.swap(requests_);
      }
      for (int32_t r : left)
        if (r != cancelCode_ && r != exitCode_ && client_.ExecuteCodeOf(r) != 0) client_.Refuse(r, Refusal::ShuttingDown);
      PushExecute(exitCode_);
      return;
    }
    const bool isCancel = code == cancelCode_;
    const int32_t execute = isCancel ? 0 : client_.ExecuteCodeOf(code);
    if (!isCancel && execute == 0) continue;
    bool busy = false, closing = false;
    {
      // The flags are read and changed in one hold, but acted on after it: mutex_ is not
      // recursive, so a Refuse that called Push or IsCancel under it would block on itself.
      std::lock_guard<std::mutex> lock(mutex_);
      closing = shuttingDown_;
      busy = executing_;
      if (isCancel) {
        cancel_ = true;
      } else if (!busy && !closing) {
        executing_ = true;
        // Drops a cancel that came while nothing ran, so it does not stop the job accepted now.
        cancel_ = false;
      }
    }
    if (isCancel) {
      if (busy) log_.LogError("[%s] IsExecute ::%s::ERROR", name.c_str(), client_.RequestName(code));
      else log_.LogDebug("[%s] queue ::%s", name.c_str(), client_.RequestName(code));
      continue;
    }
    if (closing) {
      client_.Refuse(code, Refusal::ShuttingDown);
    } else if (busy) {
      log_.LogError("[%s] IsExecute ::%s::ERROR", name.c_str(), client_.RequestName(code));
      client_.Refuse(code, Refusal::Busy);
    } else {
      log_.LogDebug("[%s] queue ::%s", name.c_str(), client_.RequestName(code));
      PushExecute(execute);
    }
  }
}

// Answers one step of a job. Results CONTINUE, CONTINUE, OK give three Progress calls and one
// Success; CANCEL and unknown values end in Error.
void RequestLoop::Deliver(RunnableJob* job, int32_t result) {
  log_.LogDebug("[%s::DoWorker] executeQueue ::%s", owner_.c_str(), resultName(result));
  std::lock_guard<std::mutex> lock(jobLock_);
  switch (result) {
    case RESULT_OK:
      job->Progress();
      job->Success();
      break;
    case RESULT_CONTINUE:
      job->Progress();
      // Returning with current_ and executing_ untouched keeps the job in place and new requests
      // refused between its steps. Going through the queue lets an exit code take its turn.
      PushExecute(kExecuteContinue);
      return;
    default:
      job->Error();
      break;
  }
  current_ = nullptr;
  // The flags drop only after the callbacks, so a request pushed from inside Success or Error can
  // still be refused as busy.
  ClearFlags();
}

void RequestLoop::DoWorker() {
  const std::string name = owner_ + "::DoWorker";
  log_.LogInfo("[%s] Start", name.c_str());
  while (true) {
    const int32_t code = PopExecute();
    if (code == 0) continue;
    log_.LogDebug("[%s] executeQueue ::%s", name.c_str(), client_.ExecuteName(code));
    if (code == exitCode_) {
      log_.LogInfo("[%s] Start", name.c_str());
      // A job still between its steps is answered, not abandoned.
      std::lock_guard<std::mutex> lock(jobLock_);
      if (current_ != nullptr) {
        current_->Error();
        current_ = nullptr;
        ClearFlags();
      }
      return;
    }
    RunnableJob* job = nullptr;
    int32_t result = RESULT_ERROR;
    if (code == kExecuteContinue) {
      // Released at the end of this block, before Deliver locks the same non-recursive mutex.
      std::unique_lock<std::mutex> lock(jobLock_);
      job = current_;
      if (job == nullptr) {
        // Without this the manager would go on refusing requests as busy.
        ClearFlags();
        continue;
      }
      try {
        result = job->Continue();
      } catch (...) {
        result = RESULT_ERROR;
      }
    } else {
      job = client_.Prepare(code);
      if (job == nullptr) {
        // A code without a job ends whatever runs, as an error.
        std::lock_guard<std::mutex> lock(jobLock_);
        if (current_ != nullptr) current_->Error();
        current_ = nullptr;
        ClearFlags();
        continue;
      }
      {
        std::lock_guard<std::mutex> lock(jobLock_);
        current_ = job;
      }
      // Run works without jobLock_, unlike Continue. An exception leaving the thread function
      // would end the process, so it becomes an error result.
      try {
        result = job->Run();
      } catch (...) {
        result = RESULT_ERROR;
      }
      // Reached for the first step only, also when Run threw.
      client_.AfterRun(code, result);
    }
    Deliver(job, result);
  }
}

}  // namespace platform::client
