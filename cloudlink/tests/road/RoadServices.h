#pragma once
// What the road suites share with the stand-in services: the deployment's
// settings sealed with the installation's key, and a plain request to a
// route of the stand-in (its mode and inspection routes) with its answer.
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "cloudlink/authorization/ZephTypes.h"
#include "platform/crypto/SealedText.h"
#include "platform/http/Http.h"

namespace roadservices {

// False when the installation key cannot be had.
inline bool sealDeployment(const std::string& server, const std::string& realm, const std::string& user,
                           const std::string& password) {
  const auto key = platform::crypto::installationKey(libkelp::InstallationKeyPath());
  if (!key) return false;
  std::ofstream(libkelp::DeploymentSettingsPath(), std::ios::trunc)
      << nlohmann::json{{"serverAddress", server},
                        {"realm", *platform::crypto::sealText(*key, realm)},
                        {"digestUser", *platform::crypto::sealText(*key, user)},
                        {"digestPassword", *platform::crypto::sealText(*key, password)}}
             .dump();
  return true;
}

// The body of the answer; "" when there is none.
inline std::string call(const std::string& server, platform::http::Method method, const std::string& path,
                        const std::string& body = {}) {
  platform::http::Session session({});
  auto request = platform::http::Request::open(session, method, server + path);
  if (!request) return {};
  auto sent = request->send(body.size());
  if (sent.ok() && !body.empty()) sent = request->write(body.data(), body.size());
  if (sent.ok() && !body.empty()) sent = request->receive();
  std::string out;
  while (sent.ok()) {
    const auto got = request->read(out);
    if (!got.ok() || got.size == 0) break;
  }
  return out;
}

}  // namespace roadservices
