/*
 * Takes the library's requests from the callers' threads and readies a job for each on the
 * worker's side. A public call copies its arguments into the slot of its request kind and queues
 * the kind; Prepare later copies slot, configuration and proxy under the lock and equips the job,
 * and AfterRun deals with a failed initialization. The job objects are created once and reused, so
 * Prepare resets a job before each run.
 */
#include "cloudlink/frame/NimboAccessor.h"

#include "cloudlink/authorization/ZephTypes.h"
#include "cloudlink/base/Log.h"
#include "cloudlink/frame/CloudJobs.h"

namespace cloudlink {
namespace {

constexpr int32_t EXECUTE_INITIALIZE = 2;

// Each row pairs a request code with an execute code, and the two differ: GET_CONTENT is request 3
// but executes as 4. slots_ and overrides_ are keyed by the request code, jobs_ by the execute
// code, so mixing them up picks another kind's entry. An execute code of 0 means that the kind has
// no job.
constexpr platform::client::RequestKind kKindList[] = {
    {INITIALIZE, "INITIALIZE", EXECUTE_INITIALIZE, "EXECUTE_INITIALIZE"},
    {GET_SERVICE_LIST, "GET_SERVICE_LIST", 3, "GET_SERVICE_LIST"},
    {GET_CONTENT, "GET_CONTENT", 4, "GET_CONTENT"},
    {POST_CONTENT, "POST_CONTENT", 6, "POST_CONTENT"},
    {MAKE_FOLDER, "MAKE_FOLDER", 7, "MAKE_FOLDER"},
    {GET_CONTENTS_LIST, "GET_CONTENTS_LIST", 8, "GET_CONTENTS_LIST"},
    {LOGOUT, "LOGOUT", 9, "LOGOUT"},
    {GET_USER_ID, "GET_USER_ID", 10, "GET_USER_ID"},
    {REQUEST_CANCEL, "CANCEL", 0, ""},
    {AUTHORIZE, "AUTHORIZE", 11, "AUTHORIZE"},
    {GETFILEPICKER, "GETFILEPICKER", 12, "GET_FILE_PICKER"},
    {REQUEST_EXIT, "EXIT", REQUEST_EXIT, "EXIT"},
};
constexpr platform::client::RequestKinds kKinds(kKindList);

// The job of a request kind whose exchange this library does not carry yet:
// it answers its request once, with an error.
class CUnavailableJob : public CJobBase {
 public:
  int32_t Run() override {
    SetError(codes::kInternal, "Not available");
    return RESULT_ERROR;
  }
  int32_t Continue() override { return RESULT_ERROR; }
  void Success() override {}
  void Progress() override {}
  // Reports the error set in Run to the callbacks that SetProperties copied from the request.
  void Error() override { ErrorSend(callbacks_.onError); }
};

}  // namespace

NimboAccessor& NimboAccessor::GetInstance() {
  // The lambda stands inside a member function because the constructor is private.
  return OneInstance<NimboAccessor>([] { return new NimboAccessor(); }, Log(), Converter(), libkelp::Log());
}

NimboAccessor::NimboAccessor() : AccessorCore(kKinds, Log(), "cloudlink::NimboAccessor", REQUEST_CANCEL, REQUEST_EXIT) {
  for (const platform::client::RequestKind& k : kKindList)
    if (k.execute != 0 && k.request != REQUEST_EXIT) {
      std::unique_ptr<CJobBase> job = MakeJob(k.request);
      // A kind without a job of its own still gets an entry, so its requests are answered with an
      // error and the lookup in Prepare finds something.
      jobs_[k.execute] = job ? std::move(job) : std::make_unique<CUnavailableJob>();
    }
  // Started last: the loop's threads must not see jobs_ half filled. The map is not changed
  // afterwards, which is why Prepare can read it without the lock.
  loop_.Start();
}

// The loop must stop here, before the members that a running job points to are destroyed and while
// Prepare and AfterRun can still be called on this class.
NimboAccessor::~NimboAccessor() { loop_.Shutdown(); }

int32_t NimboAccessor::Initialize(const char* appId, const char* userAgent, const char* language,
                                  const CLOUDLINK_ServerConfig& server, const CLOUDLINK_ConnectSetting* setting,
                                  const CLOUDLINK_ProxyCredential* proxy, CLOUDLINK_Callbacks callbacks) {
  return Request("cloudlink::NimboAccessor::Initialize", INITIALIZE, callbacks, [&](RequestSlot& slot) {
    slot.appId = Text(appId);
    slot.userAgent = Text(userAgent);
    slot.language = Text(language);
    serverConfig_.Apply(server);
    // A null setting or proxy leaves the one from an earlier Initialize in force.
    if (setting != nullptr) {
      connectSetting_ = std::make_unique<ConnectSetting>(CopyOf(*setting));
      Log().SetLevel(connectSetting_->logLevel);
      Log().SetLogPath(connectSetting_->logDirectory);
    }
    if (proxy != nullptr) proxyCredential_ = CopyProxy(proxy);
  });
}

int32_t NimboAccessor::GetServiceList(CLOUDLINK_Callbacks callbacks) {
  return Request("cloudlink::NimboAccessor::GetServiceList", GET_SERVICE_LIST, callbacks, [](RequestSlot&) {});
}

int32_t NimboAccessor::GetContent(const char* serviceId, const char* entryId, const char* outputPath,
                                  CLOUDLINK_Callbacks callbacks) {
  return Request("cloudlink::NimboAccessor::GetContent", GET_CONTENT, callbacks, [&](RequestSlot& slot) {
    slot.serviceId = Text(serviceId);
    slot.entryId = Text(entryId);
    slot.outputPath = Text(outputPath);
    // Retry values are fixed when the request is made, not when it runs. Until an Initialize has
    // supplied a setting they are 5 and 1000.
    slot.retryCount = connectSetting_ ? connectSetting_->retryCount : 5;
    slot.retryInterval = connectSetting_ ? connectSetting_->retryInterval : 1000;
  });
}

int32_t NimboAccessor::PostContent(const char* serviceId, const char* entryId, const char* fileName,
                                   const char* folderPath, CLOUDLINK_Callbacks callbacks) {
  return Request("cloudlink::NimboAccessor::PostContent", POST_CONTENT, callbacks, [&](RequestSlot& slot) {
    slot.serviceId = Text(serviceId);
    slot.entryId = Text(entryId);
    slot.fileName = Text(fileName);
    slot.folderPath = Text(folderPath);
  });
}

int32_t NimboAccessor::MakeFolder(const char* serviceId, const char* entryId, const char* name,
                                  CLOUDLINK_Callbacks callbacks) {
  return Request("cloudlink::NimboAccessor::MakeFolder", MAKE_FOLDER, callbacks, [&](RequestSlot& slot) {
    slot.serviceId = Text(serviceId);
    slot.entryId = Text(entryId);
    slot.name = Text(name);
  });
}

int32_t NimboAccessor::GetContentsList(const char* serviceId, const char* entryId, int32_t page, int32_t count,
                                       CLOUDLINK_Callbacks callbacks) {
  return Request("cloudlink::NimboAccessor::GetContentsList", GET_CONTENTS_LIST, callbacks, [&](RequestSlot& slot) {
    slot.serviceId = Text(serviceId);
    slot.entryId = Text(entryId);
    slot.page = page;
    slot.count = count;
  });
}

int32_t NimboAccessor::Logout(const char* serviceId, CLOUDLINK_Callbacks callbacks) {
  return Request("cloudlink::NimboAccessor::Logout", LOGOUT, callbacks,
                 [&](RequestSlot& slot) { slot.serviceId = Text(serviceId); });
}

int32_t NimboAccessor::GetUserId(const char* serviceId, CLOUDLINK_Callbacks callbacks) {
  return Request("cloudlink::NimboAccessor::GetUserId", GET_USER_ID, callbacks,
                 [&](RequestSlot& slot) { slot.serviceId = Text(serviceId); });
}

// Has no arguments or callbacks to keep, so it fills no slot.
int32_t NimboAccessor::Cancel() { return PushCancel("cloudlink::NimboAccessor::Cancel"); }

int32_t NimboAccessor::Authorize(const char* serviceId, const char* callbackUrl, CLOUDLINK_Callbacks callbacks) {
  return Request("cloudlink::NimboAccessor::Authorize", AUTHORIZE, callbacks, [&](RequestSlot& slot) {
    slot.serviceId = Text(serviceId);
    slot.callbackUrl = Text(callbackUrl);
  });
}

int32_t NimboAccessor::GetFilePicker(const char* pickerApiUrl, const char* maxItemCount, CLOUDLINK_Callbacks callbacks) {
  return Request("cloudlink::NimboAccessor::GetFilePicker", GETFILEPICKER, callbacks, [&](RequestSlot& slot) {
    slot.pickerApiUrl = Text(pickerApiUrl);
    slot.maxItemCount = Text(maxItemCount);
  });
}

// Returns a copy made under the lock, so the caller's string stays intact when the token is
// replaced or cleared.
std::string NimboAccessor::GetAccessToken() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return accessToken_;
}

void NimboAccessor::SetAccessToken(std::string token) {
  std::lock_guard<std::mutex> lock(mutex_);
  accessToken_ = std::move(token);
}

ServerConfig NimboAccessor::GetServerConfig() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return serverConfig_;
}

// Returns the job for an execute code, ready to run, or null for an unknown code and for the exit
// request. Everything that public calls can change is copied within the locked block; the job
// itself is set up outside it.
platform::client::RunnableJob* NimboAccessor::Prepare(int32_t executeCode) {
  const platform::client::RequestKind* kind = kKinds.byExecute(executeCode);
  if (kind == nullptr || kind->request == REQUEST_EXIT) return nullptr;
  CJobBase* job = nullptr;
  RequestSlot slot;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Connect settings change for the worker only when an Initialize runs, so requests queued
    // ahead of it keep the former ones. The server configuration is refreshed for every job.
    if (executeCode == EXECUTE_INITIALIZE) workerSetting_ = connectSetting_ ? *connectSetting_ : ConnectSetting{};
    workerServer_ = serverConfig_;
    CopyProxyForWorker();
    // The job answers the callbacks of the request it runs, even when the
    // slot is overwritten by a later request meanwhile.
    slot = slots_[kind->request];
    // The service requests speak the language the last Initialize named.
    if (kind->request != INITIALIZE) slot.language = slots_[INITIALIZE].language;
    // A replacement job installed by ScopedJob takes precedence over the kind's own.
    if (const auto o = overrides_.find(kind->request); o != overrides_.end()) job = o->second;
  }
  if (job == nullptr) job = jobs_.at(executeCode).get();
  // Clear has to come first, because it nulls the configuration and setting pointers that are set
  // below.
  job->Clear();
  job->SetProperties(slot);
  // The job keeps pointers to the worker's copies, not to the members that public calls write.
  job->SetServerConfig(&workerServer_);
  job->SetConnectSetting(&workerSetting_);
  job->SetProxyCredential(WorkerProxy());
  job->SetGetSessionHandle(SessionHook());
  job->SetCloseSessionHandle(CloseSessionHook());
  job->SetIsCancel(CancelHook());
  return job;
}

void NimboAccessor::AfterRun(int32_t executeCode, int32_t result) {
  // A failed or cancelled service request leaves the configuration and token alone; only an
  // Initialize that did not succeed resets them.
  if (executeCode != EXECUTE_INITIALIZE || (result != RESULT_ERROR && result != CANCEL)) return;
  // Until an Initialize succeeds, every service request answers "not initialized":
  // a cancelled one too, whose session is closed.
  std::lock_guard<std::mutex> lock(mutex_);
  serverConfig_ = ServerConfig{};
  accessToken_.clear();
}

// Remembers the replacement already in place, so that scopes for the same kind can nest; they must
// then end in reverse order. The job is not owned and must outlive both the scope and any run that
// has already picked it up.
NimboAccessor::ScopedJob::ScopedJob(int32_t requestCode, CJobBase& job) : code_(requestCode), previous_(nullptr) {
  NimboAccessor& a = GetInstance();
  std::lock_guard<std::mutex> lock(a.mutex_);
  if (const auto o = a.overrides_.find(code_); o != a.overrides_.end()) previous_ = o->second;
  a.overrides_[code_] = &job;
}

NimboAccessor::ScopedJob::~ScopedJob() {
  NimboAccessor& a = GetInstance();
  std::lock_guard<std::mutex> lock(a.mutex_);
  // Restores the outer scope's job, or removes the entry so that the kind's own job serves again.
  if (previous_) a.overrides_[code_] = previous_;
  else a.overrides_.erase(code_);
}

}  // namespace cloudlink
