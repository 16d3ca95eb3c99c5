/*
 * Fetches the list of services as one GET and hands the parsed answer to the caller. Run builds
 * the address, opens and sends; Continue gathers the answer text; Success parses it and blanks
 * refused terms addresses before onSuccess sees them. A step that fails in Run ends the job
 * through Fail, which also closes the handle.
 */
#include "cloudlink/frame/ServiceJob.h"

namespace cloudlink {
namespace {

using nlohmann::json;
using servicejob::call;
using servicejob::pe;

class CGetServiceList : public CServiceJob {
 public:
  CGetServiceList() : CServiceJob("cloudlink::CGetServiceList") {}
  int32_t Run() override {
    call("cloudlink::CGetServiceList::Run");
    if (NotInitialized()) return RESULT_ERROR;
    std::string url = ServiceUrl() + "/services";
    if (!slot_.language.empty()) url += "?lang=" + pe(slot_.language);
    if (const int32_t r = Open(url, Opener::Download); r != RESULT_CONTINUE) return r;
    call("cloudlink::CJobBase::SendGetRequestWithProxy");
    switch (SendGetRequestWithProxy(CreateAuthorizationHeader())) {
      case SEND_OK: GetContentLength(); return RESULT_CONTINUE;
      case SEND_FAILED: return Fail(codes::kStepFailed, "Send Request Failed");
      case SEND_CANCELED: return Fail(codes::kCanceled, "Send Request Canceled");
      case SEND_TIMEOUT: return Fail(codes::kTimeout, "Send Request Timeout");
      // A service error ends here too: this request is sent once, without SendGetWithRetry.
      default: return FailStatus("Http Status Error");
    }
  }
  int32_t Continue() override { return ContinueStringDownload(); }
  // The terms' addresses are opened by the caller: one the service may not hand out becomes "".
  void Success() override {
    SuccessObject(false, [this](json& list) {
      // An answer without an object under "terms" has nothing to vet and reaches the caller
      // unchanged.
      const auto terms = list.is_object() ? list.find("terms") : list.end();
      if (terms == list.end() || !terms->is_object()) return;
      for (const char* key : {"eula", "pp"}) {
        const auto address = terms->find(key);
        // A missing or non-text address is left as it is.
        if (address != terms->end() && address->is_string() &&
            !HandedOutAddressAllowed(ServiceUrl(), address->get<std::string>())) {
          Log().LogError("[%s] terms address refused [%s]", name_, key);
          *address = "";
        }
      }
    });
  }
};

}  // namespace

std::unique_ptr<CJobBase> MakeServiceListJob() { return std::make_unique<CGetServiceList>(); }

}  // namespace cloudlink
