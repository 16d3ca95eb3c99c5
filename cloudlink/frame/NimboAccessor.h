#pragma once
// The process-wide accessor of the library: the exports store each request's
// arguments in the slot of its kind and push its code; the request loop's
// two threads refuse, cancel and run the jobs. It also keeps the server
// configuration, connect setting, proxy credential, shared session and
// access token that the jobs read through their hooks.
#include <map>
#include <memory>
#include <string>

#include "cloudlink/frame/JobBase.h"
#include "cloudlink/frame/Records.h"
#include "platform/client/AccessorCore.h"

namespace cloudlink {

enum RequestCode : int32_t {
  INITIALIZE = 1,
  GET_SERVICE_LIST = 2,
  GET_CONTENT = 3,
  POST_CONTENT = 5,
  MAKE_FOLDER = 6,
  GET_CONTENTS_LIST = 7,
  LOGOUT = 8,
  GET_USER_ID = 9,
  REQUEST_CANCEL = 10,
  AUTHORIZE = 11,
  GETFILEPICKER = 12,
  REQUEST_EXIT = 13,
};

class NimboAccessor : public platform::client::AccessorCore<RequestSlot> {
 public:
  static NimboAccessor& GetInstance();
  ~NimboAccessor() override;

  int32_t Initialize(const char* appId, const char* userAgent, const char* language,
                     const CLOUDLINK_ServerConfig& server, const CLOUDLINK_ConnectSetting* setting,
                     const CLOUDLINK_ProxyCredential* proxy, CLOUDLINK_Callbacks callbacks);
  int32_t GetServiceList(CLOUDLINK_Callbacks callbacks);
  int32_t GetContent(const char* serviceId, const char* entryId, const char* outputPath, CLOUDLINK_Callbacks callbacks);
  int32_t PostContent(const char* serviceId, const char* entryId, const char* fileName, const char* folderPath,
                      CLOUDLINK_Callbacks callbacks);
  int32_t MakeFolder(const char* serviceId, const char* entryId, const char* name, CLOUDLINK_Callbacks callbacks);
  int32_t GetContentsList(const char* serviceId, const char* entryId, int32_t page, int32_t count,
                          CLOUDLINK_Callbacks callbacks);
  int32_t Logout(const char* serviceId, CLOUDLINK_Callbacks callbacks);
  int32_t GetUserId(const char* serviceId, CLOUDLINK_Callbacks callbacks);
  int32_t Cancel();
  int32_t Authorize(const char* serviceId, const char* callbackUrl, CLOUDLINK_Callbacks callbacks);
  int32_t GetFilePicker(const char* pickerApiUrl, const char* maxItemCount, CLOUDLINK_Callbacks callbacks);

  std::string GetAccessToken() const;
  void SetAccessToken(std::string token);
  ServerConfig GetServerConfig() const;

  // For tests: `job` serves the request kind in place of its own job while the object lives.
  class ScopedJob {
   public:
    ScopedJob(int32_t requestCode, CJobBase& job);
    ~ScopedJob();
    ScopedJob(const ScopedJob&) = delete;
    ScopedJob& operator=(const ScopedJob&) = delete;

   private:
    int32_t code_;
    CJobBase* previous_;
  };

 private:
  NimboAccessor();

  platform::client::RunnableJob* Prepare(int32_t executeCode) override;
  void AfterRun(int32_t executeCode, int32_t result) override;

  // Under the core's lock.
  ServerConfig serverConfig_;
  std::unique_ptr<ConnectSetting> connectSetting_;
  std::string accessToken_;
  std::map<int32_t, CJobBase*> overrides_;

  // The worker's copies, refreshed when a job is prepared, so that an export
  // that runs meanwhile never changes what the running job reads.
  ConnectSetting workerSetting_;
  ServerConfig workerServer_;
  std::map<int32_t, std::unique_ptr<CJobBase>> jobs_;
};

}  // namespace cloudlink
