/*
 * Sends one POST through the platform's HTTP layer and answers a 401 or 407 on the way. The caller
 * opens session, URL and request in that order, sends, reads the body and closes; a send or read
 * without an open request returns a failed step. SendRequest repeats SendOnce on the same request
 * and changes only its credentials between sends. Errors come back as ZephResult values: an error
 * status other than a final 407 is kAnswerError, so that the caller can still read the body.
 */
#include "cloudlink/authorization/ZephHttp.h"

#include "cloudlink/authorization/ZephDigest.h"

namespace libkelp {
namespace {

using platform::http::Transport;

ZephResult stepFailed(const char* text, int32_t status = 0) { return {codes::kStepFailed, status, text, {}}; }
ZephResult canceled() { return {codes::kCanceled, 0, "request canceled", {}}; }

}  // namespace

void ZephHttp::SetDigestCredential(std::string user, std::string password) {
  digestUser_ = std::move(user);
  digestPassword_ = std::move(password);
}

ZephResult ZephHttp::OpenSession(const std::string& userAgent) {
  platform::http::SessionOptions options;
  options.userAgent = userAgent;
  options.connectTimeoutMs = settings_.connectionTimeout;
  options.sendTimeoutMs = 30000;
  options.receiveTimeoutMs = 30000;
  platform::http::applyBounds(options, platform::http::clientBounds("authorization"));
  session_ = std::make_unique<platform::http::Session>(std::move(options));
  return {};
}

ZephResult ZephHttp::OpenConnect(const std::string& url) {
  // No connection is made here; the URL is only checked and kept for OpenRequest.
  if (!platform::http::splitUrl(url)) return stepFailed("WinHttpCrackUrl error");
  url_ = url;
  return {};
}

ZephResult ZephHttp::OpenRequest(const std::map<std::string, std::string>& headers) {
  if (!session_) return stepFailed("WinHttpOpenRequest error");
  request_ = platform::http::Request::open(*session_, platform::http::Method::Post, url_);
  if (!request_) return stepFailed("WinHttpOpenRequest error");
  for (const auto& [name, value] : headers) request_->setHeader(name, value);
  if (!proxy_.userName.empty()) request_->setProxyCredentials(proxy_.userName, proxy_.password);
  // A caller that gives up ends the wait for the connection, the answer or its body.
  if (settings_.cancel) request_->setCancelCheck(settings_.cancel);
  return {};
}

ZephResult ZephHttp::SendOnce(const std::string& body) {
  auto sent = request_->send(body.size());
  if (sent.ok() && !body.empty()) sent = request_->write(body.data(), body.size());
  if (sent.ok() && !body.empty()) sent = request_->receive();
  // Tested before the general failure, which would report a cancel as a failed step.
  if (sent.transport == Transport::Canceled) return canceled();
  if (!sent.ok()) {
    return stepFailed(sent.transport == Transport::Timeout ? "WinHttpSendRequest Timeout error"
                                                           : "WinHttpSendRequest error");
  }
  const int32_t status = request_->status();
  if (status >= 400) return {codes::kAnswerError, status, "HTTP Status Error", {}};
  return {codes::kOk, status, {}, {}};
}

bool ZephHttp::AnswerDigestChallenge() {
  // Raised before use, so a count of 0 makes the first answer carry nc=00000001.
  ++nonceCount_;
  const auto challenge = ParseDigestChallenge(request_->header("WWW-Authenticate"));
  if (!challenge) return false;
  DigestAnswer answer{.user = digestUser_,
                      .password = digestPassword_,
                      .method = "POST",
                      .uri = request_->url().pathAndQuery,
                      .nonceCount = nonceCount_,
                      .clientNonce = MakeClientNonce()};
  const auto header = MakeDigestHeader(*challenge, answer);
  if (!header) return false;
  request_->setHeader("Authorization", *header);
  return true;
}

ZephResult ZephHttp::SendRequest(const std::string& body) {
  if (!request_) return stepFailed("WinHttpSendRequest error");
  ZephResult previous;
  for (int send = 0;; ++send) {
    // With kMaxSends at 4, a server alternating 401, 407, 401, 407 is answered three times, and
    // the fourth result ends the loop with the proxy error. Two 401s in a row end it after the
    // second send.
    ZephResult result = SendOnce(body);
    // Success, a cancel and transport failures all leave here; only error statuses go on.
    if (result.code != codes::kAnswerError) return result;
    if (result.status != 401 && result.status != 407) {
      nonceCount_ = 0;
      return result;
    }
    // The same demand twice: the answer to it was refused.
    if (result.status == previous.status || send + 1 >= kMaxSends) {
      nonceCount_ = 0;
      // A 407 becomes a failed step, which makes ExecuteRequest throw and perhaps try again; a 401
      // stays kAnswerError, and its body is read.
      if (result.status == 407) return stepFailed("Proxy Authentication Error", 407);
      return result;
    }
    previous = result;
    if (result.status == 407) {
      // The layer answers a proxy itself once it has credentials; without them there is nothing to offer.
      if (proxy_.userName.empty()) return stepFailed("Proxy Authentication Error", 407);
      request_->setProxyCredentials(proxy_.userName, proxy_.password);
      continue;
    }
    // Without Digest credentials (the token request) a challenge is not answered.
    if (digestUser_.empty() || !AnswerDigestChallenge()) {
      nonceCount_ = 0;
      return result;
    }
  }
}

ZephResult ZephHttp::ReadResponse(std::string& out) {
  out.clear();
  if (!request_) return stepFailed("WinHttpQueryDataAvailable Error");
  while (true) {
    // The total is tested after each read that brought data, so 1,048,576 bytes still pass and one
    // more fails.
    const auto got = request_->read(out);
    if (got.transport == Transport::Canceled) return canceled();
    if (!got.ok()) return stepFailed("WinHttpReadData Error");
    if (got.size == 0) break;
    // An answer the service could send stays far below this; more is no answer of its.
    if (out.size() > (1u << 20)) return stepFailed("WinHttpReadData Error");
  }
  return {};
}

void ZephHttp::CloseHandles() {
  // The request was opened on the session, so it is released first.
  request_.reset();
  session_.reset();
  url_.clear();
}

}  // namespace libkelp
