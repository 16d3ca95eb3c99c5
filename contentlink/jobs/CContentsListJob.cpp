#include <utility>

#include "contentlink/base/ContentLists.h"
#include "contentlink/base/Log.h"
#include "contentlink/base/Objects.h"
#include "contentlink/jobs/Jobs.h"

namespace contentlink {

void CContentsListJob::Clear() {
  slot_ = RequestSlot{};
  updateTime_ = 0;
  isInitialized_ = nullptr;
  CJobBase::Clear();
}

void CContentsListJob::SetProperties(const RequestSlot& slot) {
  CJobBase::SetProperties(slot);
  slot_ = slot;
}

int32_t CContentsListJob::Run() {
  Log().LogDebug("[%s::Run] Call", name_);
  // Before a successful Initialize the request ends with the cleared error.
  if (!isInitialized_ || !isInitialized_()) return RESULT_ERROR;
  std::string listUrl;
  if (!GetServerInfomation(slot_.serverInformation, slot_.listType, listUrl, updateTime_)) {
    SetError(codes::kServerInformationInvalid, "Server Information Invalid");
    return RESULT_ERROR;
  }
  // A negative last update means the caller holds no copy: the list is always fetched.
  if (slot_.lastUpdate >= 0 && updateTime_ <= slot_.lastUpdate) {
    SetError(codes::kNotModified, "Not Modified");
    return RESULT_ERROR;
  }
  return StartGet(listUrl, kTextRequestTexts);
}

void CContentsListJob::Success() {
  nlohmann::json filtered = ContentListFor(responseText_, slot_.region, slot_.area, slot_.language);
  Log().DumpDebugFile(dumpName_, responseText_);
  if (Log().Level() >= platform::client::ClientLog::kDebug)
    Log().DumpDebugFile(filteredDumpName_,
                        filtered.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (!callbacks_.onSuccess) return;
  // The caller owns the handle from here and releases it.
  reinterpret_cast<CONTENTLINK_ListSuccess>(callbacks_.onSuccess)(Converter().RootOf(std::move(filtered)),
                                                                  updateTime_);
}

}  // namespace contentlink
