/*
 * Asks the picker address that the last authorization left behind for a file picker, and hands the
 * redirect target to the caller as text. It therefore depends on an earlier authorize job that
 * stored such an address; without one it fails with 1006 before any request is sent.
 */
#include "cloudlink/frame/ServiceJob.h"

#include <string>

namespace cloudlink {
namespace {

using servicejob::call;
using servicejob::pe;

class CGetFilePicker : public CServiceJob {
 public:
  CGetFilePicker() : CServiceJob("cloudlink::CGetFilePicker") {}
  int32_t Run() override {
    call("cloudlink::CGetFilePicker::Run");
    if (NotInitialized()) return RESULT_ERROR;
    const std::string picker = AuthorizedPickerUrl();
    if (picker.empty()) {
      SetError(1006, "invalid pickerAPIUrl");
      return RESULT_ERROR;
    }
    // The token goes only to the service's own host, never in clear from an https service.
    const std::string header = BearerAllowedFor(ServiceUrl(), picker) ? CreateAuthorizationHeader() : std::string();
    // The address may already have a query: one ending in "?a=1" gets "&maxItemCount=5", one
    // without a question mark gets "?maxItemCount=5".
    const std::string url = picker + (picker.find('?') == std::string::npos ? "?" : "&") + "maxItemCount=" +
                            pe(slot_.maxItemCount);
    if (const int32_t r = Open(url, Opener::Download, "Open Download Request Failed", "Open Download Request Canceled");
        r != RESULT_CONTINUE)
      return r;
    // The redirect target belongs to this answer, so the send has to succeed before TakeRedirect.
    if (const int32_t r = SendForRedirect(header); r != RESULT_CONTINUE) return r;
    if (const int32_t r = TakeRedirect(); r != RESULT_CONTINUE) return r;
    return EndWithOneStep();
  }
  int32_t Continue() override { return OneStepContinue(); }
  void Success() override { SuccessText(); }
};

}  // namespace

std::unique_ptr<CJobBase> MakeFilePickerJob() { return std::make_unique<CGetFilePicker>(); }

}  // namespace cloudlink
