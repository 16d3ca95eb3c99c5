// The stand-in cloud-storage service (/cloud/...): a list of storage
// services, and in memory one folder tree of each with its photos; download
// and upload addresses it hands out on its own host; and the next answers
// shaped through /cloud/mode (202 repeats, service errors, a download
// address of the test's choosing, a body cut short, an upload that never
// finishes, a chunked user answer, a page that is not JSON, an account that
// is already authorized, consent and terms addresses and a service list of
// the test's choosing).
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testbed/services/ServiceHost.h"

namespace testbed::services {
namespace {

using nlohmann::json;

struct Entry {
  std::string name;
  std::string parent;
  bool folder = false;
  std::string data;
};

struct Mode {
  int accepted = 0;          // the next file-address requests answered 202
  int serviceErrors = 0;     // the next service requests answered 500 with a retryable code
  std::string downloadUrl;   // handed out in place of the service's own address
  std::string pickerUrl;     // the picker address an authorization of 000x hands out
  bool cutBody = false;      // downloads announce more bytes than they send
  bool slowData = false;     // downloads come in small parts, a little apart
  bool neverDone = false;    // upload status stays "processing"
  bool chunkedUser = false;  // the user answer comes without a Content-Length
  bool portal = false;       // service answers are a page, not JSON
  bool authorized = false;   // authorize answers 200
  std::string consentUrl;    // the Location of an authorization, in place of the service's own
  std::string eula, pp;      // the terms' addresses, in place of the service's own
  int code = 0;              // the next service request answered 500 with this code
  json services;             // the service list's entries, in place of the two of its own
};

struct Cloud {
  std::mutex mutex;
  Mode mode;
  std::map<std::string, Entry> entries;
  std::map<std::string, std::pair<std::string, std::string>> uploads;  // job id -> (folder, name)
  std::map<std::string, bool> done;
  int next = 0;
  std::string photo;  // the bytes of every photo, when the host was given one
} gCloud;

std::string photoBytes(int seed, size_t size) {
  std::string bytes(size, '\0');
  uint32_t x = 2463534242u + seed;
  for (char& c : bytes) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x & 0xff);
  }
  return bytes;
}

void reset() {
  gCloud.mode = Mode{};
  gCloud.entries.clear();
  gCloud.uploads.clear();
  gCloud.done.clear();
  gCloud.entries["root"] = {"root", "", true, ""};
  gCloud.entries["holiday"] = {"Holiday", "root", true, ""};
  for (int i = 1; i <= 5; ++i)
    gCloud.entries["p" + std::to_string(i)] = {"photo" + std::to_string(i) + ".jpg", i <= 3 ? "root" : "holiday",
                                               false, gCloud.photo.empty() ? photoBytes(i, 3000 + 1500 * i) : gCloud.photo};
}

std::string origin(const httplib::Request& req, bool tls) {
  return std::string(tls ? "https://" : "http://") + req.get_header_value("Host");
}

void answer(httplib::Response& res, const json& body, int status = 200) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

// A shaped answer in the route's place; false when the route answers itself.
bool shaped(httplib::Response& res) {
  Mode& m = gCloud.mode;
  if (m.serviceErrors > 0) {
    --m.serviceErrors;
    answer(res, {{"code", "1500"}, {"message", "try again"}}, 500);
    return true;
  }
  if (m.code != 0) {
    answer(res, {{"code", std::to_string(m.code)}}, 500);
    m.code = 0;
    return true;
  }
  if (m.portal) {
    res.set_content("<html><body>Sign in to the network</body></html>", "text/html");
    return true;
  }
  return false;
}

using Route = std::function<void(const httplib::Request&, httplib::Response&)>;
Route locked(Route route, bool shapedFirst = true) {
  return [route = std::move(route), shapedFirst](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(gCloud.mutex);
    if (shapedFirst && shaped(res)) return;
    route(req, res);
  };
}

}  // namespace

void addCloudRoutes(ServiceHost& host, bool tls, std::string photo) {
  using Verb = ServiceHost::Verb;
  gCloud.photo = std::move(photo);
  reset();
  host.add(Verb::Post, "/cloud/mode", locked([](const httplib::Request& req, httplib::Response& res) {
             const json m = json::parse(req.body, nullptr, false);
             if (m.value("reset", false)) reset();
             Mode& mode = gCloud.mode;
             mode.accepted = m.value("accepted", mode.accepted);
             mode.serviceErrors = m.value("serviceErrors", mode.serviceErrors);
             mode.downloadUrl = m.value("downloadUrl", mode.downloadUrl);
             mode.pickerUrl = m.value("pickerUrl", mode.pickerUrl);
             mode.cutBody = m.value("cutBody", mode.cutBody);
             mode.slowData = m.value("slowData", mode.slowData);
             mode.neverDone = m.value("neverDone", mode.neverDone);
             mode.chunkedUser = m.value("chunkedUser", mode.chunkedUser);
             mode.portal = m.value("portal", mode.portal);
             mode.authorized = m.value("authorized", mode.authorized);
             mode.code = m.value("code", mode.code);
             mode.consentUrl = m.value("consentUrl", mode.consentUrl);
             mode.eula = m.value("eula", mode.eula);
             mode.pp = m.value("pp", mode.pp);
             if (m.contains("services")) mode.services = m["services"];
             answer(res, json::object());
           }, false));
  host.add(Verb::Get, "/cloud/services", locked([](const httplib::Request& req, httplib::Response& res) {
             const json own = json::array({json{{"sid", "0001"}, {"name", "Sky Drawer"},
                                                {"function", json::array({"download", "upload"})}},
                                           json{{"sid", "000x"}, {"name", "Picker Box"},
                                                {"function", json::array({"picker"})}}});
             answer(res, {{"lang", req.get_param_value("lang")},
                          {"services", gCloud.mode.services.is_array() ? gCloud.mode.services : own},
                          {"terms", {{"termsVersion", "1"},
                                     {"eula", gCloud.mode.eula.empty() ? "https://127.0.0.1/eula" : gCloud.mode.eula},
                                     {"pp", gCloud.mode.pp.empty() ? "https://127.0.0.1/pp" : gCloud.mode.pp}}}});
           }));
  host.add(Verb::Get, R"(/cloud/services/([^/]+)/authorize)", locked([tls](const httplib::Request& req, httplib::Response& res) {
             if (gCloud.mode.authorized) return answer(res, {{"authorized", true}});
             res.status = 302;
             res.set_header("Location", !gCloud.mode.consentUrl.empty()
                                            ? gCloud.mode.consentUrl
                                            : origin(req, tls) + "/cloud/consent?service=" + req.matches[1].str() +
                                                  "&back=" + req.get_param_value("callbackUrl"));
             if (req.matches[1].str() == "000x") {
               const std::string picker = gCloud.mode.pickerUrl.empty() ? origin(req, tls) + "/cloud/picker" : gCloud.mode.pickerUrl;
               res.set_content(json{{"url", picker}}.dump(), "application/json");
             }
           }));
  host.add(Verb::Get, "/cloud/picker", locked([tls](const httplib::Request& req, httplib::Response& res) {
             res.status = 302;
             res.set_header("Location", origin(req, tls) + "/cloud/pick?max=" + req.get_param_value("maxItemCount"));
           }));
  host.add(Verb::Get, R"(/cloud/services/([^/]+)/list)", locked([](const httplib::Request& req, httplib::Response& res) {
             const std::string folder = req.get_param_value("entryId");
             const long page = queryNumber(req, "page", 1), count = queryNumber(req, "count", 10);
             // Each entry twice: as the short item the client's own tests read, and as
             // the service's child with its paging, as the data manager reads it.
             json items = json::array(), children = json::array();
             long index = 0;
             for (const auto& [id, e] : gCloud.entries) {
               if (e.parent != folder) continue;
               if (index >= (page - 1) * count && index < page * count) {
                 items.push_back({{"entryId", id}, {"name", e.name}, {"isFolder", e.folder}, {"size", e.data.size()}});
                 children.push_back({{"entryId", id}, {"name", e.name}, {"hasChildren", e.folder},
                                     {"mimeType", e.folder ? "" : "image/jpeg"}, {"datetime", "1767225600000"},
                                     {"thumbnail", json::array()}});
               }
               ++index;
             }
             if (!gCloud.entries.count(folder)) return answer(res, {{"code", "2404"}}, 404);
             json paging = {{"startIndex", (page - 1) * count}, {"endIndex", std::min(index, page * count)}};
             if (page * count < index) paging["nextToken"] = std::to_string(page + 1);
             answer(res, {{"entryId", folder}, {"page", page}, {"total", index}, {"items", items},
                          {"paging", paging}, {"hasChildren", !children.empty()}, {"children", children}});
           }));
  host.add(Verb::Get, R"(/cloud/services/([^/]+)/user)", locked([](const httplib::Request&, httplib::Response& res) {
             const std::string body = json{{"email", "road.user@example.test"}}.dump();
             if (!gCloud.mode.chunkedUser) return answer(res, json::parse(body));
             res.set_chunked_content_provider("application/json", [body](size_t, httplib::DataSink& sink) {
               sink.write(body.data(), body.size() / 2);
               sink.write(body.data() + body.size() / 2, body.size() - body.size() / 2);
               sink.done();
               return true;
             });
           }));
  host.add(Verb::Delete, R"(/cloud/services/([^/]+)/token)",
           locked([](const httplib::Request&, httplib::Response& res) { answer(res, {{"result", "ok"}}); }));
  host.add(Verb::Get, R"(/cloud/services/([^/]+)/file)", locked([tls](const httplib::Request& req, httplib::Response& res) {
             if (gCloud.mode.accepted > 0) {
               --gCloud.mode.accepted;
               return answer(res, {{"state", "preparing"}}, 202);
             }
             const std::string id = req.get_param_value("entryId");
             if (!gCloud.entries.count(id)) return answer(res, {{"code", "2404"}}, 404);
             answer(res, {{"url", gCloud.mode.downloadUrl.empty() ? origin(req, tls) + "/cloud/data/" + id
                                                                   : gCloud.mode.downloadUrl}});
           }));
  host.add(Verb::Get, R"(/cloud/data/([A-Za-z0-9]+))", locked([](const httplib::Request& req, httplib::Response& res) {
             const auto found = gCloud.entries.find(req.matches[1].str());
             if (found == gCloud.entries.end() || found->second.folder) return answer(res, {{"code", "2404"}}, 404);
             const std::string data = found->second.data;
             if (gCloud.mode.slowData) {
               // Time for a client to cancel between two parts.
               return res.set_content_provider(data.size(), "image/jpeg", [data](size_t offset, size_t, httplib::DataSink& sink) {
                 holdFor(20, 20);
                 sink.write(data.data() + offset, std::min<size_t>(256, data.size() - offset));
                 return true;
               });
             }
             if (!gCloud.mode.cutBody) return res.set_content(data, "image/jpeg");
             // Announces the whole photo, sends half, and hangs up.
             res.set_content_provider(data.size(), "image/jpeg", [data](size_t offset, size_t, httplib::DataSink& sink) {
               if (offset >= data.size() / 2) return false;
               sink.write(data.data(), data.size() / 2);
               return true;
             });
           }, false));
  host.add(Verb::Get, R"(/cloud/services/([^/]+)/uploadurl)", locked([tls](const httplib::Request& req, httplib::Response& res) {
             const std::string job = "job" + std::to_string(++gCloud.next);
             gCloud.uploads[job] = {req.get_param_value("entryId"), req.get_param_value("fileName")};
             answer(res, {{"jobId", job}, {"url", origin(req, tls) + "/cloud/upload/" + job}});
           }));
  host.add(Verb::Put, R"(/cloud/upload/([A-Za-z0-9]+))", locked([](const httplib::Request& req, httplib::Response& res) {
             const auto found = gCloud.uploads.find(req.matches[1].str());
             if (found == gCloud.uploads.end()) return answer(res, {{"code", "2404"}}, 404);
             gCloud.entries["u" + req.matches[1].str()] = {found->second.second, found->second.first, false, req.body};
             gCloud.done[found->first] = !gCloud.mode.neverDone;
             answer(res, json::object());
           }, false));
  host.add(Verb::Get, R"(/cloud/services/([^/]+)/status)", locked([](const httplib::Request& req, httplib::Response& res) {
             answer(res, {{"status", gCloud.done[req.get_param_value("jobId")] ? "done" : "processing"}});
           }));
  host.add(Verb::Post, R"(/cloud/services/([^/]+)/folder)", locked([](const httplib::Request& req, httplib::Response& res) {
             const json body = json::parse(req.body, nullptr, false);
             if (!body.is_object() || !body.contains("name") || !body.contains("entryId"))
               return answer(res, {{"code", "2400"}}, 400);
             gCloud.entries["f" + std::to_string(++gCloud.next)] = {body["name"].get<std::string>(),
                                                                   body["entryId"].get<std::string>(), true, ""};
             answer(res, json::object());
           }));
  // The bytes of an entry, for tests to compare with what a client wrote.
  host.add(Verb::Get, R"(/cloud/bytes/([A-Za-z0-9]+))", locked([](const httplib::Request& req, httplib::Response& res) {
             const auto found = gCloud.entries.find(req.matches[1].str());
             if (found == gCloud.entries.end()) return answer(res, {{"code", "2404"}}, 404);
             res.set_content(found->second.data, "application/octet-stream");
           }, false));
}

}  // namespace testbed::services
