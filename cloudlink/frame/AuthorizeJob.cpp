/*
 * Starts the authorization of a service: it asks the service for its authorize address and hands
 * the redirect target to the caller as text. The whole answer is dealt with inside Run, so
 * Continue has just one closing step. For one service id the answer's body also holds a picker
 * address, kept in a string that the file picker job reads later.
 */
#include "cloudlink/frame/ServiceJob.h"

#include <string>

namespace cloudlink {
namespace {

using servicejob::call;
using servicejob::pe;

class CAuthorize : public CServiceJob {
 public:
  CAuthorize() : CServiceJob("cloudlink::CAuthorize") {}
  int32_t Run() override {
    call("cloudlink::CAuthorize::Run");
    if (NotInitialized()) return RESULT_ERROR;
    // Every authorization starts without a picker address: it belongs to the last one.
    AuthorizedPickerUrl().clear();
    const std::string url = ServiceUrl() + "/services/" + pe(slot_.serviceId) + "/authorize?lang=" + pe(slot_.language) +
                            "&callbackUrl=" + pe(slot_.callbackUrl);
    if (const int32_t r = Open(url, Opener::Download, "Open Download Request Failed", "Open Download Request Canceled");
        r != RESULT_CONTINUE)
      return r;
    if (const int32_t r = SendForRedirect(CreateAuthorizationHeader()); r != RESULT_CONTINUE) return r;
    // A redirect is the expected answer; a plain 200 means there is nothing left to authorize and
    // ends the job with 1005.
    if (GetStatusCode() == 200) return Fail(1005, "Already authorized");
    if (const int32_t r = TakeRedirect(); r != RESULT_CONTINUE) return r;
    if (slot_.serviceId == "000x") {
      // Read into a local first, so a failed read leaves the shared address empty.
      std::string picker;
      if (const int32_t r = ReadJson("Get pickerAPIUrl failed", {{"url", &picker}}); r != RESULT_CONTINUE) return r;
      AuthorizedPickerUrl() = picker;
    }
    return EndWithOneStep();
  }
  int32_t Continue() override { return OneStepContinue(); }
  void Success() override { SuccessText(); }
};

}  // namespace

std::string& AuthorizedPickerUrl() {
  static std::string url;
  return url;
}

std::unique_ptr<CJobBase> MakeAuthorizeJob() { return std::make_unique<CAuthorize>(); }

}  // namespace cloudlink
