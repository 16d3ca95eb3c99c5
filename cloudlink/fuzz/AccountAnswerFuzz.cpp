// The account service's answer as the authorization library reads it: the
// device credential of a registration or the access token, and the two error
// forms. The first byte chooses the request (bit 0: registration or token)
// and the status (the next two bits: 200, 400, 401 or 500); the rest is the body.
#include <cstdint>
#include <string>

#include "cloudlink/authorization/ZephProcess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr int32_t kStatus[] = {200, 400, 401, 500};
  const int32_t status = kStatus[(data[0] >> 1) & 3];
  std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    static libkelp::ZephVrelDeviceRegistration registration("device", {}, "user", "password", {});
    static libkelp::ZephVrelTokenClientCredentials token("client:secret", {"scope"}, {}, "realm");
    libkelp::ZephAbstractVrelProcess& owner =
        (data[0] & 1) == 0 ? static_cast<libkelp::ZephAbstractVrelProcess&>(registration) : token;
    libkelp::ZephURLConnectionResponse answer(owner, status, std::move(body));
    answer.GetError();
    answer.TakeObject();
  } catch (const libkelp::ZephException&) {
  }
  return 0;
}
