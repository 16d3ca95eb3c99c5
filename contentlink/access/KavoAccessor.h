#pragma once
// The process-wide accessor of the library: the exports store each request's
// arguments in the slot of its kind and push its code; the request loop's
// two threads refuse, cancel and run the jobs. It also keeps the connect
// setting, proxy credential, shared session, the initialized flag and the
// server information that the jobs reach through their hooks.
#include <memory>
#include <string>

#include "contentlink/frame/Records.h"
#include "contentlink/jobs/Jobs.h"
#include "platform/client/AccessorCore.h"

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

class KavoAccessor : public platform::client::AccessorCore<RequestSlot> {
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

  bool IsInitialized() const;
  // The server URL as Initialize keeps it: a bare scheme and host get a "/".
  static std::string WithPath(std::string serverUrl);

 private:
  KavoAccessor();

  platform::client::RunnableJob* Prepare(int32_t executeCode) override;

  // Under the core's lock.
  std::unique_ptr<ConnectSetting> connectSetting_;
  bool initialized_ = false;
  std::string serverInformation_;

  // The worker's copy, refreshed when an initialisation is prepared, so that
  // an export that runs meanwhile never changes what the running job reads.
  ConnectSetting workerSetting_;
  CInitialize initializeJob_;
  CGetContentsList listJob_;
  CGetThumbnails thumbnailJob_;
  CGetContent contentJob_;
  CGetContentsAdditionalList additionalListJob_;
};

}  // namespace contentlink
