#pragma once
// The library's own synchronous HTTPS client: one POST per attempt on the
// HTTP layer, answering a server's Digest challenge with the registration's
// credentials and a proxy's demand with the proxy credentials. Headers are
// set once per request; every resend of it carries each of them once. The
// settings' cancel check ends any wait of a request with code 1003.
#include <map>
#include <memory>
#include <string>

#include "cloudlink/authorization/ZephTypes.h"
#include "platform/http/Http.h"

namespace libkelp {

class ZephHttp {
 public:
  // Sends of one request at most: the first and its answers to 401 and 407,
  // so that a server alternating the two cannot hold the caller.
  static constexpr int kMaxSends = 4;

  ZephHttp(ZephSettings settings, ZephProxyCredential proxy)
      : settings_(std::move(settings)), proxy_(std::move(proxy)) {}
  virtual ~ZephHttp() = default;

  void SetDigestCredential(std::string user, std::string password);
  ZephResult OpenSession(const std::string& userAgent);
  ZephResult OpenConnect(const std::string& url);
  // The POST with its headers, each set once.
  ZephResult OpenRequest(const std::map<std::string, std::string>& headers);
  ZephResult SendRequest(const std::string& body);
  ZephResult ReadResponse(std::string& out);
  void CloseHandles();

 private:
  ZephResult SendOnce(const std::string& body);
  bool AnswerDigestChallenge();

  ZephSettings settings_;
  ZephProxyCredential proxy_;
  std::string digestUser_;
  std::string digestPassword_;
  uint32_t nonceCount_ = 0;
  std::unique_ptr<platform::http::Session> session_;
  std::string url_;
  std::unique_ptr<platform::http::Request> request_;
};

}  // namespace libkelp
