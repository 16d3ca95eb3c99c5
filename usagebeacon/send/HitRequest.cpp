/*
 * Posts one hit body over HTTPS and reduces whatever happens to a single result code.
 * HitRequest::post builds the address, then opens, sends, writes, receives and reads in that
 * order, and the first step that fails ends the sequence with a Failure. Transport errors pass
 * through codeOf, and statusCode keeps the HTTP answer so that the caller can tell a refused hit
 * from one whose reply merely broke off. A dry run uses the debug path and logs the reply.
 */
#include "usagebeacon/send/HitRequest.h"

#include <cstdio>
#include <optional>

#include "platform/http/Http.h"
#include "usagebeacon/base/Log.h"
#include "usagebeacon/base/Wide.h"

namespace usagebeacon {
namespace {

namespace http = platform::http;

// A reply is read to its end, but never more than this is kept or read.
constexpr size_t kMaxReply = 1 << 20;
// Counted from zero in the read loop: 4096 non-empty parts are let through, and one more ends the
// post as a connection error.
constexpr int kMaxReads = 4096;

long codeOf(http::Transport t) {
  switch (t) {
    case http::Transport::Ok: return kPostOk;
    case http::Transport::Timeout: return kPostTimeout;
    case http::Transport::CannotConnect: return kPostCannotConnect;
    case http::Transport::ConnectionError: return kPostConnectionError;
    case http::Transport::Resend: return kPostResend;
    case http::Transport::Canceled: return kPostCanceled;
    case http::Transport::Other: return kPostOther;
  }
  // Reached only by a value outside the listed enumerators; the switch has no default, so a
  // compiler can warn when a new one is not handled.
  return kPostOther;
}

struct Failure {
  const char* text;
  long code;
};

}  // namespace

std::string percentEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a byte from 0x80 up would be negative as a signed char and give a
  // bad index into hex. A space (0x20) becomes %20, and byte 0xE9 becomes %E9.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

long HitRequest::post(const std::u16string& body, const std::u16string& measurementId,
                      const std::u16string& apiSecret, const PostTarget& target) {
  long result = kPostStatusError;
  const std::string path = dryRun ? "/debug/mp/collect" : "/mp/collect";
  const std::string url = target.collectionUrl + path + "?measurement_id=" + percentEncode(narrow(measurementId)) +
                          "&api_secret=" + percentEncode(narrow(apiSecret));
  // A lambda lets each step leave with a plain return, and the session and request are destroyed
  // on the way out, before the result is logged. An empty optional means success.
  auto outcome = [&]() -> std::optional<Failure> {
    http::SessionOptions options;
    options.userAgent = target.userAgent;
    options.connectTimeoutMs = 10000;
    options.sendTimeoutMs = 30000;
    options.receiveTimeoutMs = 10000;
    http::applyBounds(options, http::clientBounds("usagebeacon"));
    http::Session session(options);
    http::UrlError urlError = http::UrlError::None;
    auto request = http::Request::open(session, http::Method::Post, url, &urlError);
    if (!request) {
      writeLog(kError, "WinHttpCrackUrl Error", kPostBadAddress);
      return Failure{"crackUrl Error", kPostBadAddress};
    }
    writeLog(kInfo, "hostname:port = " + request->url().host + ":" + std::to_string(request->url().port));
    writeLog(kInfo, "urlpath = " + path);
    // The query carries the api secret, which never travels in clear.
    if (!request->url().secure()) return Failure{"Insecure Url Error", kPostOther};
    request->setHeader("Content-Type", "application/json");
    request->setRefresh(true);
    // A redirect is not followed, so a 3xx answer fails the status test below and ends as
    // kPostStatusError.
    request->setFollowRedirects(false);
    if (target.cancel) request->setCancelCheck(target.cancel);

    const std::string bytes = narrow(body);
    // The announced length is that of the narrowed bytes, not of the UTF-16 body, and must match
    // what write sends next.
    http::SendResult sent = request->send(bytes.size());
    if (!sent.ok()) return Failure{"WinHttpSendRequest Error", codeOf(sent.transport)};
    // The body carries the client and user ids: only at the most detailed level.
    writeLog(kVerbose, body);
    sent = request->write(bytes.data(), bytes.size());
    if (!sent.ok()) {
      writeLog(kError, "WinHttpWriteData Error", codeOf(sent.transport));
      return Failure{"sendData Error", codeOf(sent.transport)};
    }
    sent = request->receive();
    if (!sent.ok()) return Failure{"WinHttpReceiveResponse Error", codeOf(sent.transport)};
    // Stored before the range test, so the caller can read it after a refusal too. It stays 0 on a
    // new object when an earlier step fails.
    statusCode = static_cast<uint32_t>(request->status());
    writeLog(kInfo, "WinHttpQueryHeaders.StatusCode : " + std::to_string(statusCode));
    if (statusCode < 200 || statusCode > 299) return Failure{"QueryHeaders Status is Error", kPostStatusError};
    // From here on a failed read still returns an error code, but with a 2xx in statusCode;
    // HitRequestService::httpCompleted relies on that pair to count the hit as sent.
    if (target.accepted) target.accepted();

    std::string reply;
    for (int reads = 0;; ++reads) {
      std::string part;
      http::ReadResult read = request->read(part);
      if (!read.ok()) {
        writeLog(kError, "WinHttpReadData Error", codeOf(read.transport));
        // Logs the part of the debug reply that arrived before the read failed.
        if (dryRun) writeLog(kInfo, reply);
        return Failure{"receiveData Error", codeOf(read.transport)};
      }
      // An empty read marks the end of the reply and is tested before the bounds, so a reply that
      // ends just at the limit still succeeds.
      if (read.size == 0) break;
      if (reads >= kMaxReads || reply.size() + part.size() > kMaxReply) {
        return Failure{"receiveData Error", kPostConnectionError};
      }
      if (dryRun) reply += part;
    }
    if (dryRun) writeLog(kInfo, reply);
    return std::nullopt;
  }();
  if (outcome) {
    result = outcome->code;
    writeLog(kError, std::string("HitRequest::post Exception") + outcome->text, result);
  } else {
    result = kPostOk;
  }
  writeLog(kInfo, "HitRequest::post result = " + std::to_string(result));
  return result;
}

}  // namespace usagebeacon
