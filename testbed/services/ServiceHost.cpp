/*
 * Records each request that reaches a route as a JSON line, then lets the route's handler or the
 * run's chosen fault answer it. Routes pass through one wrapper that looks at the fault only when
 * a request comes, so a fault may be chosen after the routes are added, but only once its own name
 * has been offered. The proxy gate works ahead of routing and answers by itself, so with it in
 * place no route is reached.
 */
#include "testbed/services/ServiceHost.h"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/crypto/Base64.h"
#include "platform/crypto/Digest.h"

namespace testbed::services {
void RequestRecord::add(const httplib::Request& request) {
  nlohmann::json line;
  line["method"] = request.method;
  line["path"] = request.path;
  const size_t q = request.target.find('?');
  // Kept without the question mark: /a?x=1 gives x=1.
  line["query"] = q == std::string::npos ? "" : request.target.substr(q + 1);
  // Made an array first, so a request without headers records [] and not null.
  line["headers"] = nlohmann::json::array();
  for (const auto& [name, value] : request.headers) {
    // httplib adds these itself; they were not sent.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
    line["headers"].push_back({name, value});
  }
  line["bodyLength"] = request.body.size();
  line["bodyMd5"] = platform::crypto::md5Hex(request.body);
  // Bytes that are not UTF-8 are replaced, since a strict dump would throw on them.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::lock_guard<std::mutex> lock(mutex_);
  // The file is opened anew for each line; when that fails the request goes unrecorded but is
  // still answered.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
  ::close(fd);
}

void ServiceHost::add(Verb verb, const std::string& pattern, Handler handler) {
  Handler wrapped = [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    if (record_) record_->add(req);
    (runFault_ ? runFault_ : handler)(req, res);
  };
  switch (verb) {
    case Verb::Get: server_.Get(pattern, wrapped); break;
    case Verb::Post: server_.Post(pattern, wrapped); break;
    case Verb::Put: server_.Put(pattern, wrapped); break;
    case Verb::Delete: server_.Delete(pattern, wrapped); break;
    case Verb::Any:
      server_.Get(pattern, wrapped);
      server_.Post(pattern, wrapped);
      server_.Put(pattern, wrapped);
      server_.Delete(pattern, wrapped);
      break;
  }
}

bool ServiceHost::chooseFault(const std::string& name) {
  const auto found = faults_.find(name);
  if (found == faults_.end()) return false;
  runFault_ = found->second;
  return true;
}

void addProxyGate(httplib::Server& server, RequestRecord* record, const std::string& user, const std::string& password) {
  const std::string expected = "Basic " + platform::crypto::base64Encode(user + ":" + password);
  // The lambda keeps the bare `record` pointer, so the record must live as long as the server uses
  // this handler.
  server.set_pre_routing_handler([=](const httplib::Request& req, httplib::Response& res) {
    if (record) record->add(req);
    if (req.get_header_value("Proxy-Authorization") != expected) {
      res.status = 407;
      res.set_header("Proxy-Authenticate", "Basic realm=\"stand-in proxy\"");
      res.set_content("proxy authentication required", "text/plain");
    } else {
      res.set_content(nlohmann::json{{"proxied", req.target}}.dump(), "application/json");
    }
    return httplib::Server::HandlerResponse::Handled;
  });
}

}  // namespace testbed::services
