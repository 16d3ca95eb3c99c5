/*
 * Turns the caller's C structs into records that own their text, so later steps do not depend on
 * the caller's buffers.
 */
#include "cloudlink/frame/Records.h"

namespace cloudlink {

void ServerConfig::Apply(const CLOUDLINK_ServerConfig& given) {
  auto take = [](std::string& kept, const char* text) {
    if (text == nullptr) return;
    kept = text;
    if (!kept.empty() && kept.back() == '/') kept.pop_back();
  };
  take(registrationUrl, given.registrationUrl);
  take(tokenUrl, given.tokenUrl);
  take(serviceUrl, given.serviceUrl);
}

ConnectSetting CopyOf(const CLOUDLINK_ConnectSetting& given) {
  ConnectSetting s{platform::client::LimitsOf(given)};
  s.logLevel = given.logLevel;
  s.logDirectory = Text(given.logDirectory);
  s.uploadStatusInterval = given.uploadStatusInterval;
  s.workFolder = Text(given.workFolder);
  s.reserved1 = given.reserved1;
  s.reserved2 = given.reserved2;
  return s;
}

}  // namespace cloudlink
