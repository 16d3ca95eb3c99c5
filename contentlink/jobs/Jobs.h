#pragma once
// The five request jobs: the server information, the two content lists and
// the two downloads. One instance of each serves every request of its kind.
#include <cstdint>
#include <functional>
#include <string>

#include "contentlink/frame/JobBase.h"

namespace contentlink {

class CInitialize : public CJobBase {
 public:
  void Clear() override;
  void SetProperties(const RequestSlot& slot) override;
  void SetSetIsInitialize(std::function<void()> hook) { setInitialized_ = std::move(hook); }
  void SetResetIsInitialize(std::function<void()> hook) { resetInitialized_ = std::move(hook); }
  void SetSetInitializeResult(std::function<void(std::string)> hook) { setResult_ = std::move(hook); }
  // "6.0" to "6.3" or "10.0" for exactly that system version, else "".
  static std::string GetOSVersion();
  // The server information address: the server URL and its query, each value percent-encoded.
  std::string RequestUrl() const;

  int32_t Run() override;
  int32_t Continue() override;
  void Success() override;
  void Error() override;
  void Progress() override { ProgressSend(); }

 private:
  RequestSlot slot_;
  std::function<void()> setInitialized_, resetInitialized_;
  std::function<void(std::string)> setResult_;
};

// The two list jobs differ only in their names.
class CContentsListJob : public CJobBase {
 public:
  void Clear() override;
  void SetProperties(const RequestSlot& slot) override;
  void SetIsInitialized(std::function<bool()> hook) { isInitialized_ = std::move(hook); }

  int32_t Run() override;
  int32_t Continue() override { return ContinueStringDownload(); }
  void Success() override;
  void Error() override { ErrorSend(); }
  void Progress() override { ProgressSend(); }

 protected:
  CContentsListJob(const char* name, const char* dumpName, const char* filteredDumpName)
      : name_(name), dumpName_(dumpName), filteredDumpName_(filteredDumpName) {}

 private:
  const char* name_;
  const char* dumpName_;
  const char* filteredDumpName_;
  RequestSlot slot_;
  int64_t updateTime_ = 0;
  std::function<bool()> isInitialized_;
};

class CGetContentsList : public CContentsListJob {
 public:
  CGetContentsList()
      : CContentsListJob("contentlink::CGetContentsList", "ContentsList.json", "FilterdContentsList.json") {}
};

class CGetContentsAdditionalList : public CContentsListJob {
 public:
  CGetContentsAdditionalList()
      : CContentsListJob("contentlink::CGetContentsAdditionalList", "ContentsAdditionalList.json",
                         "FilterdContentsAdditionalList.json") {}
};

// A download's job names and texts.
struct DownloadTexts {
  const char* name;
  bool needsInitialize;
  bool logsOpenError;
  StepTexts steps;
  platform::client::FileKind kind;
};

class CDownloadJob : public CJobBase {
 public:
  void Clear() override;
  void SetProperties(const RequestSlot& slot) override;
  void SetIsInitialized(std::function<bool()> hook) { isInitialized_ = std::move(hook); }

  int32_t Run() override;
  int32_t Continue() override { return ContinueFileDownload(); }
  void Success() override;
  void Error() override { ErrorSend(); }
  void Progress() override { ProgressSend(); }

 protected:
  explicit CDownloadJob(const DownloadTexts& texts) : texts_(texts) {}

 private:
  const DownloadTexts& texts_;
  std::string url_, outputPath_;
  std::function<bool()> isInitialized_;
};

class CGetThumbnails : public CDownloadJob {
 public:
  CGetThumbnails();
};

class CGetContent : public CDownloadJob {
 public:
  CGetContent();
};

}  // namespace contentlink
