// Answers that try a client's HTTP layer. Each route takes its parameters
// from the query, so one run of the program serves a whole test suite.
#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/crypto/Digest.h"
#include "testbed/recorder/Tether.h"
#include "testbed/services/ServiceHost.h"

namespace testbed::services {
namespace {

// The longest any answer is held back: a test's client gives up long before.
constexpr long kMaxHoldMs = 10000;

std::string filler(size_t size) {
  std::string text(size, 'x');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

void echo(const httplib::Request& req, httplib::Response& res) {
  nlohmann::json answer = {{"method", req.method}, {"path", req.path}, {"bodyLength", req.body.size()},
                           {"bodyMd5", platform::crypto::md5Hex(req.body)}};
  res.set_content(answer.dump(), "application/json");
}

void status(const httplib::Request& req, httplib::Response& res) {
  res.status = static_cast<int>(queryNumber(req, "status", 200));
  if (res.status == 401) res.set_header("WWW-Authenticate", "Bearer realm=\"stand-in\"");
  if (res.status == 407) res.set_header("Proxy-Authenticate", "Basic realm=\"stand-in\"");
  res.set_content(req.has_param("body") ? req.get_param_value("body") : "", "application/json");
}

void redirect(const httplib::Request& req, httplib::Response& res) {
  res.status = static_cast<int>(queryNumber(req, "status", 302));
  // loop=1 sends the client back to this very address.
  res.set_header("Location", req.has_param("loop") ? req.target : req.get_param_value("to"));
  res.set_content("moved", "text/plain");
}

// The whole answer after a pause; with no pause given, nothing before the client gives up.
void slow(const httplib::Request& req, httplib::Response& res) {
  holdFor(queryNumber(req, "ms", kMaxHoldMs), kMaxHoldMs);
  res.set_content("slow answer", "text/plain");
}

// The whole answer once the test lets go of it (testbed/recorder/Tether.h),
// after at most `ms`; the test is told when the request has come.
void held(const httplib::Request& req, httplib::Response& res) {
  tellTheTest();
  waitWhileTheTestHolds(std::clamp(queryNumber(req, "ms", kMaxHoldMs), 0L, kMaxHoldMs));
  res.set_content("held answer", "text/plain");
}

// Content-Length announces `length` bytes; `sent` of them come, then the
// connection is closed (or, with hold=1, left silent).
void shortBody(const httplib::Request& req, httplib::Response& res) {
  const size_t length = static_cast<size_t>(queryNumber(req, "length", 1000));
  const size_t sent = std::min(length, static_cast<size_t>(queryNumber(req, "sent", 400)));
  const bool silent = queryNumber(req, "hold", 0) != 0;
  res.set_content_provider(length, "text/plain", [sent, silent](size_t offset, size_t, httplib::DataSink& sink) {
    if (offset < sent) {
      const std::string part = filler(sent);
      sink.write(part.data() + offset, sent - offset);
      return true;
    }
    if (silent) holdFor(kMaxHoldMs, kMaxHoldMs);
    return false;
  });
}

void chunked(const httplib::Request& req, httplib::Response& res) {
  const size_t size = static_cast<size_t>(queryNumber(req, "size", 10000));
  res.set_chunked_content_provider("text/plain", [size](size_t offset, httplib::DataSink& sink) {
    if (offset >= size) {
      sink.done();
      return true;
    }
    const std::string part = filler(std::min<size_t>(1000, size - offset));
    sink.write(part.data(), part.size());
    return true;
  });
}

// A large body made as it is sent: `mb` megabytes (100 unless told).
void big(const httplib::Request& req, httplib::Response& res) {
  const size_t size = static_cast<size_t>(queryNumber(req, "mb", 100)) * 1024 * 1024;
  res.set_content_provider(size, "application/octet-stream", [](size_t offset, size_t length, httplib::DataSink& sink) {
    static const std::string block = filler(64 * 1024);
    sink.write(block.data(), std::min(length, block.size()));
    return true;
  });
}

}  // namespace

void addProbeRoutes(ServiceHost& host) {
  using Verb = ServiceHost::Verb;
  const std::pair<const char*, Handler> routes[] = {
      {"echo", echo},   {"status", status},   {"redirect", redirect}, {"slow", slow},
      {"held", held}, {"short", shortBody}, {"chunked", chunked}, {"big", big},
  };
  for (const auto& [name, handler] : routes) {
    host.add(Verb::Any, std::string("/probe/") + name, handler);
    host.addFault(name, handler);
  }
}

}  // namespace testbed::services
