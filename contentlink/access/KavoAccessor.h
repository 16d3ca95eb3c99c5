#pragma once
// The process-wide accessor of the library: the exports store each request's
// arguments in the slot of its kind and push its code; the request loop's
// two threads refuse, cancel and run the jobs. It also keeps the connect
// setting, proxy credential, shared session, the initialized flag and the
// server information that the jobs reach through their hooks.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "contentlink/frame/Records.h"
#include "contentlink/jobs/Jobs.h"
#include "platform/client/RequestLoop.h"

namespace contentlink {

enum RequestCode : int32_t {
  INITIALIZE = 1,
  GET_CONTENTS_LIST = 2,
  GET_THUMBNAILS = 3,
  GET_CONTENT = 4,
  GET_CONTENTS_ADDITIONAL_LIST = 5,
  REQUEST_CANCEL = 6,
  REQUEST_EXIT = 7,
};

class KavoAccessor : private platform::client::RequestLoop::Client {
 public:
  static KavoAccessor& GetInstance();
  ~KavoAccessor() override;

  int32_t Initialize(const char* serverUrl, const char* userAgent, const char* appVersion, const char* listName,
                     const char* region, const char* area, const char* language,
                     const CONTENTLINK_ConnectSetting* setting, const CONTENTLINK_ProxyCredential* proxy,
                     CONTENTLINK_Callbacks callbacks);
  int32_t GetContentsList(const char* listType, int64_t lastUpdate, CONTENTLINK_Callbacks callbacks);
  int32_t GetContentsAdditionalList(const char* listType, int64_t lastUpdate, CONTENTLINK_Callbacks callbacks);
  int32_t GetThumbnails(const char* url, const char* outputPath, CONTENTLINK_Callbacks callbacks);
  int32_t GetContent(const char* url, const char* outputPath, CONTENTLINK_Callbacks callbacks);
  int32_t Cancel();

  // A request runs until its last callback has returned.
  bool IsExecuting() const { return loop_.IsExecuting(); }
  bool IsInitialized() const;
  // The server URL as Initialize keeps it: a bare scheme and host get a "/".
  static std::string WithPath(std::string serverUrl);

 private:
  KavoAccessor();
  template <typename Fill>
  int32_t Request(const char* qualifiedName, int32_t code, CONTENTLINK_Callbacks callbacks, Fill&& fill);

  int32_t ExecuteCodeOf(int32_t requestCode) const override;
  const char* RequestName(int32_t requestCode) const override;
  const char* ExecuteName(int32_t executeCode) const override;
  void Refuse(int32_t requestCode, platform::client::Refusal why) override;
  platform::client::RunnableJob* Prepare(int32_t executeCode) override;

  // Guards everything below it but the loop.
  mutable std::mutex mutex_;
  std::unique_ptr<ConnectSetting> connectSetting_;
  std::unique_ptr<ProxyCredential> proxyCredential_;
  std::map<int32_t, RequestSlot> slots_;
  SessionSlot session_;
  bool initialized_ = false;
  std::string serverInformation_;

  // The worker's copies, refreshed when a job is prepared, so that an export
  // that runs meanwhile never changes what the running job reads.
  ConnectSetting workerSetting_;
  ProxyCredential workerProxy_;
  bool workerHasProxy_ = false;
  CInitialize initializeJob_;
  CGetContentsList listJob_;
  CGetThumbnails thumbnailJob_;
  CGetContent contentJob_;
  CGetContentsAdditionalList additionalListJob_;

  platform::client::RequestLoop loop_;
};

}  // namespace contentlink
