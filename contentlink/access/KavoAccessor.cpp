/*
 * Turns a caller's request into a filled slot, and later turns its execute code into a job ready
 * to run. The caller's side goes through Request, whose lambda copies the arguments; the worker's
 * side goes through Prepare, which takes a snapshot under mutex_ and then wires the job's hooks
 * outside it. Initialize feeds the later jobs: they take region, area and language from its slot,
 * and the text its job reports through a hook.
 */
#include "contentlink/access/KavoAccessor.h"

#include "contentlink/base/Log.h"
#include "contentlink/base/Objects.h"

namespace contentlink {
namespace {

constexpr int32_t EXECUTE_INITIALIZE = 2;

// Request codes and execute codes are separate number ranges that overlap: 2 is GET_CONTENTS_LIST
// as a request but EXECUTE_INITIALIZE as an execute code. Pass each only to the lookup meant for
// it.
constexpr platform::client::RequestKind kKindList[] = {
    {INITIALIZE, "INITIALIZE", EXECUTE_INITIALIZE, "EXECUTE_INITIALIZE"},
    {GET_CONTENTS_LIST, "GET_CONTENTS_LIST", 3, "EXECUTE_GET_CONTENTS_LIST"},
    {GET_THUMBNAILS, "GET_THUMBNAILS", 4, "EXECUTE_GET_THUMBNAILS"},
    {GET_CONTENT, "GET_CONTENT", 5, "EXECUTE_GET_CONTENT"},
    {GET_CONTENTS_ADDITIONAL_LIST, "GET_CONTENTS_ADDITIONAL_LIST", 6, "EXECUTE_GET_CONTENTS_ADDITIONAL_LIST"},
    {REQUEST_CANCEL, "CANCEL", 0, ""},
    {REQUEST_EXIT, "EXIT", REQUEST_EXIT, "EXIT"},
};
constexpr platform::client::RequestKinds kKinds(kKindList);

ConnectSetting CopyOf(const CONTENTLINK_ConnectSetting& given) {
  ConnectSetting s{platform::client::LimitsOf(given)};
  s.logLevel = given.logLevel;
  s.logDirectory = Text(given.logDirectory);
  s.useDecompression = given.useDecompression;
  return s;
}

}  // namespace

// Log() and Converter() are evaluated as arguments, so both are reached before the factory can
// construct the accessor. The factory is a lambda in this member because the constructor is
// private.
KavoAccessor& KavoAccessor::GetInstance() {
  return OneInstance<KavoAccessor>([] { return new KavoAccessor(); }, Log(), Converter());
}

KavoAccessor::KavoAccessor() : AccessorCore(kKinds, Log(), "contentlink::KavoAccessor", REQUEST_CANCEL, REQUEST_EXIT) {
  // Started in the body, when the jobs and settings that Prepare uses are constructed and virtual
  // calls reach this class.
  loop_.Start();
}

// The loop has to stop here, not in the base destructor: by then the job members and this class's
// Prepare would be gone.
KavoAccessor::~KavoAccessor() { loop_.Shutdown(); }

std::string KavoAccessor::WithPath(std::string serverUrl) {
  const size_t scheme = serverUrl.find("://");
  const size_t from = scheme == std::string::npos ? 2 : scheme + 3;
  if (serverUrl.size() <= from || serverUrl.find('/', from) == std::string::npos) serverUrl += '/';
  return serverUrl;
}

int32_t KavoAccessor::Initialize(const char* serverUrl, const char* userAgent, const char* appVersion,
                                 const char* listName, const char* region, const char* area, const char* language,
                                 const CONTENTLINK_ConnectSetting* setting, const CONTENTLINK_ProxyCredential* proxy,
                                 CONTENTLINK_Callbacks callbacks) {
  // The lambda captures by reference and writes fields that Prepare reads under mutex_, so it must
  // run before Request returns and with that lock held.
  return Request("contentlink::KavoAccessor::Initialize", INITIALIZE, callbacks, [&](RequestSlot& slot) {
    slot.serverUrl = WithPath(Text(serverUrl));
    slot.userAgent = Text(userAgent);
    slot.appVersion = Text(appVersion);
    slot.listName = Text(listName);
    slot.region = Text(region);
    slot.area = Text(area);
    slot.language = Text(language);
    if (setting != nullptr) {
      connectSetting_ = std::make_unique<ConnectSetting>(CopyOf(*setting));
      Log().SetLevel(connectSetting_->logLevel);
      Log().SetLogPath(connectSetting_->logDirectory);
    } else {
      // Without a setting the next initialisation runs on a default ConnectSetting, but the log
      // keeps its current level and path.
      connectSetting_.reset();
    }
    proxyCredential_ = CopyProxy(proxy);
  });
}

int32_t KavoAccessor::GetContentsList(const char* listType, int64_t lastUpdate, CONTENTLINK_Callbacks callbacks) {
  return Request("contentlink::KavoAccessor::GetContentsList", GET_CONTENTS_LIST, callbacks, [&](RequestSlot& slot) {
    slot.listType = Text(listType);
    slot.lastUpdate = lastUpdate;
  });
}

int32_t KavoAccessor::GetContentsAdditionalList(const char* listType, int64_t lastUpdate,
                                                CONTENTLINK_Callbacks callbacks) {
  return Request("contentlink::KavoAccessor::GetContentsAdditionalList", GET_CONTENTS_ADDITIONAL_LIST, callbacks,
                 [&](RequestSlot& slot) {
                   slot.listType = Text(listType);
                   slot.lastUpdate = lastUpdate;
                 });
}

int32_t KavoAccessor::GetThumbnails(const char* url, const char* outputPath, CONTENTLINK_Callbacks callbacks) {
  // A null url is logged as an empty text, since %s needs a string.
  Log().LogInfo("[%s] url = %s", "contentlink::KavoAccessor::SetThumbnailsUrls", url ? url : "");
  return Request("contentlink::KavoAccessor::GetThumbnails", GET_THUMBNAILS, callbacks, [&](RequestSlot& slot) {
    slot.url = Text(url);
    slot.outputPath = Text(outputPath);
  });
}

int32_t KavoAccessor::GetContent(const char* url, const char* outputPath, CONTENTLINK_Callbacks callbacks) {
  return Request("contentlink::KavoAccessor::GetContent", GET_CONTENT, callbacks, [&](RequestSlot& slot) {
    slot.url = Text(url);
    slot.outputPath = Text(outputPath);
  });
}

int32_t KavoAccessor::Cancel() { return PushCancel("contentlink::KavoAccessor::Cancel"); }

bool KavoAccessor::IsInitialized() const {
  // The initialize job's hooks write the flag from another thread. std::mutex is not recursive, so
  // don't call this with mutex_ held.
  std::lock_guard<std::mutex> lock(mutex_);
  return initialized_;
}

platform::client::RunnableJob* KavoAccessor::Prepare(int32_t executeCode) {
  const platform::client::RequestKind* kind = kKinds.byExecute(executeCode);
  if (kind == nullptr || kind->request == REQUEST_EXIT) return nullptr;
  RequestSlot slot;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (executeCode == EXECUTE_INITIALIZE) {
      // Every initialisation starts from a closed session, with the latest setting.
      session_.reset();
      // Only an initialisation replaces this copy; other jobs keep the setting of the last one
      // prepared.
      workerSetting_ = connectSetting_ ? *connectSetting_ : ConnectSetting{};
    }
    // Called for every job, so unlike the connect setting it does not wait for an initialisation.
    CopyProxyForWorker();
    // The job answers the callbacks of the request it runs, even when the
    // slot is overwritten by a later request meanwhile.
    slot = slots_[kind->request];
    const RequestSlot& init = slots_[INITIALIZE];
    // The other requests carry no region, area or language of their own, so the values of the
    // latest Initialize call are filled in.
    slot.region = init.region;
    slot.area = init.area;
    slot.language = init.language;
    slot.serverInformation = serverInformation_;
    if (kind->request == INITIALIZE) slot = init;
  }
  auto isInitialized = [this] { return IsInitialized(); };
  // Job objects are members reused from run to run, so Clear comes before the setters. The return
  // type is a reference, which lets a caller chain a further setter onto the same job.
  auto prepare = [&](auto& job) -> decltype(job) {
    job.Clear();
    job.SetConnectSetting(&workerSetting_);
    job.SetProxyCredential(WorkerProxy());
    job.SetProperties(slot);
    job.SetIsCancel(CancelHook());
    job.SetGetSessionHandle(SessionHook());
    return job;
  };
  switch (kind->request) {
    case INITIALIZE:
      prepare(initializeJob_);
      initializeJob_.SetCloseSessionHandle(CloseSessionHook());
      initializeJob_.SetSetIsInitialize([this] {
        std::lock_guard<std::mutex> lock(mutex_);
        initialized_ = true;
      });
      initializeJob_.SetResetIsInitialize([this] {
        std::lock_guard<std::mutex> lock(mutex_);
        initialized_ = false;
      });
      // Prepare copies this text into the slot of each later job that is not an initialisation.
      initializeJob_.SetSetInitializeResult([this](std::string text) {
        std::lock_guard<std::mutex> lock(mutex_);
        serverInformation_ = std::move(text);
      });
      return &initializeJob_;
    case GET_CONTENTS_LIST:
      prepare(listJob_).SetIsInitialized(isInitialized);
      return &listJob_;
    case GET_CONTENTS_ADDITIONAL_LIST:
      prepare(additionalListJob_).SetIsInitialized(isInitialized);
      return &additionalListJob_;
    case GET_THUMBNAILS:
      Log().LogDebug("[%s] executeQueue ::EXECUTE_GET_THUMBNAILS url = %s", "contentlink::KavoAccessor::DoWorker",
                     slot.url.c_str());
      Log().LogDebug("[%s] executeQueue ::EXECUTE_GET_THUMBNAILS path= %s", "contentlink::KavoAccessor::DoWorker",
                     slot.outputPath.c_str());
      prepare(thumbnailJob_).SetIsInitialized(isInitialized);
      return &thumbnailJob_;
    case GET_CONTENT:
      // This job gets no isInitialized hook, unlike the lists and thumbnails.
      prepare(contentJob_);
      return &contentJob_;
  }
  // Reached by a kind without a case, such as REQUEST_CANCEL, which has no job.
  return nullptr;
}

}  // namespace contentlink
